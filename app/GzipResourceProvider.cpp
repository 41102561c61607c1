/*
 * Maps a UI URL to a file in the resource folder and answers with its bytes and MIME type.
 * onRequest strips the prefix and query and rejects paths that could leave the folder. It then
 * tries the ".gz" copy (inflated by GunzipBytes), then the plain file, and, for main-frame
 * navigations only, fallbackPage's index or notice. Files are read anew on every request.
 */
#include "app/GzipResourceProvider.h"

#include "app/MimeTypes.h"
#include "app/UiResources.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sys/stat.h>
#include <utility>

namespace app
{

namespace
{

constexpr const char* indexName = "index.html";
constexpr const char* htmlType = "text/html";
// 15 selects zlib's largest window, and adding 16 makes inflate accept only a gzip header and
// trailer.
constexpr int gzipOnlyWindowBits = 31;

std::string withSlash(std::string text)
{
    // An empty text stays empty, so an empty prefix later makes urlToResourcePath match nothing.
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower >= 'a' && lower <= 'f')
        return lower - 'a' + 10;
    return -1;
}

// The segment with its percent escapes decoded (an invalid escape is kept).
std::string decoded(const std::string& segment)
{
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i)
    {
        // An escape needs two bytes after the '%'; a '%' near the end, or one followed by a
        // non-hex byte, is copied as it is.
        if (segment[i] == '%' && i + 2 < segment.size())
        {
            const int high = hexValue(segment[i + 1]);
            const int low = hexValue(segment[i + 2]);
            if (high >= 0 && low >= 0)
            {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += segment[i];
    }
    return out;
}

bool isUnsafeSegment(const std::string& segment)
{
    if (segment == "." || segment == "..")
        return true;
    // Both the raw and the decoded form are checked, so "%2e%2e" is refused as "..", and "%2F" is
    // refused because it decodes to a slash.
    const std::string plain = decoded(segment);
    if (plain == "." || plain == "..")
        return true;
    // The set is built with length 3 so that the NUL is part of it.
    return plain.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
}

} // namespace

GzipResourceProvider::GzipResourceProvider(std::string prefix, std::string directory)
    : urlPrefix(withSlash(std::move(prefix))), folder(withSlash(std::move(directory)))
{
}

std::string urlToResourcePath(const std::string& url, const std::string& urlPrefix)
{
    if (urlPrefix.empty() || url.compare(0, urlPrefix.size(), urlPrefix) != 0)
        return {};
    const std::string rest = url.substr(urlPrefix.size());
    // A URL equal to the prefix gives an empty path, which onRequest does not handle.
    return rest.substr(0, rest.find_first_of("?#"));
}

bool isContainedResourcePath(const std::string& relativePath)
{
    std::size_t start = 0;
    while (start <= relativePath.size())
    {
        const std::size_t end = std::min(relativePath.find('/', start), relativePath.size());
        // Empty segments, as in "a//b" or after a trailing slash, pass; "css/../x" fails on "..".
        if (isUnsafeSegment(relativePath.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

std::string mimeTypeForPath(const std::string& relativePath)
{
    const std::size_t dot = relativePath.rfind('.');
    if (dot == std::string::npos)
        return htmlType;
    const std::string type = mimeTypeForExtension(relativePath.substr(dot + 1));
    return type.empty() ? htmlType : type;
}

bool FileExists(const std::string& path)
{
    struct stat info{};
    // stat follows links, so a link to a regular file counts; directories and devices do not.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return std::ifstream(path, std::ios::binary).is_open();
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    if (!FileExists(path))
        return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    return !in.fail() && !in.bad();
}

bool GunzipBytes(const std::vector<std::uint8_t>& compressed, std::vector<std::uint8_t>& out, std::size_t limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, gzipOnlyWindowBits) != Z_OK)
        return false;
    // The buffer starts at eight times the input, capped at limit. With 1000 bytes in, it grows
    // from 8000 to 16000 to 32000 and so on, until the stream ends or limit is reached.
    out.assign(std::min(compressed.size() * 8, limit), 0);
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), UINT32_MAX));
    std::size_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        if (produced == out.size() && !out.empty())
        {
            if (out.size() >= limit)
            {
                // A full buffer at limit with the stream not yet ended is refused; Z_MEM_ERROR
                // only marks the result as not Z_STREAM_END.
                result = Z_MEM_ERROR;
                break;
            }
            out.resize(std::min(out.size() * 2, limit));
        }
        const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT32_MAX);
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        // Output so far is the room given minus what inflate left unused.
        produced += room - stream.avail_out;
        if (result != Z_OK && result != Z_STREAM_END)
            break;
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
    {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

std::optional<ResourceResponse> GzipResourceProvider::fromFile(const std::string& path,
                                                               const std::string& mimeType) const
{
    ResourceResponse response;
    if (!ReadFileBytes(path, response.body))
        return std::nullopt;
    response.mimeType = mimeType;
    return response;
}

std::optional<ResourceResponse> GzipResourceProvider::onRequest(const ResourceRequest& request) const
{
    // Empty for a URL outside the prefix.
    const std::string relative = urlToResourcePath(request.url, urlPrefix);
    if (relative.empty() || !isContainedResourcePath(relative))
        return std::nullopt;
    const std::string path = folder + relative;
    const std::string mimeType = mimeTypeForPath(relative);

    // The gzip copy wins over the plain file; a copy that cannot be read ends the request without
    // trying the plain file.
    if (const std::string gzPath = path + ".gz"; FileExists(gzPath))
    {
        std::vector<std::uint8_t> compressed;
        if (!ReadFileBytes(gzPath, compressed))
            return std::nullopt;
        ResourceResponse response;
        if (GunzipBytes(compressed, response.body))
        {
            response.mimeType = mimeType;
            return response;
        }
        // If the copy does not inflate, the plain file is served only when it exists. Otherwise
        // the request is not handled, even for a navigation.
        if (!FileExists(path))
            return std::nullopt;
    }
    if (FileExists(path))
    {
        if (auto response = fromFile(path, mimeType))
            return response;
    }
    // Scripts, styles and images for missing files get no index page.
    if (!request.mainFrameNavigation)
        return std::nullopt;
    return fallbackPage();
}

std::optional<ResourceResponse> GzipResourceProvider::fallbackPage() const
{
    const std::string indexPath = folder + indexName;
    if (FileExists(indexPath + ".gz"))
    {
        std::vector<std::uint8_t> compressed;
        ResourceResponse response;
        if (ReadFileBytes(indexPath + ".gz", compressed) && GunzipBytes(compressed, response.body))
        {
            response.mimeType = htmlType;
            return response;
        }
    }
    if (FileExists(indexPath))
        return fromFile(indexPath, htmlType);
    // An index copy that exists but cannot be used gives nothing rather than the missing-UI
    // notice.
    if (FileExists(indexPath + ".gz"))
        return std::nullopt;
    // No web UI at all: say so in the window instead of leaving it blank.
    ResourceResponse notice;
    const std::string text = missingUiNotice(folder);
    notice.body.assign(text.begin(), text.end());
    notice.mimeType = htmlType;
    return notice;
}

} // namespace app
