/*
 * Turns the arguments a programmable device's operation slot last recorded into one
 * comma-separated text, so a table row can compare them with a single string. Each argument type
 * has its own describeArgument overload. Numbers and enums print as decimals, strings are quoted,
 * and vectors and channel remaps get brackets or braces. Record types go through describeRecord,
 * which hands a compile-time field list to recordToValue and describe. describeArguments unpacks
 * an optional tuple with std::apply and joins the pieces, and argumentsOf picks the slot by member
 * pointer and reads its lastArguments.
 */
#pragma once

#include "ApiTestValues.h"

#include "api/AudioRecords.h"
#include "api/Records.h"
#include "support/ProgrammableDevice.h"

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// The arguments a programmable device recorded, as compact text ("3, 'x'"),
// so that a table row can state them in one string.
namespace ApiTest
{

using Ops = Corvane::Programmable::Operations;

// Every field of a 2x8 record, so that a test sees what a Set left at 0.
inline constexpr std::array all2x8Fields = {
    intField("flags", &AMPOp2x8::flags),
    intField("lutId", &AMPOp2x8::lutId),
    intField("lutMatchVal", &AMPOp2x8::lutMatchVal),
    intField("minIn", &AMPOp2x8::minIn),
    intField("maxIn", &AMPOp2x8::maxIn),
    intField("minOut", &AMPOp2x8::minOut),
    intField("maxOut", &AMPOp2x8::maxOut),
    intField("minDefaultMode", &AMPOp2x8::minDefaultMode),
    intField("minDefaultVal", &AMPOp2x8::minDefaultVal),
    intField("maxDefaultMode", &AMPOp2x8::maxDefaultMode),
    intField("maxDefaultVal", &AMPOp2x8::maxDefaultVal),
    intField("modifyDefaultVal", &AMPOp2x8::modifyDefaultVal),
};

// Fields is a reference to a constexpr array of RecordField<Record>, bound as a template argument,
// so each record type is paired with its own field list at compile time; the span only views that
// array.
template <typename Record, const auto& Fields>
std::string describeRecord(const Record& record)
{
    return describe(recordToValue<Record>(record, std::span<const RecordField<Record>>(Fields)));
}

inline std::string describeArgument(int v)
{
    return std::to_string(v);
}
// A byte is shown as its number rather than as a character: 65 gives "65", not "A".
inline std::string describeArgument(unsigned char v)
{
    return std::to_string(static_cast<int>(v));
}
// Words rather than 1 and 0, so a flag reads unambiguously in a table row.
inline std::string describeArgument(bool v)
{
    return v ? "true" : "false";
}
// Quotes mark where the text begins and ends, so "x" reads 'x' and spaces at either end stay
// visible.
inline std::string describeArgument(const std::string& v)
{
    return "'" + v + "'";
}
// Any enum prints its value cast to int, so an enumerator whose value is 3 reads "3".
template <typename E>
    requires std::is_enum_v<E>
std::string describeArgument(E v)
{
    return std::to_string(static_cast<int>(v));
}
// Each element goes through its own matching overload, so nested vectors nest brackets: {1, 2}
// gives "[1, 2]" and an empty vector gives "[]".
template <typename T>
std::string describeArgument(const std::vector<T>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + describeArgument(values[i]);
    return text + "]";
}
// Each entry prints as "filter: channel" in the remap's iteration order, with ", " between
// entries; first keeps the separator off the opening entry.
inline std::string describeArgument(const CorvaneDevice::ChannelRemap& remap)
{
    std::string text = "{";
    bool first = true;
    for (const auto& [filter, channel] : remap)
    {
        text += (first ? "" : ", ") + describeArgument(filter) + ": " + std::to_string(channel);
        first = false;
    }
    return text + "}";
}
// The pair's first member goes through its own overload and the second is printed as a plain
// number after the word "channel".
inline std::string describeArgument(const CorvaneDevice::ChannelRemapSysEx1& remap)
{
    return describeArgument(remap.first) + " channel " + std::to_string(remap.second);
}
inline std::string describeArgument(const PanelButtonConfig& v)
{
    return describeRecord<PanelButtonConfig, panelButtonFields>(v);
}
inline std::string describeArgument(const CCProcessorConfig& v)
{
    return describeRecord<CCProcessorConfig, ccProcessorFields>(v);
}
inline std::string describeArgument(const AMPOpConnection& v)
{
    return describeRecord<AMPOpConnection, connectionFields>(v);
}
inline std::string describeArgument(const AMPOpMatchHeader& v)
{
    return describeRecord<AMPOpMatchHeader, matchHeaderFields>(v);
}
inline std::string describeArgument(const AMPOpModifyHeader& v)
{
    return describeRecord<AMPOpModifyHeader, modifyHeaderFields>(v);
}
inline std::string describeArgument(const AMPOp2x8& v)
{
    return describeRecord<AMPOp2x8, all2x8Fields>(v);
}

// The stream's default formatting gives six significant digits and drops trailing zeros: 0.5 gives
// "0.5" and 1.0 gives "1".
inline std::string describeArgument(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}
inline std::string describeArgument(const MidiGobBlock& v)
{
    return describeRecord<MidiGobBlock, midiGobFields>(v);
}
inline std::string describeArgument(const SystemEventBlock& v)
{
    return describeRecord<SystemEventBlock, systemEventFields>(v);
}
// Relies on describeRecord's text ending with its closing brace. pop_back removes that brace so
// midiChannels can be appended inside the braces, and the brace is then restored.
inline std::string describeArgument(const AudioAutomationControlEntry& v)
{
    std::string text = describeRecord<AudioAutomationControlEntry, automationEntryFields>(v);
    text.pop_back();
    return text + ", midiChannels: " + describeArgument(v.midiChannels) + "}";
}

// An empty optional means the slot was never called. Otherwise the fold appends each argument in
// order, with ", " before every piece after the first, so the tuple (3, "x") gives "3, 'x'".
template <typename Tuple>
std::string describeArguments(const std::optional<Tuple>& arguments)
{
    if (!arguments)
        return "<not called>";
    return std::apply(
        [](const auto&... a) {
            std::string text;
            ((text += (text.empty() ? "" : ", ") + describeArgument(a)), ...);
            return text;
        },
        *arguments);
}

// The last arguments of the slot Slot of a programmable device.
template <auto Slot>
std::string argumentsOf(Corvane::ProgrammableDevice& device)
{
    // Slot is a pointer to a member of device.ops, for example &Ops::DevName; .* selects that slot
    // on this particular device.
    return describeArguments((device.ops.*Slot).lastArguments());
}

} // namespace ApiTest
