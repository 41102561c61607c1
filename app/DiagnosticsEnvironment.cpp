/*
 * Builds the environment the program itself uses: the ALSA sequencer enumerator, JUCE's port
 * backend, the log file in the application's data folder, the file manager reveal and the report's
 * standard discovery timeout.
 */
#include "app/DiagnosticsEnvironment.h"

#include "app/AlsaSequencerEnumerator.h"
#include "app/AppPaths.h"
#include "app/DiagnosticsReport.h"
#include "app/FileManagerReveal.h"
#include "device/transport/manager/MidiPortBackendJuce.h"

namespace app
{

DiagnosticsEnvironment DiagnosticsEnvironment::standard()
{
    DiagnosticsEnvironment environment;
    environment.native = std::make_shared<AlsaSequencerEnumerator>();
    environment.juceLists = std::make_shared<Corvane::JuceMidiPortBackend>();
    environment.logFile = appDataPath(logFileName);
    environment.reveal = revealInFileManager;
    environment.discoveryTimeoutMs = DiagnosticsReport::standardDiscoveryTimeoutMs;
    return environment;
}

} // namespace app
