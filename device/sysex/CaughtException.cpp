/*
 * Builds one ERROR line from the exception currently being handled, by rethrowing it in a helper
 * to read its message, and hands it to the logger, with standard error as the fallback when the
 * logger itself throws.
 */
#include "device/sysex/CaughtException.h"

#include "device/sysex/LogLevel.h"
#include "device/sysex/Logger.h"

#include <cstdio>
#include <exception>
#include <string>

namespace Corvane
{
namespace
{

std::string whatIsBeingHandled()
{
    try
    {
        // Rethrows the exception in flight so that its type can be tested; this only works while a
        // catch block is active, which is why logCaughtException may be called only there.
        throw;
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "an exception of unknown type";
    }
}

} // namespace

void logCaughtException(std::initializer_list<std::string_view> head, std::string_view tail) noexcept
{
    try
    {
        std::string line;
        for (const auto part : head)
            line += part;
        line += whatIsBeingHandled();
        line += tail;
        try
        {
            Logger::log(static_cast<int>(LogLevel::ERROR), line.c_str());
        }
        catch (...)
        {
            std::fprintf(stderr, "[ERROR]  %s\n", line.c_str());
        }
    }
    catch (...)
    {
        // Not even the line could be built (memory ran out): nothing to say.
    }
}

} // namespace Corvane
