#include "app/AlsaErrorLog.h"

#include "app/AppLog.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace app
{

namespace
{

// Texts remembered as already logged. The library's texts are few (one per
// place that reports); the bound only keeps memory fixed should that ever
// change, and texts beyond it are logged as they come.
constexpr std::size_t rememberedTextLimit = 256;

// True the first time the text is seen.
bool isNewText(const std::string& text)
{
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard guard(lock);
    if (seen.contains(text))
        return false;
    if (seen.size() < rememberedTextLimit)
        seen.insert(text);
    return true;
}

// The library's own default shape: "ALSA lib file:line:(function) text",
// and ": " with the error's meaning when it carries one.
void onAlsaError(const char* file, int line, const char* function, int error, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list sizing;
    va_copy(sizing, arguments);
    const int length = format ? std::vsnprintf(nullptr, 0, format, sizing) : 0;
    va_end(sizing);
    std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, arguments);
    va_end(arguments);

    std::string text = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                       (function ? function : "?") + ") " + message;
    if (error != 0)
        text += std::string(": ") + snd_strerror(error);
    if (isNewText(text))
        logLine(levelWarn, categoryApp, escapeForLog(text) + " (repeats of this line are not logged)");
}

} // namespace

void routeAlsaErrorsToLog()
{
    snd_lib_error_set_handler(onAlsaError);
}

} // namespace app
