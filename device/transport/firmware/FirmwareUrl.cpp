/*
 * Parses a firmware URL and decides whether it may be fetched at all. parse refuses characters
 * outside plain ASCII, user information, malformed hosts and ports, and broken percent escapes. It
 * then splits the URL into scheme, authority, host, port, path and file name, and classifies it as
 * a local file or a remote fetch. A remote URL must be https, or http to a loopback host as
 * decided by isLoopbackHost. resolve turns a redirect Location into a full URL and runs it through
 * parse again, refusing any redirect that involves a local file. The helpers in the anonymous
 * namespace serve only these checks.
 */
#include "device/transport/firmware/FirmwareUrl.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace Corvane
{
namespace
{

std::string lowerCase(std::string text)
{
    // Each char goes through unsigned char, so tolower receives a valid value for bytes above
    // 0x7F.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX sequences decoded; nullopt for a broken escape.
std::optional<std::string> percentDecoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the '%': "%4" at the end of the text fails, while "%41"
        // decodes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For example, "%2F" gives 2 * 16 + 15 = 47, a '/'. So "/dir/a%2Fb.mid" decodes to
        // "/dir/a/b.mid", and its fileName becomes "b.mid".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Printable ASCII without blanks or backslashes: what a URL may hold as we
// pass it on. Anything else could be read one way here and another way by
// the HTTP library.
bool plainUrlCharacters(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Keeps 0x21 to 0x7E without the backslash, so spaces, DEL and every non-ASCII byte are
        // refused.
        return u > 0x20 && u < 0x7F && c != '\\';
    });
}

bool isDecimalOctet(const std::string& part)
{
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit))
        return false;
    // For example, "010" is refused, while "0" alone passes.
    if (part.size() > 1 && part[0] == '0')
        return false; // leading zeros read as octal by some resolvers
    // At most three digits reach this point, so stoi cannot overflow, and "256" is refused.
    return std::stoi(part) <= 255;
}

bool isHostName(const std::string& host)
{
    if (host.empty())
        return false;
    if (host.front() == '[')
    {
        // "[]" is refused by the size test, and a bracketed host may hold only hex digits, ':' and
        // '.'.
        if (host.back() != ']' || host.size() < 3)
            return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    // An unbracketed host may hold letters, digits, dots and hyphens, so an underscore or a
    // percent escape is refused.
    return std::all_of(host.begin(), host.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; });
}

} // namespace

bool isPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses both separators on every platform, plus control characters and DEL.
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

bool isLoopbackHost(const std::string& rawHost)
{
    const std::string host = lowerCase(rawHost);
    // Only the exact bracketed form "[::1]" is accepted as IPv6 loopback.
    if (host == "localhost" || host == "[::1]")
        return true;
    std::size_t start = 0;
    std::string parts[4];
    for (int i = 0; i < 4; ++i)
    {
        const std::size_t dot = host.find('.', start);
        // The first three parts must end at a dot and the fourth must not. So "127.1" fails at the
        // second part, and "127.0.0.1.5" fails at the fourth.
        if ((i < 3) != (dot != std::string::npos))
            return false;
        parts[i] = host.substr(start, i < 3 ? dot - start : std::string::npos);
        start = dot + 1;
    }
    return std::all_of(std::begin(parts), std::end(parts), isDecimalOctet) && parts[0] == "127";
}

