/*
 * Splits and builds group command names, and makes each BridgeCall with its target already read
 * from its name.
 */
#include "bridge_call.hpp"

namespace brambleton {

std::optional<GroupCommand> split_group_command(std::string_view name) {
    if (!name.starts_with(kGroupPrefix)) return std::nullopt;
    name.remove_prefix(kGroupPrefix.size());
    // Only the first bar separates: "plugin:a|b|c" gives group "a" and command "b|c", while
    // "plugin:a" gives "a" and an empty command.
    const auto bar = name.find('|');
    if (bar == std::string_view::npos) return GroupCommand{std::string(name), {}};
    return GroupCommand{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

std::string group_command_name(std::string_view group, std::string_view command) {
    return std::string(kGroupPrefix) + std::string(group) + "|" + std::string(command);
}

BridgeCall make_bridge_call(std::string command, Arguments arguments, std::string window_label, std::string webview_label,
                            CallerContext caller) {
    // Must come before the command is moved into the call below; the split copies its parts, so
    // they outlast that move.
    std::optional<GroupCommand> target = split_group_command(command);
    return BridgeCall{.command = std::move(command),
                      .arguments = std::move(arguments),
                      .window_label = std::move(window_label),
                      .webview_label = std::move(webview_label),
                      .caller = caller,
                      .target = std::move(target)};
}

}  // namespace brambleton
