#include "app/WindowFrame.h"

namespace app
{

WindowState windowContentFrame(GtkWindow* window)
{
    if (!window || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return {};
    WindowState state;
    // The position in the form the window is moved with when it opens again,
    // so a saved frame comes back where it was; the size is the content's.
    gtk_window_get_position(window, &state.x, &state.y);
    gtk_window_get_size(window, &state.width, &state.height);
    return state;
}

std::vector<ScreenArea> screenAreas()
{
    std::vector<ScreenArea> areas;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return areas;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
    {
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
        areas.push_back(ScreenArea{geometry.x, geometry.y, geometry.width, geometry.height});
    }
    return areas;
}

} // namespace app
