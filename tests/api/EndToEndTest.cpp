// Operations of each table run end to end: a real second-generation device
// object talks to the simulated interface through in-memory MIDI ports.

#include "ApiTestValues.h"

#include "api/ApiFunction.h"
#include "device/gen1/SysEx1Device.h"
#include "device/gen2/SysEx2Device.h"
#include "tools/sim/SimulatedInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using namespace ApiTest;
using namespace std::chrono_literals;
using Corvane::SysEx2Device;
using Corvane::Sim::SimBehaviour;
using Corvane::Sim::SimState;
using Corvane::Sim::SimulatedInterface;
using Lines = std::vector<std::string>;

namespace
{

// Bound of a test's wait for the simulated interface to act on a command.
constexpr auto commandSettles = 2s;
// Interval slept between snapshot checks while a test waits out commandSettles, so the 2 s bound
// allows about 200 checks before the expectation after the loop runs anyway.
constexpr auto pollSlice = 10ms;

// Keys passed to SimState::setGen2 when the MIDI and Ethernet test seeds the replies it reads
// back; ethernetPortKind is the value stored under key 3 of the map for port 0.
constexpr int hardwareInfo = 4;
constexpr int midiInfo = 5;
constexpr uint8_t ethernetPortKind = 5;

// An IPv4 address as the interface writes it: five 7-bit digits, most
// significant first.
std::vector<uint8_t> addressDigits(uint32_t address)
{
    // Shifts of 28, 21, 14, 7 and 0 cover 35 bits, so the first digit holds only the top four bits
    // of the address; for 0xC0A80105 the first digit is 12 and the last is 0x105 & 0x7F, that is
    // 5.
    std::vector<uint8_t> digits;
    for (int shift = 28; shift >= 0; shift -= 7)
        digits.push_back(static_cast<uint8_t>((address >> shift) & 0x7F));
    return digits;
}

// Gives each test a fresh simulated interface and a second-generation device on its ports; device
// is declared after sim, so it is destroyed first.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both ports come from sim, so every request and reply in these tests passes through the
        // simulator.
        device = std::make_shared<SysEx2Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0, 1);
        sim.attach(device);
    }

    // Builds a request, looks the operation up by name, calls it and returns describeResults of
    // the reply, which is empty when the operation gave no value; an unknown name fails the
    // expectation and skips the call.
    std::string run(const std::string& name, std::vector<CefRefPtr<CefValue>> parameters = {})
    {
        const auto message = request(name, std::move(parameters));
        const auto reply = replyFor(message);
        const ApiFunction function = FindApiFunction(name);
        EXPECT_NE(function, nullptr) << name;
        if (function)
            function(message, device, reply);
        // Whatever the operation did, argument 0 of the reply must still be testOperationIndex.
        EXPECT_EQ(reply->GetArgumentList()->GetInt(0), testOperationIndex);
        return describeResults(reply);
    }

    SimulatedInterface sim;
    std::shared_ptr<SysEx2Device> device;
};

} // namespace

// Nothing is seeded here, so every expected text comes from the simulator's starting state.
TEST_F(EndToEnd, DeviceTableReadsIdentityVersionsAndPresetsFromTheInterface)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"GetSerialNumber", "'00012345'"},
        {"GetProductName", "'Simulated Interface'"},
        {"GetFirmwareVersion", "'1.4.2'"},
        {"GetHardwareVersion", "'2.1'"},
        {"GetIsBootloader", "false"},
        {"GetPresetMax", "32"},
        {"GetDevName", "'Sim'"},
    };
    for (const auto& [operation, reply] : cases)
        EXPECT_EQ(run(operation), reply) << operation;
}

