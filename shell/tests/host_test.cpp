#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host.hpp"
#include "permission_settings.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

Reply answer(const GroupTable& groups, std::string_view group, std::string_view command) {
    const BridgeCall call{.command = "plugin:" + std::string(group) + "|" + std::string(command), .arguments = Json::object(), .window_label = "main",
                          .webview_label = "main", .caller = CallerContext::local};
    return groups.at(std::string(group)).answer(command, call, {});
}

TEST(HostPieces, PagesGetTheGlobalScriptsThenTheDownloadHandOverThenTheGroupsScripts) {
    const std::vector<GroupRegistration> groups{
        opener_registration(true, [] { return OpenerLauncher{}; }),
        {.name = "quiet", .start = {}, .page_scripts = {}},
        {.name = "extra", .start = {}, .page_scripts = {"one();", "two();"}},
    };
    std::vector<std::string_view> expected = shipped_context().global_scripts;
    expected.insert(expected.end(), {generated::download_handover_script, generated::opener_link_click_script,
                                     "one();", "two();"});
    EXPECT_EQ(scripts_for_pages(shipped_context(), groups), expected);
    EXPECT_EQ(scripts_for_pages(shipped_context(), {}).back(), generated::download_handover_script);
    EXPECT_NE(generated::download_handover_script.find("/__download"), std::string_view::npos);
}

TEST(HostPieces, EveryBuiltInGroupIsServedAndARegisteredGroupTakesItsNamesPlace) {
    const auto platform = [](std::string_view which) -> CommandGroup {
        return [which](std::string_view command, const BridgeCall&, std::span<const Grant>) {
            return Reply::success(std::string(which) + " " + std::string(command));
        };
    };
    const std::vector<GroupRegistration> registered{
        {.name = "image", .start = [&](const AppContext&) { return platform("own image"); }, .page_scripts = {}},
        {.name = "clipboard", .start = [&](const AppContext&) { return platform("clipboard"); }, .page_scripts = {}},
    };
    const GroupTable table = start_groups(shipped_context(), registered, platform("window"), platform("webview"));

    std::vector<std::string> groups;
    for (const auto& [name, handler] : table) groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"app", "clipboard", "event", "image", "menu", "path", "resources",
                                                "tray", "webview", "window"}));
    EXPECT_EQ(answer(table, "window", "title").value, "window title");
    EXPECT_EQ(answer(table, "webview", "webview_size").value, "webview webview_size");
    EXPECT_EQ(answer(table, "image", "new").value, "own image new");
    EXPECT_EQ(answer(table, "app", "name").value, shipped_context().package.name);
    EXPECT_EQ(answer(table, "menu", "new").value, unsupported_text("plugin:menu|new"));
}

// The page's script offers a command group object for each built-in group of the permission table:
// the list in the script is read as text and compared with the table's.
TEST(HostPieces, ThePagesScriptOffersExactlyTheBuiltInGroupsOfThePermissionTable) {
    const std::string_view script = generated::shell_api_script;
    const std::string_view marker = "for (const group of [";
    const auto start = script.find(marker);
    ASSERT_NE(start, std::string_view::npos);
    const auto end = script.find(']', start);
    ASSERT_NE(end, std::string_view::npos);
    std::string list = "[" + std::string(script.substr(start + marker.size(), end - start - marker.size())) + "]";
    std::ranges::replace(list, '\'', '"');  // the script's quotes, as JSON's
    const Json offered = Json::parse(list);
    std::vector<std::string> in_script;
    for (const Json& group : offered) in_script.push_back(group.get<std::string>());
    std::vector<std::string> in_table;
    for (const std::string_view group : built_in_groups()) in_table.emplace_back(group);
    std::ranges::sort(in_script);
    std::ranges::sort(in_table);
    EXPECT_EQ(in_script, in_table);
    EXPECT_EQ(in_table, (std::vector<std::string>{"app", "event", "image", "menu", "path", "resources", "tray", "webview",
                                                  "window"}));
}

TEST(HostPieces, TheAssembledHostAnswersBothWindowGroupsFromTheBackendsFacts) {
    WindowFacts main_window;
    main_window.title = "brambleton";
    main_window.webview_size = {800, 600};
    const WindowPlatform windows{
        .labels = [] { return std::vector<std::string>{"main"}; },
        .facts = [&](std::string_view label) -> std::optional<WindowFacts> {
            if (label != "main") return std::nullopt;
            return main_window;
        },
        .toggle_maximize = [](std::string_view) {},
        .prefers_dark_theme = [] { return false; },
    };
    HostCore host;
    assemble_host(host, build_app_context(generated::page_table), make_host_builder(),
                  HostPlatform{windows, DownloadPlatform{}, PostToEventLoop{}});
    EXPECT_EQ(answer(host.groups, "window", "title").value, "brambleton");
    EXPECT_EQ(answer(host.groups, "window", "get_all_windows").value, Json({"main"}));
    EXPECT_EQ(answer(host.groups, "webview", "webview_size").value, Json({{"width", 800}, {"height", 600}}));
}

}  // namespace
}  // namespace brambleton
