#pragma once
// The built-in groups that need no window: app information, path arithmetic and the opener's
// checks. The platform backend adds the window-bound ones and the opener's launcher.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "host.hpp"
#include "opener_launcher.hpp"
#include "result.hpp"

namespace brambleton {

// The version of this shell, answered by the app group's toolkit_version: the host's own, which
// follows what the host offers its pages, not the version of the app it carries (app.json).
inline constexpr std::string_view kShellVersion = "0.1.0";

// Reads a text argument the way every group does; nothing when absent or of another type.
std::optional<std::string> text_argument(const BridgeCall& call, std::string_view key);

// The window a command of the window or web-view group addresses: the one its "label" names,
// else the caller's own.
std::string addressed_window_label(const BridgeCall& call);
// Sizes and positions as those groups answer them, in the page's pixels.
Json size_json(std::int64_t width, std::int64_t height);
Json position_json(std::int64_t x, std::int64_t y);

// The app group (the app's name, version and identifier, the shell's version) and the path group
// (path arithmetic): their handlers, and their registrations as the host's built-in groups.
GroupHandler app_group(const AppContext& context);
GroupHandler path_group();
GroupRegistration app_registration();
GroupRegistration path_registration();
// A built-in group this shell offers no command of: every call gets the unsupported text.
GroupRegistration unsupported_registration(std::string_view group);

// The opener: open a URL or a file with the system's handler or a named program, show files in
// their folder, through `launcher` (the platform's, in the program). Its calls may start programs
// and wait for the system, so they leave the event loop. `link_click_script` gives pages the
// script that hands web links to it.
GroupRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher);
GroupHandler opener_group(const AppContext& context, OpenerLauncher launcher);

}  // namespace brambleton
