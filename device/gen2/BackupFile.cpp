#include "device/gen2/BackupFile.h"

#include <atomic>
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
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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

// A temporary name is taken only by the leftover of an earlier process that
// had the same process id; a few more names get past any such leftovers.
constexpr int maxTemporaryNameAttempts = 16;

// Read in pieces of this size, so that a file is never read past the bound
// by more than one piece.
constexpr std::size_t readPieceSize = 65536;

// Tells apart the temporary files of the transfers of one process.
std::atomic<unsigned long> temporaryFileCounter{0};

// The next candidate name for a temporary file beside path: in the same
// folder (so the rename cannot cross file systems), unique to this process
// and this call, and recognisable as unfinished. It does not take path's
// own name, which may already be as long as a folder allows.
std::string temporaryNameBeside(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + ".backup-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaryFileCounter) +
           ".partial";
}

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

namespace
{

// The temporary file of one replacement: closed if still open and removed
// unless it became the target, whichever way the writer leaves, an
// exception from the file operations included.
class TemporaryFile
{
public:
    explicit TemporaryFile(BackupFileOps& ops) : ops(ops) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    ~TemporaryFile()
    {
        // Nothing may leave a destructor, and the writer's own failure is
        // the one to tell; what fails here leaves at most a stray file.
        try
        {
            if (handle >= 0)
                ops.close(handle);
        }
        catch (...)
        {
        }
        try
        {
            if (!path.empty() && !kept)
                ops.remove(path);
        }
        catch (...)
        {
        }
    }

    // A handle of -1 leaves the file not created.
    void take(const std::string& createdName, int createdHandle)
    {
        if (createdHandle < 0)
            return;
        path = createdName;
        handle = createdHandle;
    }

    bool created() const { return handle >= 0; }
    const std::string& name() const { return path; }
    int descriptor() const { return handle; }

    // Only a close that returned gives the handle up: one that threw is
    // taken to have left it open, and it is closed again on leaving.
    bool close()
    {
        const bool closed = ops.close(handle);
        handle = -1;
        return closed;
    }

    // It is the target now: nothing to remove.
    void keep() { kept = true; }

private:
    BackupFileOps& ops;
    std::string path;
    int handle = -1;
    bool kept = false;
};

} // namespace

std::string replaceFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, BackupFileOps& ops)
{
    if (path.empty())
        return "no file name";
    TemporaryFile file(ops);
    std::string candidate;
    for (int attempt = 0; attempt < maxTemporaryNameAttempts && !file.created(); ++attempt)
    {
        candidate = temporaryNameBeside(path);
        file.take(candidate, ops.create(candidate));
        if (!file.created() && errno != EEXIST)
            break;
    }
    if (!file.created())
        return systemError("cannot create " + candidate);

    std::string failure;
    if (!ops.write(file.descriptor(), bytes.data(), bytes.size()))
        failure = systemError("writing " + file.name() + " failed");
    else if (!ops.sync(file.descriptor()))
        failure = systemError("flushing " + file.name() + " to the disk failed");
    if (!file.close() && failure.empty())
        failure = systemError("closing " + file.name() + " failed");
    if (failure.empty() && !ops.rename(file.name(), path))
        failure = systemError("renaming " + file.name() + " to " + path + " failed");
    if (!failure.empty())
        return failure;
    file.keep();
    syncDirectory(directoryOf(path));
    return {};
}

namespace
{

// Closes a descriptor when the reader leaves, whichever way.
struct ReadHandle
{
    int fd;
    ~ReadHandle() { ::close(fd); }
};

} // namespace

BackupFileContent readBackupFile(const std::string& path, std::size_t maxBytes)
{
    BackupFileContent content;
    // Non-blocking, so that a FIFO without a writer cannot hold the caller:
    // it is refused below, before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return content;
    const ReadHandle handle{fd};

    // Checked on what was opened, not on the name, which may have changed.
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
    {
        content.refusal = systemError("it cannot be examined");
        return content;
    }
    if (!S_ISREG(status.st_mode))
    {
        content.refusal = "it is not a regular file";
        return content;
    }
    const std::string bound = std::to_string(maxBytes) + " bytes a full preset dump can take";
    if (static_cast<uintmax_t>(status.st_size) > maxBytes)
    {
        content.refusal = "it holds " + std::to_string(status.st_size) + " bytes, more than the " + bound;
        return content;
    }

    // The file may still grow while it is read: never past the bound.
    std::vector<uint8_t> piece(readPieceSize);
    while (true)
    {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            content.refusal = systemError("reading it failed");
            content.bytes.clear();
            return content;
        }
        if (got == 0)
            return content;
        content.bytes.insert(content.bytes.end(), piece.begin(), piece.begin() + got);
        if (content.bytes.size() > maxBytes)
        {
            content.refusal = "it grew past the " + bound + " while it was read";
            content.bytes.clear();
            return content;
        }
    }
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
