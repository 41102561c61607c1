/*
 * Tests the USB host getters and the reservation and ClearAll operations of the first-generation
 * API. Host getters answer from the port-detail record of a type-3 port, while the jack number
 * comes from the port information's jack bytes. A reservation change reads the detail, edits
 * reserved, host device and host port, and writes it back. ClearAll asks the port count, then
 * clears routes, filters and remaps port by port, finishing one port before the next.
 */
#include "Gen1Fixture.h"

using namespace Corvane;

namespace
{
constexpr uint8_t portDetailCommand = 0x2A;
constexpr uint8_t setPortDetailCommand = 0x2B;

Sim::Gen1Port hostPort(bool reserved)
{
    Sim::Gen1Port port;
    port.detailType = 3;
    port.reserved = reserved;
    port.hostDevice = 2;
    port.hostPort = 6;
    port.vendorId = 0x0582;
    port.productId = 0x0101;
    port.vendorName = "Keys Inc";
    port.productName = "Keyboard";
    port.jackBytes = {9, 1, 2, 3};
    return port;
}
} // namespace

TEST_F(Gen1Test, UsbHostGettersAnswerFromThePortDetail)
{
    // The host getters answer whether or not the port is reserved. The USBReserve getters answer
    // the same values only while it is reserved, and an empty string or 0 otherwise.
    for (bool reserved : {true, false})
    {
        fresh();
        set([&](SimState& s) { s.gen1.ports[3] = hostPort(reserved); });
        EXPECT_EQ(wait(api().USBDJackNumber(3)), 9);
        EXPECT_EQ(wait(api().USBHostVendorID(3)), 0x0582);
        EXPECT_EQ(wait(api().USBHostProductID(3)), 0x0101);
        EXPECT_EQ(wait(api().USBHostVendorName(3)), "Keys Inc");
        EXPECT_EQ(wait(api().USBHostProductName(3)), "Keyboard");
        EXPECT_EQ(wait(api().USBHostPortNumber(3)), 6);
        EXPECT_EQ(wait(api().USBHostReserve(3)), reserved);
        EXPECT_EQ(wait(api().USBReserveVendorName(3)), reserved ? "Keys Inc" : "");
        EXPECT_EQ(wait(api().USBReserveProductName(3)), reserved ? "Keyboard" : "");
        EXPECT_EQ(wait(api().USBReservePortNumber(3)), reserved ? 6 : 0);
    }
}

TEST_F(Gen1Test, UsbHostGettersOfAnotherKindOfPortAnswerEmpty)
{
    set([](SimState& s) {
        s.gen1.ports[4].detailType = 4;
        s.gen1.ports[4].ethPortNumber = 5004;
        s.gen1.ports[4].jackBytes = {7, 0, 0, 0};
    });
    // On an Ethernet port the jack number is still read from port information, while the host
    // fields checked answer 0, empty or false.
    EXPECT_EQ(wait(api().USBDJackNumber(4)), 7);
    EXPECT_EQ(wait(api().USBHostVendorID(4)), 0);
    EXPECT_EQ(wait(api().USBHostVendorName(4)), "");
    EXPECT_EQ(wait(api().USBHostPortNumber(4)), 0);
    EXPECT_FALSE(wait(api().USBHostReserve(4)));
}

