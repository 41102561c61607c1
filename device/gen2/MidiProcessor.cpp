// The programmable MIDI processor: per operator a connection, a match and
// a modify header and two 2x8 settings of each stage (data type
// MIDIFeature, addressed by operator number), lookup tables (addressed by
// table number), and the algorithm each port side runs (MIDIPortInfo).
#include "device/gen2/MidiProcessing.h"
#include "device/gen2/TaggedFields.h"

#include "device/gen2/ReplyValues.h"
#include "device/sysex/DataBlockParmList.h"

namespace Corvane
{

namespace
{

using Connection = CorvaneDevice::AMPOpConnection;
using MatchHeader = CorvaneDevice::AMPOpMatchHeader;
using ModifyHeader = CorvaneDevice::AMPOpModifyHeader;
using Settings2x8 = CorvaneDevice::AMPOp2x8;

// Operator and lookup-table requests name their number in this argument.
constexpr int operatorArgument = 7;
// The selector that picks the second 2x8 setting of a stage, and the
// second parameter of a lookup table.
constexpr int second2x8Selector = 3;
// Any `which` other than 1 picks the first table parameter: `tableParameter(1)` gives 14, while 0
// or 2 give 13.
constexpr int secondTableSelector = 1;
constexpr uint8_t firstTableParameter = 13;
constexpr uint8_t secondTableParameter = 14;
// A lookup table's value starts with a byte that is no entry.
constexpr uint8_t tableLeadingByte = 0x00;

// Short aliases for the limits, so that each table row below stays on one line.
constexpr int byteValue = largestByteValue;
constexpr int maskValue = largestMaskValue;

// The nine connection fields are tagged 1 to 9 in the record's member order, and every one uses
// the one-byte columns (1, byteValue).
constexpr TaggedField<Connection> connectionRows[] = {
    {1, &Connection::algorithmId, "algorithmId", 1, byteValue},
    {2, &Connection::flags, "flags", 1, byteValue},
    {3, &Connection::inputPin, "inputPin", 1, byteValue},
    {4, &Connection::outputPin, "outputPin", 1, byteValue},
    {5, &Connection::channel, "channel", 1, byteValue},
    {6, &Connection::outputOrder, "outputOrder", 1, byteValue},
    {7, &Connection::yExit, "yExit", 1, byteValue},
    {8, &Connection::nExit, "nExit", 1, byteValue},
    {9, &Connection::mExit, "mExit", 1, byteValue},
};
// The flag is false here and for both 2x8 layouts; only the two header layouts, whose channel
// masks use the 3 and maskValue columns, set it.
constexpr TaggedLayout<Connection> connectionFields{connectionRows, false};

// In the headers a channel mask cut short by the end of the value reads as 0.
constexpr TaggedField<MatchHeader> matchHeaderRows[] = {
    {1, &MatchHeader::flags, "flags", 1, byteValue},
    {2, &MatchHeader::eventTypeMask, "eventTypeMask", 1, byteValue},
    {3, &MatchHeader::channelMask, "channelMask", 3, maskValue},
};
// The header layouts are the only ones that set this flag, matching the note on truncated channel
// masks above.
constexpr TaggedLayout<MatchHeader> matchHeaderFields{matchHeaderRows, true};

constexpr TaggedField<ModifyHeader> modifyHeaderRows[] = {
    {1, &ModifyHeader::flags, "flags", 1, byteValue},
    {2, &ModifyHeader::inEventTypeMask, "inEventTypeMask", 1, byteValue},
    {3, &ModifyHeader::inChannelMask, "inChannelMask", 3, maskValue},
    {4, &ModifyHeader::outEventType, "outEventType", 1, byteValue},
    {5, &ModifyHeader::outChannelMask, "outChannelMask", 3, maskValue},
};
// The in and out channel masks are tagged 3 and 5, and both take the wider mask columns.
constexpr TaggedLayout<ModifyHeader> modifyHeaderFields{modifyHeaderRows, true};

// A match stage uses the first five fields of the 2x8 record, a modify
// stage every field but lutMatchVal; the others are neither sent nor read.
constexpr TaggedField<Settings2x8> match2x8Rows[] = {
    {1, &Settings2x8::flags, "flags", 1, byteValue},
    {2, &Settings2x8::lutId, "lutId", 1, byteValue},
    {3, &Settings2x8::lutMatchVal, "lutMatchVal", 1, byteValue},
    {4, &Settings2x8::minIn, "minIn", 1, byteValue},
    {5, &Settings2x8::maxIn, "maxIn", 1, byteValue},
};
// lutMatchVal is tag 3 here, so minIn is tag 4 in a match stage but tag 3 in a modify stage;
// swapping the two tables would put fields under the wrong tags.
constexpr TaggedLayout<Settings2x8> match2x8Fields{match2x8Rows, false};

// Eleven fields are tagged 1 to 11, leaving out lutMatchVal.
constexpr TaggedField<Settings2x8> modify2x8Rows[] = {
    {1, &Settings2x8::flags, "flags", 1, byteValue},
    {2, &Settings2x8::lutId, "lutId", 1, byteValue},
    {3, &Settings2x8::minIn, "minIn", 1, byteValue},
    {4, &Settings2x8::maxIn, "maxIn", 1, byteValue},
    {5, &Settings2x8::minOut, "minOut", 1, byteValue},
    {6, &Settings2x8::maxOut, "maxOut", 1, byteValue},
    {7, &Settings2x8::minDefaultMode, "minDefaultMode", 1, byteValue},
    {8, &Settings2x8::minDefaultVal, "minDefaultVal", 1, byteValue},
    {9, &Settings2x8::maxDefaultMode, "maxDefaultMode", 1, byteValue},
    {10, &Settings2x8::maxDefaultVal, "maxDefaultVal", 1, byteValue},
    {11, &Settings2x8::modifyDefaultVal, "modifyDefaultVal", 1, byteValue},
};
// The reader and the writer of a modify stage both use this layout, so a value read back decodes
// under the same tags it was written with.
constexpr TaggedLayout<Settings2x8> modify2x8Fields{modify2x8Rows, false};

// Running an algorithm takes the side's features 0 to 4, exactly those.
const std::vector<CorvaneDevice::PortFeatures> algorithmFeatures{
    CorvaneDevice::PortFeatures{0}, CorvaneDevice::PortFeatures{1}, CorvaneDevice::PortFeatures{2},
    CorvaneDevice::PortFeatures{3}, CorvaneDevice::PortFeatures{4}};

// Operator requests and lookup-table requests both carry their number under argument 7. The cast
// keeps only the low byte, so callers check the range first.
std::map<int, uint8_t> numberArgument(int number)
{
    return {{operatorArgument, static_cast<uint8_t>(number)}};
}

std::shared_ptr<SysEx2Message> makeOperatorRead(const char* what, int number, uint8_t id)
{
    // A reader given a number outside 0 to 127 throws std::out_of_range on the spot, before any
    // request is built, instead of handing back a future.
    requireArgument(what, number);
    return makeFeatureRead({id}, numberArgument(number), DataType::MIDIFeature);
}

// This function does no range check of its own; every writer runs operatorRefusal or tableRefusal
// before calling it.
std::shared_ptr<SysEx2Message> makeOperatorWrite(int number, uint8_t id, std::vector<uint8_t> value)
{
    return makeFeatureWrite({{id, std::move(value)}}, numberArgument(number), DataType::MIDIFeature);
}

// The operator number is checked before the record, and only the first refusal is returned, so a
// bad number hides any fault in the fields.
template <typename Record>
std::optional<std::string> operatorRefusal(int op, const Record& record, const TaggedLayout<Record>& layout)
{
    if (auto refusal = argumentRefusal("operator number", op))
        return refusal;
    return taggedRefusal(record, layout);
}

uint8_t settingParameter(int which, uint8_t first, uint8_t second)
{
    // `settingParameter(3, 5, 6)` gives 6; any other `which`, such as 1 or 2, gives 5.
    return which == second2x8Selector ? second : first;
}

uint8_t tableParameter(int which)
{
    return which == secondTableSelector ? secondTableParameter : firstTableParameter;
}

// Byte 0 is the leading byte, which is not an entry. For example, {0x00, 5, 0x85} decodes to {5,
// 5}, because each entry is masked to 7 bits. A value of zero or one byte decodes to an empty
// table.
std::vector<int> decodeTable(const std::vector<uint8_t>& bytes)
{
    std::vector<int> entries;
    for (size_t i = 1; i < bytes.size(); ++i)
        entries.push_back(bytes[i] & 0x7F);
    return entries;
}

std::optional<std::string> tableRefusal(int table, const std::vector<int>& entries)
{
    if (auto refusal = argumentRefusal("lookup table number", table))
        return refusal;
    // Length is checked before the entries, so an overlong table is refused by its size even when
    // it also holds bad entries.
    if (entries.size() > SysEx2Device::lookupTableCapacity)
        return "a lookup table of " + std::to_string(entries.size()) + " entries is longer than the "
               + std::to_string(SysEx2Device::lookupTableCapacity) + " one parameter carries";
    // Only the first bad entry is named: {3, 200} is refused as entry 1 (200).
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] < 0 || entries[i] > largestByteValue)
            return "lookup table entry " + std::to_string(i) + " (" + std::to_string(entries[i])
                   + ") is outside 0 to 127";
    return std::nullopt;
}

