// Hostile firmware URLs and redirect targets: whatever the text, parsing
// never crashes, and an accepted URL keeps the download rules (https, or
// http from this computer; a file name without separators).

#include "device/transport/firmware/FirmwareUrl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvane;

namespace
{

void checkRules(const FirmwareUrl& url)
{
    if (url.fileName.find('/') != std::string::npos)
        std::abort();
    if (url.kind == FirmwareUrl::Kind::Remote &&
        !(url.scheme == "https" || (url.scheme == "http" && isLoopbackHost(url.host))))
        std::abort();
    if (url.authority.find('@') != std::string::npos)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // First line: the URL; the rest: a redirect target.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    const std::string first = text.substr(0, newline);
    const std::string location = newline == std::string::npos ? std::string() : text.substr(newline + 1);

    std::string why;
    if (auto url = FirmwareUrl::parse(first, why))
    {
        checkRules(*url);
        isPlainFileName(url->fileName);
        if (auto next = url->resolve(location, why))
        {
            checkRules(*next);
            if (next->kind != FirmwareUrl::Kind::Remote)
                std::abort();
        }
    }
    return 0;
}
