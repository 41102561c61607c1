/*
 * Converts a SystemEvent to and from tag-value bytes that carry only seven bits each. Decoding
 * accepts tags in any order, keeps the last repeat, and leaves fields absent from the input at
 * their defaults.
 */
#include "device/gen2/SystemEventCodec.h"

#include <cstddef>

namespace Corvane
{

namespace
{

constexpr uint8_t fillerTag = 0;
constexpr uint8_t levelTag = 1;
constexpr uint8_t channelTag = 2;
constexpr uint8_t timeoutTag = 3;

} // namespace

SystemEvent decodeSystemEvent(const std::vector<uint8_t>& value)
{
    SystemEvent record;
    std::size_t at = 0;
    const std::size_t end = value.size();
    auto left = [&] { return end - at; };
    while (at < end)
    {
        // The high bit is dropped first, so 0x81 matches the level tag.
        const uint8_t tag = value[at++] & 0x7F;
        switch (tag)
        {
        case fillerTag:
            if (left() >= 1)
                ++at;
            break;
        case levelTag:
        case channelTag:
            // A tag that ends the input has no value and is ignored.
            if (left() >= 1)
                (tag == levelTag ? record.level : record.channel) = value[at++] & 0x7F;
            break;
        case timeoutTag:
            if (left() >= 2)
            {
                // Two 7-bit bytes join into 14 bits: 0x01, 0x05 gives 128 + 5 = 133.
                record.timeout = ((value[at] & 0x7F) << 7) | (value[at + 1] & 0x7F);
                at += 2;
            }
            else
                at = end;
            break;
        default:
            break; // a tag of no meaning stands alone
        }
    }
    return record;
}

std::vector<uint8_t> encodeSystemEvent(const SystemEvent& record)
{
    // The masks keep only 14 bits, so a timeout of 16384 encodes as two zero bytes.
    const auto timeout = static_cast<uint32_t>(record.timeout);
    return {levelTag,
            static_cast<uint8_t>(record.level & 0x7F),
            channelTag,
            static_cast<uint8_t>(record.channel & 0x7F),
            timeoutTag,
            static_cast<uint8_t>((timeout >> 7) & 0x7F),
            static_cast<uint8_t>(timeout & 0x7F)};
}

} // namespace Corvane
