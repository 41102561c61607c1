#pragma once

#include <optional>
#include <string>

namespace Corvane
{

// Where a firmware image comes from, after the checks that decide whether
// the program may fetch it at all. Only https is fetched from other
// computers (an image travels in the clear over plain http); plain http is
// accepted from this computer only (the loopback interface), where nothing
// travels over a wire. A file: URL names a file the user picked, which is
// read where it is.
struct FirmwareUrl
{
    enum class Kind
    {
        Remote,    // fetched over https, or http from loopback
        LocalFile, // read in place
    };

    Kind kind = Kind::Remote;
    std::string text;      // the URL as given (Remote)
    std::string scheme;    // "https", "http" or "file", lower case
    std::string authority; // host[:port] as given
    std::string host;      // without port; IPv6 literals keep their brackets
    std::string path;      // the percent-decoded path (LocalFile: the file's path)
    std::string fileName;  // the percent-decoded last path segment

    // The checked form of text, or the reason it is refused (a sentence
    // fragment for a log line: "it is not https ...").
    static std::optional<FirmwareUrl> parse(const std::string& text, std::string& whyRefused);

    // A redirect target (absolute, or a path on the same scheme and host),
    // checked by the same rules.
    std::optional<FirmwareUrl> resolve(const std::string& location, std::string& whyRefused) const;
};

// True for a name that stays inside the folder it is put in: not empty, no
// path separator, not "." or "..", no control character.
bool isPlainFileName(const std::string& name);

// localhost, 127.0.0.0/8 written as four decimal numbers, and [::1].
bool isLoopbackHost(const std::string& host);

} // namespace Corvane
