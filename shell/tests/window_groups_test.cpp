/*
 * Drives the window and web view command groups against windows that exist as plain data. A test
 * makes a FakeWindows, builds a group handler from its platform functions, sends commands through
 * call and compares the replies. The platform functions read the fake's fields when they are
 * called, so a test can change a field between two commands and see whether the handler asks
 * again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_groups.hpp"

namespace brambleton {
namespace {

// Two windows with every measure and flag distinct, so that an answer read from the wrong fact shows.
WindowFacts main_window_facts() {
    // Sizes and positions count from 1 to 12 in the order of the fields, and the flags alternate
    // between true and false, so a mix-up of neighbours changes an answer.
    return WindowFacts{.title = "도란솔1 세이브 에디터", .scale_factor = 1.5,
                       .inner_size = {1, 2}, .outer_size = {3, 4},
                       .inner_position = {5, 6}, .outer_position = {7, 8},
                       .webview_size = {9, 10}, .webview_position = {11, 12},
                       .fullscreen = true, .minimized = false, .maximized = true, .focused = false,
                       .decorated = true, .resizable = false, .maximizable = true, .minimizable = false,
                       .closable = true, .visible = false, .enabled = true, .always_on_top = false};
}

// The platform functions hold a pointer to this object, so it must outlive the handlers made from
// it and must not be moved.
struct FakeWindows {
    // Labels in the order in which maximizing was toggled; empty if the handler held the call
    // back.
    std::vector<std::string> toggled;
    bool dark = false;
    // Overrides the flag in the facts of both windows.
    bool maximizable = true;

    WindowPlatform platform() {
        return WindowPlatform{
            .labels = [] { return std::vector<std::string>{"main", "second"}; },
            .facts = [this](std::string_view label) -> std::optional<WindowFacts> {
                // An unknown label has no facts, from which the groups make their "not found"
                // answers.
                if (label != "main" && label != "second") return std::nullopt;
                WindowFacts facts = main_window_facts();
                // A different title is enough to tell which of the two windows was asked.
                if (label == "second") facts.title = "second";
                facts.maximizable = maximizable;
                return facts;
            },
            .toggle_maximize = [this](std::string_view label) { toggled.emplace_back(label); },
            .hide = [](std::string_view) {},
            .prefers_dark_theme = [this] { return dark; },
        };
    }
};

// Sends a command as if the page in window "main" had called it. The handler gets the bare
// command, such as "title", and the call carries the full name, "plugin:window|title". Without a
// `label` argument the tests expect the answer for "main".
Reply call(const GroupHandler& handler, std::string_view group, std::string_view command,
           Json arguments = Json::object()) {
    const BridgeCall bridge_call{.command = "plugin:" + std::string(group) + "|" + std::string(command),
                                 .arguments = std::move(arguments), .window_label = "main", .webview_label = "main",
                                 .caller = CallerContext::local};
    return handler(command, bridge_call, {});
}

TEST(WindowGroups, EveryQueryOfTheWindowGroupAnswersItsOwnFact) {
    FakeWindows windows;
    const GroupHandler group = window_group(windows.platform());
    // One row per query, each with the value that main_window_facts gives for that fact; the theme
    // follows from `dark` being false.
    const std::vector<std::pair<std::string_view, Json>> expected{
        {"title", "도란솔1 세이브 에디터"},
        {"scale_factor", 1.5},
        {"inner_size", {{"width", 1}, {"height", 2}}},
        {"outer_size", {{"width", 3}, {"height", 4}}},
        {"inner_position", {{"x", 5}, {"y", 6}}},
        {"outer_position", {{"x", 7}, {"y", 8}}},
        {"is_fullscreen", true},   {"is_minimized", false}, {"is_maximized", true},   {"is_focused", false},
        {"is_decorated", true},    {"is_resizable", false}, {"is_maximizable", true}, {"is_minimizable", false},
        {"is_closable", true},     {"is_visible", false},   {"is_enabled", true},     {"is_always_on_top", false},
        {"theme", "light"},
    };
    for (const auto& [command, value] : expected) {
        const Reply reply = call(group, "window", command);
        EXPECT_TRUE(reply.ok) << command;
        EXPECT_EQ(reply.value, value) << command;
    }
    // Changed after the handler was built: the theme has to be asked for anew, not remembered from
    // the first query.
    windows.dark = true;
    EXPECT_EQ(call(group, "window", "theme").value, "dark");
    EXPECT_EQ(call(group, "window", "get_all_windows").value, Json({"main", "second"}));
    // A `label` argument picks another window than the calling one.
    EXPECT_EQ(call(group, "window", "title", {{"label", "second"}}).value, "second");
}

TEST(WindowGroups, TheWebViewGroupAnswersTheWebViewsOwnMeasures) {
    FakeWindows windows;
    const GroupHandler group = webview_group(windows.platform());
    // Expects 9 by 10, the web view's own size, and not the window's 1 by 2 or 3 by 4.
    EXPECT_EQ(call(group, "webview", "webview_size").value, Json({{"width", 9}, {"height", 10}}));
    EXPECT_EQ(call(group, "webview", "webview_position").value, Json({{"x", 11}, {"y", 12}}));
    // Each window counts as holding one web view that bears the window's label.
    EXPECT_EQ(call(group, "webview", "get_all_webviews").value,
              Json::parse(R"([{"label":"main","windowLabel":"main"},{"label":"second","windowLabel":"second"}])"));
}

TEST(WindowGroups, AMissingWindowAnUnservedCommandAndAWindowThatCannotBeMaximizedAreAnsweredAsSuch) {
    FakeWindows windows;
    const GroupHandler window = window_group(windows.platform());
    const GroupHandler webview = webview_group(windows.platform());
    // The label is well formed but no window has it, so the reply is a refusal with a text, not an
    // exception.
    const Reply missing = call(window, "window", "title", {{"label", "gone"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "window not found");
    EXPECT_EQ(call(webview, "webview", "webview_size", {{"label", "gone"}}).value, "webview not found");
    // A command that the group does not serve is refused under its full name, prefix included.
    const Reply unserved = call(window, "window", "set_title", {{"title", "x"}});
    EXPECT_FALSE(unserved.ok);
    EXPECT_EQ(unserved.value, unsupported_text("plugin:window|set_title"));
    EXPECT_EQ(call(webview, "webview", "print").value, unsupported_text("plugin:webview|print"));

    EXPECT_TRUE(call(window, "window", "internal_toggle_maximize").ok);
    // The same command on a window that cannot be maximized still replies ok but must not reach
    // the platform, so the list below holds the first call's "main" and no "second".
    windows.maximizable = false;
    EXPECT_TRUE(call(window, "window", "internal_toggle_maximize", {{"label", "second"}}).ok);
    EXPECT_EQ(windows.toggled, std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace brambleton
