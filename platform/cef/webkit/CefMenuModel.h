#pragma once

#include "platform/cef/webkit/CefClient.h"

#include <webkit2/webkit2.h>

// CefMenuModel on a WebKitContextMenu. Command ids: 100 back, 101 forward,
// 102 reload, 104 stop, 112 cut, 113 copy, 114 paste, 115 paste as plain
// text ("paste and match style"), 116 delete, 117 select all, 200 spelling
// guess, 202 ignore spelling, 26500 inspect; other entries get WebKit's
// action number plus 10000. WebKit has no reload-without-cache, find, print
// or view-source entries, so 103, 130, 131 and 132 never appear.
class WebKitMenuModel : public CefMenuModel
{
public:
    static constexpr int separatorId = -1;
    static constexpr int unmappedBase = 10000;

    explicit WebKitMenuModel(WebKitContextMenu* menu);
    ~WebKitMenuModel() override;

    std::size_t GetCount() const override;
    int GetCommandIdAt(std::size_t index) const override;
    bool IsSeparatorAt(std::size_t index) const override;
    bool Remove(int commandId) override;
    bool RemoveAt(std::size_t index) override;

    static int commandIdOf(WebKitContextMenuItem* item);

private:
    WebKitContextMenu* menu;
};
