/*
 * Saves and restores the main window's frame as four decimal lines. Saving writes a temporary file
 * beside the target and renames it over the target. Loading reads a bounded prefix of the file,
 * parses it, rejects sizes outside minWindowSide..maxWindowSide, and keeps the frame only when
 * enough of it overlaps one screen.
 */
#include "app/WindowState.h"

#include "app/AppPaths.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace app
{

namespace
{
constexpr std::size_t windowStateReadLimit = 4096;
}

std::string windowStatePath()
{
    return appDataPath(windowStateFileName);
}

bool saveWindowState(const std::string& path, const WindowState& state)
{
    // The process id in the name keeps two processes saving at once from writing the same
    // temporary file.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out)
            return false;
        out << state.x << '\n' << state.y << '\n' << state.width << '\n' << state.height << '\n';
        // Flushes before the check, so a failed write of buffered text is seen here and not lost
        // at close.
        out.flush();
        if (!out)
        {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<WindowState> parseWindowState(const std::string& text)
{
    std::istringstream in(text);
    WindowState state;
    // Fails on a missing or non-numeric value; x and y are not range-checked and may be negative.
    if (!(in >> state.x >> state.y >> state.width >> state.height))
        return std::nullopt;
    const auto inRange = [](int side) { return side >= minWindowSide && side <= maxWindowSide; };
    if (!inRange(state.width) || !inRange(state.height))
        return std::nullopt;
    return state;
}

bool isFrameOnScreen(const WindowState& state, const std::vector<ScreenArea>& screens)
{
    // The arithmetic is in long long, so x plus width cannot overflow int.
    const long long left = state.x;
    const long long top = state.y;
    const long long right = left + state.width;
    const long long bottom = top + state.height;
    return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
        // A frame at x -1300 with width 1400 ends at 100; on a screen from 0 to 1920 the overlap
        // is min(100,1920) - max(-1300,0) = 100, exactly minVisibleSide, so it passes.
        const long long overlapWidth = std::min<long long>(right, screen.x + static_cast<long long>(screen.width)) -
                                       std::max<long long>(left, screen.x);
        const long long overlapHeight = std::min<long long>(bottom, screen.y + static_cast<long long>(screen.height)) -
                                        std::max<long long>(top, screen.y);
        return overlapWidth >= minVisibleSide && overlapHeight >= minVisibleSide;
    });
}

std::optional<WindowState> loadWindowState(const std::string& path, const std::vector<ScreenArea>& screens)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    // Four numbers fit in far less; a file that is larger is read only as far
    // as they could reach.
    std::string text(windowStateReadLimit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount gives the bytes actually read, so a short file shrinks text to its own length.
    text.resize(static_cast<std::size_t>(in.gcount()));
    const auto state = parseWindowState(text);
    if (!state || !isFrameOnScreen(*state, screens))
        return std::nullopt;
    return state;
}

} // namespace app
