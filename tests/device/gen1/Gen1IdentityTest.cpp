/*
 * Tests for the identity side of a first-generation interface, run through the Gen1Test fixture:
 * serial, model and product texts, the device name, the operating mode, and the firmware and
 * hardware versions. Each test steers the simulated interface with set, next or answerWith. It
 * then checks the values returned through api(), the requests counted per command by sent(), and
 * the log lines. Identity texts, the operating mode and the versions are fetched once and then
 * served from a cache, while the device name is fetched on every call. Versions depend on the
 * operating mode, which is read first: a bootloader mode or an unanswered mode read gives zero
 * versions without asking for the version text.
 */
#include "Gen1Fixture.h"

using namespace Corvane;
using Mode = CorvaneDevice::DeviceMode;
using Firmware = CorvaneDevice::DevFirmwareVersion;
using Hardware = CorvaneDevice::DevHardwareVersion;

namespace
{
// These are the single-byte command numbers that sent() filters on.
constexpr uint8_t opModeCommand = 0x01;
constexpr uint8_t getInfoCommand = 0x07;
constexpr uint8_t setInfoCommand = 0x08;
} // namespace

TEST_F(Gen1Test, SerialAndModelComeFromTheIdentityEntriesWithoutTraffic)
{
    // The cache entries 0xFFFF and 0xFFFE answer the serial and model requests directly, so no
    // request reaches the interface.
    device().parameterCache.store(0xFFFF, 0, 0, std::string("0000ABCD"));
    device().parameterCache.store(0xFFFE, 0, 0, std::string("unit-ho"));
    EXPECT_EQ(wait(api().SerialNumber()), "0000ABCD");
    EXPECT_EQ(wait(api().ModelNumber()), "unit-ho");
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, IdentityTextsAreAskedOnceAndThenCached)
{
    set([](SimState& s) {
        s.serialNo = 0xABCD;
        s.modelText = "unit-hi";
        s.productName = "Four Port Interface";
    });
    EXPECT_EQ(wait(api().SerialNumber()), "0000ABCD");
    EXPECT_EQ(wait(api().ModelNumber()), "unit-hi");
    EXPECT_EQ(wait(api().ProductName()), "Four Port Interface");
    set([](SimState& s) { s.productName = "Renamed"; });
    EXPECT_EQ(wait(api().ProductName()), "Four Port Interface");
    EXPECT_EQ(wait(api().ModelNumber()), "unit-hi");
    EXPECT_EQ(wait(api().SerialNumber()), "0000ABCD");
    // Only the first round of calls reached the interface. The info index in each payload follows
    // the call order: 04 for the serial, 03 for the model and 01 for the product name.
    const auto asked = sent(getInfoCommand);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(hexText(asked[0]), "04");
    EXPECT_EQ(hexText(asked[1]), "03");
    EXPECT_EQ(hexText(asked[2]), "01");
}

TEST_F(Gen1Test, DeviceNameIsAskedEveryTimeAndSetNameWritesInfoSixteen)
{
    set([](SimState& s) { s.deviceName = "Studio A"; });
    EXPECT_EQ(wait(api().DevName()), "Studio A");
    EXPECT_TRUE(wait(api().SetDevName("Stage B")));
    EXPECT_EQ(wait(api().DevName()), "Stage B");
    // The device name is read on each call, so the two reads give two GetInfo requests.
    EXPECT_EQ(sent(getInfoCommand).size(), 2u);
    ASSERT_EQ(sent(setInfoCommand).size(), 1u);
    // The write payload is the info index 10 (sixteen) followed by the name's bytes.
    EXPECT_EQ(hexText(sent(setInfoCommand)[0]), "10 53 74 61 67 65 20 42");

    EXPECT_TRUE(wait(api().SetDevName("")));
    // An empty name sends only the index byte, and the interface stores the empty text.
    EXPECT_EQ(hexText(sent(setInfoCommand)[1]), "10");
    EXPECT_EQ(state().deviceName, "");
}

