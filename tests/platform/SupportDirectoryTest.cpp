/*
 * Tests how the support directory path is chosen and how folders are created. XDG_DATA_HOME is
 * used only when it is an absolute path; otherwise the path is built under HOME/.local/share, with
 * the password database as the source of the home folder when HOME is unset. The firmware
 * directory is the support directory plus "firmware/". makeDirectories creates every missing
 * parent folder.
 */
#include "platform/SupportDirectory.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using TestSupport::ScopedEnv;

} // namespace

TEST(SupportDirectoryTest, FollowsDataHomeThenHome)
{
    struct Case
    {
        const char* dataHome;
        const char* home;
        std::string expected;
    };
    // A trailing slash on either variable is dropped, and an empty or relative XDG_DATA_HOME falls
    // through to HOME.
    const std::vector<Case> cases = {
        {"/data", "/home/u", "/data/Lumaret X"},
        {"/data/", "/home/u", "/data/Lumaret X"},
        {nullptr, "/home/u", "/home/u/.local/share/Lumaret X"},
        {"", "/home/u", "/home/u/.local/share/Lumaret X"},
        {"relative/path", "/home/u/", "/home/u/.local/share/Lumaret X"},
    };
    for (const auto& c : cases)
    {
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(platform::supportDirectory(), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
        EXPECT_EQ(platform::firmwareDirectory(), c.expected + "/firmware/");
    }
}

TEST(SupportDirectoryTest, MissingHomeFallsBackToPasswordDatabase)
{
    ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // Only the shape of the path can be checked here, because the home folder comes from the
    // running user's password entry.
    const std::string directory = platform::supportDirectory();
    EXPECT_EQ(directory.front(), '/');
    EXPECT_NE(directory.find("/.local/share/Lumaret X"), std::string::npos);
}

TEST(SupportDirectoryTest, MakeDirectoriesCreatesEveryParent)
{
    char pattern[] = "/tmp/lumaret-dirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    const std::string nested = base + "/a/b c/firmware/";
    EXPECT_TRUE(platform::makeDirectories(nested));
    // A path that already exists still counts as success.
    EXPECT_TRUE(platform::makeDirectories(nested)); // already there
    struct stat info {};
    EXPECT_EQ(stat((base + "/a/b c/firmware").c_str(), &info), 0);
    EXPECT_FALSE(platform::makeDirectories(""));

    // A file in the way is not a folder.
    const std::string file = base + "/plain";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A regular file in the path makes the call fail.
    EXPECT_FALSE(platform::makeDirectories(file + "/sub"));

    std::filesystem::remove_all(base);
}
