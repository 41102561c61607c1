/*
 * Tests storing a window frame as four numbers in a text file and the checks that decide whether a
 * saved frame is used again: the number format, the size limits and the overlap with a connected
 * screen. A save leaves only the final file behind, and neither a failed save nor a failed load
 * removes the existing file.
 */
#include "AppTestSupport.h"

#include "app/WindowState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace AppTest;
using app::ScreenArea;
using app::WindowState;

namespace
{
// One 1920 by 1080 screen at the origin, for tests that only need the saved frame to be visible.
const std::vector<ScreenArea> oneScreen = {{0, 0, 1920, 1080}};
}

TEST(WindowState, SavedFrameComesBackWhenItLiesOnAScreen)
{
    TemporaryFolder folder;
    const std::string path = folder.file("window_state.txt");
    ASSERT_TRUE(app::saveWindowState(path, {10, 20, 1200, 800}));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // x, y, width and height, each on its own line.
    EXPECT_EQ(text, "10\n20\n1200\n800\n");
    EXPECT_EQ(app::loadWindowState(path, oneScreen), (WindowState{10, 20, 1200, 800}));
    // Only the final file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), std::filesystem::directory_iterator()),
              1);
}

TEST(WindowState, SizesOutsideTheLimitsOrMissingNumbersAreRejected)
{
    // Width and height must each lie between 200 and 16384 inclusive. Fewer than four numbers, or
    // a word in place of a number, fails. Text after the fourth number is ignored, and an
    // oversized number is refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0 0 199 800", false},     {"0 0 16385 800", false}, {"0 0 200 200", true},
        {"0 0 16384 16384", true},  {"0 0 800 199", false},   {"10 20 1200", false},
        {"10 20 x 800", false},     {"", false},              {"10 20 1200 800 trailing text", true},
        {"1 2 99999999999 4", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(app::parseWindowState(text).has_value(), accepted) << text;
}

TEST(WindowState, FrameMustOverlapOneScreenByAHundredPoints)
{
    const std::vector<ScreenArea> screens = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    struct Case
    {
        WindowState frame;
        bool visible;
    };
    // Two 1000 by 800 screens side by side. A frame must overlap a single screen by at least 100
    // in both width and height; smaller overlaps on two screens are not added together.
    const std::vector<Case> cases = {
        {{900, 700, 400, 400}, true},    // 100 by 100 on the first screen, 100 by 100 on the second
        {{901, 701, 400, 400}, false},   // 99 high on each
        {{-300, 0, 400, 400}, true},     // 100 wide on the first
        {{-301, 0, 400, 400}, false},    // 99 wide
        {{2500, 100, 800, 600}, false},  // on a screen no longer connected
    };
    for (const auto& [frame, visible] : cases)
        EXPECT_EQ(app::isFrameOnScreen(frame, screens), visible) << frame.x << "," << frame.y;
    // With no screens, no frame counts as visible.
    EXPECT_FALSE(app::isFrameOnScreen({0, 0, 800, 600}, {}));
}

TEST(WindowState, MissingDamagedOrOffScreenFilesAreIgnoredAndKept)
{
    TemporaryFolder folder;
    const std::string path = folder.file("window_state.txt");
    // A missing file, a file cut off in its third number and a frame lying off the one screen all
    // load as nothing, and the file is still present afterwards.
    EXPECT_FALSE(app::loadWindowState(path, oneScreen));
    folder.write("window_state.txt", "10\n20\n12");
    EXPECT_FALSE(app::loadWindowState(path, oneScreen));
    folder.write("window_state.txt", "5000\n5000\n800\n600\n");
    EXPECT_FALSE(app::loadWindowState(path, oneScreen));
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(WindowState, FailedSaveLeavesTheOldFile)
{
    TemporaryFolder folder;
    const std::string path = folder.file("window_state.txt");
    ASSERT_TRUE(app::saveWindowState(path, {1, 2, 300, 400}));
    // Saving into a directory that does not exist fails and leaves the earlier file readable.
    EXPECT_FALSE(app::saveWindowState(folder.file("missing/window_state.txt"), {5, 6, 700, 800}));
    EXPECT_EQ(app::loadWindowState(path, oneScreen), (WindowState{1, 2, 300, 400}));
}
