// Channel and system filters and channel remaps of the ports of a
// first-generation interface: one filter record and one remap record per
// port side, each changed by reading it, changing one part and writing the
// whole record back.

#include "device/gen1/FilterFlags.h"
#include "device/gen1/SysEx1Device.h"

namespace Corvane
{

namespace
{
// Direction numbers sent as the third request byte and kept in each record: every In operation
// below passes 1 and every Out operation passes 2.
constexpr int inputSide = 1;
constexpr int outputSide = 2;
// A filter record holds one byte per channel; a remap record holds two per channel, so its channel
// part is 32 bytes.
constexpr std::size_t channels = 16;
// Each extra entry after the channel bytes takes this many bytes, so an entry count of 3 means 15
// bytes of filter entries or 18 of remap entries.
constexpr std::size_t filterEntryBytes = 5;
constexpr std::size_t remapEntryBytes = 6;

// The request payload of both reads: the port split into a high and a low seven-bit byte, then the
// direction. For example, port 130 gives 1, 2 and then the direction.
std::vector<uint8_t> portAndDirection(int port, int direction)
{
    checkSevenBitField(port, 2, "Port number");
    checkSevenBitField(direction, 1, "Direction");
    return {static_cast<uint8_t>(port >> 7 & 0x7F), static_cast<uint8_t>(port & 0x7F),
            static_cast<uint8_t>(direction)};
}

// The records have room for channels 1 to 16 only; another number would
// write outside them.
void checkChannel(int channel, const char* what)
{
    // Channels count from 1 here, and later code indexes with channel minus one, so 0 and 17 are
    // refused while 16 reaches index 15.
    if (channel < 1 || channel > static_cast<int>(channels))
        throw std::invalid_argument(std::string(what) + " " + std::to_string(channel)
                                    + " is not a MIDI channel (1 to 16)");
}

// A record must match its slot exactly, and each byte must keep its high bit clear, because SysEx
// data bytes are seven-bit and these bytes are copied into the payload unchanged.
void checkRecordBytes(const std::vector<uint8_t>& bytes, std::size_t expected, const char* what)
{
    if (bytes.size() != expected)
        throw std::invalid_argument(std::string(what) + " holds " + std::to_string(bytes.size())
                                    + " bytes where its record has room for " + std::to_string(expected));
    for (uint8_t byte : bytes)
        if (byte >= 0x80)
            throw std::invalid_argument(std::string(what) + " holds a byte of 0x80 or more");
}

SysEx1Records::MIDIPortFilter decodeFilter(ReplyReader& reader)
{
    SysEx1Records::MIDIPortFilter filter;
    // The leading byte is the one putHeader writes as 1; after it the order is port, direction,
    // entry count, system filter word, 16 channel bytes and entries, the same order
    // SetMIDIPortFilter writes.
    reader.skip(1);
    filter.portId = static_cast<uint16_t>(reader.sevenBit(2));
    filter.direction = static_cast<uint8_t>(reader.sevenBit(1));
    filter.entryCount = static_cast<uint8_t>(reader.sevenBit(1));
    filter.systemFilters = static_cast<uint16_t>(reader.sevenBit(2));
    filter.channelFilters = reader.raw(channels);
    // The entry length comes from the count just read: a count of 2 reads 10 bytes.
    filter.entries = reader.raw(filter.entryCount * filterEntryBytes);
    return filter;
}

SysEx1Records::MIDIPortRemap decodeRemap(ReplyReader& reader)
{
    SysEx1Records::MIDIPortRemap remap;
    // Same header as a filter record, but no system filter word follows; each channel has a kinds
    // byte and a target byte.
    reader.skip(1);
    remap.portId = static_cast<uint16_t>(reader.sevenBit(2));
    remap.direction = static_cast<uint8_t>(reader.sevenBit(1));
    remap.entryCount = static_cast<uint8_t>(reader.sevenBit(1));
    remap.channelRemaps = reader.raw(2 * channels);
    remap.entries = reader.raw(remap.entryCount * remapEntryBytes);
    return remap;
}

// Writes the five header bytes that both decoders read back: the 1 they skip, the port as high and
// low seven-bit bytes, the direction and the entry count.
void putHeader(std::vector<uint8_t>& out, uint16_t portId, uint8_t direction, uint8_t entryCount)
{
    checkSevenBitField(portId, 2, "Port number");
    checkSevenBitField(direction, 1, "Direction");
    checkSevenBitField(entryCount, 1, "Entry count");
    out.insert(out.end(), {1, static_cast<uint8_t>(portId >> 7 & 0x7F), static_cast<uint8_t>(portId & 0x7F), direction,
                           entryCount});
}
} // namespace

// --- Request builders ---

std::future<SysEx1Device::MIDIPortFilter> SysEx1Device::GetMIDIPortFilter(int port, int direction)
{
    return sendGet<MIDIPortFilter>(SysEx1Commands::GetMIDIPortFilter, portAndDirection(port, direction), decodeFilter);
}

std::future<bool> SysEx1Device::SetMIDIPortFilter(MIDIPortFilter filter)
{
    // All checks come before the payload is built, so a record that does not fit throws and
    // nothing is sent.
    checkRecordBytes(filter.channelFilters, channels, "Channel filters");
    checkRecordBytes(filter.entries, filter.entryCount * filterEntryBytes, "Filter entries");
    // The word goes out as two seven-bit bytes, high first: 0x0105 becomes 0x02, 0x05, so anything
    // above 0x3FFF would lose bits.
    if (filter.systemFilters > 0x3FFF)
        throw std::invalid_argument("System filters do not fit their 14-bit field");
    std::vector<uint8_t> payload;
    putHeader(payload, filter.portId, filter.direction, filter.entryCount);
    payload.push_back(static_cast<uint8_t>(filter.systemFilters >> 7 & 0x7F));
    payload.push_back(static_cast<uint8_t>(filter.systemFilters & 0x7F));
    payload.insert(payload.end(), filter.channelFilters.begin(), filter.channelFilters.end());
    payload.insert(payload.end(), filter.entries.begin(), filter.entries.end());
    return sendSet(SysEx1Commands::SetMIDIPortFilter, std::move(payload));
}

std::future<SysEx1Device::MIDIPortRemap> SysEx1Device::GetMIDIPortRemap(int port, int direction)
{
    return sendGet<MIDIPortRemap>(SysEx1Commands::GetMIDIPortRemap, portAndDirection(port, direction), decodeRemap);
}

std::future<bool> SysEx1Device::SetMIDIPortRemap(MIDIPortRemap remap)
{
    // A remap record has no system filter word, so only the byte blocks and the header are
    // checked.
    checkRecordBytes(remap.channelRemaps, 2 * channels, "Channel remaps");
    checkRecordBytes(remap.entries, remap.entryCount * remapEntryBytes, "Remap entries");
    std::vector<uint8_t> payload;
    putHeader(payload, remap.portId, remap.direction, remap.entryCount);
    payload.insert(payload.end(), remap.channelRemaps.begin(), remap.channelRemaps.end());
    payload.insert(payload.end(), remap.entries.begin(), remap.entries.end());
    return sendSet(SysEx1Commands::SetMIDIPortRemap, std::move(payload));
}

// --- Shared methods of the In and Out operations ---

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx1Device::FilterChannel(int port, int channel,
                                                                                    int direction)
{
    // Checked before the read so that channel minus one below is a valid index into the 16 channel
    // bytes.
    checkChannel(channel, "Channel");
    auto record = GetMIDIPortFilter(port, direction);
    auto filter = awaitReply(std::move(record), timeoutText("FilterChannel", SysEx1Commands::GetMIDIPortFilter));
    // When awaitReply yields no record, the caller gets an empty filter list and no exception.
    return makeReadyFuture(filter ? channelFiltersFromByte(filter->channelFilters[static_cast<std::size_t>(channel - 1)])
                                  : std::vector<ChannelFilters>{});
}

std::future<bool> SysEx1Device::SetFilterChannel(int port, int channel, std::vector<ChannelFilters> filters,
                                                 int direction)
{
    checkChannel(channel, "Channel");
    // The lambdas capture channel and bits by reference; this is sound because changeRecord
    // finishes before makeReadyFuture wraps its result, so nothing outlives this call.
    const uint8_t bits = channelFiltersToByte(filters);
    return makeReadyFuture(changeRecord(
        "SetFilterChannel", SysEx1Commands::GetMIDIPortFilter, GetMIDIPortFilter(port, direction),
        SysEx1Commands::SetMIDIPortFilter,
        [&](MIDIPortFilter& filter) { filter.channelFilters[static_cast<std::size_t>(channel - 1)] = bits; },
        [this](MIDIPortFilter filter) { return SetMIDIPortFilter(std::move(filter)); }));
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx1Device::FilterSystem(int port, int direction)
{
    auto filter = awaitReply(GetMIDIPortFilter(port, direction),
                             timeoutText("FilterSystem", SysEx1Commands::GetMIDIPortFilter));
    // As with channel filters, a missing reply gives an empty list.
    return makeReadyFuture(filter ? systemFiltersFromWord(filter->systemFilters) : std::vector<SystemFilters>{});
}

std::future<bool> SysEx1Device::SetFilterSystem(int port, std::vector<SystemFilters> filters, int direction)
{
    // Only the system filter word changes; the channel bytes and entries are written back as the
    // read returned them.
    const uint16_t word = systemFiltersToWord(filters);
    return makeReadyFuture(changeRecord(
        "SetFilterSystem", SysEx1Commands::GetMIDIPortFilter, GetMIDIPortFilter(port, direction),
        SysEx1Commands::SetMIDIPortFilter, [&](MIDIPortFilter& filter) { filter.systemFilters = word; },
        [this](MIDIPortFilter filter) { return SetMIDIPortFilter(std::move(filter)); }));
}

std::future<CorvaneDevice::ChannelRemapSysEx1> SysEx1Device::RemapChannelSysEx1(int port, int channel, int direction)
{
    checkChannel(channel, "Channel");
    auto remap = awaitReply(GetMIDIPortRemap(port, direction),
                            timeoutText("RemapChannelSysEx1", SysEx1Commands::GetMIDIPortRemap));
    if (!remap)
        return makeReadyFuture(ChannelRemapSysEx1{{}, 0});
    const auto at = static_cast<std::size_t>(2 * (channel - 1));
    // The target is stored zero-based and returned one-based: a stored 0 becomes channel 1, a
    // stored 15 becomes 16.
    return makeReadyFuture(ChannelRemapSysEx1{channelFiltersFromByte(remap->channelRemaps[at]),
                                              (remap->channelRemaps[at + 1] + 1) & 0xFF});
}

std::future<bool> SysEx1Device::SetRemapChannelSysEx1(int port, int channel, int direction, ChannelRemapSysEx1 remap)
{
    checkChannel(channel, "Channel");
    // The target channel follows the same 1 to 16 rule because it is stored as channel minus one
    // in a single byte.
    checkChannel(remap.second, "Remap target channel");
    const uint8_t kinds = channelFiltersToByte(remap.first);
    const auto target = static_cast<uint8_t>(remap.second - 1);
    // Each channel owns two neighbouring bytes: channel 3 uses bytes 4 (kinds) and 5 (target).
    const auto at = static_cast<std::size_t>(2 * (channel - 1));
    return makeReadyFuture(changeRecord(
        "SetRemapChannelSysEx1", SysEx1Commands::GetMIDIPortRemap, GetMIDIPortRemap(port, direction),
        SysEx1Commands::SetMIDIPortRemap,
        [&](MIDIPortRemap& record) {
            // Both bytes of the one channel are replaced; the other 15 channels and the entries go
            // back unchanged.
            record.channelRemaps[at] = kinds;
            record.channelRemaps[at + 1] = target;
        },
        [this](MIDIPortRemap record) { return SetMIDIPortRemap(std::move(record)); }));
}

// --- Interface operations ---

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx1Device::FilterChannelIn(int port, int channel)
{
    // Each In and Out operation below only fixes the direction number and forwards to the shared
    // method.
    return FilterChannel(port, channel, inputSide);
}

std::future<std::vector<CorvaneDevice::ChannelFilters>> SysEx1Device::FilterChannelOut(int port, int channel)
{
    return FilterChannel(port, channel, outputSide);
}

std::future<bool> SysEx1Device::SetFilterChannelIn(int port, int channel, std::vector<ChannelFilters> filters)
{
    return SetFilterChannel(port, channel, std::move(filters), inputSide);
}

std::future<bool> SysEx1Device::SetFilterChannelOut(int port, int channel, std::vector<ChannelFilters> filters)
{
    return SetFilterChannel(port, channel, std::move(filters), outputSide);
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx1Device::FilterSystemIn(int port)
{
    return FilterSystem(port, inputSide);
}

std::future<std::vector<CorvaneDevice::SystemFilters>> SysEx1Device::FilterSystemOut(int port)
{
    return FilterSystem(port, outputSide);
}

std::future<bool> SysEx1Device::SetFilterSystemIn(int port, std::vector<SystemFilters> filters)
{
    return SetFilterSystem(port, std::move(filters), inputSide);
}

std::future<bool> SysEx1Device::SetFilterSystemOut(int port, std::vector<SystemFilters> filters)
{
    return SetFilterSystem(port, std::move(filters), outputSide);
}

// The map form of remaps belongs to the second generation; this interface
// only knows one set of kinds and one target per channel.
std::future<CorvaneDevice::ChannelRemap> SysEx1Device::RemapChannelIn(int, int)
{
    // These throw at the call itself instead of returning a failed future, so a caller must expect
    // the exception before it has any future to wait on.
    throw std::runtime_error("SysEx2 remap called for SysEx1 device");
}

std::future<CorvaneDevice::ChannelRemap> SysEx1Device::RemapChannelOut(int, int)
{
    throw std::runtime_error("SysEx2 remap called for SysEx1 device");
}

// Same rule for the setters: the map form cannot be written to this interface.
std::future<bool> SysEx1Device::SetRemapChannelIn(int, int, ChannelRemap)
{
    throw std::runtime_error("SysEx2 function called for SysEx1 device");
}

std::future<bool> SysEx1Device::SetRemapChannelOut(int, int, ChannelRemap)
{
    throw std::runtime_error("SysEx2 function called for SysEx1 device");
}

// The single kinds-and-target form these records hold is reached through these operations instead.
std::future<CorvaneDevice::ChannelRemapSysEx1> SysEx1Device::RemapChannelInSysEx1(int port, int channel)
{
    return RemapChannelSysEx1(port, channel, inputSide);
}

std::future<CorvaneDevice::ChannelRemapSysEx1> SysEx1Device::RemapChannelOutSysEx1(int port, int channel)
{
    return RemapChannelSysEx1(port, channel, outputSide);
}

// The remap pair is moved through; both channel numbers are checked in SetRemapChannelSysEx1
// before anything is read.
std::future<bool> SysEx1Device::SetRemapChannelInSysEx1(int port, int channel, ChannelRemapSysEx1 remap)
{
    return SetRemapChannelSysEx1(port, channel, inputSide, std::move(remap));
}

std::future<bool> SysEx1Device::SetRemapChannelOutSysEx1(int port, int channel, ChannelRemapSysEx1 remap)
{
    return SetRemapChannelSysEx1(port, channel, outputSide, std::move(remap));
}

} // namespace Corvane
