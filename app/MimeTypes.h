#pragma once

#include <string>

namespace app
{

// The MIME type of a file name extension (without the dot, any case); empty
// when the extension is unknown.
std::string mimeTypeForExtension(const std::string& extension);

} // namespace app
