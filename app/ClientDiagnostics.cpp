/*
 * Builds the MIDI diagnostics report for the page. Each of the four stages runs under guarded, so
 * an exception is logged and the rest still runs. The report writes into the log; stdout is
 * flushed; a snapshot copy of the log file is saved and then shown. diagnosticsRunning is set for
 * the whole run so that ScanDevices waits. It is cleared before the final registry
 * synchronisation.
 */
#include "app/Client.h"

#include "app/AppLog.h"
#include "app/DiagnosticSnapshot.h"
#include "app/DiagnosticsReport.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>

namespace app
{

namespace
{

std::string whatOf(const std::exception_ptr& failure)
{
    try
    {
        // Rethrowing is the only way to read an exception_ptr; anything not derived from
        // std::exception is reported as "unknown error".
        std::rethrow_exception(failure);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "unknown error";
    }
}

// Runs one stage of the report; a stage that throws is logged and the
// report goes on, so that the page always gets its answer.
template <typename Stage>
void guarded(const char* what, Stage&& stage)
{
    try
    {
        stage();
    }
    catch (...)
    {
        logLine(levelError, categoryDiagnostics,
                std::string(what) + " failed: " + escapeForLog(whatOf(std::current_exception())));
    }
}

} // namespace

std::string Client::runDiagnostics()
{
    diagnosticsRunning = true;
    // The live log's path is the answer until a snapshot is actually written.
    std::string answer = diagnostics.logFile;

    // Declared outside the stage, so the summary still prints; the counts are 0 when the
    // enumeration threw or never ran.
    NativeMidiEndpoints endpoints;
    guarded("The diagnostics report", [&] {
        logLine(levelInfo, categoryDiagnostics, "Lumaret X diagnostic report");
        // Any missing input ends the first stage before the report object is built.
        if (!deviceManager || !diagnostics.native || !diagnostics.juceLists)
            throw std::runtime_error("there is no device manager or MIDI port list to read");
        DiagnosticsReport report(*diagnostics.native, *diagnostics.juceLists, *deviceManager);
        logLine(levelInfo, categoryDiagnostics, "========== Native MIDI Enumeration ==========");
        endpoints = report.enumerateNativeMidi();
        logLine(levelInfo, categoryDiagnostics, "========== JUCE MIDI Enumeration & Comparison ==========");
        report.compareJuceMidi(endpoints);
        logLine(levelInfo, categoryDiagnostics, "========== Device Driver Information ==========");
        report.logDriverInformation();
        logLine(levelInfo, categoryDiagnostics, "========== libcorvane Device Discovery ==========");
        report.runDeviceDiscovery(diagnostics.discoveryTimeoutMs);
    });
    logLine(levelInfo, categoryDiagnostics,
            "--- Summary --- Native: " + std::to_string(endpoints.inputs.size()) + " inputs, " +
                std::to_string(endpoints.outputs.size()) + " outputs");
    // stdout is the log file, so buffered report lines must reach the disk before the snapshot
    // copies it.
    std::fflush(stdout);

    guarded("The diagnostic snapshot", [&] {
        const DiagnosticSnapshot snapshot = saveDiagnosticSnapshot(diagnostics.logFile, std::time(nullptr));
        switch (snapshot.outcome)
        {
        case DiagnosticSnapshot::Outcome::failed:
            logLine(levelError, categoryDiagnostics, "Failed to create snapshot: " + snapshot.path);
            // A failed snapshot returns before the answer changes, so the page gets the live log's
            // path.
            return;
        case DiagnosticSnapshot::Outcome::saved:
            logLine(levelInfo, categoryDiagnostics, "Diagnostic snapshot saved to " + snapshot.path);
            break;
        case DiagnosticSnapshot::Outcome::incomplete:
            // An incomplete snapshot is still the answer: its path exists, even if its content may
            // be short.
            logLine(levelError, categoryDiagnostics, "Snapshot write may be incomplete: " + snapshot.path);
            break;
        }
        answer = snapshot.path;
    });
    guarded("Showing the diagnostic snapshot", [&] {
        std::string why;
        // Without a reveal function nothing is shown; a failure is only a warning.
        if (diagnostics.reveal && !diagnostics.reveal(answer, why))
            logLine(levelWarn, categoryApp, "Could not show " + answer + " in the file manager: " + escapeForLog(why));
    });

    // Cleared before synchronising, so that a scan the page sends from now on is served.
    diagnosticsRunning = false;
    guarded("The device list update after the diagnostics report", [&] { SyncDevices(); });
    return answer;
}

} // namespace app
