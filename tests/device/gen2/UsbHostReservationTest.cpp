/*
 * Exercises the USB host reservation operations against a simulated second-generation interface
 * held in a `Bench`. The helpers read what the simulation stored for a port, count the request
 * bodies and port-parameter writes the device sent, and set the model text the interface reports.
 * That model text decides whether a reservation goes out as one command followed by a save, or as
 * one parameter write after another, each followed by a save. The tests cover reads of the
 * attached device, jack numbers per model, both reservation paths, long texts, refusals, clearing
 * and range checks.
 */
#include "support/Gen2Bench.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Gen2Test;

namespace
{

// Data type under which per-port parameters live: `stored()` reads it with the port under key 5,
// and `parameterWrites()` counts only writes of this type.
constexpr int midiPortInfo = 6;
// The whole body of the save request, as hex text; `count()` compares complete bodies against it,
// so a save with any other body is not counted.
const char* saveGlobalBody = "11 00 01 07 06 01 04 02 02 00";

// A parameter that was never set comes back as an empty vector, which `hexText` turns into "". The
// tests rely on "" to mean that nothing was written.
std::string stored(const Bench& bench, uint8_t port, uint8_t id)
{
    // `bench.sim.snapshot()` copies the simulation state, so each call sees the requests settled
    // up to that moment.
    return hexText(bench.sim.snapshot().gen2(midiPortInfo, {{5, port}}, id).value_or(std::vector<uint8_t>{}));
}

// Data type that holds the attached device's own values. Tests overwrite ids 40, 42 and 44 here to
// change what a reservation copies.
constexpr int hardwareInfo = 4;
// The USB MIDI device attached to host port 1 (kind 4, index 1, device 1).
const std::map<int, uint8_t> attachedDevice{{3, 4}, {4, 1}, {8, 1}};

// Writes of port parameters the device sent.
size_t parameterWrites(const Bench& bench)
{
    // Only `SetParmVal` requests on `midiPortInfo` count, so saves and commands are left out. With
    // that rule, the refused-step test expects 4: three accepted writes plus the refused one.
    size_t n = 0;
    for (const auto& request : bench.requests())
        n += request.opcode == Corvane::SetParmVal && request.dataType == midiPortInfo ? 1 : 0;
    return n;
}

// Scans every request the simulation recorded, by index, and matches the exact hex text of its
// body.
size_t count(const Bench& bench, const std::string& body)
{
    size_t n = 0;
    for (size_t k = 0; k < bench.sim.requestCount(); ++k)
        n += hexText(bench.body(k)) == body ? 1 : 0;
    return n;
}

// The device picks its reservation path from this text, as the tests below show.
void model(Bench& bench, const std::string& text)
{
    bench.sim.withState([&](auto& s) { s.modelText = text; });
}

} // namespace

// With no reservation made yet, the reserve flag reads false and the reserved port number reads 0,
// while the attached device's values come from the simulation's defaults.
TEST(UsbHostReservation, ReadsOfTheAttachedDeviceAndTheReservation)
{
    Bench bench;
    EXPECT_EQ(valueOf(bench.device->USBHostVendorID(1)), 133);
    EXPECT_EQ(valueOf(bench.device->USBHostProductName(1)), "Keys 49");
    EXPECT_EQ(valueOf(bench.device->USBHostSerialNumber(1)), "KS0049");
    EXPECT_EQ(valueOf(bench.device->USBHostPortNumber(1)), 1);
    EXPECT_FALSE(valueOf(bench.device->USBHostReserve(1)));
    EXPECT_EQ(valueOf(bench.device->USBReservePortNumber(1)), 0);
    EXPECT_EQ(valueOf(bench.device->PortInfoInt37(1), 0ms), 9);
}

// Each case uses a fresh bench, so no model text carries over. The same port 18 gives jack 2 on
// sound-ka but jack 1 on sound-kb.
TEST(UsbHostReservation, JackNumberDependsOnTheModel)
{
    const struct
    {
        const char* model;
        int port;
        int jack;
    } cases[] = {{"sound-ka", 17, 1}, {"sound-ka", 18, 2}, {"sound-kb", 18, 1}, {"sound-kb", 19, 2},
                 {"sound-kc", 19, 2}, {"Sim Interface", 30, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.port));
        Bench bench;
        model(bench, c.model);
        EXPECT_EQ(valueOf(bench.device->USBDJackNumber(c.port), 0ms), c.jack);
    }
    Bench silent;
    // With a silent interface no model text can arrive, yet port 20 still yields jack 1.
    silent.sim.setBehaviour(SimBehaviour::silent());
    EXPECT_EQ(valueOf(silent.device->USBDJackNumber(20), 0ms), 1);
}

