#pragma once

#include "app/WindowState.h"

#include <gtk/gtk.h>

#include <vector>

namespace app
{

// The content area of a window in screen coordinates; all zero without a
// window (such a state is refused when read back).
WindowState windowContentFrame(GtkWindow* window);

// The areas of the display's monitors; none without a display.
std::vector<ScreenArea> screenAreas();

} // namespace app
