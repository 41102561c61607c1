/*
 * Recognises a message of either generation by its manufacturer id and protocol byte, finds its
 * length field, and builds a reply whose body is cut short but whose framing still checks out;
 * withTornBody uses lengthOffset to find that field, and rawBytes turns a JUCE MidiMessage into
 * bytes for these helpers.
 */
#include "tools/sim/SimFraming.h"

namespace Corvane::Sim
{
namespace
{

constexpr uint8_t manufacturerId[3] = {LUMARET_MANUFACTURER_ID_0, LUMARET_MANUFACTURER_ID_1,
                                       LUMARET_MANUFACTURER_ID_2};
constexpr std::size_t prefixEnd = 5; // F0, three id bytes, protocol byte

} // namespace

std::optional<std::size_t> lengthOffset(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < prefixEnd || bytes[0] != 0xF0 || bytes[1] != manufacturerId[0] ||
        bytes[2] != manufacturerId[1] || bytes[3] != manufacturerId[2])
        return std::nullopt;
    if (bytes[4] == 0x7E)
        return 16;
    if (bytes[4] == 0x7D)
        return 20;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> withTornBody(const std::vector<uint8_t>& bytes)
{
    const auto offset = lengthOffset(bytes);
    if (!offset || bytes.size() < *offset + 4)
        return std::nullopt;
    // The length is two 7-bit digits, high first: 01 05 gives 133 body bytes.
    const std::size_t length = static_cast<std::size_t>(bytes[*offset]) << 7 | bytes[*offset + 1];
    const std::size_t bodyStart = *offset + 2;
    if (length == 0 || bytes.size() < bodyStart + length + 2)
        return std::nullopt;
    // A three-byte acknowledgement body keeps only its first byte; a body of one or two bytes is
    // cut to nothing.
    const std::size_t kept = length / 3;

    std::vector<uint8_t> torn(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart + kept));
    torn[*offset] = static_cast<uint8_t>(kept >> 7 & 0x7F);
    torn[*offset + 1] = static_cast<uint8_t>(kept & 0x7F);
    unsigned sum = 0;
    for (std::size_t i = prefixEnd; i < torn.size(); ++i)
        sum += torn[i];
    // The checksum makes the 7-bit sum of every byte after the protocol byte zero: a sum of 0x85
    // gets 0x7B.
    torn.push_back(static_cast<uint8_t>((0u - sum) & 0x7F));
    torn.push_back(0xF7);
    return torn;
}

std::vector<uint8_t> rawBytes(const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    return {raw, raw + message.getRawDataSize()};
}

} // namespace Corvane::Sim