// On the newer model exactly two requests settle: the reservation command, then the save.
// Afterwards flag 41 is set and the reserved values match the attached device plus the given port
// number 3.
TEST(UsbHostReservation, NewerModelsReserveWithTheCommand)
{
    Bench bench;
    model(bench, "sound-kb");
    EXPECT_TRUE(valueOf(bench.device->SetUSBReservation(2, 1, 3, true), 0ms));
    ASSERT_TRUE(bench.waitForRequests(2));
    EXPECT_EQ(hexText(bench.body(0)), "11 00 01 0A 06 01 07 06 08 02 01 01 03");
    EXPECT_EQ(hexText(bench.body(1)), saveGlobalBody);
    EXPECT_EQ(bench.settledRequestCount(), 2u);
    EXPECT_EQ(stored(bench, 2, 41), "01");
    EXPECT_EQ(valueOf(bench.device->USBReserveVendorID(2)), 133);
    EXPECT_EQ(valueOf(bench.device->USBReserveProductName(2)), "Keys 49");
    EXPECT_EQ(valueOf(bench.device->USBReservePortNumber(2)), 3);
}

// The default bench refuses the command, so the device falls back to writing each parameter from
// 41 to 47. That path sends 7 writes, each followed by a save, plus one closing save, which makes
// 8 bodies equal to `saveGlobalBody`.
TEST(UsbHostReservation, OlderModelsReserveParameterByParameter)
{
    Bench bench; // the model text "Sim Interface" refuses the command
    EXPECT_TRUE(valueOf(bench.device->SetUSBReservation(1, 1, 2, true), 0ms));
    EXPECT_EQ(stored(bench, 1, 41), "01");
    EXPECT_EQ(stored(bench, 1, 42), "00 01 05");
    EXPECT_EQ(stored(bench, 1, 43), "02 7F 01");
    EXPECT_EQ(stored(bench, 1, 44), hexText(hex("4B 65 79 73 20 49 6E 63")));
    EXPECT_EQ(valueOf(bench.device->USBReserveProductName(1)), "Keys 49");
    EXPECT_EQ(valueOf(bench.device->USBReserveSerialNumber(1)), "KS0049");
    EXPECT_EQ(stored(bench, 1, 47), "02");
    EXPECT_TRUE(eventually([&] { return count(bench, saveGlobalBody) == 8; })); // 7 writes and the closing save
}

// The simulated vendor name (29 characters) and serial (32 characters) are both longer than 24,
// and both must read back unchanged from the reservation.
TEST(UsbHostReservation, LongUsbTextsAreReservedWhole)
{
    // USB serials are often longer than the interface's port names (24 here).
    const std::string serial = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
    const std::string vendor = "Instrument Makers Association"; // 29 characters
    // Guards the premise that the serial really exceeds the 24-character port name length.
    ASSERT_EQ(serial.size(), 32u);
    Bench bench; // the model text "Sim Interface" refuses the command: parameter by parameter
    bench.sim.withState([&](auto& s) {
        s.setGen2(hardwareInfo, attachedDevice, 42, std::vector<uint8_t>(vendor.begin(), vendor.end()));
        s.setGen2(hardwareInfo, attachedDevice, 44, std::vector<uint8_t>(serial.begin(), serial.end()));
    });
    EXPECT_TRUE(valueOf(bench.device->SetUSBReservation(1, 1, 2, true), 0ms));
    EXPECT_EQ(valueOf(bench.device->USBReserveVendorName(1)), vendor);
    EXPECT_EQ(valueOf(bench.device->USBReserveSerialNumber(1)), serial);
    EXPECT_EQ(stored(bench, 1, 41), "01");
}

// The range check runs before anything is sent: no port-parameter write goes out and flag 41 keeps
// its "00".
TEST(UsbHostReservation, AValueThatCannotBeSentStopsTheReservationBeforeItsFirstWrite)
{
    Bench bench;
    // A vendor id past three 7-bit digits cannot travel in its parameter.
    bench.sim.withState([](auto& s) { s.setGen2(hardwareInfo, attachedDevice, 40, {0x01, 0x00, 0x00, 0x00}); });
    EXPECT_THROW(bench.device->SetUSBReservation(1, 1, 2, true), std::out_of_range);
    EXPECT_EQ(parameterWrites(bench), 0u);
    EXPECT_EQ(stored(bench, 1, 41), "00");
}