std::future<int> askAlgorithm(SysEx2Device* device, int port, unsigned char parameter, const char* operation)
{
    // A read message for the port; it carries a list that names just the one parameter, and
    // askParameter looks up that same id in the reply.
    auto request = SysEx2Device::makePortInfoMessage(port, false, -1);
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.push_back(parameter);
    request->blocks[parameterBlockKey] = list;
    // The port is passed as given; the reply value is decoded by digitsOf, the same decoder the
    // capacity reads use.
    return device->askParameter<int>(request, parameter, &SysEx2Device::digitsOf, operation);
}

} // namespace

// Each row defines a reader and a writer that share one field table and one parameter id, so what
// is written decodes the same way when read. The writer refuses a bad operator or record without
// sending anything.
#define SYSEX2_DEFINE_OPERATOR_RECORD(Reader, Writer, Record, table, id)                                        \
    std::future<CorvaneDevice::Record> SysEx2Device::Reader(int op)                                             \
    {                                                                                                            \
        return askParameter<CorvaneDevice::Record>(                                                              \
            makeOperatorRead("operator number", op, id), id,                                                     \
            [](const std::vector<uint8_t>& bytes) { return decodeTagged(bytes, table); }, "SysEx2Device::" #Reader); \
    }                                                                                                            \
    std::future<bool> SysEx2Device::Writer(int op, CorvaneDevice::Record record)                                \
    {                                                                                                            \
        if (auto refusal = operatorRefusal(op, record, table))                                                   \
            return refuseWrite("SysEx2Device::" #Writer, *refusal);                                              \
        return write(makeOperatorWrite(op, id, encodeTagged(record, table)), "SysEx2Device::" #Writer, false);   \
    }
// Expands to the connection (3), match header (4) and modify header (8) reader and writer pairs.
SYSEX2_AMP_OPERATOR_RECORDS(SYSEX2_DEFINE_OPERATOR_RECORD)
#undef SYSEX2_DEFINE_OPERATOR_RECORD

#define SYSEX2_DEFINE_OPERATOR_2X8(Reader, Writer, table, id, secondId)                                         \
    std::future<Settings2x8> SysEx2Device::Reader(int op, int which)                                            \
    {                                                                                                            \
        const uint8_t parameter = settingParameter(which, id, secondId);                                         \
        return askParameter<Settings2x8>(                                                                        \
            makeOperatorRead("operator number", op, parameter), parameter,                                       \
            [](const std::vector<uint8_t>& bytes) { return decodeTagged(bytes, table); }, "SysEx2Device::" #Reader); \
    }                                                                                                            \
    std::future<bool> SysEx2Device::Writer(int op, int which, Settings2x8 settings)                             \
    {                                                                                                            \
        if (auto refusal = operatorRefusal(op, settings, table))                                                 \
            return refuseWrite("SysEx2Device::" #Writer, *refusal);                                              \
        return write(makeOperatorWrite(op, settingParameter(which, id, secondId), encodeTagged(settings, table)), \
                     "SysEx2Device::" #Writer, false);                                                           \
    }
SYSEX2_AMP_OPERATOR_2X8(SYSEX2_DEFINE_OPERATOR_2X8)
#undef SYSEX2_DEFINE_OPERATOR_2X8

std::future<std::vector<int>> SysEx2Device::AMPLookupTableGet(int table, int which)
{
    // `which` is not range-checked; only 1 selects parameter 14.
    const uint8_t parameter = tableParameter(which);
    return askParameter<std::vector<int>>(makeOperatorRead("lookup table number", table, parameter), parameter,
                                          decodeTable, "SysEx2Device::AMPLookupTableGet");
}

std::future<bool> SysEx2Device::AMPLookupTableSet(int table, int which, std::vector<int> values)
{
    // A refused table resolves through refuseWrite, and no bytes reach the interface.
    if (auto refusal = tableRefusal(table, values))
        return refuseWrite("SysEx2Device::AMPLookupTableSet", *refusal);
    // The leading byte goes first, so decodeTable, which skips byte 0, returns exactly these
    // entries. For example, {5, 9} is sent as {0x00, 5, 9}.
    std::vector<uint8_t> bytes{tableLeadingByte};
    // Each cast is exact, because tableRefusal has already rejected entries outside the byte
    // range.
    for (int entry : values)
        bytes.push_back(static_cast<uint8_t>(entry));
    return write(makeOperatorWrite(table, tableParameter(which), std::move(bytes)), "SysEx2Device::AMPLookupTableSet",
                 false);
}

std::future<int> ampAlgorithmGet(SysEx2Device* device, int port, unsigned char parameter)
{
    // Logs under its own name, unlike the macro readers, which log under theirs.
    return askAlgorithm(device, port, parameter, "SysEx2Device::ampAlgorithmGet");
}

std::future<bool> ampAlgorithmSet(SysEx2Device* device, int port, unsigned char parameter, int value, bool input)
{
    // The function serves both sides, so the name used for logging follows `input`.
    const char* operation = input ? "SysEx2Device::AMPAlgorithmInSet" : "SysEx2Device::AMPAlgorithmOutSet";
    // Both arguments are checked before anything is sent, so a bad port or algorithm leaves even
    // the features unwritten.
    for (auto refusal : {argumentRefusal("port number", port), argumentRefusal("algorithm", value)})
        if (refusal)
            return refuseWrite(operation, *refusal);
    // This blocks the calling thread for up to algorithmFeatureWait. If the features are late or
    // refused, the algorithm is never sent, but the feature request already sent is not withdrawn.
    if (!device->featuresWritten(port, input, algorithmFeatures,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                     SysEx2Device::algorithmFeatureWait)))
        return makeReadyFuture<bool>(false);
    // The write uses the same message form as the read, with a value block in place of the
    // parameter list under the same key.
    auto request = SysEx2Device::makePortInfoMessage(port, true, -1);
    auto values = std::make_shared<DataBlockParmVal>();
    // A single byte holds the algorithm; it fits, because values over 127 were refused above.
    values->values[parameter] = {static_cast<uint8_t>(value)};
    request->blocks[parameterBlockKey] = values;
    return device->write(request, operation, false);
}

// The reader calls askAlgorithm directly. The writer goes through ampAlgorithmSet with the row's
// side flag, which decides whether the In or Out features are written first.
#define SYSEX2_DEFINE_ALGORITHM(Reader, Writer, id, input)                   \
    std::future<int> SysEx2Device::Reader(int port)                          \
    {                                                                        \
        return askAlgorithm(this, port, id, "SysEx2Device::" #Reader);       \
    }                                                                        \
    std::future<bool> SysEx2Device::Writer(int port, int algorithm)          \
    {                                                                        \
        return ampAlgorithmSet(this, port, id, algorithm, input);            \
    }
// Expands to AMPAlgorithmIn (parameter 20, input) and AMPAlgorithmOut (parameter 21, output).
SYSEX2_AMP_ALGORITHMS(SYSEX2_DEFINE_ALGORITHM)
#undef SYSEX2_DEFINE_ALGORITHM

} // namespace Corvane
