/*
 * Writes a MIDI diagnostics report to the device library's log, step by step. enumerateNativeMidi
 * lists the system's sources and destinations and returns them. compareJuceMidi takes that result,
 * lists JUCE's ports and warns about each name found on one side only. runDeviceDiscovery resets
 * the device manager and polls for devices while a scoped callback counts and logs its SysEx
 * traffic, then asks each device found for its serial and model number under a deadline. Text from
 * the system or a device is escaped before it is logged.
 */
#include "app/DiagnosticsReport.h"

#include "app/AppLog.h"
#include "device/sysex/Logger.h"
#include "device/transport/manager/DeviceManager.h"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <thread>

namespace app
{

namespace
{

void info(const std::string& text)
{
    Corvane::logLine(LogLevel::INFO, text);
}

void warn(const std::string& text)
{
    Corvane::logLine(LogLevel::WARN, text);
}

// Names and texts from the system or a device, quoted; escaped so that none
// can end its line early.
std::string quoted(const std::string& text)
{
    // Not "\"" + escapeForLog(text): GCC 12 warns falsely (-Wrestrict) about
    // a literal added to a temporary string.
    return fmt::format("\"{}\"", escapeForLog(text));
}

// The traffic counters of one discovery run. The device manager may still
// be inside a copy of the run's callback after the callback is replaced, so
// the callback owns a share of them rather than pointing into the run.
struct TrafficCounters
{
    std::atomic<int32_t> sent{0};
    std::atomic<int32_t> received{0};
};

// Installs the empty traffic callback when the run ends, however it ends.
class TrafficCallbackScope
{
public:
    TrafficCallbackScope(CorvaneDeviceManager& manager, std::shared_ptr<TrafficCounters> counters) : manager(manager)
    {
        manager.setMidiTrafficCallback([counters = std::move(counters)](const Corvane::MidiTrafficEvent& event) {
            // Direction 1 counts as received and any other value as sent, matching the RECV/SENT
            // choice in trafficLine.
            ++(event.direction == 1 ? counters->received : counters->sent);
            info(trafficLine(event));
        });
    }
    // The callback is removed on scope exit even if discovery throws; the counters outlive it
    // through the lambda's own share.
    ~TrafficCallbackScope() { manager.setMidiTrafficCallback(nullptr); }

