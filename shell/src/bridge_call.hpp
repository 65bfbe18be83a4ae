#pragma once
// The value a bridge call is parsed into, once, at the checkpoint, and the reply every call ends in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace brambleton {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A page passes named arguments as a JSON object, or a byte buffer that travels as raw bytes.
using Arguments = std::variant<Json, Bytes>;

// Local: the caller has the app's own origin. Anything else — another origin, or none at all — is remote.
enum class CallerContext { local, remote };

// A command of a group is named "plugin:<group>|<command>"; any other name is the program's own.
inline constexpr std::string_view kGroupPrefix = "plugin:";

// The group and the command a name addresses: the text between "plugin:" and the first "|", and
// what follows that "|" (nothing of it when there is none); nothing for the program's own commands.
struct GroupCommand {
    std::string group;
    std::string command;
};
std::optional<GroupCommand> split_group_command(std::string_view name);
// "plugin:<group>|<command>".
std::string group_command_name(std::string_view group, std::string_view command);

struct BridgeCall {
    std::string command;        // exactly as the page sent it
    Arguments arguments;
    std::string window_label;   // the window hosting the calling web view
    std::string webview_label;
    CallerContext caller = CallerContext::remote;
    // The command's group and its command within it, read from `command` once, where the call is
    // made (make_bridge_call): whether the call is a group's is decided by this alone. Nothing for
    // the program's own commands.
    std::optional<GroupCommand> target;
};

// A call of `command` with its name read once.
BridgeCall make_bridge_call(std::string command, Arguments arguments, std::string window_label, std::string webview_label,
                            CallerContext caller);

struct Reply {
    bool ok = false;
    Json value;

    static Reply success(Json value) { return {true, std::move(value)}; }
    static Reply error(Json value) { return {false, std::move(value)}; }
};

}  // namespace brambleton