TEST_F(EndToEnd, DeviceTableRenamesAndRestartsTheInterface)
{
    EXPECT_EQ(run("SetDevName", {stringValue("Stage")}), "true");
    EXPECT_EQ(sim.snapshot().deviceName, "Stage");

    // RebootBL gives no value and the simulator records the restart only once it acts on the
    // command, so the loop polls until it appears or commandSettles runs out.
    EXPECT_EQ(run("RebootBL"), "");
    const auto until = std::chrono::steady_clock::now() + commandSettles;
    while (sim.snapshot().restarts.empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(pollSlice);
    EXPECT_EQ(sim.snapshot().restarts, std::vector<std::string>{"bootloader"});
}

TEST_F(EndToEnd, DeviceTableNamesSavesAndRestoresPresetsOnTheInterface)
{
    EXPECT_EQ(run("SetPresetName", {stringValue("Verse")}), "true");
    EXPECT_EQ(run("GetCurrentPresetName"), "'Verse'");
    EXPECT_EQ(run("SavePreset", {intValue(4)}), "");
    EXPECT_EQ(run("RestorePreset", {intValue(4)}), "");
    // SavePreset and RestorePreset give no value either; waiting for two memory commands keeps the
    // reads below from racing the restore.
    const auto until = std::chrono::steady_clock::now() + commandSettles;
    while (sim.snapshot().presets.memoryCommands.size() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(pollSlice);
    EXPECT_EQ(run("GetPresetNumber"), "4");
    EXPECT_EQ(run("GetPresetName", {intValue(4)}), "'Verse'");
}

TEST_F(EndToEnd, MidiAndEthernetTablesReadTheInterfacesSettings)
{
    // {6} under midiInfo makes GetPortCount read 6, three addresses of five digits each put
    // fifteen bytes under key 50, and {1} under key 52 reads back as dynamic addressing on.
    sim.withState([](SimState& state) {
        state.setGen2(midiInfo, {}, 1, {6});
        const std::map<int, uint8_t> port0 = {{3, ethernetPortKind}, {4, 0}};
        std::vector<uint8_t> addresses;
        for (const uint32_t address : {0xC0A80105u, 0xFFFFFF00u, 0xC0A80101u})
        {
            const auto digits = addressDigits(address);
            addresses.insert(addresses.end(), digits.begin(), digits.end());
        }
        state.setGen2(hardwareInfo, port0, 50, addresses);
        state.setGen2(hardwareInfo, port0, 52, {1});
    });
    EXPECT_EQ(run("GetPortCount"), "6");
    EXPECT_EQ(run("GetEthCurrentIp", {intValue(0)}), "'192.168.1.5', '255.255.255.0', '192.168.1.1'");
    EXPECT_EQ(run("GetEthDynamicAddressing", {intValue(0)}), "true");
}

TEST_F(EndToEnd, SilentOrRefusingInterfaceGivesNoValueOrFalse)
{
    sim.queueBehaviour(SimBehaviour::silent());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run("GetPortCount"), "");
    // No reply yields an empty result rather than false, and only after the device has waited at
    // least 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);

    // A refused write returns false and leaves the simulator's name at its starting value.
    sim.queueBehaviour(SimBehaviour::error(2));
    EXPECT_EQ(run("SetDevName", {stringValue("X")}), "false");
    EXPECT_EQ(sim.snapshot().deviceName, "Sim");
}

TEST_F(EndToEnd, EthernetTableSwitchesAddressingOnTheInterface)
{
    // Port 1 of the simulated interface starts with a leased address.
    EXPECT_EQ(run("GetEthCurrentIp", {intValue(1)}), "'10.0.0.100', '255.255.255.0', '10.0.0.1'");
    // Setting the address and then turning dynamic addressing off makes the last read return the
    // new address instead of the lease.
    EXPECT_EQ(run("SetEthCurrentIp", {intValue(1), stringValue("192.168.1.20"), stringValue("255.255.255.0"),
                                      stringValue("192.168.1.1")}),
              "true");
    EXPECT_EQ(run("SetEthDynamicAddressing", {intValue(1), boolValue(false)}), "true");
    EXPECT_EQ(run("GetEthDynamicAddressing", {intValue(1)}), "false");
    EXPECT_EQ(run("GetEthCurrentIp", {intValue(1)}), "'192.168.1.20', '255.255.255.0', '192.168.1.1'");
}

TEST_F(EndToEnd, MidiTableRoutesAPortOnTheInterface)
{
    // The route {3, 1, 3} reads back as [1, 3], with the duplicate dropped and the ports
    // ascending; an empty route clears it.
    EXPECT_EQ(run("SetPortRoute", {intValue(1), intArray({3, 1, 3})}), "true");
    EXPECT_EQ(run("GetPortRoute", {intValue(1)}), "[1, 3]");
    EXPECT_EQ(run("SetPortRoute", {intValue(1), intArray({})}), "true");
    EXPECT_EQ(run("GetPortRoute", {intValue(1)}), "[]");
}

// Drives the same tables against a first-generation device and captures what each call prints, so
// failures can be checked by message.
TEST(EndToEndFirstGeneration, TablesReachAFirstGenerationInterface)
{
    SimulatedInterface sim;
    auto device = std::make_shared<Corvane::SysEx1Device>(sim.makeInputPort(), sim.makeOutputPort(), "USB 1", 0x1234, 1);
    sim.attach(device);
    const auto run = [&](const std::string& name, std::vector<CefRefPtr<CefValue>> parameters, Lines& lines) {
        const auto message = request(name, std::move(parameters));
        const auto reply = replyFor(message);
        lines = stdoutLinesOf([&] { FindApiFunction(name)(message, device, reply); });
        return describeResults(reply);
    };
    Lines lines;
    EXPECT_EQ(run("GetPortCount", {}, lines), "8");
    EXPECT_EQ(run("GetPortNameIn", {intValue(1)}, lines), "'Port 1'");
    EXPECT_EQ(run("SetPortRoute", {intValue(1), intArray({2, 3})}, lines), "true");
    EXPECT_EQ(run("GetPortRoute", {intValue(1)}, lines), "[2, 3]");

    // What the first generation lacks fails at once, with no value.
    for (const char* operation : {"GetCCProcessorIn", "GetRemapChannelIn", "GetUSBDPortCount"})
    {
        SCOPED_TRACE(operation);
        // Each operation the first generation lacks gets the parameters (1, 0) and must give no
        // value and end its printed output with its failure line.
        EXPECT_EQ(run(operation, {intValue(1), intValue(0)}, lines), "");
        ASSERT_FALSE(lines.empty());
        // rfind from position 0 can only match at the start, so the last line must begin with the
        // prefix; the result is a size_t, hence 0u.
        EXPECT_EQ(lines.back().rfind(std::string("API call ") + operation + " failed: ", 0), 0u) << lines.back();
    }
}
