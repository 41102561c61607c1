#pragma once

#include "platform/cef/webkit/CefClient.h"

namespace app
{

// Takes out what makes no sense in an application window (back, forward,
// reload, reload without cache, stop, paste and match style, find, print,
// view source), then every separator left at either end or after another.
void trimContextMenu(CefMenuModel& menu);

} // namespace app