    TrafficCallbackScope(const TrafficCallbackScope&) = delete;
    TrafficCallbackScope& operator=(const TrafficCallbackScope&) = delete;

private:
    CorvaneDeviceManager& manager;
};

// One answer of a device: its value, "(timed out)" at WARN when it is not
// ready by the deadline, or the error it holds.
void logAnswer(const std::string& label, std::future<std::string>& answer,
               std::chrono::steady_clock::time_point deadline)
{
    // Waiting on an invalid future is not allowed, so it is reported as no answer before any wait.
    if (!answer.valid())
    {
        warn("    " + label + ": (no answer)");
        return;
    }
    if (answer.wait_until(deadline) != std::future_status::ready)
    {
        warn("    " + label + ": (timed out)");
        return;
    }
    try
    {
        // get rethrows an error stored by ask or by the device, which lands in the catches below.
        info("    " + label + ": " + escapeForLog(answer.get()));
    }
    catch (const std::exception& error)
    {
        warn("    " + label + ": (failed: " + escapeForLog(error.what()) + ")");
    }
    catch (...)
    {
        warn("    " + label + ": (failed: unknown error)");
    }
}

// Asks one operation of a device; a call that throws gives a future that
// holds its error.
template <typename Ask>
std::future<std::string> ask(Ask&& operation)
{
    // Turns a throw from the call itself into the same form as a failed answer, so logAnswer
    // handles both alike.
    try
    {
        return operation();
    }
    catch (...)
    {
        std::promise<std::string> failed;
        failed.set_exception(std::current_exception());
        return failed.get_future();
    }
}

} // namespace

const std::set<std::string>& filteredPortNames()
{
    // Built once; ports with these names are only marked in the JUCE listing, not left out of it.
    static const std::set<std::string> names{Corvane::DeviceManager::multiFunctionPortName,
                                             "Microsoft GS Wavetable Synth"};
    return names;
}

std::string trafficLine(const Corvane::MidiTrafficEvent& event)
{
    std::string line = fmt::format("[{}] port={} size={} data=", event.direction == 1 ? "RECV" : "SENT",
                                   quoted(event.portName), event.size);
    // A null data pointer shows no bytes, but the size is still printed; at most tracedByteLimit
    // bytes are shown.
    const std::size_t shown = event.data ? std::min(event.size, tracedByteLimit) : 0;
    for (std::size_t i = 0; i < shown; ++i)
        line += fmt::format("{}{:02X}", i ? " " : "", event.data[i]);
    // Only an oversized message gets its total appended; for example, the bytes 1, 2, 3 of a
    // 3-byte message print as data=01 02 03.
    if (event.size > tracedByteLimit)
        line += fmt::format(" ... ({} bytes total)", event.size);
    return line;
}

void DiagnosticsReport::logNativeEndpoint(const NativeMidiPort& port, std::size_t index, bool isInput)
{
    info(fmt::format("  [{}] {}: {} (name={}, uniqueId={}, manufacturer={}, model={})", index,
                     isInput ? "INPUT" : "OUTPUT", quoted(port.displayName), quoted(port.name),
                     escapeForLog(port.uniqueId), quoted(port.manufacturer), quoted(port.model)));
    if (port.device)
        info("    -> Device: " + quoted(port.device->name) + " by " + quoted(port.device->manufacturer));
}

NativeMidiEndpoints DiagnosticsReport::enumerateNativeMidi()
{
    NativeMidiEndpoints endpoints;
    const std::string service = native.serviceName();
    // When the service is missing, the report says why and returns empty lists, so the comparison
    // then flags every JUCE port as missing from native.
    const NativeMidiListing listing = native.enumerate();
    if (!listing.available)
    {
        warn(service + " not available (" + listing.problem + "); no native ports to list");
        return endpoints;
    }
    const auto list = [&](const std::vector<NativeMidiPort>& ports, bool isInput,
                          std::vector<NativeMidiEndpoint>& into) {
        info(service + (isInput ? " sources (inputs): " : " destinations (outputs): ") + std::to_string(ports.size()));
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            logNativeEndpoint(ports[i], i, isInput);
            // Only the display name, unique id, manufacturer and direction are kept for the
            // comparison.
            into.push_back({ports[i].displayName, ports[i].uniqueId, ports[i].manufacturer, isInput});
        }
    };
    list(listing.sources, true, endpoints.inputs);
    list(listing.destinations, false, endpoints.outputs);
    return endpoints;
}

