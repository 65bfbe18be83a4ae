// The right-click menu of an editor: editing items in a field, nothing elsewhere, the developer
// tools' item only where they are switched on, and separators only between items kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context_menu.hpp"

namespace brambleton {
namespace {

// WebView2's unlocalized names of the items an editor keeps in a field.
constexpr std::string_view kEditing[] = {"cut", "copy", "paste", "pasteAsPlainText", "selectAll", "undo", "redo", "emoji"};

MenuItem item(std::string_view name) { return {.name = name}; }
MenuItem separator() { return {.name = "", .separator = true}; }

// What the engine offers in a number field, a browser's items among the editing ones.
const std::vector<MenuItem> kFieldMenu = {
    item("emoji"), separator(), item("undo"), item("redo"), separator(), item("cut"), item("copy"), item("paste"),
    item("pasteAsPlainText"), item("selectAll"), separator(), item("spellCheck"), item("writingDirection"),
    separator(), item("inspect")};
// What it offers on the page's background.
const std::vector<MenuItem> kPageMenu = {
    item("back"), item("forward"), item("reload"), separator(), item("saveAs"), item("print"), item("share"),
    separator(), item("inspect")};

std::vector<std::string> shown(const std::vector<MenuItem>& items, bool editable, bool developer_tools) {
    std::vector<std::string> names;
    for (const std::size_t at : kept_menu_items(items, {.in_editable_field = editable, .developer_tools = developer_tools,
                                                        .editing_items = kEditing, .inspect_item = "inspect"}))
        names.emplace_back(items[at].separator ? "-" : std::string(items[at].name));
    return names;
}

using Names = std::vector<std::string>;

struct MenuCase {
    std::string_view label;
    const std::vector<MenuItem>& items;
    bool editable;
    bool developer_tools;
    Names expected;
};

class Menus : public testing::TestWithParam<MenuCase> {};

TEST_P(Menus, KeepOnlyWhatAnEditorOffers) {
    const MenuCase& menu = GetParam();
    EXPECT_EQ(shown(menu.items, menu.editable, menu.developer_tools), menu.expected) << menu.label;
}

INSTANTIATE_TEST_SUITE_P(
    ByPlace, Menus,
    testing::Values(
        MenuCase{"a field: the editing items, their separators, nothing of the browser", kFieldMenu, true, false,
                 {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "pasteAsPlainText", "selectAll"}},
        MenuCase{"a field with developer tools on: inspect as well, after one separator", kFieldMenu, true, true,
                 {"emoji", "-", "undo", "redo", "-", "cut", "copy", "paste", "pasteAsPlainText", "selectAll", "-", "inspect"}},
        MenuCase{"the page's background: no menu", kPageMenu, false, false, {}},
        MenuCase{"the background with developer tools on: inspect alone", kPageMenu, false, true, {"inspect"}},
        MenuCase{"editing names outside a field are not kept", kFieldMenu, false, false, {}}),
    [](const testing::TestParamInfo<MenuCase>& info) { return std::to_string(info.index); });

TEST(Menus, NamelessOrUnknownItemsAndStraySeparatorsGo) {
    const std::vector<MenuItem> items = {separator(), item(""), item("custom"), separator(), separator(), item("copy"),
                                         separator(), item("extension"), separator(), item("paste"), separator()};
    EXPECT_EQ(shown(items, true, false), (Names{"copy", "-", "paste"}));
    EXPECT_EQ(shown({}, true, true), Names{});
}

}  // namespace
}  // namespace brambleton
