// Feeds arbitrary bytes to the multicast-DNS decoder, which reads packets from
// anyone on the local network: it must stay inside the bytes and never hang.
#include "device/transport/mdns/DnsCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    if (const auto message = Corvane::decodeDnsMessage(bytes))
    {
        // A name can never outgrow the packet it came in.
        for (const auto& record : message->records)
            if (record.name.size() > size)
                __builtin_trap();
    }

    // Names read from every offset, as record data and pointers make the
    // decoder do.
    for (size_t start = 0; start < size && start < 64; ++start)
    {
        size_t position = start;
        const auto name = Corvane::readDnsName(data, size, position);
        if (name.size() > size || position > size)
            __builtin_trap();
        Corvane::DnsRecord record;
        position = start;
        if (Corvane::readDnsRecord(data, size, position, record) && position > size)
            __builtin_trap();
    }
    return 0;
}
