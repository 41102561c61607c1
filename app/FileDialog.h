#pragma once

#include "platform/cef/CefProcessMessage.h"
#include "platform/cef/webkit/CefBrowser.h"

#include <string>
#include <vector>

typedef struct _GtkFileFilter GtkFileFilter;

namespace app
{

// One accept filter as the page writes it: a MIME type ("image/*"), an
// extension (".syx"), or a description with extensions
// ("Presets|.syx;.bin"), turned into a name and the patterns or types it
// matches.
struct AcceptFilter
{
    std::string name;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> patterns;
};

// Nothing for an empty or unusable text. Extensions match without regard
// to case.
std::vector<AcceptFilter> parseAcceptFilters(const std::vector<std::string>& texts);

// The dialog's filter for one accept filter (a floating reference, which the
// dialog takes when it is added).
GtkFileFilter* newFileFilter(const AcceptFilter& accepted);

// "GetFilepath": shows the desktop's open or save dialog over the browser's
// window and answers, when it closes, with the chosen path (or with the
// index alone when cancelled). Parameters: [2] filters dictionary under
// "0", "1", ...; [3] title; [4] save.
void runFileDialog(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> request,
                   CefRefPtr<CefProcessMessage> reply);

} // namespace app
