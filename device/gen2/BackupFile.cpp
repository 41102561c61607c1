#include "device/gen2/BackupFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane
{

int BackupFileOps::create(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool BackupFileOps::write(int handle, const uint8_t* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(handle, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool BackupFileOps::sync(int handle)
{
    return ::fsync(handle) == 0;
}

bool BackupFileOps::close(int handle)
{
    return ::close(handle) == 0;
}

bool BackupFileOps::rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void BackupFileOps::remove(const std::string& path)
{
    ::unlink(path.c_str());
}

namespace
{

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the directory entry is on the disk too;
// a failure here loses nothing already written, so it is not reported.
void syncDirectory(const std::string& directory)
{
    const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

std::string systemError(const std::string& what)
{
    return what + " (" + std::strerror(errno) + ")";
}

} // namespace

std::string replaceFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, BackupFileOps& ops)
{
    if (path.empty())
        return "no file name";
    const std::string temporary = path + ".partial";
    const int handle = ops.create(temporary);
    if (handle < 0)
        return systemError("cannot create " + temporary);

    std::string failure;
    if (!ops.write(handle, bytes.data(), bytes.size()))
        failure = systemError("writing " + temporary + " failed");
    else if (!ops.sync(handle))
        failure = systemError("flushing " + temporary + " to the disk failed");
    if (!ops.close(handle) && failure.empty())
        failure = systemError("closing " + temporary + " failed");
    if (failure.empty() && !ops.rename(temporary, path))
        failure = systemError("renaming " + temporary + " to " + path + " failed");
    if (!failure.empty())
    {
        ops.remove(temporary);
        return failure;
    }
    syncDirectory(directoryOf(path));
    return {};
}

std::vector<std::vector<uint8_t>> splitSysExRuns(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> runs;
    std::vector<uint8_t> run;
    bool open = false;
    for (const uint8_t byte : bytes)
    {
        if (byte == 0xF0)
        {
            run.push_back(byte);
            open = true;
        }
        else if (byte == 0xF7)
        {
            if (!open)
                continue;
            run.push_back(byte);
            runs.push_back(std::move(run));
            run.clear();
            open = false;
        }
        else if (open)
        {
            run.push_back(byte);
        }
    }
    return runs;
}

std::vector<uint8_t> concatenateMessages(const std::vector<juce::MidiMessage>& messages)
{
    std::vector<uint8_t> out;
    for (const auto& message : messages)
    {
        const auto* raw = message.getRawData();
        out.insert(out.end(), raw, raw + message.getRawDataSize());
    }
    return out;
}

} // namespace Corvane
