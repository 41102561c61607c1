#pragma once

#include <chrono>
#include <string>

namespace app
{

// How long the desktop's file manager may take to answer a request to show
// a file; the caller waits on the UI thread.
inline constexpr std::chrono::milliseconds fileManagerCallTimeout{3000};

// Shows a file to the user: asks the desktop's file manager over the session
// bus to show the file selected (org.freedesktop.FileManager1 ShowItems);
// when no file manager answers, opens the file's folder with the desktop's
// default handler. No shell is involved. False, with why, when neither
// worked.
bool revealInFileManager(const std::string& path, std::string& why);

} // namespace app
