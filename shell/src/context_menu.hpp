#pragma once
// What the page's right-click menu keeps. This is an editor, not a browser: in an editable field
// the engine's editing items, and nothing else; anywhere else no menu at all, but the developer
// tools' item where the app's settings switch them on. Back, Reload (which throws away every edit),
// Save as, Print and whatever a newer engine adds are gone. Each backend names its engine's items
// in its own words (WebKitGTK's stock actions, WebView2's unlocalized names) and lists which of
// them edit.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace brambleton {

struct MenuItem {
    std::string_view name;  // in the backend's words; empty for an item it has no name for
    bool separator = false;
};

// Where the menu was asked for, and what the backend calls its items that may stay.
struct MenuRequest {
    bool in_editable_field = false;
    bool developer_tools = false;
    std::span<const std::string_view> editing_items;  // kept in an editable field
    std::string_view inspect_item;                    // kept anywhere with developer tools on
};

// The positions of `items` to keep, in order. A separator stays only between two kept items, once;
// none kept means no menu.
std::vector<std::size_t> kept_menu_items(std::span<const MenuItem> items, const MenuRequest& request);

}  // namespace brambleton