TEST(UsbHostReservation, ARefusedStepEndsTheReservationAndTellsWhatWasWritten)
{
    Bench bench;
    CapturedLog log;
    // This interface does not let the vendor name of port 1 be written.
    bench.sim.withState([](auto& s) { s.setGen2(midiPortInfo, {{5, 1}}, 44, {}, false); });
    // The writes of 41, 42 and 43 succeed, and 44 is refused, so the result is false.
    EXPECT_FALSE(valueOf(bench.device->SetUSBReservation(1, 1, 2, true), 0ms));
    EXPECT_EQ(stored(bench, 1, 41), "01");
    EXPECT_EQ(stored(bench, 1, 42), "00 01 05");
    EXPECT_EQ(stored(bench, 1, 43), "02 7F 01");
    // Nothing after the refused step was sent.
    EXPECT_EQ(stored(bench, 1, 45), "");
    EXPECT_EQ(stored(bench, 1, 47), "00");
    EXPECT_EQ(stored(bench, 1, 46), "");
    // Three accepted writes plus the refused attempt at 44.
    EXPECT_EQ(parameterWrites(bench), 4u);
    EXPECT_EQ(log.count(levelError, {"SetUSBReservation stopped", "refused parameter=44",
                                     "written parameters=41, 42, 43"}),
              1u);
    // Each write was saved, and the reservation as a whole once more.
    EXPECT_TRUE(eventually([&] { return count(bench, saveGlobalBody) == 5; }));
}

// The silent behaviour is queued for one exchange only. The first copy gets no reply in time and
// fails after a single request, while the next copy succeeds.
TEST(UsbHostReservation, CopiesNeedTheAttachedDevicesValueInTime)
{
    Bench bench;
    bench.sim.queueBehaviour(SimBehaviour::silent());
    EXPECT_FALSE(valueOf(bench.device->SetUSBReserveVendorID(1, 1), 0ms));
    EXPECT_EQ(bench.settledRequestCount(), 1u);
    EXPECT_TRUE(valueOf(bench.device->SetUSBReserveVendorName(1, 1)));
    EXPECT_EQ(valueOf(bench.device->USBReserveVendorName(1)), "Keys Inc");
}

// Covers four ways of clearing, and in each one flag 41 must end as "00".
TEST(UsbHostReservation, ClearingNeverSetsAReservation)
{
    {
        Bench bench; // newer model: the command with no device
        model(bench, "sound-kb");
        EXPECT_TRUE(valueOf(bench.device->SetUSBReservation(1, 1, 2, true), 0ms));
        EXPECT_TRUE(valueOf(bench.device->ClearUSBReservation(1)));
        EXPECT_EQ(stored(bench, 1, 41), "00");
        // The newer model clears with the same command, carrying zeros in place of the device
        // values. It is sent exactly once.
        EXPECT_EQ(count(bench, "11 00 01 0A 06 01 07 06 08 01 01 00 00"), 1u);
    }
    {
        Bench bench; // older model: the reservation flag
        model(bench, "unit-kl");
        bench.sim.withState([](auto& s) { s.setGen2(midiPortInfo, {{5, 3}}, 41, {0x01}, true); });
        EXPECT_TRUE(valueOf(bench.device->ClearUSBReservation(3)));
        EXPECT_EQ(stored(bench, 3, 41), "00");
    }
    {
        Bench bench; // newer model whose interface refuses the command
        model(bench, "sound-ka");
        bench.sim.withState([](auto& s) {
            // Handler for command 0x0806 that answers 1, so the interface refuses the command. The
            // clear then drops back to the flag path and copies no device values.
            s.gen2Commands[0x0806] = [](auto&, const auto&) -> uint8_t { return 1; };
            s.setGen2(midiPortInfo, {{5, 2}}, 41, {0x01}, true);
        });
        EXPECT_TRUE(valueOf(bench.device->ClearUSBReservation(2)));
        EXPECT_EQ(stored(bench, 2, 41), "00");
        EXPECT_EQ(stored(bench, 2, 42), "00 00 00"); // nothing copied in
    }
    {
        // The model text is lost to the silent exchange, so the device takes the flag path.
        Bench bench; // no model text in time: the flag path
        bench.sim.queueBehaviour(SimBehaviour::silent());
        EXPECT_TRUE(valueOf(bench.device->ClearUSBReservation(4)));
        EXPECT_EQ(stored(bench, 4, 41), "00");
    }
}

// Values too large for one byte (200) or for seven bits (128) throw `std::out_of_range` before any
// request is sent, so nothing settles.
TEST(UsbHostReservation, ValuesABytesCannotCarryAreRefused)
{
    Bench bench;
    EXPECT_THROW(bench.device->SetUSBReservationNew(200, 1, 1), std::out_of_range);
    EXPECT_THROW(bench.device->SetUSBReservationNew(1, 128, 1), std::out_of_range);
    EXPECT_THROW(bench.device->SetUSBReservePortNumber(1, 128), std::out_of_range);
    EXPECT_EQ(bench.settledRequestCount(), 0u);
}
