#pragma once

#include "support/ScopedEnv.h"
#include "support/StdoutLines.h"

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

// A fresh folder removed with its content at the end of the test.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-app-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& content) const
    {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << content;
    }

    std::string path;
};

using TestSupport::ScopedEnv;

} // namespace AppTest