TEST_F(Gen1Test, NamesThatWouldBreakTheFrameAreRefusedAndNotSent)
{
    set([](SimState& s) { s.deviceName = "Studio A"; });
    // The bytes C3 A9 and 80 have the top bit set, and over-long names are refused too. These
    // calls throw from the call itself, not through the returned future.
    EXPECT_THROW(api().SetDevName("Caf\xC3\xA9"), std::invalid_argument);
    EXPECT_THROW(api().SetDevName(std::string(16383, 'a')), std::invalid_argument);
    EXPECT_THROW(api().SetPortName(1, "\x80"), std::invalid_argument);
    EXPECT_THROW(api().SetPortName(1, std::string(16374, 'a')), std::invalid_argument);
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
    EXPECT_EQ(state().deviceName, "Studio A");
    // Neither the device name nor port 1's name changed on the interface.
    EXPECT_EQ(state().gen1.ports.at(1).name, "Port 1");
}

TEST_F(Gen1Test, SetDevNameFailsWhenTheInterfaceAnswersAnErrorCode)
{
    next(SimBehaviour::error(2));
    EXPECT_FALSE(wait(api().SetDevName("Stage B")));
    // The refusal log carries the interface's error code.
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "SetInfo was refused by the interface with error code 2"));
}

TEST_F(Gen1Test, OperatingModeByteOneIsApplicationAnythingElseBootloader)
{
    const struct
    {
        uint8_t byte;
        Mode mode;
    } cases[] = {{1, Mode::Application}, {0, Mode::Bootloader}, {2, Mode::Bootloader}, {0x7F, Mode::Bootloader}};
    for (const auto& c : cases)
    {
        // fresh() is needed because the mode is cached after the first read.
        fresh();
        set([&](SimState& s) { s.gen1.modeByte = c.byte; });
        EXPECT_EQ(wait(api().DevOpMode()), c.mode) << int(c.byte);
    }
}

TEST_F(Gen1Test, OperatingModeIsAskedOnceAndThenCached)
{
    EXPECT_EQ(wait(api().DevOpMode()), Mode::Application);
    set([](SimState& s) { s.gen1.modeByte = 2; });
    EXPECT_EQ(wait(api().DevOpMode()), Mode::Application);
    ASSERT_EQ(sent(opModeCommand).size(), 1u);
    // The interface was asked once, with an empty payload. The second call was answered from the
    // cache.
    EXPECT_EQ(hexText(sent(opModeCommand)[0]), "");
}

TEST_F(Gen1Test, ShortOperatingModeReplyFailsWithoutReadingPastItsEnd)
{
    // The mode sits in the reply's second byte, as the 00 01 reply below shows, so a one-byte
    // reply is too short.
    answerWith(opModeCommand, hex("00"));
    auto future = api().DevOpMode();
    // The future completes within the deadline, and get() rethrows the decoding error.
    ASSERT_EQ(future.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(future.get(), ShortReplyError);
    // Nothing was cached: the next call asks again.
    answerWith(opModeCommand, hex("00 01"));
    EXPECT_EQ(wait(api().DevOpMode()), Mode::Application);
}

TEST_F(Gen1Test, FirmwareVersionTextsParseToTheNumbersTheyShow)
{
    const struct
    {
        const char* text;
        Firmware version;
    } cases[] = {
        {"1.2.3", {1, 2, 3, 0}},   {"1.2", {1, 2, 0, 0}},     {"1", {1, 0, 0, 0}},       {"1.2.3.4", {1, 2, 3, 0}},
        {"4.10.255", {4, 10, 255, 0}}, {"", {0, 0, 0, 0}},    {"abc", {0, 0, 0, 0}},     {"300.1.0", {0, 0, 0, 0}},
        {"1..3", {0, 0, 0, 0}},     {"1.2.3b4", {1, 2, 3, 0}}, {"2.0.1 (beta)", {2, 0, 1, 0}},
        {"v2.0.1", {0, 0, 0, 0}},
    };
    // A version takes at most three numbers, and the fourth is 0 in every case. Parsing stops at
    // the first non-digit after a number. An empty part, a leading letter or a part over 255 gives
    // all zeros.
    for (const auto& c : cases)
    {
        fresh();
        set([&](SimState& s) { s.gen1.firmwareText = c.text; });
        EXPECT_EQ(wait(api().FirmwareVersion()), c.version) << "text \"" << c.text << "\"";
    }
    // The 300 part is logged as not a dotted version.
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Version text \"300.1.0\" is not a dotted version"));
}

