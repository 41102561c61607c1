/*
 * Copies the live log into a new file beside it, with the given time in its name. candidate builds
 * the names, and snapshotName returns the first of them. saveDiagnosticSnapshot tries the names in
 * turn with exclusive creation, then streams the log across. It folds the result of every write,
 * flush and close into the outcome.
 */
#include "app/DiagnosticSnapshot.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace app
{

namespace
{

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash; a path with no slash gives an empty folder, so the
    // snapshot lands in the current directory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string stamp(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string candidate(const std::string& logPath, std::time_t time, int attempt)
{
    // Not "-" + std::to_string(attempt): GCC 12 warns falsely (-Wrestrict)
    // about a literal added to a temporary string.
    std::string name = folderOf(logPath) + "output_" + stamp(time);
    if (attempt > 1)
        name.append("-").append(std::to_string(attempt));
    return name + ".log";
}

} // namespace

std::string snapshotName(const std::string& logPath, std::time_t time)
{
    return candidate(logPath, time, 1);
}

DiagnosticSnapshot saveDiagnosticSnapshot(const std::string& logPath, std::time_t time)
{
    DiagnosticSnapshot result;
    result.path = snapshotName(logPath, time);
    const File source(std::fopen(logPath.c_str(), "rb"));
    // An unreadable log stops before any copy is created, leaving the outcome failed and the path
    // at the first name.
    if (!source)
        return result;

    File destination;
    for (int attempt = 1; attempt <= snapshotNameAttempts && !destination; ++attempt)
    {
        const std::string path = candidate(logPath, time, attempt);
        // "x": created only when no file of that name exists yet.
        destination.reset(std::fopen(path.c_str(), "wbx"));
        if (destination)
            result.path = path;
        else if (errno != EEXIST)
            break;
    }
    if (!destination)
        return result;

    char buffer[65536];
    bool good = true;
    while (good)
    {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, source.get());
        if (read > 0 && std::fwrite(buffer, 1, read, destination.get()) != read)
            good = false;
        // A short read means end of file or a read error; ferror tells the two apart.
        if (read < sizeof buffer)
        {
            good = good && !std::ferror(source.get());
            break;
        }
    }
    good = std::fflush(destination.get()) == 0 && good;
    // release hands the file straight to fclose, so the deleter does not close it a second time
    // and fclose's result can be checked.
    good = std::fclose(destination.release()) == 0 && good;
    result.outcome = good ? DiagnosticSnapshot::Outcome::saved : DiagnosticSnapshot::Outcome::incomplete;
    return result;
}

} // namespace app
