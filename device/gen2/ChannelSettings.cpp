// The channel-settings stream shared by the channel, mixer, headphone and
// channel-data operations: its decoder and the entries the setters write.
#include "device/gen2/ChannelSettings.h"

#include "device/sysex/SysExCodec.h"

#include <algorithm>
#include <cmath>

namespace Corvane
{

namespace
{

// The pattern 0x8000 of a signed value, as readSigned16 hands it on.
constexpr int unsetPattern = 0x8000;
constexpr double stepsPerDecibel = 256.0;
constexpr size_t signedValueBytes = 3;

bool* flagOf(ChannelSettings& settings, uint8_t tag)
{
    switch (tag)
    {
    case 1: return &settings.mute;
    case 2: return &settings.highImpedance;
    case 3: return &settings.phantomPower;
    case 4: return &settings.tag4Flag;
    case 5: return &settings.stereo;
    case 6: return &settings.solo;
    case 7: return &settings.tag7Flag;
    case 8: return &settings.tag8Flag;
    case 15: return &settings.tag15Flag;
    default: return nullptr;
    }
}

} // namespace

void decodeChannelSettings(ChannelSettings& settings, const std::vector<uint8_t>& stream)
{
    const uint8_t* cursor = stream.data();
    const uint8_t* end = cursor + stream.size();
    while (cursor < end)
    {
        const auto tag = static_cast<uint8_t>(*cursor++ & 0x7F);
        if (tag == 0)
        {
            if (!hasBytes(cursor, end, 1))
                return;
            ++cursor; // a value byte that means nothing
        }
        else if (bool* flag = flagOf(settings, tag))
        {
            if (!hasBytes(cursor, end, 1))
                return;
            *flag = (*cursor++ & 0x7F) != 0;
        }
        else if (tag >= ChannelTag::level && tag <= ChannelTag::pan)
        {
            if (!hasBytes(cursor, end, signedValueBytes))
                return;
            const int value = readSigned16(cursor, end);
            if (tag == ChannelTag::level)
                settings.level = value == unsetPattern ? lowestLevel : value / stepsPerDecibel;
            else if (tag == ChannelTag::pan)
                settings.pan = static_cast<double>(value);
            else if (tag == 17)
                settings.tag17Value = value / stepsPerDecibel;
            else
                settings.tag18Value = value / stepsPerDecibel;
        }
        // Any other tag stands alone: the next byte is the next tag.
    }
}

std::vector<uint8_t> flagEntry(uint8_t tag, bool on)
{
    return {tag, static_cast<uint8_t>(on ? 1 : 0)};
}

std::optional<std::vector<uint8_t>> levelEntry(double level)
{
    if (std::isnan(level))
        return std::nullopt;
    const double clamped = std::clamp(level, lowestLevel, highestLevel);
    std::vector<uint8_t> entry{ChannelTag::level};
    writeSigned16(entry, static_cast<int>(std::trunc(clamped * stepsPerDecibel)));
    return entry;
}

std::vector<uint8_t> panEntry(int pan)
{
    std::vector<uint8_t> entry{ChannelTag::pan};
    writeSigned16(entry, std::clamp(pan, -panLimit, panLimit));
    return entry;
}

} // namespace Corvane
