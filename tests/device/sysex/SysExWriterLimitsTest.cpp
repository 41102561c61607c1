/*
 * Checks that the SysEx writers refuse frames their fixed-width length fields cannot carry, and
 * bytes that are not 7-bit, by matching the exception type and text. A table pairs a writing
 * action with its expected outcome. Small helpers build second-generation messages holding a
 * parameter list, bulk headers or an oversized body, and first-generation messages holding data of
 * a chosen size. A last test checks how block keys are ordered in the body.
 */
#include "device/sysex/DataBlockBulkHeader.h"
#include "device/sysex/DataBlockParmList.h"
#include "device/sysex/DataBlockParmVal.h"
#include "device/sysex/SysEx1Message.h"
#include "device/sysex/SysEx2Message.h"
#include "device/sysex/SysExBackup.h"

#include "support/SysExFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Corvane;

namespace
{

// Writers refuse what their fixed-width length fields or 7-bit data bytes
// cannot carry: the frame would otherwise be masked into a different message.

std::shared_ptr<SysEx2Message> withParmIds(size_t count, uint8_t id = 1)
{
    // Puts count copies of the id into a parameter list under block key 3. The table expects 124
    // ids to give 125 bytes of block content, so the content is one byte more than the ids.
    auto message = std::make_shared<SysEx2Message>();
    message->opcode = GetParmVal;
    auto list = std::make_shared<DataBlockParmList>();
    list->parmIds.assign(count, id);
    message->blocks[3] = list;
    return message;
}

std::shared_ptr<SysEx2Message> withBlocks(size_t count)
{
    auto message = std::make_shared<SysEx2Message>();
    // Each bulk header goes into blockList, which the table uses to probe the 127/128 block
    // boundary.
    message->opcode = BulkTransfer;
    for (size_t i = 0; i < count; ++i)
        message->blockList.push_back(std::make_shared<DataBlockBulkHeader>());
    return message;
}

SysEx1Message withData(size_t size, uint8_t fill = 0x11)
{
    SysEx1Message message;
    message.data.assign(size, fill);
    return message;
}

// A body the normal block writer could never produce, to reach the frame limit.
class OversizedBody : public SysEx2Message
{
public:
    // Overriding serializeBody supplies a body of any size made of 0x01 bytes, which are valid
    // 7-bit data, so only the length can cause a refusal.
    explicit OversizedBody(size_t size) : size(size) { opcode = RetParmVal; }
    std::vector<uint8_t> serializeBody() const override { return std::vector<uint8_t>(size, 0x01); }
    size_t size;
};

enum class Outcome
{
    Written,
    TooLong,
    NotSevenBit,
};

struct LimitCase
{
    const char* what;
    std::function<void()> write;
    Outcome outcome;
};

TEST(SysExWriterLimits, WritersRefuseFramesTheirFieldsCannotCarry)
{
    // Each pair sits on either side of a limit: 125/126 content bytes, 127/128 blocks and
    // 16383/16384 body or data bytes. 16383 is the largest count two 7-bit bytes hold. The cases
    // reach the writers through serialize, serializeBody and toMidiMessage.
    const LimitCase cases[] = {
        {"block content of 125 bytes", [] { withParmIds(124)->serialize(); }, Outcome::Written},
        {"block content of 126 bytes", [] { withParmIds(125)->serialize(); }, Outcome::TooLong},
        {"value of 124 bytes",
         [] {
             auto message = withParmIds(0);
             auto values = std::make_shared<DataBlockParmVal>();
             values->values[1].assign(124, 0x20);
             message->blocks[3] = values;
             // A single 124-byte value is already refused by serializeBody, before any framing,
             // while 124 parameter ids are written.
             message->serializeBody();
         },
         Outcome::TooLong},
        {"127 blocks", [] { withBlocks(127)->serialize(); }, Outcome::Written},
        {"128 blocks", [] { withBlocks(128)->serializeBody(); }, Outcome::TooLong},
        {"body of 16383 bytes", [] { OversizedBody(16383).serialize(); }, Outcome::Written},
        {"body of 16384 bytes", [] { OversizedBody(16384).toMidiMessage(); }, Outcome::TooLong},
        {"first-generation data of 16383 bytes", [] { withData(16383).toMidiMessage(); }, Outcome::Written},
        {"first-generation data of 16384 bytes", [] { withData(16384).toMidiMessage(); }, Outcome::TooLong},
        {"first-generation data byte 80", [] { withData(3, 0x80).toMidiMessage(); }, Outcome::NotSevenBit},
        {"first-generation command 8010",
         [] {
             SysEx1Message message;
             // The top byte of this command has its high bit set, so it cannot go out as a 7-bit
             // byte.
             message.command = 0x8010;
             message.toMidiMessage();
         },
         Outcome::NotSevenBit},
        {"parameter id FF in a list", [] { withParmIds(1, 0xFF)->toMidiMessage(); }, Outcome::NotSevenBit},
        {"text value outside 7 bits",
         [] {
             auto message = withParmIds(0);
             auto values = std::make_shared<DataBlockParmVal>();
             // The text holds bytes above 0x7F, so the writer must refuse it rather than mask
             // those bytes into 7 bits.
             values->setString(1, "Caf\xC3\xA9");
             message->blocks[3] = values;
             message->serialize();
         },
         Outcome::NotSevenBit},
        {"backup of a body byte 80",
         [] {
             SysExMessage received;
             // The backup writer checks the received body too, so a single 0x80 byte is refused.
             received.data = {0x43, 0x80};
             toBackupMidiMessage(received);
         },
         Outcome::NotSevenBit},
        {"backup of 16384 body bytes",
         [] {
             SysExMessage received;
             received.data.assign(16384, 0x01);
             toBackupMidiMessage(received);
         },
         Outcome::TooLong},
    };
    // Each check carries the case description and uses EXPECT, so a failing row names itself while
    // the other rows still run.
    for (const auto& c : cases)
    {
        switch (c.outcome)
        {
        case Outcome::Written: EXPECT_NO_THROW(c.write()) << c.what; break;
        // length_error and invalid_argument are distinct standard types, so a refusal raised for
        // the wrong reason fails the check.
        case Outcome::TooLong: EXPECT_THROW(c.write(), std::length_error) << c.what; break;
        case Outcome::NotSevenBit: EXPECT_THROW(c.write(), std::invalid_argument) << c.what; break;
        }
    }
}

TEST(SysExWriterLimits, RefusalsSayWhatDidNotFit)
{
    try
    {
        withParmIds(125)->serialize();
        FAIL() << "an oversized block was written";
    }
    catch (const std::length_error& e)
    {
        // The text is compared whole. The 126 is the content of 125 ids plus one byte, matching
        // the table.
        EXPECT_STREQ(e.what(), "Second-generation data block content is 126 bytes, more than the 125 its SysEx "
                               "length field can carry; the message is refused");
    }
    try
    {
        withData(3, 0x80).toMidiMessage();
        FAIL() << "a byte of 0x80 was written";
    }
    catch (const std::invalid_argument& e)
    {
        // The offset counts from the start of the frame, so the first of the three data bytes is
        // reported at 17. The value is printed in hex without a prefix.
        EXPECT_STREQ(e.what(), "SysEx message holds the byte 80 at offset 17, which is not a 7-bit SysEx data "
                               "byte; the message is refused");
    }
}

TEST(SysExWriterLimits, EachBlockKeyIsWrittenOnceAndEmptySlotsAreSkipped)
{
    auto message = withParmIds(1);
    // Key 3 appears twice in blockOrder but is written once, and the null block at key 5 adds no
    // bytes.
    message->blockOrder = {3, 4, 3};
    message->blocks[5] = nullptr;
    EXPECT_EQ(hexText(message->serializeBody()), "03 00 01 04 01 01 01");
}

} // namespace
