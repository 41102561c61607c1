/*
 * Tests the MIDI processor calls of the device against a simulated interface. These are operator
 * connection and header records, match and modify 2x8 stages, lookup tables, the limit counts and
 * the per-port algorithm settings. Writes are checked by the bytes the simulator then holds, and
 * reads by decoding replies the test installs; the helpers below wrap the write, store check and
 * read-back of one record. An algorithm write goes out as a feature write and then the algorithm
 * write, and the second is not sent when the first fails. Out-of-range values are refused with a
 * log line before any request, and reads with bad numbers throw.
 */
#include "device/gen2/MidiProcessing.h"
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

using namespace Gen2Test;
using Connection = CorvaneDevice::AMPOpConnection;
using MatchHeader = CorvaneDevice::AMPOpMatchHeader;
using ModifyHeader = CorvaneDevice::AMPOpModifyHeader;
using Settings = CorvaneDevice::AMPOp2x8;
using Table = std::vector<int>;
using Values = std::map<uint8_t, std::vector<uint8_t>>;

namespace
{

// Data types of three request kinds: MIDI info limits, per-port settings keyed by argument 5, and
// operator and lookup-table records keyed by argument 7.
constexpr int midiInfo = 5;
constexpr int midiPortInfo = 6;
constexpr int midiFeature = 7;

// Hex text of the bytes the simulator holds for one parameter, or an empty string when it holds
// none.
std::string stored(const Bench& bench, int dataType, std::map<int, uint8_t> args, uint8_t id)
{
    return hexText(bench.sim.snapshot().gen2(dataType, args, id).value_or(std::vector<uint8_t>{}));
}

// The parameter ids a read request lists.
std::vector<uint8_t> listed(const SysEx2Message& request)
{
    auto found = request.blocks.find(Corvane::DataBlockParmList::blockType);
    if (found == request.blocks.end())
        return {};
    // A block of that type that is not a DataBlockParmList also gives an empty list.
    auto list = std::dynamic_pointer_cast<Corvane::DataBlockParmList>(found->second);
    return list ? list->parmIds : std::vector<uint8_t>{};
}

// Fills only the five fields a match stage carries; the others keep the Settings defaults.
Settings match2x8(int flags, int lutId, int lutMatchVal, int minIn, int maxIn)
{
    Settings s;
    s.flags = flags, s.lutId = lutId, s.lutMatchVal = lutMatchVal, s.minIn = minIn, s.maxIn = maxIn;
    return s;
}

// Takes the eleven fields a modify stage carries, in the order tags 1 to 11 are written.
Settings modify2x8(std::array<int, 11> v)
{
    Settings s;
    s.flags = v[0], s.lutId = v[1], s.minIn = v[2], s.maxIn = v[3], s.minOut = v[4], s.maxOut = v[5];
    s.minDefaultMode = v[6], s.minDefaultVal = v[7], s.maxDefaultMode = v[8], s.maxDefaultVal = v[9];
    s.modifyDefaultVal = v[10];
    return s;
}

// Writes a record, checks the bytes the interface keeps, reads it back.
template <typename Record>
void roundTrip(const char* name, std::function<std::future<bool>(SysEx2Device&)> set,
               std::function<std::future<Record>(SysEx2Device&)> get, std::map<int, uint8_t> args, uint8_t id,
               const char* value, const Record& readBack)
{
    SCOPED_TRACE(name);
    Bench bench;
    EXPECT_TRUE(valueOf(set(*bench.device)));
    EXPECT_EQ(stored(bench, midiFeature, args, id), value);
    EXPECT_EQ(valueOf(get(*bench.device)), readBack);
    // Two settled requests: the write, then a read whose list holds only the record's parameter
    // id.
    EXPECT_EQ(bench.settledRequestCount(), 2u);
    EXPECT_EQ(listed(bench.requests()[1]), std::vector<uint8_t>{id});
}

// What a reader makes of one reply of the test's making.
template <typename Record>
Record decoded(int dataType, uint8_t id, const char* value, std::function<std::future<Record>(SysEx2Device&)> get)
{
    Bench bench;
    // The reply for id carries the value under that same id, so the reader decodes exactly these
    // bytes.
    overrideReply(bench, dataType, id, Values{{id, hex(value)}});
    return valueOf(get(*bench.device));
}

} // namespace

