/*
 * Gathers the shared app-test helpers, bringing stdout capture, temporary folders and environment
 * guards from TestSupport into AppTest, and adds messageOf to strip a log line's prefix.
 */
#pragma once

#include "support/ScopedEnv.h"
#include "support/StdoutLines.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace AppTest
{

using TestSupport::stdoutLinesOf;

// The log line's message: what follows "[time] [category] [level] ".
inline std::string messageOf(const std::string& line)
{
    // Skips past three "] " markers, so "[00:00:00.000] [APP] [INFO] x" gives "x". A line with
    // fewer than three markers, such as a bare stack line, gives an empty string.
    std::size_t position = 0;
    for (int field = 0; field < 3; ++field)
    {
        position = line.find("] ", position);
        if (position == std::string::npos)
            return {};
        position += 2;
    }
    return line.substr(position);
}

using TestSupport::TemporaryFolder;

using TestSupport::ScopedEnv;

} // namespace AppTest
