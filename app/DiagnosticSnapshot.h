#pragma once

#include <ctime>
#include <string>

namespace app
{

// A copy of the live log, kept beside it as "output_" + local time
// ("%Y%m%d-%H%M%S") + ".log". Two reports within one second never share a
// file: the later copy takes the first free name of "output_<time>-2.log",
// "-3" and so on, and every copy is created exclusively, so an earlier
// snapshot is never overwritten.
struct DiagnosticSnapshot
{
    enum class Outcome
    {
        saved,      // the whole log was copied
        incomplete, // the copy was created but writing it failed
        failed,     // the log could not be read or no copy could be created
    };

    Outcome outcome = Outcome::failed;
    // The copy's path; after a failure, the name the copy would have had.
    std::string path;
};

// Names tried for one second before the snapshot gives up.
inline constexpr int snapshotNameAttempts = 100;

// The snapshot's first name for the log at logPath taken at time.
std::string snapshotName(const std::string& logPath, std::time_t time);

// Copies the log at logPath into a new snapshot beside it.
DiagnosticSnapshot saveDiagnosticSnapshot(const std::string& logPath, std::time_t time);

} // namespace app
