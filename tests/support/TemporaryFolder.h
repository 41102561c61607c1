/*
 * Makes a uniquely named folder under the system temporary directory when constructed and removes
 * it, with everything in it, when destroyed. Copying is forbidden, so only one object ever removes
 * a given folder. file() joins a name onto the path, and write() creates any missing parent
 * folders before writing the content in binary.
 */
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace TestSupport
{

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-test-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why the pattern is a mutable string and
        // path is read from it only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        path = pattern;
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

} // namespace TestSupport
