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

CommandGroup app_group(const AppContext& context);
CommandGroup path_group();
CommandGroup opener_group(const AppContext& context, OpenerLauncher launcher);

// A built-in group this shell offers no command of: every call gets the unsupported text.
CommandGroup unsupported_group();

}  // namespace brambleton
