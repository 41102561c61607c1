/*
 * Builds the per-user data folder path from XDG_DATA_HOME, then HOME, then the password database,
 * and creates a folder chain one level at a time.
 */
#include "platform/SupportDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

constexpr const char* supportFolderName = "Lumaret X";
constexpr const char* firmwareFolderName = "firmware";

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;

    // No usable HOME (a service or a stripped environment): ask the password
    // database for the user's home folder.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf can report no limit as -1; 16384 bytes is used then.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    passwd entry {};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    // Last resort when neither HOME nor the password database gives an absolute folder.
    return "/tmp";
}

std::string withoutTrailingSeparators(std::string path)
{
    // Keeps a lone "/" so the root does not become an empty string; "/data//" becomes "/data".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string supportDirectory()
{
    // Relative values are invalid for XDG_DATA_HOME and are ignored.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        return withoutTrailingSeparators(dataHome) + "/" + supportFolderName;
    return withoutTrailingSeparators(homeDirectory()) + "/.local/share/" + supportFolderName;
}

std::string firmwareDirectory()
{
    return supportDirectory() + "/" + firmwareFolderName + "/";
}

bool makeDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string partial;
    size_t position = 0;
    while (position != std::string::npos)
    {
        // Searching from position + 1 skips a leading separator, so "/a/b" makes "/a" and then
        // "/a/b"; once no separator remains, the last pass takes the whole path.
        position = path.find('/', position + 1);
        partial = path.substr(0, position);
        if (partial.empty())
            continue;
        // EEXIST is accepted even when the existing entry is a file; the final stat then rejects a
        // path whose last part is not a folder.
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace platform