TEST_F(Gen1Test, UsbHostGettersAnswerTheirDefaultOnTimeOut)
{
    next(SimBehaviour::silent());
    // Each timeout log names the record waited for: the detail for the vendor id and the port
    // information for the jack number.
    EXPECT_EQ(wait(api().USBHostVendorID(3)), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for USBHostVendorID - GetMIDIPortDetail"));
    next(SimBehaviour::silent());
    EXPECT_EQ(wait(api().USBDJackNumber(3)), 0);
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for USBDJackNumber - GetMIDIPortInfo"));
}

TEST_F(Gen1Test, ReservationIsSetAndClearedByRewritingTheDetail)
{
    set([](SimState& s) { s.gen1.ports[3] = hostPort(false); });
    EXPECT_TRUE(wait(api().SetUSBReservation(3, 2, 5, true)));
    // Written as version 01, port 00 03, type 03, reserved 01, host device 02, host port 05.
    EXPECT_EQ(hexText(sent(setPortDetailCommand)[0]), "01 00 03 03 01 02 05");
    EXPECT_TRUE(wait(api().USBHostReserve(3)));
    EXPECT_EQ(wait(api().USBReservePortNumber(3)), 5);

    EXPECT_TRUE(wait(api().ClearUSBReservation(3)));
    // Clearing rewrites the same record with reserved 00, keeping device 2 and port 5. Names are
    // not in the write and stay.
    EXPECT_EQ(hexText(sent(setPortDetailCommand)[1]), "01 00 03 03 00 02 05");
    EXPECT_FALSE(wait(api().USBHostReserve(3)));
    EXPECT_EQ(state().gen1.ports.at(3).vendorName, "Keys Inc");
}

TEST_F(Gen1Test, ReservationNumbersTheFieldCannotCarryAreRefused)
{
    // 258 would reserve host device 2, 200 would go out as 72.
    EXPECT_THROW(api().SetUSBReservation(3, 258, 5, false), std::invalid_argument);
    EXPECT_THROW(api().SetUSBReservation(3, 2, 200, false), std::invalid_argument);
    EXPECT_THROW(api().SetUSBReservation(3, -1, 1, false), std::invalid_argument);
    // The throws come before any frame is queued.
    EXPECT_EQ(sentCountAfterBarrier(), 0u);
}

TEST_F(Gen1Test, ReservationChangesFailOnTimeOutOrRefusal)
{
    set([](SimState& s) { s.gen1.ports[3] = hostPort(false); });
    next(SimBehaviour::silent());
    // A silent detail read stops the change before any write.
    EXPECT_FALSE(wait(api().SetUSBReservation(3, 1, 1, false)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for SetUSBReservation - GetMIDIPortDetail"));
    EXPECT_EQ(sentCountOf(setPortDetailCommand), 0u);

    next(SimBehaviour::answer());
    next(SimBehaviour::silent());
    // The read is answered, but the write is silent.
    EXPECT_FALSE(wait(api().ClearUSBReservation(3)));
    EXPECT_TRUE(logs.has(LogLevel::ERROR, "Timeout while waiting for ClearUSBReservation - SetMIDIPortDetail"));

    next(SimBehaviour::answer());
    next(SimBehaviour::error(4));
    EXPECT_FALSE(wait(api().SetUSBReservation(3, 1, 1, false)));
    // A refused write leaves the simulator unreserved.
    EXPECT_FALSE(state().gen1.ports.at(3).reserved);
}

TEST_F(Gen1Test, ClearAllEmptiesRoutesFiltersAndRemapsOfEveryPort)
{
    set([](SimState& s) {
        // Every port starts with routes, system and channel filters, filter entries and channel
        // remaps set, plus a name that must survive.
        s.gen1.setJackPorts(2);
        for (auto& [number, port] : s.gen1.ports)
        {
            port.route = {1, 2};
            port.name = "Kept " + std::to_string(number);
            for (int side = 0; side < 2; ++side)
            {
                port.filters[side].systemFilters = 0x00FF;
                port.filters[side].channelFilters.assign(16, 0x3F);
                port.filters[side].entries = {1, 2, 3, 4, 5};
                for (std::size_t c = 0; c < 16; ++c)
                {
                    port.remaps[side].channelRemaps[2 * c] = 0x3F;
                    port.remaps[side].channelRemaps[2 * c + 1] = 9;
                }
            }
        }
    });
    // Routes, system filters, channel filters and channel remaps end at zero, while names and
    // filter entries are kept.
    api().ClearAll();
    const auto after = state();
    for (const auto& [number, port] : after.gen1.ports)
    {
        EXPECT_TRUE(port.route.empty()) << number;
        EXPECT_EQ(port.name, "Kept " + std::to_string(number));
        for (int side = 0; side < 2; ++side)
        {
            EXPECT_EQ(port.filters[side].systemFilters, 0) << number;
            EXPECT_EQ(port.filters[side].channelFilters, std::vector<uint8_t>(16, 0)) << number;
            EXPECT_EQ(port.filters[side].entries, (std::vector<uint8_t>{1, 2, 3, 4, 5})) << number;
            EXPECT_EQ(port.remaps[side].channelRemaps, std::vector<uint8_t>(32, 0)) << number;
        }
    }
    // Port 1 is done before port 2 is begun. Gets carry the port first,
    // sets (odd command bytes) after their version byte.
    const auto frames = sentFrames();
    std::size_t lastOfPort1 = 0;
    // firstOfPort2 starts past the end, so a run without port-2 frames still compares.
    std::size_t firstOfPort2 = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        // Each captured frame is parsed back into a SysExMessage to read its command and port.
        const SysExMessage request(juce::MidiMessage(frames[i].data(), static_cast<int>(frames[i].size())));
        const int command = request.command & 0x7F;
        if (command == 0x20)
            continue; // the port count
        const std::size_t at = command % 2 == 1 ? 1 : 0;
        ASSERT_GE(request.data.size(), at + 2);
        // Rebuild the port from its two 7-bit bytes.
        const int port = request.data[at] << 7 | request.data[at + 1];
        if (port == 1)
            lastOfPort1 = i;
        if (port == 2)
            firstOfPort2 = std::min(firstOfPort2, i);
    }
    EXPECT_LT(lastOfPort1, firstOfPort2);
}

TEST_F(Gen1Test, ClearAllDoesNothingWithoutAPortCount)
{
    set([](SimState& s) { s.gen1.ports[1].route = {2}; });
    next(SimBehaviour::silent());
    const auto start = std::chrono::steady_clock::now();
    api().ClearAll();
    // With the count unanswered, ClearAll returns within a second after its single information
    // request and touches no port.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(interface().requestCount(), 1u);

    set([](SimState& s) { s.gen1.ports.clear(); });
    // An interface with no ports also gets only the information request.
    api().ClearAll();
    EXPECT_EQ(interface().requestCount(), 2u);
}

TEST_F(Gen1Test, ClearAllGoesOnPastARefusedStep)
{
    set([](SimState& s) {
        s.gen1.setJackPorts(1);
        s.gen1.ports[1].route = {1};
        s.gen1.ports[1].filters[1].systemFilters = 0x0F;
    });
    next(SimBehaviour::answer());   // port count
    next(SimBehaviour::answer());   // port count of the route write
    next(SimBehaviour::error(2));   // the route write is refused
    api().ClearAll();
    // The refused route stays, yet the filter step after it still runs.
    EXPECT_EQ(state().gen1.ports.at(1).route, (std::set<int>{1}));
    EXPECT_EQ(state().gen1.ports.at(1).filters[1].systemFilters, 0);
}
