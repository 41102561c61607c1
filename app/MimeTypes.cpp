/*
 * Looks up the MIME type for a file name extension in a fixed table, without regard to case.
 * GzipResourceProvider's mimeTypeForPath turns an empty answer into "text/html".
 */
#include "app/MimeTypes.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace app
{

std::string mimeTypeForExtension(const std::string& extension)
{
    // What a web UI ships: pages, scripts, styles, data, images, fonts and
    // media.
    static const std::map<std::string, std::string> types = {
        {"html", "text/html"},        {"htm", "text/html"},          {"xhtml", "application/xhtml+xml"},
        {"js", "text/javascript"},    {"mjs", "text/javascript"},    {"css", "text/css"},
        {"json", "application/json"}, {"map", "application/json"},   {"txt", "text/plain"},
        {"xml", "text/xml"},          {"csv", "text/csv"},           {"wasm", "application/wasm"},
        {"png", "image/png"},         {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"svg", "image/svg+xml"},      {"ico", "image/x-icon"},
        {"webp", "image/webp"},       {"bmp", "image/bmp"},          {"avif", "image/avif"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},       {"ttf", "font/ttf"},
        {"otf", "font/otf"},          {"eot", "application/vnd.ms-fontobject"},
        {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},          {"ogg", "audio/ogg"},
        {"mp4", "video/mp4"},         {"webm", "video/webm"},        {"pdf", "application/pdf"},
        {"zip", "application/zip"},   {"syx", "application/octet-stream"},
        {"bin", "application/octet-stream"},
    };
    std::string key = extension;
    // Lower-cased first because the table keys are lower-case: "WOFF2" finds "font/woff2".
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto found = types.find(key);
    // An unknown or empty extension gives an empty string rather than a default.
    return found == types.end() ? std::string() : found->second;
}

} // namespace app
