#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app
{

// One request for a file of the web UI.
struct ResourceRequest
{
    std::string url;
    // A page navigation of the main frame (not a script, style or image).
    bool mainFrameNavigation = false;
};

// The answer: the bytes to serve (already inflated) and their MIME type.
struct ResourceResponse
{
    std::vector<std::uint8_t> body;
    std::string mimeType;
};

// Serves the web UI's files from the resource folder under the UI origin,
// preferring a gzip copy of each file (its name with ".gz"), which is
// inflated here since the browser does not decode it for us. A navigation to
// a path without a file gets the folder's "index.html", or, when the folder
// has none, a short notice naming the folder. Nothing is cached.
//
// A request names a file by its path inside the folder: a path with "." or
// ".." segments, or with an encoded separator, dot segment or NUL, is not
// handled (the browser then answers 404). A link inside the folder is
// followed wherever it points, as an installer may link files in from
// elsewhere; what the folder holds, links included, is what is served.
class GzipResourceProvider
{
public:
    // Inflation stops here; a copy that would inflate to more is refused.
    static constexpr std::size_t maxInflatedBytes = std::size_t{256} << 20;

    // urlPrefix is the UI origin and "/", directory the resource folder; a
    // "/" is appended to either when missing.
    GzipResourceProvider(std::string urlPrefix, std::string directory);

    // The answer, or nothing when the request is not handled.
    std::optional<ResourceResponse> onRequest(const ResourceRequest& request) const;

    const std::string& directory() const { return folder; }
    const std::string& prefix() const { return urlPrefix; }

private:
    std::optional<ResourceResponse> fromFile(const std::string& path, const std::string& mimeType) const;
    std::optional<ResourceResponse> fallbackPage() const;

    std::string urlPrefix;
    std::string folder;
};

// The part of url after the prefix, cut at the first "?" or "#", not decoded;
// empty when url does not begin with the prefix.
std::string urlToResourcePath(const std::string& url, const std::string& urlPrefix);

// False for paths that could name something outside the folder: "." and ".."
// segments, and segments holding a NUL, a backslash or a percent-encoded dot,
// slash, backslash or NUL.
bool isContainedResourcePath(const std::string& relativePath);

// The type of the text after the path's last "." (directories included);
// "text/html" without a dot or for an unknown extension.
std::string mimeTypeForPath(const std::string& relativePath);

bool FileExists(const std::string& path);
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// Inflates one complete gzip stream at the start of compressed (bytes after
// it are ignored). False for anything else, and when the result would exceed
// limit bytes.
bool GunzipBytes(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out,
                 std::size_t limit = GzipResourceProvider::maxInflatedBytes);

} // namespace app
