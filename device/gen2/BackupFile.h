#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane
{

// The file operations a preset backup is written with. The program uses the
// system's; tests put in one that fails part-way. One that throws is taken to
// have done nothing: a handle whose close threw is closed again.
class BackupFileOps
{
public:
    virtual ~BackupFileOps() = default;
    // A file of that name that did not exist yet, made empty for writing:
    // a handle, or -1 (errno tells why; EEXIST when the name is taken).
    virtual int create(const std::string& path);
    // Writes all of size bytes; false on any failure.
    virtual bool write(int handle, const uint8_t* data, std::size_t size);
    // Flushes the file to the disk.
    virtual bool sync(int handle);
    // False when it failed; the handle is gone either way.
    virtual bool close(int handle);
    virtual bool rename(const std::string& from, const std::string& to);
    virtual void remove(const std::string& path);
};

// Writes bytes to a temporary file of its own beside path (a name no one else
// holds, created exclusively, so that two writers of one path never share
// it), syncs it and renames it over path. path thus holds either its earlier
// content or all of one writer's bytes, never a torn file. Returns an empty
// text on success, else why it failed. On failure, an exception from ops
// included (it goes on to the caller), the temporary file is closed and
// removed and path is untouched. The temporary name is short whatever the
// length of path's, so every name a folder allows can be written.
std::string replaceFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, BackupFileOps& ops);

// A backup file as read for a restore: its bytes, or why it was refused.
struct BackupFileContent
{
    std::vector<uint8_t> bytes;
    std::string refusal; // empty: the file was read (or could not be opened)
};

// Reads the file at path whole, but only a regular file of at most maxBytes:
// anything else is refused before a byte is read, and opening it never
// blocks (a FIFO without a writer, a device). A file that cannot be opened
// reads as empty.
BackupFileContent readBackupFile(const std::string& path, std::size_t maxBytes);

// Every run of a byte stream from an F0 outside a message to the next F7,
// both included, in order; bytes outside runs are skipped, an F0 inside a run
// is kept as data and a run the end cuts off is dropped.
std::vector<std::vector<uint8_t>> splitSysExRuns(const std::vector<uint8_t>& bytes);

// The messages back to back, each from its F0 to its F7.
std::vector<uint8_t> concatenateMessages(const std::vector<juce::MidiMessage>& messages);

} // namespace Corvane