TEST_F(Gen1Test, HardwareVersionTextsParseToTheNumbersTheyShow)
{
    const struct
    {
        const char* text;
        Hardware version;
    } cases[] = {{"2.1", {2, 1}}, {"2", {2, 0}}, {"", {0, 0}}, {"x.1", {0, 0}}, {"2.1.9", {2, 1}}, {"2.1b", {2, 1}}};
    // Hardware versions keep at most two numbers, with the same stopping rules as firmware
    // versions.
    for (const auto& c : cases)
    {
        fresh();
        set([&](SimState& s) { s.gen1.hardwareText = c.text; });
        EXPECT_EQ(wait(api().HardwareVersion()), c.version) << "text \"" << c.text << "\"";
    }
}

TEST_F(Gen1Test, VersionsAreReadOnceAndAnsweredFromTheCache)
{
    set([](SimState& s) { s.firmwareVersion = {1, 2, 3, 0}; });
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{1, 2, 3, 0}));
    set([](SimState& s) { s.firmwareVersion = {9, 9, 9, 0}; });
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{1, 2, 3, 0}));
    EXPECT_EQ(wait(api().HardwareVersion()), (Hardware{2, 1}));
    // There are two GetInfo requests, one per version text, and both versions share a single mode
    // read.
    EXPECT_EQ(sent(getInfoCommand).size(), 2u);
    EXPECT_EQ(sent(opModeCommand).size(), 1u);
}

TEST_F(Gen1Test, VersionsOfABootloaderAreZeroWithoutAskingForThem)
{
    set([](SimState& s) { s.gen1.modeByte = 0; });
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{0, 0, 0, 0}));
    EXPECT_EQ(wait(api().HardwareVersion()), (Hardware{0, 0}));
    // Each version call warns on its own, and neither asks for a text.
    EXPECT_EQ(logs.count(LogLevel::WARN, "Device is not in Application Mode"), 2);
    EXPECT_EQ(sent(getInfoCommand).size(), 0u);
}

TEST_F(Gen1Test, VersionsAreZeroWhenTheModeNeverComes)
{
    next(SimBehaviour::silent());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{0, 0, 0, 0}));
    const auto took = std::chrono::steady_clock::now() - start;
    // The bounds bracket the half-second wait for the mode reply. The version text is then never
    // requested.
    EXPECT_GE(took, std::chrono::milliseconds(480));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for DevOpMode"));
    EXPECT_EQ(sent(getInfoCommand).size(), 0u);
}

TEST_F(Gen1Test, VersionsAreZeroWhenTheTextComesLateOrBroken)
{
    next(SimBehaviour::answer());
    // The mode is answered, and the text arrives 700 ms later, after the wait has ended.
    next(SimBehaviour::late(std::chrono::milliseconds(700)));
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{0, 0, 0, 0}));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for GetInfo"));

    fresh();
    next(SimBehaviour::answer());
    next(SimBehaviour::error(4));
    EXPECT_EQ(wait(api().HardwareVersion()), (Hardware{0, 0}));

    fresh();
    // An empty GetInfo reply gives a zero firmware version, while the same reply to ProductName
    // throws, as the next test shows.
    answerWith(getInfoCommand, {});
    EXPECT_EQ(wait(api().FirmwareVersion()), (Firmware{0, 0, 0, 0}));
}

TEST_F(Gen1Test, OneByteInfoReplyIsAnEmptyTextThatIsCached)
{
    set([](SimState& s) { s.productName = ""; });
    EXPECT_EQ(wait(api().ProductName()), "");
    set([](SimState& s) { s.productName = "Later"; });
    EXPECT_EQ(wait(api().ProductName()), "");
    EXPECT_EQ(sent(getInfoCommand).size(), 1u);
}

TEST_F(Gen1Test, EmptyInfoReplyFailsTheRequest)
{
    answerWith(getInfoCommand, {});
    auto future = api().ProductName();
    ASSERT_EQ(future.wait_for(testDeadline), std::future_status::ready);
    EXPECT_THROW(future.get(), ShortReplyError);
}

TEST_F(Gen1Test, InfoTextsKeepZeroBytes)
{
    set([](SimState& s) { s.productName = std::string("A\0B", 3); });
    EXPECT_EQ(wait(api().ProductName()), std::string("A\0B", 3));
}
