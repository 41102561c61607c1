/*
 * Presents a WebKitContextMenu through CefMenuModel by giving each item a command id. A separator
 * gets -1, a stock action in the table gets the browser's id, and any other action gets its action
 * number plus 10000. The model holds a reference to the menu for its whole life. Every query and
 * removal goes straight to the live menu, so the indexes shift after each removal.
 */
#include "platform/cef/webkit/CefMenuModel.h"

#include <array>
#include <utility>

namespace
{
// WebKit's stock actions and the browser's command ids the program uses.
constexpr std::array<std::pair<WebKitContextMenuAction, int>, 13> commandIds{{
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, 100},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, 101},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, 102},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, 104},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, 112},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, 113},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, 114},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, 115},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, 116},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, 117},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, 200},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, 202},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, 26500},
}};
} // namespace

int WebKitMenuModel::commandIdOf(WebKitContextMenuItem* item)
{
    // Checked first, so a separator never reaches the table lookup.
    if (webkit_context_menu_item_is_separator(item))
        return separatorId;
    auto action = webkit_context_menu_item_get_stock_action(item);
    for (const auto& [stock, id] : commandIds)
        if (stock == action)
            return id;
    // For example, an unmapped action numbered 5 gives 10005.
    return static_cast<int>(action) + unmappedBase;
}

WebKitMenuModel::WebKitMenuModel(WebKitContextMenu* contextMenu)
    : menu(static_cast<WebKitContextMenu*>(g_object_ref(contextMenu)))
{
}

WebKitMenuModel::~WebKitMenuModel()
{
    g_object_unref(menu);
}

std::size_t WebKitMenuModel::GetCount() const
{
    return webkit_context_menu_get_n_items(menu);
}

int WebKitMenuModel::GetCommandIdAt(std::size_t index) const
{
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, static_cast<guint>(index));
    // An index past the end has no item and reads as the separator id, -1.
    return item ? commandIdOf(item) : separatorId;
}

bool WebKitMenuModel::IsSeparatorAt(std::size_t index) const
{
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, static_cast<guint>(index));
    return item && webkit_context_menu_item_is_separator(item);
}

bool WebKitMenuModel::Remove(int commandId)
{
    // GetCount is read on each pass. Only the first item with the id is removed. Separators are
    // skipped, so Remove(-1) finds nothing.
    for (std::size_t i = 0; i < GetCount(); ++i)
        if (!IsSeparatorAt(i) && GetCommandIdAt(i) == commandId)
            return RemoveAt(i);
    return false;
}

bool WebKitMenuModel::RemoveAt(std::size_t index)
{
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, static_cast<guint>(index));
    // An index out of range leaves the menu unchanged and answers false.
    if (!item)
        return false;
    webkit_context_menu_remove(menu, item);
    return true;
}
