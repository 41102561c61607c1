/*
 * Builds the standard multicast-DNS group and settings, leaving interfaces unset.
 */
#include "device/transport/MdnsSettings.h"

namespace Corvane
{

MdnsGroup MdnsGroup::standard()
{
    return MdnsGroup{"224.0.0.251", 5353};
}

MdnsSettings MdnsSettings::standard()
{
    return MdnsSettings{MdnsGroup::standard(), std::nullopt};
}

} // namespace Corvane
