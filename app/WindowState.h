#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app
{

// The main window's content area in screen coordinates, top-left origin,
// y growing downward.
struct WindowState
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// One screen's area in the same coordinates.
struct ScreenArea
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame a window opens with when no saved state is usable.
inline constexpr WindowState defaultWindowState{0, 0, 1400, 900};

// Saved sizes outside this range are taken for damage.
inline constexpr int minWindowSide = 200;
inline constexpr int maxWindowSide = 16384;
// A saved frame is used only when this much of it lies on one screen.
inline constexpr int minVisibleSide = 100;

std::string windowStatePath();

// The four numbers x, y, width and height as decimal lines. The file is
// written beside its final place and renamed over it, so a reader sees the
// old state or the new one, never a part of either. False when it could not
// be written (the old file is then left as it was).
bool saveWindowState(const std::string& path, const WindowState& state);

// The four whitespace-separated integers read from text (text after the
// fourth is ignored); nothing when one is missing or not a number, or when
// width or height lies outside minWindowSide..maxWindowSide.
std::optional<WindowState> parseWindowState(const std::string& text);

// True when at least minVisibleSide by minVisibleSide of the frame lies on one
// of the screens; false without screens.
bool isFrameOnScreen(const WindowState& state, const std::vector<ScreenArea>& screens);

// The saved state when the file exists, parses and lies on a screen; nothing
// otherwise (the file is left alone).
std::optional<WindowState> loadWindowState(const std::string& path, const std::vector<ScreenArea>& screens);

} // namespace app
