#pragma once

#include "device/transport/mdns/DnsMessage.h"

namespace Corvane
{

// Receives every multicast-DNS message that a connection decodes. Called on
// the multicast-DNS I/O thread with the connection's listener lock held, so a
// listener must not add or remove listeners of that connection from here.
class MdnsListener
{
public:
    virtual ~MdnsListener() = default;
    virtual void onMdnsRecords(const DnsMessage& message) = 0;
};

} // namespace Corvane
