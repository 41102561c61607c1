#pragma once

#include <string>

namespace app
{

// The environment variable that names the web UI's folder. Without it the
// folder "ui" beside the program is used.
inline constexpr const char* uiFolderVariable = "LUMARET_UI_DIR";
inline constexpr const char* defaultUiFolderName = "ui";

// The folder the web UI is served from (no trailing separator).
std::string getResourcesDirectory();

// The folder of the running program (no trailing separator); empty when it
// cannot be found.
std::string executableDirectory();

// True when the folder holds "index.html" or its gzip copy.
bool hasIndexPage(const std::string& folder);

// The page shown when the folder holds no web UI; it names the folder.
std::string missingUiNotice(const std::string& folder);

// Text made safe inside HTML.
std::string escapeHtml(const std::string& text);

} // namespace app
