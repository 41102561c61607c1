#pragma once

#include "api/ArgumentReaders.h"
#include "api/RecordFields.h"

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// How one operation reads its parameters: a row of an operation table names
// one parameter type per device-call argument, in argument order. Each type
// reads `width` page parameters (a constant reads none) and gives the
// argument, or nothing when the operation must stop before the device call
// (a record whose dictionary is missing).
namespace ApiParam
{

using Request = CefRefPtr<CefProcessMessage>;

// Thrown by a parameter type that must not fall back to a default: a setter
// whose guess could do harm (disarm failover, clear a control's flag, send a
// level the user never chose). The refusal is logged after the reader's own
// line; the waiting form then calls no device operation and tells the page
// false.
struct Refused : std::invalid_argument
{
    using std::invalid_argument::invalid_argument;
};

struct Int
{
    static constexpr int width = 1;
    static std::optional<int> read(const Request& request, int k) { return GetIntArgument(request, k); }
};

struct Bool
{
    static constexpr int width = 1;
    static std::optional<bool> read(const Request& request, int k) { return GetBoolArgument(request, k); }
};

struct String
{
    static constexpr int width = 1;
    static std::optional<std::string> read(const Request& request, int k) { return GetStringArgument(request, k); }
};

// A constant the page cannot choose (the first USB host socket, for one).
template <auto Value>
struct Fixed
{
    static constexpr int width = 0;
    static std::optional<decltype(Value)> read(const Request&, int) { return Value; }
};

// A page array of ints as a list of T (int or a flag enumeration).
template <typename T>
struct IntList
{
    static constexpr int width = 1;
    static std::optional<std::vector<T>> read(const Request& request, int k)
    {
        return GetVectorOfIntsArgument<T>(request, k);
    }
};

// A remap object as a map from filter to channel.
struct Remap
{
    static constexpr int width = 1;
    static std::optional<CorvaneDevice::ChannelRemap> read(const Request& request, int k)
    {
        return GetMapOfIntsArgument(request, k);
    }
};

// N texts in parameter order, as one list.
template <int N>
struct Texts
{
    static constexpr int width = N;
    static std::optional<std::vector<std::string>> read(const Request& request, int k)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < N; ++i)
            texts.push_back(GetStringArgument(request, k + i));
        return texts;
    }
};

// A preset number. Presets travel as one 7-bit byte; a number outside 0 to
// 127 would land in another preset (or break the frame), so it is refused
// before anything is sent.
int checkedPresetNumber(int preset);

struct Preset
{
    static constexpr int width = 1;
    static std::optional<int> read(const Request& request, int k)
    {
        return checkedPresetNumber(GetIntArgument(request, k));
    }
};

struct PresetByte
{
    static constexpr int width = 1;
    static std::optional<unsigned char> read(const Request& request, int k)
    {
        return static_cast<unsigned char>(checkedPresetNumber(GetIntArgument(request, k)));
    }
};

// A record from its dictionary, starting from Start() and overwriting every
// writable field of Fields. No dictionary: no device call.
template <typename Record, const auto& Fields, Record (*Start)()>
struct RecordOf
{
    static constexpr int width = 1;
    static std::optional<Record> read(const Request& request, int k)
    {
        const auto dictionary = GetDictionaryArgument(request, k);
        if (!dictionary)
            return std::nullopt;
        Record record = Start();
        recordFromDictionary<Record>(record, *dictionary, std::span<const RecordField<Record>>(Fields));
        return record;
    }
};

template <typename Record>
Record zeroRecord()
{
    return Record{};
}

// A record the page sends whole, read into a zeroed record.
template <typename Record, const auto& Fields>
using Dictionary = RecordOf<Record, Fields, zeroRecord<Record>>;

// The first generation's remap {"filters": page array, "channel": int}. The
// page always sends both; when it does not, the gap is reported and, for a
// missing filter list, nothing is sent, as for a missing remap.
struct SysEx1Remap
{
    static constexpr int width = 1;
    static std::optional<CorvaneDevice::ChannelRemapSysEx1> read(const Request& request, int k);
};

// Where parameter i of a row starts: the widths of the parameters before it.
template <typename... P>
constexpr std::array<int, sizeof...(P)> firstPageParameters()
{
    std::array<int, sizeof...(P)> starts{};
    int next = 0;
    std::size_t i = 0;
    ((starts[i++] = next, next += P::width), ...);
    (void)next;
    (void)i;
    return starts;
}

// Reads the row's parameters strictly in order (a braced list is evaluated
// left to right), so the readers' lines come in parameter order.
template <typename... P, std::size_t... I>
auto readParameters(const Request& request, std::index_sequence<I...>)
{
    constexpr auto starts = firstPageParameters<P...>();
    (void)starts;
    return std::tuple<decltype(P::read(request, 0))...>{P::read(request, starts[I])...};
}

// "<operation> refused: <text>" on standard output, flushed.
void reportRefusal(const Request& request, const Refused& refusal);

// The row's parameters, or nothing when a parameter type refused its value
// (reported after the reader's own line).
template <typename... P>
auto readOrRefuse(const Request& request)
    -> std::optional<decltype(readParameters<P...>(request, std::index_sequence_for<P...>{}))>
{
    try
    {
        return readParameters<P...>(request, std::index_sequence_for<P...>{});
    }
    catch (const Refused& refusal)
    {
        reportRefusal(request, refusal);
        return std::nullopt;
    }
}

template <typename Tuple>
bool allPresent(const Tuple& parameters)
{
    return std::apply([](const auto&... p) { return (true && ... && p.has_value()); }, parameters);
}

} // namespace ApiParam
