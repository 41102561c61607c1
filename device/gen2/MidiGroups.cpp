// MIDI groups ("gobs": up to four routed MIDI events kept by the
// interface), the keyboard-group table and the USB HID switch.
#include "device/gen2/ReplyValues.h"
#include "device/gen2/SysEx2Device.h"
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/Logger.h"

#include <array>
#include <iostream>
#include <stdexcept>

namespace Corvane
{

namespace
{

// Argument 12 carries the gob number in every gob request. Parameter 21 is the gob record in
// MIDI-feature requests and the HID switch in USB device port hardware requests.
constexpr int gobArgument = 12;
constexpr int keyboardModeArgument = 13;
constexpr unsigned char gobParameter = 21;
constexpr unsigned char gobSizeParameter = 22;
constexpr unsigned char keyboardTableParameter = 49;
constexpr unsigned char keyboardExtraParameter = 50;
constexpr unsigned char usbHidParameter = 21;

// Each record entry is laid out as marker 1, a port bitmap of portGroupCount() bytes (bit b of
// byte k is route 8k + b + 1), marker 3, the event length (2 or 3), the status byte and the data
// bytes. A record holds at most 60 bytes and travels as 120 nibbles, low nibble first.
constexpr uint8_t entryMarker = 1;
constexpr uint8_t eventMarker = 3;
constexpr size_t recordCapacity = 60;
constexpr size_t nibbleBytes = 2 * recordCapacity;
constexpr int entryCount = 4;

// Route 0 means no port. Type indexes statusOfType (0 control change, 1 program change, 2 note on,
// 3 note off), and channel counts from 1.
struct GobEntry
{
    int route = 0;
    int type = 0;
    int value = 0;
    int channel = 1;
};

// The block's numbered field groups 1 to 4 map to entries 0 to 3. blockOf({}) therefore gives
// route 0, type 0, value 0 and channel 1 four times, which is the default block.
std::array<GobEntry, entryCount> entriesOf(const CorvaneDevice::MidiGobBlock& b)
{
    return {GobEntry{b.route1, b.type1, b.value1, b.channel1}, GobEntry{b.route2, b.type2, b.value2, b.channel2},
            GobEntry{b.route3, b.type3, b.value3, b.channel3}, GobEntry{b.route4, b.type4, b.value4, b.channel4}};
}

CorvaneDevice::MidiGobBlock blockOf(const std::array<GobEntry, entryCount>& e)
{
    CorvaneDevice::MidiGobBlock b;
    b.route1 = e[0].route, b.type1 = e[0].type, b.value1 = e[0].value, b.channel1 = e[0].channel;
    b.route2 = e[1].route, b.type2 = e[1].type, b.value2 = e[1].value, b.channel2 = e[1].channel;
    b.route3 = e[2].route, b.type3 = e[2].type, b.value3 = e[2].value, b.channel3 = e[2].channel;
    b.route4 = e[3].route, b.type4 = e[3].type, b.value4 = e[3].value, b.channel4 = e[3].channel;
    return b;
}

CorvaneDevice::MidiGobBlock defaultBlock()
{
    return blockOf({});
}

// The status byte is the type's entry plus channel − 1; for example, type 2 on channel 10 gives
// 0x99.
constexpr uint8_t statusOfType[] = {0xB0, 0xC0, 0x90, 0x80};

// Only the gob argument is filled in; callers add the parameter block. The gob is cast to a byte
// unmasked, so callers check it first.
std::shared_ptr<SysEx2Message> makeGobRequest(int opcode, int gob)
{
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = opcode;
    request->dataType = DataType::MIDIFeature;
    auto arguments = std::make_shared<DataBlockArgVal>();
    arguments->args[gobArgument] = static_cast<uint8_t>(gob);
    request->blocks[DataBlockArgVal::blockType] = arguments;
    return request;
}

void checkGobNumber(int gob)
{
    if (gob < 0 || gob > 0x7F)
        throw std::out_of_range("MIDI group number " + std::to_string(gob) + " is outside 0 to 127");
}

// Reads record bytes without ever passing their end.
class RecordReader
{
public:
    explicit RecordReader(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}

