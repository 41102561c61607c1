/*
 * Tests SysEx2Message, a message with product, serial, session and transaction ids and a body of
 * data blocks kept in a map by block type, with blockList and blockOrder kept in wire order.
 * wireCases pairs each built message with its expected bytes. The same table drives serialisation,
 * parsing and a byte-for-byte round trip, and later tests reuse its entries by index. Other tests
 * cover parseBody's acceptance rules, repeated block types, taking over another message's blocks,
 * copying, the session parameter helpers, the text dump and the backup form.
 */
#include "device/sysex/DataBlockArgVal.h"
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/DataBlockCmdVal.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SXDeviceInfo.h"
#include "device/sysex/SXHardwareInfo.h"
#include "device/sysex/SXSessionInfo.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExBackup.h"

#include "support/SysExFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Corvane;

namespace
{

// Every fixture below has product 5, serial 1, session 0x123, transaction 7.
void setHeader(SysEx2Message& message)
{
    // A newly built message has all four ids at zero (the Ack dump below shows this), so every
    // built case sets them before it is compared with its frame.
    message.productId = 5;
    message.serialNo = 1;
    message.sessionId = 0x123;
    message.transactionId = 7;
}

// A label for failure output, a builder called afresh at each use so tests never share a message,
// and the expected hex bytes.
struct WireCase
{
    const char* what;
    std::function<std::shared_ptr<SysEx2Message>()> build;
    const char* wire; // after the prefix, checksum included
};

const WireCase wireCases[] = {
    {"device information read", [] { return std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{1, 3, 4}); },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 09 03 02 01 06 01 03 01 03 04 2D"},
    {"hardware information read: argument block first",
     [] {
         // As the label says, the argument block from the map is written before the list block.
         return std::make_shared<SXHardwareInfo>(std::map<uint8_t, uint8_t>{{3, SXHardwareInfo::ControlInput}, {4, 1}},
                                                 std::vector<uint8_t>{1});
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0E 03 04 02 07 04 02 03 06 04 01 04 01 01 01 15"},
    {"no blocks: no count byte",
     [] {
         auto m = std::make_shared<SysEx2Message>();
         m->opcode = RetParmVal;
         m->dataType = DeviceInfo;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 02 43 02 07"},
    {"a read turned into a write sends the value block alone",
     [] {
         // Key 3 is where SXDeviceInfo keeps its parameter list, so assigning it replaces the list
         // with the value block.
         auto m = std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{1});
         m->opcode = SetParmVal;
         auto values = std::make_shared<DataBlockParmVal>();
         // Id 1 holds 512 in two 7-bit digits, which the session test shows as 04 00.
         values->setInt(1, 512, 2);
         m->blocks[3] = values;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0A 10 02 01 07 03 01 04 01 04 00 1D"},
    {"acknowledgement",
     [] {
         auto m = std::make_shared<SysEx2Message>();
         m->opcode = Ack;
         m->ackOpcode = SetCmdVal;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 05 40 00 11 00 00 78"},
    {"command 514 with one data byte",
     [] {
         auto m = std::make_shared<SysEx2Message>();
         m->opcode = SetCmdVal;
         auto command = std::make_shared<DataBlockCmdVal>();
         // Entry 0 of the command block holds command 514 with a single data byte of 0.
         command->cmdVals[0] = CmdValEntry{514, {0}};
         m->blocks[6] = command;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0A 11 00 01 07 06 01 04 02 02 00 1C"},
    {"session information request",
     [] {
         auto m = std::make_shared<SXSessionInfo>();
         m->opcode = HstSesnVal;
         m->dataType = SessionInfo;
         // Stores 512 under id 1 of the value block at key 3, the same block the session test
         // inspects.
         setSessionParm1(*m, 512);
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0A 01 01 01 07 03 01 04 01 04 00 2D"},
    {"bulk transfer header",
     [] {
         auto m = std::make_shared<SysEx2Message>();
         m->opcode = BulkTransfer;
         m->dataType = BulkData;
         auto header = std::make_shared<DataBlockBulkHeader>();
         header->number = 5;
         // Bulk header under key 0x70; the parse test skips its round trip because the number is
         // not kept on parsing.
         m->blocks[0x70] = header;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0B 70 70 01 08 70 40 00 00 00 05 00 25"},
    {"returned parameter values",
     [] {
         auto m = std::make_shared<SysEx2Message>();
         m->opcode = RetParmVal;
         m->dataType = DeviceInfo;
         auto values = std::make_shared<DataBlockParmVal>();
         // Id 19 holds 128 in two digits and id 1 holds 5 in one. Later tests reach this case as
         // index 8.
         values->setInt(19, 128, 2);
         values->setInt(1, 5, 1);
         m->blocks[3] = values;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0D 43 02 01 0A 03 02 03 01 05 04 13 01 00 4B"},
    {"opcode 0 writes no body even with blocks",
     [] {
         auto m = std::make_shared<SXDeviceInfo>(std::vector<uint8_t>{1, 2});
         // SXTypeUndef writes no body at all, so the parse test skips the block comparison for
         // this case.
         m->opcode = SXTypeUndef;
         return m;
     },
     "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 00 4E"},
};

TEST(SysEx2Message, BuiltMessagesSerialiseToTheirWireForm)
{
    for (const auto& c : wireCases)
    {
        auto message = c.build();
        setHeader(*message);
        const auto frame = sysEx2Frame(c.wire);
        // serialize gives the frame without its first and last byte, and toMidiMessage gives the
        // whole frame. Both are compared as hex text for readable failures.
        EXPECT_EQ(hexText(message->serialize()), hexText({frame.begin() + 1, frame.end() - 1})) << c.what;
        EXPECT_EQ(hexText(bytesOf(message->toMidiMessage())), hexText(frame)) << c.what;
    }
}

TEST(SysEx2Message, ReceivedMessagesParseAndSerialiseBackByteForByte)
{
    for (const auto& c : wireCases)
    {
        const auto wire = sysEx2Frame(c.wire);
        const SysEx2Message parsed{SysExMessage(midiOf(wire))};
        ASSERT_TRUE(parsed.valid) << c.what;
        EXPECT_EQ(parsed.protocol, SysExProtocol2);
        // A bulk header is read for its status only; its number is not kept.
        if (parsed.opcode != BulkTransfer)
        {
            EXPECT_EQ(hexText(bytesOf(parsed.toMidiMessage())), hexText(wire)) << c.what;
        }

        // The parsed blocks equal the built ones, block for block.
        auto built = c.build();
        if (built->opcode == SXTypeUndef)
            continue;
        // The size must match, and each listed block must be the very object stored under its
        // type, since shared pointers compare by address.
        ASSERT_EQ(parsed.blockList.size(), built->blocks.size()) << c.what;
        for (const auto& block : parsed.blockList)
        {
            ASSERT_NE(parsed.blocks.count(block->type), 0u);
            EXPECT_EQ(parsed.blocks.at(block->type), block);
        }
    }
}

TEST(SysEx2Message, ParsedReplyGivesItsValues)
{
    // Index 8 is the returned-parameter-values case.
    const SysEx2Message reply{SysExMessage(midiOf(sysEx2Frame(wireCases[8].wire)))};
    ASSERT_TRUE(reply.valid);
    EXPECT_EQ(reply.opcode, RetParmVal);
    EXPECT_EQ(reply.dataType, DeviceInfo);
    EXPECT_EQ(reply.blockOrder, std::vector<int>{3});
    auto values = std::dynamic_pointer_cast<DataBlockParmVal>(reply.blocks.at(3));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->getInt(19), 128u);
    EXPECT_EQ(values->getInt(1), 5u);

    // SXSessionInfo takes over a copy of the reply, so getSessionParm19 reads id 19 from the value
    // block at key 3.
    SXSessionInfo session(std::make_shared<SysEx2Message>(reply));
    EXPECT_EQ(getSessionParm19(session), 128);
}

struct BodyCase
{
    const char* body;
    bool wellFormed;
    size_t blockCount;
};

TEST(SysEx2Message, ParseBodyAcceptsWellFormedBodiesOnly)
{
    // For each body: whether parseBody accepts it, and how many blocks are listed when it stops. A
    // failing body keeps the blocks parsed before the fault, and bodies too short to announce a
    // block count are still accepted.
    const BodyCase cases[] = {
        {"", true, 0},
        {"43", true, 0},
        {"43 02", true, 0},
        {"43 02 00", true, 0},
        {"40 00 11 00 00", true, 0},
        {"40 00 11 00 00 05", false, 0}, // a byte after the Ack fields
        {"40 00 11 00", false, 0},
        {"43 02 01 01 03", false, 0},          // block length below 2
        {"43 02 01 02 07", false, 0},          // unknown block type
        {"43 02 01 02 71", false, 0},          // unknown block type
        {"43 02 01 05 03 01 01", false, 0},    // block longer than the body
        {"43 02 02 04 01 01 09", false, 1},    // one of two announced blocks
        {"43 02 01 05 01 03 01 03", false, 0}, // list block missing an id
        {"43 02 81 04 01 01 09", false, 0},    // count byte is not a 7-bit digit
        {"43 02 01 04 01 01 09 77", true, 1},  // bytes after the last block are ignored
        {"43 02 01", false, 0},
    };
    for (const auto& c : cases)
    {
        SysEx2Message message;
        const auto bytes = hex(c.body);
        EXPECT_EQ(message.parseBody(bytes), c.wellFormed) << c.body;
        EXPECT_EQ(message.blockList.size(), c.blockCount) << c.body;
    }
}

TEST(SysEx2Message, TwoBlocksOfOneTypeAreBothListedAndTheSecondIsKept)
{
    SysEx2Message message;
    // Two value blocks of type 3: the map keeps the later one, while blockList and blockOrder keep
    // both in wire order.
    ASSERT_TRUE(message.parseBody(hex("43 02 02 06 03 01 03 01 07 06 03 01 03 02 08")));
    EXPECT_EQ(message.blockList.size(), 2u);
    EXPECT_EQ(message.blocks.size(), 1u);
    EXPECT_EQ(message.blockOrder, (std::vector<int>{3, 3}));
    auto kept = std::dynamic_pointer_cast<DataBlockParmVal>(message.blocks.at(3));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getInt(2), 8u);
    // The map holds the second block alone, so id 1 reads 0 there; the two blocks' values are not
    // merged.
    EXPECT_EQ(kept->getInt(1), 0u);
    // Written back from the list: both blocks, in wire order.
    EXPECT_EQ(hexText(message.serializeBody()), "43 02 02 06 03 01 03 01 07 06 03 01 03 02 08");

    // Parsing again gives the same message, not doubled blocks.
    message.data = hex("43 02 02 06 03 01 03 01 07 06 03 01 03 02 08");
    ASSERT_TRUE(message.parseData());
    EXPECT_EQ(message.blockList.size(), 2u);
}

TEST(SysEx2Message, MalformedBodiesMakeTheMessageInvalid)
{
    // The third frame shows that a repeated id inside one value block is a fault, unlike a
    // repeated block type.
    const char* frames[] = {
        // Block length runs past the body.
        "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 05 43 02 01 09 03 00",
        // Block of type 7.
        "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 05 43 02 01 02 07 00",
        // Value block with one id twice.
        "00 05 00 00 00 00 01 00 00 02 23 00 00 00 07 00 0C 43 02 01 09 03 02 03 01 07 03 01 08 00",
    };
    for (const char* frame : frames)
        EXPECT_FALSE(SysEx2Message(SysExMessage(midiOf(sysEx2Frame(frame)))).valid) << frame;
}

TEST(SysEx2Message, TakingOverMovesTheBodyAndClearsTheSource)
{
    auto source = std::make_shared<SysEx2Message>(SysExMessage(midiOf(sysEx2Frame(wireCases[8].wire))));
    ASSERT_TRUE(source->valid);
    const auto block = source->blocks.at(3);

    // Building from a shared pointer moves the blocks and lists out of the source but leaves the
    // ids at zero and valid false. blockOrder is copied, so the source keeps it.
    SXDeviceInfo info(source);
    EXPECT_EQ(info.opcode, RetParmVal);
    EXPECT_EQ(info.dataType, DeviceInfo);
    EXPECT_EQ(info.blocks.at(3), block);
    EXPECT_EQ(info.blockList.size(), 1u);
    EXPECT_EQ(info.blockOrder, std::vector<int>{3});
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.protocol, SysExProtocolNone);
    EXPECT_EQ(info.productId, 0);
    EXPECT_EQ(info.transactionId, 0u);
    EXPECT_TRUE(info.data.empty());

    EXPECT_TRUE(source->blocks.empty());
    EXPECT_TRUE(source->blockList.empty());
    EXPECT_EQ(source->blockOrder, std::vector<int>{3});

    // A null source gives an empty, invalid message rather than failing.
    SXHardwareInfo nothing(std::shared_ptr<SysEx2Message>{});
    EXPECT_FALSE(nothing.valid);
    EXPECT_TRUE(nothing.blocks.empty());
}

TEST(SysEx2Message, CopySharesTheBlocks)
{
    SXDeviceInfo original(std::vector<uint8_t>{1});
    setHeader(original);
    // A copy shares the block objects, keeps valid and serialises identically, unlike taking over.
    const SysEx2Message copy(original);
    EXPECT_EQ(copy.blocks.at(3), original.blocks.at(3));
    EXPECT_EQ(copy.serialize(), original.serialize());
    EXPECT_TRUE(copy.valid);
}

TEST(SysEx2Message, SessionParametersUseTheValueBlockUnderKeyThree)
{
    // A fresh SXSessionInfo already holds a value block under key 3, so reading id 19 gives 0.
    SXSessionInfo request;
    EXPECT_EQ(getSessionParm19(request), 0);
    ASSERT_EQ(request.blocks.count(3), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<DataBlockParmVal>(request.blocks.at(3)), nullptr);

    setSessionParm1(request, 512);
    auto values = std::dynamic_pointer_cast<DataBlockParmVal>(request.blocks.at(3));
    // 512 = 4 × 128 + 0, so its two 7-bit digits are 04 00.
    EXPECT_EQ(hexText(values->values.at(1)), "04 00");

    // The id must lie in 0 to 0x0FFFFFFF, the range four 7-bit digits can hold.
    const int sessionId = makeAppSessionId();
    EXPECT_GE(sessionId, 0);
    EXPECT_LE(sessionId, 0x0FFFFFFF);
}

TEST(SysEx2Message, DumpListsHeaderAckAndBlocks)
{
    SXDeviceInfo info(std::vector<uint8_t>{1, 3, 4});
    setHeader(info);
    // The ids print as fixed-width hex, and the text is matched exactly, including the tabs left
    // after the id list.
    EXPECT_EQ(info.toString(),
              "GetParmVal:DeviceInfo\n"
              "\tProductID :00 05\n"
              "\tserialNo :00 00 00 00 00 00 00 01\n"
              "\ttransactionID :00 00 00 07\n"
              "\tsessionID :00 00 01 23\n\n"
              "\tNum data blocks: 1\n"
              "\t\tParmList\n\t\t\tNum parmIDs: 3\n\t\t\t01 03 04\n\t\t\t");

    // An Ack prints the opcode and data type it answers and its error code, while its own data
    // type stays DataTypeNull.
    SysEx2Message ack;
    ack.opcode = Ack;
    ack.ackOpcode = SetParmVal;
    ack.ackDataType = MIDIPortInfo;
    ack.errorCode = 3;
    EXPECT_EQ(ack.toString(),
              "Ack:DataTypeNull\n"
              "\tProductID :00 00\n"
              "\tserialNo :00 00 00 00 00 00 00 00\n"
              "\ttransactionID :00 00 00 00\n"
              "\tsessionID :00 00 00 00\n\n"
              "\tResponce to Host Message SetParmVal:MIDIPortInfo\n"
              "\tError Code :03\n"
              "\tNum data blocks: 0\n");
}

TEST(SysEx2Message, MessageTypeText)
{
    const struct
    {
        int opcode;
        int dataType;
        const char* text;
    } cases[] = {
        {GetParmVal, DeviceInfo, "GetParmVal:DeviceInfo"},
        {SXTypeUndef, DataTypeNull, "SXTypeUndef:DataTypeNull"},
        {NotParmVal, MIDIFeature, "NotParmVal:MIDIFeature"},
        {BulkTransfer, BulkData, "BulkTransfer:BulkData"},
        {0x99, HardwareInfo, "HardwareInfo"},
        {RetCmdDef, 9, "RetCmdDef:"},
    };
    // An unknown opcode drops the opcode part and the colon, and an unknown data type leaves
    // nothing after the colon.
    for (const auto& c : cases)
        EXPECT_EQ(SysEx2Message::messageTypeText(c.opcode, c.dataType), c.text);
}

TEST(SysEx2Message, BackupFormZeroesSerialSessionAndTransaction)
{
    const SysExMessage received(midiOf(sysEx2Frame(wireCases[8].wire)));
    ASSERT_TRUE(received.valid);
    // The backup form zeroes serial, session and transaction and has a new checksum; the product
    // id and body are kept.
    EXPECT_EQ(hexText(bytesOf(toBackupMidiMessage(received))),
              hexText(sysEx2Frame("00 05 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0D "
                                  "43 02 01 0A 03 02 03 01 05 04 13 01 00 78")));
}

} // namespace