void DiagnosticsReport::compareJuceMidi(const NativeMidiEndpoints& nativeEndpoints)
{
    const auto juceInputs = juceLists.availableInputs();
    const auto juceOutputs = juceLists.availableOutputs();

    const auto list = [](const std::vector<Corvane::MidiPortInfo>& ports, bool isInput) {
        info(std::string(isInput ? "JUCE MIDI inputs: " : "JUCE MIDI outputs: ") + std::to_string(ports.size()));
        // A set, so two JUCE ports with one name count once in the comparison.
        std::set<std::string> names;
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            std::string line = fmt::format("  [{}] {}: {} (id={})", i, isInput ? "INPUT" : "OUTPUT",
                                           quoted(ports[i].name), quoted(ports[i].identifier));
            if (filteredPortNames().contains(ports[i].name))
                line += " [FILTERED by DeviceManager]";
            info(line);
            names.insert(ports[i].name);
        }
        return names;
    };
    const std::set<std::string> inputNames = list(juceInputs, true);
    const std::set<std::string> outputNames = list(juceOutputs, false);

    info("--- Comparison: Native vs JUCE ---");
    bool discrepancy = false;
    // Matching is by display name alone: a native endpoint counts as present when JUCE lists a
    // port of that name in the same direction.
    const auto missingFromJuce = [&](const std::vector<NativeMidiEndpoint>& endpoints,
                                     const std::set<std::string>& juceNames, const char* kind) {
        for (const auto& endpoint : endpoints)
            if (!juceNames.contains(endpoint.displayName))
            {
                warn(std::string(kind) + " missing from JUCE: " + quoted(endpoint.displayName) +
                     " (native uniqueId=" + escapeForLog(endpoint.uniqueId) + ")");
                discrepancy = true;
            }
    };
    // The reverse check, so a port seen by only one side is warned about from that side; both
    // lambdas set the shared discrepancy flag.
    const auto missingFromNative = [&](const std::set<std::string>& juceNames,
                                       const std::vector<NativeMidiEndpoint>& endpoints, const char* kind) {
        std::set<std::string> nativeNames;
        for (const auto& endpoint : endpoints)
            nativeNames.insert(endpoint.displayName);
        for (const auto& name : juceNames)
            if (!nativeNames.contains(name))
            {
                warn(std::string(kind) + " in JUCE but not in native: " + quoted(name));
                discrepancy = true;
            }
    };
    missingFromJuce(nativeEndpoints.inputs, inputNames, "INPUT");
    missingFromJuce(nativeEndpoints.outputs, outputNames, "OUTPUT");
    missingFromNative(inputNames, nativeEndpoints.inputs, "INPUT");
    missingFromNative(outputNames, nativeEndpoints.outputs, "OUTPUT");
    if (!discrepancy)
        info("No discrepancies between native and JUCE enumeration.");
}

void DiagnosticsReport::logDriverInformation()
{
    info("Driver enumeration is not applicable on Linux.");
}

void DiagnosticsReport::runDeviceDiscovery(int timeoutMs)
{
    const auto counters = std::make_shared<TrafficCounters>();
    // Installed before the reset, so traffic from the reset and from the first refresh is counted
    // too.
    const TrafficCallbackScope traffic(manager, counters);

    info(fmt::format("Starting libcorvane device discovery (timeout={}ms)...", timeoutMs));
    const auto started = std::chrono::steady_clock::now();
    manager.reset();
    CorvaneDeviceManager::DeviceMap kept = manager.refreshAndGetDevices();

    // elapsed adds the poll interval on each pass rather than reading the clock, so with a 250 ms
    // interval and a 1000 ms timeout the loop sleeps four times; the real duration, including each
    // getDevices, is measured separately below.
    for (int elapsed = 0; elapsed < timeoutMs;)
    {
        std::this_thread::sleep_for(discoveryPollInterval);
        auto now = manager.getDevices();
        elapsed += static_cast<int>(discoveryPollInterval.count());
        // Only a larger list replaces kept, so a device that drops out during the wait is still
        // reported at the end.
        if (now.size() > kept.size())
        {
            kept = std::move(now);
            info(fmt::format("Device count changed to {} at {}ms", kept.size(), elapsed));
        }
    }

    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    info(fmt::format("Discovery completed in {}ms", took));
    info(fmt::format("SysEx traffic: {} sent, {} received", counters->sent.load(), counters->received.load()));
    info(fmt::format("Devices discovered: {}", kept.size()));

    for (const auto& [id, device] : kept)
    {
        info(fmt::format("  Device 0x{:x}", id));
        // Both questions go out before either is awaited, so the serial and model numbers can be
        // answered together.
        auto serial = ask([&] { return device->SerialNumber(); });
        auto model = ask([&] { return device->ModelNumber(); });
        // Each deadline is taken when its wait starts, so one device can hold the report up for up
        // to twice deviceAnswerDeadline.
        logAnswer("Serial", serial, std::chrono::steady_clock::now() + deviceAnswerDeadline);
        logAnswer("Model", model, std::chrono::steady_clock::now() + deviceAnswerDeadline);
    }
}

} // namespace app