std::optional<FirmwareUrl> FirmwareUrl::parse(const std::string& text, std::string& whyRefused)
{
    if (text.empty())
    {
        whyRefused = "the URL is empty";
        return std::nullopt;
    }
    if (!plainUrlCharacters(text))
    {
        whyRefused = "the URL holds blanks, backslashes or characters outside printable ASCII";
        return std::nullopt;
    }
    const std::size_t schemeEnd = text.find("://");
    // The scheme must be non-empty, so "://host" is refused.
    if (schemeEnd == std::string::npos || schemeEnd == 0)
    {
        whyRefused = "it is not an absolute URL";
        return std::nullopt;
    }

    FirmwareUrl url;
    url.text = text;
    url.scheme = lowerCase(text.substr(0, schemeEnd));
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    url.authority = text.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos
                                                                                  : authorityEnd - authorityStart);
    std::string rawPath;
    // With no '/' after the authority, both path and fileName stay empty.
    if (authorityEnd != std::string::npos && text[authorityEnd] == '/')
    {
        const std::size_t pathEnd = text.find_first_of("?#", authorityEnd);
        rawPath = text.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
    }

    if (url.authority.find('@') != std::string::npos)
    {
        // user:password@host: a host that reads differently to different
        // parsers, and a secret in the clear.
        whyRefused = "the URL carries user information";
        return std::nullopt;
    }

    // host[:port]; an IPv6 literal is bracketed.
    std::string port;
    if (!url.authority.empty() && url.authority.front() == '[')
    {
        const std::size_t close = url.authority.find(']');
        // Without a ']', host takes the whole authority, which isHostName and the file-URL host
        // check both refuse.
        url.host = url.authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        if (close != std::string::npos && close + 1 < url.authority.size())
        {
            if (url.authority[close + 1] != ':')
            {
                whyRefused = "its host is malformed";
                return std::nullopt;
            }
            port = url.authority.substr(close + 2);
        }
    }
    else
    {
        const std::size_t colon = url.authority.find(':');
        // Splits at the first colon, so "h:80:1" gives port "80:1", which the digit check below
        // refuses.
        url.host = url.authority.substr(0, colon);
        if (colon != std::string::npos)
            port = url.authority.substr(colon + 1);
    }
    // An empty port passes and means that no port was given.
    if (!std::all_of(port.begin(), port.end(), ::isdigit) || port.size() > 5)
    {
        whyRefused = "its port is malformed";
        return std::nullopt;
    }

    const auto decodedPath = percentDecoded(rawPath);
    // "%00" decodes to a NUL byte, which is refused so that it cannot cut the path short wherever
    // it is used.
    if (!decodedPath || decodedPath->find('\0') != std::string::npos)
    {
        whyRefused = "its path holds a broken escape";
        return std::nullopt;
    }
    url.path = *decodedPath;
    const std::size_t lastSlash = url.path.rfind('/');
    // A path ending in '/' gives an empty fileName.
    url.fileName = lastSlash == std::string::npos ? std::string() : url.path.substr(lastSlash + 1);

    if (url.scheme == "file")
    {
        url.kind = Kind::LocalFile;
        if (!(url.host.empty() || lowerCase(url.host) == "localhost") || !port.empty())
        {
            whyRefused = "a file URL must name a file on this computer";
            return std::nullopt;
        }
        if (url.path.empty() || url.path.front() != '/')
        {
            whyRefused = "a file URL must hold an absolute path";
            return std::nullopt;
        }
        return url;
    }

    url.kind = Kind::Remote;
    if (!isHostName(url.host))
    {
        whyRefused = "its host is malformed";
        return std::nullopt;
    }
    // https is accepted for any well-formed host. Any scheme other than https, http and file, such
    // as ftp, falls through to the refusal.
    if (url.scheme == "https")
        return url;
    if (url.scheme == "http" && isLoopbackHost(url.host))
        return url;
    whyRefused = "only https URLs are fetched (plain http only from this computer)";
    return std::nullopt;
}

std::optional<FirmwareUrl> FirmwareUrl::resolve(const std::string& location, std::string& whyRefused) const
{
    std::optional<FirmwareUrl> target;
    // Any location containing "://" is treated as absolute and checked in full by parse.
    if (location.find("://") != std::string::npos)
        target = parse(location, whyRefused);
    else if (!location.empty() && location.front() == '/' && (location.size() < 2 || location[1] != '/'))
        target = parse(scheme + "://" + authority + location, whyRefused);
    else
        whyRefused = "the redirect target is neither an absolute URL nor an absolute path";

    // Both ends must be Remote. When parse fails, its own whyRefused is kept and nullopt is
    // returned.
    if (target && (kind != Kind::Remote || target->kind != Kind::Remote))
    {
        whyRefused = "a download may not redirect to a local file";
        return std::nullopt;
    }
    return target;
}

} // namespace Corvane
