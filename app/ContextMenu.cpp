/*
 * Removes the listed commands from a context menu, then separators that are doubled or at either
 * end.
 */
#include "app/ContextMenu.h"

namespace app
{

void trimContextMenu(CefMenuModel& menu)
{
    // Each id is removed repeatedly, until Remove reports none left.
    static constexpr int removed[] = {100, 101, 102, 103, 104, 115, 130, 131, 132};
    for (const int commandId : removed)
        while (menu.Remove(commandId))
        {
        }
    // Walks backwards, so a removal shifts only entries already seen: [sep, A, sep, sep] becomes
    // [A].
    for (std::size_t i = menu.GetCount(); i-- > 0;)
    {
        if (!menu.IsSeparatorAt(i))
            continue;
        const bool first = i == 0;
        const bool last = i + 1 == menu.GetCount();
        const bool afterSeparator = i > 0 && menu.IsSeparatorAt(i - 1);
        if (first || last || afterSeparator)
            menu.RemoveAt(i);
    }
}

} // namespace app