    bool take(uint8_t& out)
    {
        if (position >= bytes.size())
            return false;
        out = bytes[position++];
        return true;
    }
    // Compares the remaining count with n instead of adding n to the position, so a large n cannot
    // wrap past the end.
    bool skip(size_t n)
    {
        if (bytes.size() - position < n)
            return false;
        position += n;
        return true;
    }

    // One event: markers, status, data 1 and, for three-byte messages, data 2.
    bool event(GobEntry& entry)
    {
        // The marker and length bytes are skipped unchecked; the type, not the length, decides
        // whether a second data byte follows.
        uint8_t status = 0;
        if (!skip(2) || !take(status))
            return false;
        entry.channel = (status & 0x0F) + 1;
        int type = -1;
        // The tests run in this order. For the four kinds of status the writer produces, 0xB2
        // gives 0, 0xC5 gives 1, 0x93 gives 2 and 0x83 gives 3.
        if ((status & 0xB0) == 0xB0)
            type = 0;
        else if ((status & 0xC0) == 0xC0)
            type = 1;
        else if ((status & 0x90) == 0x90)
            type = 2;
        else if (status >= 0x80)
            type = 3;
        // A byte below 0x80 is not a status. The entry keeps its type and value, only the channel
        // having been set, and the read still counts as complete.
        if (type < 0)
            return true;
        uint8_t value = 0;
        if (!take(value))
            return false;
        entry.type = type;
        entry.value = value;
        // A program change has one data byte. For the other types the second data byte is skipped
        // and not kept.
        return type == 1 || skip(1);
    }

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

} // namespace

// Throws out_of_range before sending anything when the gob is outside 0 to 127. A reply of the
// wrong kind leaves the future without a value.
std::future<int> SysEx2Device::MidiGobSize(int gob)
{
    checkGobNumber(gob);
    auto request = makeGobRequest(SXType::GetParmVal, gob);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(gobSizeParameter);
    request->blocks[parameterBlockKey] = list;
    return ask<int>(request, [](const std::shared_ptr<SysEx2Message>& reply) -> std::optional<int> {
        if (!isReturnedValues(*reply))
        {
            logWrongResponse("SysEx2Device::MidiGobSize", reply->opcode);
            return std::nullopt;
        }
        return static_cast<int>(replyValues(*reply).getInt(gobSizeParameter));
    });
}

// The size may not exceed the 60-byte record capacity.
std::future<bool> SysEx2Device::SetMidiGobSize(int gob, int size)
{
    checkGobNumber(gob);
    if (size < 0 || size > static_cast<int>(recordCapacity))
        throw std::out_of_range("MIDI group size " + std::to_string(size) + " is outside 0 to 60");
    auto request = makeGobRequest(SXType::SetParmVal, gob);
    auto values = std::make_shared<DataBlockParmVal>();
    values->setInt(gobSizeParameter, size, 1);
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::SetMidiGobSize", true);
}

// The size is waited for up to compositeWait. When it does not come in time, or is 0, the answer
// is the default block rather than an error. A gob out of range throws from MidiGobSize.
std::future<CorvaneDevice::MidiGobBlock> SysEx2Device::MidiGob(int gob)
{
    std::cout << "GETTING MIDIGOB #" << gob << std::endl;
    auto sizeFuture = MidiGobSize(gob);
    if (sizeFuture.wait_for(compositeWait) != std::future_status::ready)
        return makeReadyFuture(defaultBlock());
    const int size = sizeFuture.get();
    std::cout << "MIDIGOB size = " << size << std::endl;
    if (size <= 0)
        return makeReadyFuture(defaultBlock());

    // This is the bitmap width in bytes. With 2, one full entry is 1 + 2 + 5 = 8 bytes and four
    // entries take 28 to 32, so sizes up to 8 read as one entry.
    const int bitmapBytes = portGroupCount();
    // A record that fits one entry is a single-entry gob; a longer one holds
    // four entries. Telling them apart by what one entry can hold (and not
    // by a fixed length) reads a written four-entry gob back as written.
    const bool singleEntry = size <= bitmapBytes + 6;

    auto request = makeGobRequest(SXType::GetParmVal, gob);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(gobParameter);
    request->blocks[parameterBlockKey] = list;
    return ask<CorvaneDevice::MidiGobBlock>(
        request,
        [bitmapBytes, singleEntry](
            const std::shared_ptr<SysEx2Message>& reply) -> std::optional<CorvaneDevice::MidiGobBlock> {
            if (!isReturnedValues(*reply))
            {
                defaultLogger.with("response type", reply->opcode)
                    .errorLine("SysEx2Device::MidiGob received response with wrong type");
                return std::nullopt;
            }
            std::vector<uint8_t> record;
            // Bytes come back as nibble pairs, low nibble first, so 0x05 then 0x0C rebuild 0xC5. A
            // trailing odd nibble is ignored.
            if (const auto* nibbles = replyValue(*reply, gobParameter))
                for (size_t k = 0; k + 1 < nibbles->size(); k += 2)
                    record.push_back(static_cast<uint8_t>(((*nibbles)[k] & 0x0F) | (((*nibbles)[k + 1] & 0x0F) << 4)));
            RecordReader reader(std::move(record));
            std::array<GobEntry, entryCount> entries{};
            bool complete = true;
            // Every set bit is a route, lowest port first, up to four, and each route gets a copy
            // of the single event; entries beyond the routes stay default. A first bitmap byte of
            // 0x05 gives routes 1 and 3.
            if (singleEntry)
            {
                std::vector<int> ports;
                complete = reader.skip(1);
                for (int k = 0; complete && k < bitmapBytes; ++k)
                {
                    uint8_t bits = 0;
                    complete = reader.take(bits);
                    for (int b = 0; complete && b < 8; ++b)
                        if (((bits >> b) & 1) && ports.size() < entryCount)
                            ports.push_back(8 * k + b + 1);
                }
                GobEntry event;
                complete = complete && reader.event(event);
                if (complete)
                {
                    std::cout << "Parsed routes: ";
                    for (size_t i = 0; i < ports.size(); ++i)
                    {
                        std::cout << ports[i] << " ";
                        entries[i] = event;
                        entries[i].route = ports[i];
                    }
                    std::cout << std::endl;
                }
            }
            else
            {
                // Each entry keeps one route: the highest set bit of a bitmap byte, with a later
                // byte overriding an earlier one. Bitmap bytes 0x05, 0x00 give route 3.
                for (auto& entry : entries)
                {
                    complete = complete && reader.skip(1);
                    for (int k = 0; complete && k < bitmapBytes; ++k)
                    {
                        uint8_t bits = 0;
                        complete = reader.take(bits);
                        for (int b = 7; complete && b >= 0 && bits != 0; --b)
                            if ((bits >> b) & 1)
                            {
                                entry.route = 8 * k + b + 1;
                                break;
                            }
                    }
                    complete = complete && reader.event(entry);
                }
            }
            // Any read past the end of the record fails the whole read instead of returning a
            // partly filled block.
            if (!complete)
            {
                defaultLogger.errorLine("SysEx2Device::MidiGob got a group record shorter than its layout");
                return std::nullopt;
            }
            return blockOf(entries);
        });
}

// The route limit is portCountSeen when it is positive, and otherwise every bit of the bitmap;
// with 2 bitmap bytes and no count seen, routes 0 to 16 are allowed.
std::future<bool> SysEx2Device::SetMidiGob(int gob, CorvaneDevice::MidiGobBlock block)
{
    checkGobNumber(gob);
    const int bitmapBytes = portGroupCount();
    const int knownPorts = portCountSeen.load();
    const int routeLimit = knownPorts > 0 ? knownPorts : 8 * bitmapBytes;

    std::vector<uint8_t> record;
    for (const auto& entry : entriesOf(block))
    {
        // Refused before anything is sent: a route the interface lacks would
        // mark another port or fall outside the record, and any other type,
        // channel or value would not read back as written.
        if (entry.route < 0 || entry.route > routeLimit)
            throw std::out_of_range("MIDI group route " + std::to_string(entry.route) + " is not a port of this interface (0 to "
                                    + std::to_string(routeLimit) + ")");
        if (entry.type < 0 || entry.type > 3)
            throw std::out_of_range("MIDI group event type " + std::to_string(entry.type) + " is not one of 0 to 3");
        if (entry.channel < 1 || entry.channel > 16)
            throw std::out_of_range("MIDI group channel " + std::to_string(entry.channel) + " is outside 1 to 16");
        if (entry.value < 0 || entry.value > 0x7F)
            throw std::out_of_range("MIDI group value " + std::to_string(entry.value) + " is outside 0 to 127");

        // All four entries are written, those with route 0 too (with an empty bitmap). A written
        // record is therefore always longer than one entry, and MidiGob reads it back in the
        // four-entry form.
        record.push_back(entryMarker);
        std::vector<uint8_t> bitmap(static_cast<size_t>(bitmapBytes), 0);
        if (entry.route > 0)
            bitmap[static_cast<size_t>((entry.route - 1) / 8)] |= static_cast<uint8_t>(1u << ((entry.route - 1) % 8));
        record.insert(record.end(), bitmap.begin(), bitmap.end());
        const bool programChange = entry.type == 1;
        record.push_back(eventMarker);
        record.push_back(programChange ? 2 : 3);
        record.push_back(static_cast<uint8_t>(statusOfType[entry.type] + entry.channel - 1));
        record.push_back(static_cast<uint8_t>(entry.value));
        if (!programChange)
            record.push_back(entry.type == 3 ? 0 : 64);
    }
    // With 9 bitmap bytes, four three-byte events fill exactly 4 × 15 = 60 bytes. With 10, only
    // four program changes fit, at 4 × 15 = 60 bytes.
    if (record.size() > recordCapacity)
        throw std::out_of_range("a MIDI group of " + std::to_string(record.size()) + " bytes does not fit 60 bytes");

    // The size goes first and must be confirmed before the record is sent, because MidiGob chooses
    // the layout from the size. When waitForBool reports failure, no record is sent.
    auto sizeWritten = SetMidiGobSize(gob, static_cast<int>(record.size()));
    if (!waitForBool(sizeWritten))
        return makeReadyFuture<bool>(false);

    // Always 120 nibbles; those past the record stay zero.
    std::vector<uint8_t> nibbles(nibbleBytes, 0);
    for (size_t k = 0; k < record.size(); ++k)
    {
        nibbles[2 * k] = record[k] & 0x0F;
        nibbles[2 * k + 1] = record[k] >> 4;
    }
    auto request = makeGobRequest(SXType::SetParmVal, gob);
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[gobParameter] = std::move(nibbles);
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::SetMidiGob", true);
}

std::future<bool> SysEx2Device::SetupKeyboardGroups(int mode)
{
    if (mode < 0 || mode > 0x7F)
        throw std::out_of_range("keyboard group mode " + std::to_string(mode) + " is outside 0 to 127");
    // Only modes 1 to 3 change the table, in its second byte; any other mode in range sends it
    // unchanged. The mode always travels as argument 13.
    std::vector<uint8_t> table{0x11, 0x00, 0x12, 0x03, 0x13, 0x00, 0x00, 0x14, 0x0C, 0x02,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (mode >= 1 && mode <= 3)
        table[1] = static_cast<uint8_t>(mode);
    auto request = std::make_shared<SysEx2Message>();
    request->opcode = SXType::SetParmVal;
    request->dataType = DataType::DeviceFeature;
    auto arguments = std::make_shared<DataBlockArgVal>();
    arguments->args[keyboardModeArgument] = static_cast<uint8_t>(mode);
    request->blocks[DataBlockArgVal::blockType] = arguments;
    auto values = std::make_shared<DataBlockParmVal>();
    values->values[keyboardTableParameter] = std::move(table);
    values->values[keyboardExtraParameter] = {0x00};
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::SetupKeyboardGroups", false);
}

// Throws out_of_range before sending when the port is outside 0 to 127. The flag is written as
// parameter 21 of a USB device port request.
std::future<bool> SysEx2Device::SetUSBHID(int port, bool enable)
{
    if (port < 0 || port > 0x7F)
        throw std::out_of_range("USB port " + std::to_string(port) + " is outside 0 to 127");
    auto request = makeHardwareRequest(SXType::SetParmVal, SXHardwareInfo::USBDevicePort,
                                       static_cast<unsigned char>(port), 0);
    auto values = std::make_shared<DataBlockParmVal>();
    values->setBool(usbHidParameter, enable);
    request->blocks[parameterBlockKey] = values;
    return write(request, "SysEx2Device::SetUSBHID", true);
}

} // namespace Corvane