TEST(MidiProcessor, OperatorRecordsRoundTrip)
{
    // A record value is tag/value pairs: tag 1 carries 5, tag 2 carries 1, and so on up to tag 9
    // carrying 12.
    Connection connection{5, 1, 2, 3, 15, 0, 10, 11, 12};
    roundTrip<Connection>(
        "connection", [&](auto& d) { return d.AMPOpConnectionSet(3, connection); },
        [](auto& d) { return d.AMPOpConnectionGet(3); }, {{7, 3}}, 3,
        "01 05 02 01 03 02 04 03 05 0F 06 00 07 0A 08 0B 09 0C", connection);

    // The mask goes out as tag 3 with three 7-bit digits: 0xFFFF = 3×16384 + 127×128 + 127 gives
    // "03 7F 7F".
    MatchHeader match{1, 0x10, 0xFFFF};
    roundTrip<MatchHeader>(
        "match header", [&](auto& d) { return d.AMPOpMatchHeaderSet(5, match); },
        [](auto& d) { return d.AMPOpMatchHeaderGet(5); }, {{7, 5}}, 4, "01 01 02 10 03 03 7F 7F", match);

    // Both masks take three digits: 0x1FFFFF is "7F 7F 7F", and 0xFF is "00 01 7F", that is 1×128
    // + 127.
    ModifyHeader modify{1, 2, 0x1FFFFF, 3, 0xFF};
    roundTrip<ModifyHeader>(
        "modify header", [&](auto& d) { return d.AMPOpModifyHeaderSet(0, modify); },
        [](auto& d) { return d.AMPOpModifyHeaderGet(0); }, {{7, 0}}, 8, "01 01 02 02 03 7F 7F 7F 04 03 05 00 01 7F",
        modify);

    // A match stage sends and reads its five fields only.
    Settings matchSettings = match2x8(1, 3, 64, 0, 127);
    // minOut is set but not sent, so the record read back has it at its default.
    matchSettings.minOut = 9;
    // Stage 3 uses parameter 6, while stages 2 and 0 share parameter 5.
    for (auto [which, id] : {std::pair{3, uint8_t{6}}, std::pair{2, uint8_t{5}}, std::pair{0, uint8_t{5}}})
        roundTrip<Settings>(
            "match 2x8", [&](auto& d) { return d.AMPOpMatch2x8Set(15, which, matchSettings); },
            [&](auto& d) { return d.AMPOpMatch2x8Get(15, which); }, {{7, 15}}, id, "01 01 02 03 03 40 04 00 05 7F",
            match2x8(1, 3, 64, 0, 127));

    // A modify stage sends and reads every field but lutMatchVal.
    Settings modifySettings = modify2x8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // lutMatchVal is the one field left out, so it reads back at its default. Stage 3 uses
    // parameter 10 and stage 1 uses 9.
    modifySettings.lutMatchVal = 9;
    for (auto [which, id] : {std::pair{3, uint8_t{10}}, std::pair{1, uint8_t{9}}})
        roundTrip<Settings>(
            "modify 2x8", [&](auto& d) { return d.AMPOpModify2x8Set(2, which, modifySettings); },
            [&](auto& d) { return d.AMPOpModify2x8Get(2, which); }, {{7, 2}}, id,
            "01 01 02 02 03 03 04 04 05 05 06 06 07 07 08 08 09 09 0A 0A 0B 0B",
            modify2x8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // 121 entries, 0 to 120, the most one parameter carries. Its value is a 00 byte followed by
    // one byte per entry.
    Table full(121);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<int>(i);
    std::vector<uint8_t> fullBytes{0x00};
    fullBytes.insert(fullBytes.end(), full.begin(), full.end());
    // Table 1 uses parameter 14, and tables 0 and 3 use 13. An empty table is the lone 00 byte.
    const struct
    {
        int which;
        uint8_t id;
        Table table;
        std::string value;
    } tables[] = {
        {1, 14, {0, 64, 127}, "00 00 40 7F"},
        {0, 13, {}, "00"},
        {3, 13, full, hexText(fullBytes)},
    };
    for (const auto& t : tables)
        roundTrip<Table>(
            "lookup table", [&](auto& d) { return d.AMPLookupTableSet(2, t.which, t.table); },
            [&](auto& d) { return d.AMPLookupTableGet(2, t.which); }, {{7, 2}}, t.id, t.value.c_str(), t.table);
}

TEST(MidiProcessor, OperatorRequestBytes)
{
    Bench bench;
    EXPECT_TRUE(valueOf(bench.device->AMPOpMatchHeaderSet(5, MatchHeader{1, 0x10, 0xFFFF})));
    // Write bodies begin 10 and read bodies 03, each followed by the data type 07. The read lists
    // parameter 0E (14), the table parameter for which 1.
    EXPECT_EQ(hexText(bench.body(0)), "10 07 02 05 04 01 07 05 0D 03 01 0A 04 01 01 02 10 03 03 7F 7F");
    // A fresh bench answers this read with an empty table.
    EXPECT_EQ(valueOf(bench.device->AMPLookupTableGet(1, 1)), Table{});
    EXPECT_EQ(hexText(bench.body(1)), "03 07 02 05 04 01 07 01 04 01 01 0E");
}

TEST(MidiProcessorDecoding, OperatorRecords)
{
    const auto connection = [](auto& d) { return d.AMPOpConnectionGet(1); };
    // Pairs are read in order. A repeated tag keeps its last value ("09 01 09 02"), and an unknown
    // tag such as 0A or 0C ends the read with the fields so far. A tag without its value is
    // dropped, and an empty value is a cleared record.
    const struct
    {
        const char* value;
        Connection read;
    } connections[] = {
        {"01 05 02 01 03 02 04 03 05 0F 06 00 07 0A 08 0B 09 0C", {5, 1, 2, 3, 15, 0, 10, 11, 12}},
        {"01 05 03 02 0C 01", {5, 0, 2}},
        {"01 05 0A 07 03 02", {5}},
        {"01 05 02", {5}},
        {"09 01 09 02", {0, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"", {}},
    };
    for (const auto& c : connections)
        EXPECT_EQ(decoded<Connection>(midiFeature, 3, c.value, connection), c.read) << c.value;

    const auto match = [](auto& d) { return d.AMPOpMatchHeaderGet(1); };
    // A mask needs all three digits: "03 03 7F" lacks one and reads 0, and "00 01 7F" is 255. Tag
    // 4 is unknown to this header, so "04 01 01 02" reads nothing.
    const struct
    {
        const char* value;
        MatchHeader read;
    } matches[] = {
        {"03 03 7F 7F 01 01", {1, 0, 0xFFFF}},
        {"01 01 03 03 7F", {1, 0, 0}},
        {"01 02 02 10 03 00 01 7F", {2, 16, 0xFF}},
        {"01 02 03 00 01", {2, 0, 0}},
        {"03 00 01 7F 03 00", {0, 0, 0}}, // a mask cut short reads as 0
        {"01 02 02", {2, 0, 0}},
        {"04 01 01 02", {0, 0, 0}},
    };
    for (const auto& c : matches)
        EXPECT_EQ(decoded<MatchHeader>(midiFeature, 4, c.value, match), c.read) << c.value;

    // Tag 5 "01 00 00" is 1×16384 = 0x4000 and tag 3 "00 7F 7F" is 127×128 + 127 = 0x3FFF, so the
    // tags need not come in order.
    EXPECT_EQ(decoded<ModifyHeader>(midiFeature, 8, "05 01 00 00 04 09 02 03 03 00 7F 7F",
                                    [](auto& d) { return d.AMPOpModifyHeaderGet(1); }),
              (ModifyHeader{0, 3, 0x3FFF, 9, 0x4000}));

    const auto matchSettings = [](auto& d) { return d.AMPOpMatch2x8Get(1, 0); };
    // A match stage does not read tag 6, so the read stops there and the later "01 02" does not
    // overwrite flags.
    EXPECT_EQ(decoded<Settings>(midiFeature, 5, "01 01 02 03 03 40 04 00 05 7F 06 09 01 02", matchSettings),
              match2x8(1, 3, 64, 0, 127));
    // Tag 3 (minIn) gives 5 and tag 11 (modifyDefaultVal) gives 6. Tag 0C ends the read before "01
    // 01" could set flags.
    Settings modified;
    modified.minIn = 5;
    modified.modifyDefaultVal = 6;
    EXPECT_EQ(decoded<Settings>(midiFeature, 9, "03 05 0B 06 0C 01 01 01",
                                [](auto& d) { return d.AMPOpModify2x8Get(1, 0); }),
              modified);

    const auto table = [](auto& d) { return d.AMPLookupTableGet(1, 0); };
    // A leading 00, then one entry per byte. The value 00 alone, or no bytes at all, is an empty
    // table.
    EXPECT_EQ(decoded<Table>(midiFeature, 13, "00 0A 14 1E", table), (Table{10, 20, 30}));
    EXPECT_EQ(decoded<Table>(midiFeature, 13, "00 01 02 03", table), (Table{1, 2, 3}));
    EXPECT_EQ(decoded<Table>(midiFeature, 13, "00", table), Table{});
    EXPECT_EQ(decoded<Table>(midiFeature, 13, "", table), Table{});
}

TEST(MidiProcessorDecoding, AValueBlockWithoutTheParameterReadsAsCleared)
{
    Bench bench;
    // The value is filed under parameter 4 while parameter 3 is asked. The reply lacks the asked
    // parameter, so the record reads as cleared rather than failing.
    overrideReply(bench, midiFeature, 3, Values{{4, hex("01 05")}});
    EXPECT_EQ(valueOf(bench.device->AMPOpConnectionGet(1)), Connection{});
    overrideReply(bench, midiFeature, 14, Values{{13, hex("00 05")}});
    EXPECT_EQ(valueOf(bench.device->AMPLookupTableGet(1, 1)), Table{});
    overrideReply(bench, midiInfo, 11, Values{{12, hex("05")}});
    EXPECT_EQ(valueOf(bench.device->AMPAlgMax()), 0);
    // With both 20 and 21 present, the output read takes 3 from parameter 21.
    overrideReply(bench, midiPortInfo, 21, Values{{20, hex("05")}, {21, hex("03")}});
    EXPECT_EQ(valueOf(bench.device->AMPAlgorithmOutGet(1)), 3);
    // The block is marked NotParmVal, yet the header still reads tag 1 of parameter 4, the one it
    // asks, as 5.
    overrideReply(bench, midiFeature, 4, Values{{4, hex("01 05")}}, Corvane::NotParmVal);
    EXPECT_EQ(valueOf(bench.device->AMPOpMatchHeaderGet(1)), (MatchHeader{5, 0, 0}));
}

TEST(MidiProcessor, LimitsAndTheirParameters)
{
    const struct
    {
        const char* name;
        std::function<std::future<int>(SysEx2Device&)> read;
        uint8_t id;
        int value;
    } cases[] = {
        {"AMPAlgMax", [](auto& d) { return d.AMPAlgMax(); }, 11, 8},
        {"AMPOpMax", [](auto& d) { return d.AMPOpMax(); }, 12, 16},
        {"AMPLUTMax", [](auto& d) { return d.AMPLUTMax(); }, 14, 4},
        {"AMPOPAMax", [](auto& d) { return d.AMPOPAMax(); }, 15, 32},
        {"midiInfoInt", [](auto& d) { return Corvane::midiInfoInt(&d, 18); }, 18, 4},
    };
    // Each limit is one midiInfo read listing only its own id, and the default simulator answers
    // the values in the table.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bench bench;
        EXPECT_EQ(valueOf(c.read(*bench.device)), c.value);
        EXPECT_EQ(bench.requests()[0].dataType, midiInfo);
        EXPECT_EQ(listed(bench.requests()[0]), std::vector<uint8_t>{c.id});
    }
    const struct
    {
        const char* value;
        int read;
    } numbers[] = {{"08", 8}, {"01 00", 128}, {"7F 7F 7F", 0x1FFFFF}};
    for (const auto& n : numbers)
        EXPECT_EQ(decoded<int>(midiInfo, 11, n.value, [](auto& d) { return d.AMPAlgMax(); }), n.read) << n.value;
}

TEST(MidiProcessor, AlgorithmsSwitchExactlyFeaturesZeroToFourOnThenWrite)
{
    const struct
    {
        bool input;
        int port;
        int algorithm;
    } cases[] = {{false, 2, 3}, {true, 1, 127}, {true, 4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.port);
        Bench bench;
        // Inputs use feature parameter 8 and algorithm parameter 20; outputs use 9 and 21.
        const uint8_t featureId = c.input ? 8 : 9;
        const uint8_t algorithmId = c.input ? 20 : 21;
        // Bits 0x60 are preset to show they are replaced, not kept: the write leaves exactly 0x1F,
        // bits 0 to 4.
        bench.sim.withState([&](auto& s) { s.setGen2(midiPortInfo, {{5, c.port}}, featureId, {0x60}, true); });
        auto written = c.input ? bench.device->AMPAlgorithmInSet(c.port, c.algorithm)
                               : bench.device->AMPAlgorithmOutSet(c.port, c.algorithm);
        EXPECT_TRUE(valueOf(std::move(written)));
        EXPECT_EQ(stored(bench, midiPortInfo, {{5, c.port}}, featureId), "1F");
        EXPECT_EQ(bench.sim.snapshot().gen2(midiPortInfo, {{5, c.port}}, algorithmId),
                  std::vector<uint8_t>{static_cast<uint8_t>(c.algorithm)});
        auto read = c.input ? bench.device->AMPAlgorithmInGet(c.port) : bench.device->AMPAlgorithmOutGet(c.port);
        EXPECT_EQ(valueOf(std::move(read)), c.algorithm);
        // Three requests: the feature write, the algorithm write and the read.
        EXPECT_EQ(bench.settledRequestCount(), 3u);
    }

    Bench bench;
    EXPECT_TRUE(valueOf(Corvane::ampAlgorithmSet(bench.device.get(), 2, 21, 3, false)));
    // The feature write (parameter 09, value 1F) goes out before the algorithm write (parameter
    // 15, which is 21, value 03).
    EXPECT_EQ(hexText(bench.body(0)), "10 06 02 05 04 01 05 02 06 03 01 03 09 1F");
    EXPECT_EQ(hexText(bench.body(1)), "10 06 02 05 04 01 05 02 06 03 01 03 15 03");
    EXPECT_EQ(valueOf(Corvane::ampAlgorithmGet(bench.device.get(), 2, 21)), 3);
    EXPECT_EQ(hexText(bench.body(2)), "03 06 02 05 04 01 05 02 04 01 01 15");
}

TEST(MidiProcessor, NoAlgorithmIsWrittenWithoutItsFeatures)
{
    {
        Bench bench;
        // The feature write fails with code 1, so the algorithm is not sent and the false result
        // is ready at once.
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_FALSE(valueOf(bench.device->AMPAlgorithmInSet(1, 2), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench;
        bench.sim.setBehaviour(SimBehaviour::silent());
        std::future<bool> result;
        const auto took = timed([&] { result = bench.device->AMPAlgorithmOutSet(1, 2); });
        // A silent interface ends the wait after about algorithmFeatureWait, with only the feature
        // write sent.
        EXPECT_LT(took, SysEx2Device::algorithmFeatureWait + compositeBound);
        EXPECT_FALSE(valueOf(std::move(result), 0ms));
        EXPECT_EQ(bench.settledRequestCount(), 1u);
    }
    {
        Bench bench;
        // The feature write is answered but the algorithm write fails, so the result is false.
        bench.sim.queueBehaviour(SimBehaviour::answer());
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_FALSE(valueOf(bench.device->AMPAlgorithmOutSet(1, 2)));
    }
}

TEST(MidiProcessor, RepliesWithoutValuesAreNoRecord)
{
    const struct
    {
        const char* operation;
        std::function<bool(SysEx2Device&)> broken;
    } cases[] = {
        {"AMPOpConnectionGet", [](auto& d) { return endsBroken(d.AMPOpConnectionGet(1)); }},
        {"AMPOpMatchHeaderGet", [](auto& d) { return endsBroken(d.AMPOpMatchHeaderGet(1)); }},
        {"AMPOpModifyHeaderGet", [](auto& d) { return endsBroken(d.AMPOpModifyHeaderGet(1)); }},
        {"AMPOpMatch2x8Get", [](auto& d) { return endsBroken(d.AMPOpMatch2x8Get(1, 3)); }},
        {"AMPOpModify2x8Get", [](auto& d) { return endsBroken(d.AMPOpModify2x8Get(1, 0)); }},
        {"AMPLookupTableGet", [](auto& d) { return endsBroken(d.AMPLookupTableGet(1, 0)); }},
        {"AMPAlgorithmInGet", [](auto& d) { return endsBroken(d.AMPAlgorithmInGet(1)); }},
        {"AMPAlgorithmOutGet", [](auto& d) { return endsBroken(d.AMPAlgorithmOutGet(1)); }},
        {"AMPAlgMax", [](auto& d) { return endsBroken(d.AMPAlgMax()); }},
        {"AMPOpMax", [](auto& d) { return endsBroken(d.AMPOpMax()); }},
        {"AMPLUTMax", [](auto& d) { return endsBroken(d.AMPLUTMax()); }},
        {"AMPOPAMax", [](auto& d) { return endsBroken(d.AMPOPAMax()); }},
    };
    Bench bench;
    CapturedLog log;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.operation);
        // An error reply with code 1 carries no parameter values, so the read ends broken and one
        // line is logged with the response type and code. The log count per operation then reaches
        // 2 after the cut-short reply.
        bench.sim.queueBehaviour(SimBehaviour::error(1));
        EXPECT_TRUE(c.broken(*bench.device));
        EXPECT_EQ(log.count(levelError, {std::string("SysEx2Device::") + c.operation + " got a reply without parameter values",
                                         "response type=64", "error code=1"}),
                  1u);
        // A reply cut short gives no values either.
        bench.sim.queueBehaviour(SimBehaviour::malformed());
        EXPECT_TRUE(c.broken(*bench.device));
        EXPECT_EQ(log.count(levelError, {std::string("SysEx2Device::") + c.operation + " got a reply without parameter values"}),
                  2u);
    }
}

TEST(MidiProcessor, ValuesNoFieldCarriesAreRefusedBeforeSending)
{
    Bench bench;
    CapturedLog log;
    // One entry more than the 121 that a lookup-table parameter carries.
    Table tooLong(122, 1);
    const struct
    {
        const char* operation;
        std::function<std::future<bool>(SysEx2Device&)> write;
        const char* reason;
    } cases[] = {
        {"AMPOpConnectionSet", [](auto& d) { return d.AMPOpConnectionSet(128, Connection{}); },
         "operator number 128 is outside 0 to 127"},
        {"AMPOpConnectionSet", [](auto& d) { return d.AMPOpConnectionSet(1, Connection{128}); },
         "algorithmId 128 is outside 0 to 127"},
        {"AMPOpConnectionSet", [](auto& d) { return d.AMPOpConnectionSet(1, Connection{0, 0, 0, 0, -1}); },
         "channel -1 is outside 0 to 127"},
        {"AMPOpMatchHeaderSet", [](auto& d) { return d.AMPOpMatchHeaderSet(1, MatchHeader{0, 0, 0x200000}); },
         "channelMask 2097152 is outside 0 to 2097151"},
        {"AMPOpModifyHeaderSet", [](auto& d) { return d.AMPOpModifyHeaderSet(1, ModifyHeader{0, 0, 0, 0, -1}); },
         "outChannelMask -1 is outside 0 to 2097151"},
        {"AMPOpModifyHeaderSet", [](auto& d) { return d.AMPOpModifyHeaderSet(1, ModifyHeader{0, 200}); },
         "inEventTypeMask 200 is outside 0 to 127"},
        {"AMPOpMatch2x8Set", [](auto& d) { return d.AMPOpMatch2x8Set(1, 3, match2x8(0, 0, 0, 0, 128)); },
         "maxIn 128 is outside 0 to 127"},
        {"AMPOpModify2x8Set", [](auto& d) { return d.AMPOpModify2x8Set(-1, 0, Settings{}); },
         "operator number -1 is outside 0 to 127"},
        {"AMPLookupTableSet", [](auto& d) { return d.AMPLookupTableSet(2, 1, {0, 64, 127, 200}); },
         "lookup table entry 3 (200) is outside 0 to 127"},
        {"AMPLookupTableSet", [](auto& d) { return d.AMPLookupTableSet(2, 1, {-1}); },
         "lookup table entry 0 (-1) is outside 0 to 127"},
        {"AMPLookupTableSet", [&](auto& d) { return d.AMPLookupTableSet(2, 0, tooLong); },
         "a lookup table of 122 entries is longer than the 121 one parameter carries"},
        {"AMPLookupTableSet", [](auto& d) { return d.AMPLookupTableSet(128, 0, {}); },
         "lookup table number 128 is outside 0 to 127"},
        {"AMPAlgorithmInSet", [](auto& d) { return d.AMPAlgorithmInSet(1, 130); }, "algorithm 130 is outside 0 to 127"},
        {"AMPAlgorithmOutSet", [](auto& d) { return d.AMPAlgorithmOutSet(1, -1); }, "algorithm -1 is outside 0 to 127"},
        {"AMPAlgorithmOutSet", [](auto& d) { return d.AMPAlgorithmOutSet(128, 1); },
         "port number 128 is outside 0 to 127"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // A refused write is false at once, with no wait for a reply.
        EXPECT_FALSE(valueOf(c.write(*bench.device), 0ms));
        EXPECT_EQ(log.count(levelError, {std::string("SysEx2Device::") + c.operation + " refused: ", c.reason,
                                         "nothing was sent"}),
                  1u);
    }
    // A 2x8 field the stage does not send is not refused.
    Settings unsentField = match2x8(0, 0, 0, 0, 0);
    unsentField.minOut = 500;
    // None of the refusals above sent a request.
    EXPECT_EQ(bench.settledRequestCount(), 0u);
    // minOut is 500, outside 0 to 127, but a match stage does not send it, so the write goes
    // through.
    EXPECT_TRUE(valueOf(bench.device->AMPOpMatch2x8Set(1, 0, unsentField)));

    // Reads with an out-of-range operator, table or port number throw at the call instead of
    // returning a broken future.
    EXPECT_THROW(bench.device->AMPOpConnectionGet(128), std::out_of_range);
    EXPECT_THROW(bench.device->AMPLookupTableGet(-1, 0), std::out_of_range);
    EXPECT_THROW(bench.device->AMPAlgorithmInGet(200), std::out_of_range);
}
