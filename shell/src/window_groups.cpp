/*
 * Answers window and web-view commands from facts the platform reports afresh for each call that
 * addresses a window. A registration names the commands and holds a start function, which builds
 * the handler around the host's window platform. The handler first serves the listing, which needs
 * no window, then looks the addressed window up and picks the reply by the command's name. Names
 * stand both in the registrations and in the lookups, so a new command has to be added to both.
 */
#include "window_groups.hpp"

#include <utility>

#include "command_groups.hpp"

namespace brambleton {
namespace {

Json size_reply(PhysicalSize size) { return size_json(size.width, size.height); }
Json position_reply(PhysicalPosition position) { return position_json(position.x, position.y); }

// These names are registered, and window_flag holds them again with their values; one that stood
// only here would be answered as unsupported.
constexpr std::string_view kFlagCommands[] = {"is_fullscreen", "is_minimized", "is_maximized", "is_focused",
                                              "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
                                              "is_closable", "is_visible", "is_enabled", "is_always_on_top"};

// No value means that the command is not a flag, which differs from a flag that is false.
std::optional<bool> window_flag(std::string_view command, const WindowFacts& window) {
    const std::pair<std::string_view, bool> flags[] = {
        {"is_fullscreen", window.fullscreen}, {"is_minimized", window.minimized},
        {"is_maximized", window.maximized},   {"is_focused", window.focused},
        {"is_decorated", window.decorated},   {"is_resizable", window.resizable},
        {"is_maximizable", window.maximizable}, {"is_minimizable", window.minimizable},
        {"is_closable", window.closable},     {"is_visible", window.visible},
        {"is_enabled", window.enabled},       {"is_always_on_top", window.always_on_top},
    };
    for (const auto& [name, value] : flags)
        if (command == name) return value;
    return std::nullopt;
}

// Gives no value for a command that is neither a plain fact nor a flag, and leaves the error to
// the handler, which has the full call.
std::optional<Json> window_answer(std::string_view command, const WindowFacts& window) {
    if (command == "title") return Json(window.title);
    if (command == "scale_factor") return Json(window.scale_factor);
    if (command == "inner_size") return size_reply(window.inner_size);
    if (command == "outer_size") return size_reply(window.outer_size);
    if (command == "inner_position") return position_reply(window.inner_position);
    if (command == "outer_position") return position_reply(window.outer_position);
    // Tests whether a flag was found, not what it says: a false flag is answered with false
    // instead of falling through to no value.
    if (const auto flag = window_flag(command, window)) return Json(*flag);
    return std::nullopt;
}

}  // namespace

GroupHandler window_group(WindowPlatform platform) {
    // The handler owns its platform, so the functions it calls last as long as it does.
    return [platform = std::move(platform)](std::string_view command, const BridgeCall& call,
                                            std::span<const Grant>) -> Reply {
        // Stands before the lookup, so that the list can be had even when the addressed window is
        // gone.
        if (command == "get_all_windows") return Reply::success(Json(platform.labels()));
        const std::string label = addressed_window_label(call);
        const std::optional<WindowFacts> window = platform.facts(label);
        // From here on the window exists. An unknown command for a missing window therefore gets
        // this error, not the unsupported one.
        if (!window) return Reply::error("window not found");
        if (command == "internal_toggle_maximize") {
            // A window that may not be maximised is left as it is, and the call still succeeds
            // with null.
            if (window->maximizable) platform.toggle_maximize(label);
            return Reply::success(nullptr);
        }
        // The theme is asked of the platform and is not a fact of the window, yet the addressed
        // window must exist.
        if (command == "theme") return Reply::success(platform.prefers_dark_theme() ? "dark" : "light");
        if (auto answer = window_answer(command, *window)) return Reply::success(std::move(*answer));
        return Reply::error(unsupported_text(call.command));
    };
}

GroupHandler webview_group(WindowPlatform platform) {
    return [platform = std::move(platform)](std::string_view command, const BridgeCall& call,
                                            std::span<const Grant>) -> Reply {
        if (command == "get_all_webviews") {
            // One web view to a window, labelled as its window.
            Json views = Json::array();
            for (const std::string& label : platform.labels()) views.push_back({{"label", label}, {"windowLabel", label}});
            return Reply::success(views);
        }
        // As in window_group, one set of facts serves the whole call, and a missing window is
        // reported before the command is looked at.
        const std::optional<WindowFacts> window = platform.facts(addressed_window_label(call));
        if (!window) return Reply::error("webview not found");
        if (command == "webview_size") return Reply::success(size_reply(window->webview_size));
        if (command == "webview_position") return Reply::success(position_reply(window->webview_position));
        return Reply::error(unsupported_text(call.command));
    };
}

GroupRegistration window_registration() {
    std::vector<std::string_view> commands{"get_all_windows", "internal_toggle_maximize", "theme", "title", "scale_factor",
                                           "inner_size", "outer_size", "inner_position", "outer_position"};
    // Adds the twelve flags to the nine names above, 21 commands in all.
    commands.insert(commands.end(), std::begin(kFlagCommands), std::end(kFlagCommands));
    // The platform's functions are to be called on the event loop's thread, so the group must not
    // leave it.
    return {.name = "window", .commands = std::move(commands),
            .start = [](const GroupStart& start) { return window_group(start.windows); },
            .leaves_event_loop = false,
            .page_scripts = {}};
}

// The three names are those webview_group compares with; the group stays on the event loop for the
// same reason as the window group.
GroupRegistration webview_registration() {
    return {.name = "webview", .commands = {"get_all_webviews", "webview_size", "webview_position"},
            .start = [](const GroupStart& start) { return webview_group(start.windows); },
            .leaves_event_loop = false,
            .page_scripts = {}};
}

}  // namespace brambleton
