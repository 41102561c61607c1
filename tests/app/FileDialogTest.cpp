/*
 * Checks that the GTK file filter built from a page's accept-filter text matches file names by
 * their extension without regard to letter case. The helper parses the text, builds one filter and
 * asks it about a display name.
 */
#include "app/FileDialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace
{

// Whether the dialog's filter for the page's accept-filter text shows a file
// of that name.
bool shows(const std::string& acceptText, const std::string& fileName)
{
    const auto filters = app::parseAcceptFilters({acceptText});
    // Any number of filters other than one counts as not shown.
    if (filters.size() != 1)
        return false;
    GtkFileFilter* filter = app::newFileFilter(filters[0]);
    // The new filter is floating; sinking it gives this function a reference that the unref below
    // drops.
    g_object_ref_sink(filter);
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = fileName.c_str();
    const bool shown = gtk_file_filter_filter(filter, &info) != FALSE;
    g_object_unref(filter);
    return shown;
}

} // namespace

TEST(FileDialog, ExtensionFiltersMatchWithoutRegardToCase)
{
    struct Case
    {
        std::string filter, file;
        bool shown;
    };
    // A name that only contains the extension elsewhere ("a.syx.txt") or lacks its dot ("syx") is
    // not shown.
    const std::vector<Case> cases = {
        {".syx", "a.syx", true},
        {".syx", "B.SYX", true},
        {".syx", "e.Syx", true},
        {".syx", "a.syx.txt", false},
        {".syx", "syx", false},
        {".syx", "a.bin", false},
        {"Presets|.syx;.BIN", "p.bin", true},
        {"Presets|.syx;.BIN", "P.Syx", true},
        {"Presets|.syx;.BIN", "p.mid", false},
        {".mid2", "song.MID2", true},
        {".mid2", "song.mid3", false},
    };
    for (const auto& [filter, file, shown] : cases)
        EXPECT_EQ(shows(filter, file), shown) << filter << " " << file;
}
