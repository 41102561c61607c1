#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestSupport
{

// The lines a body wrote to standard output (some device operations print
// straight there rather than through the library log).
template <typename Body>
std::vector<std::string> stdoutLinesOf(Body&& body)
{
    testing::internal::CaptureStdout();
    body();
    const std::string text = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace TestSupport
