#include "api/OperationForms.h"

// Ethernet addressing and RTP-MIDI session settings, in the table's order.
// Parameter 0 is the Ethernet port for addressing and the MIDI port that
// carries the session for the session settings.

namespace
{
using namespace ApiParam;
using D = CorvaneDevice;
} // namespace

const ApiRowList& ethernetApiRows()
{
    static const ApiRowList rows = {
        {"GetEthDynamicAddressing", waiting<&D::EthDynamicAddressing, Int>},
        // The three addressing texts go to [1], [2] and [3].
        {"GetEthCurrentIp", waitingWith<&D::EthCurrentIp, encodeAddressTexts, Int>},
        {"SetEthDynamicAddressing", waiting<&D::SetEthDynamicAddressing, Int, Bool>},
        {"SetEthCurrentIp", waiting<&D::SetEthStaticIP, Int, Texts<3>>},
        {"GetEthSesnFlags", waiting<&D::EthSesnFlags, Int>},
        {"SetEthSesnFlags", waiting<&D::SetEthSesnFlags, Int, Bool, Bool, Bool>},
        {"GetEthIPAddressR", waiting<&D::EthIPAddressR, Int>},
        {"SetEthIPAddressR", waiting<&D::SetEthIPAddressR, Int, String>},
        {"GetEthPortNumberR", waiting<&D::EthPortNumberR, Int>},
        {"SetEthPortNumberR", waiting<&D::SetEthPortNumberR, Int, Int>},
        {"GetEthSesnNameR", waiting<&D::EthSesnNameR, Int>},
        {"SetEthSesnNameR", waiting<&D::SetEthSesnNameR, Int, String>},
        {"GetEthPortNumber", waiting<&D::EthPortNumber, Int>},
        {"GetEthSesnName", waiting<&D::EthSesnName, Int>},
        {"SetEthSesnName", waiting<&D::SetEthSesnName, Int, String>},
        {"GetEthSesnNameN", waiting<&D::EthSesnNameN, Int>},
        {"GetEthIPAddressX", waiting<&D::EthIPAddressX, Int>},
        {"GetEthPortNumberX", waiting<&D::EthPortNumberX, Int>},
        {"GetEthSesnNameX", waiting<&D::EthSesnNameX, Int>},
    };
    return rows;
}
