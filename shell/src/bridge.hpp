#pragma once
// The checkpoint every bridge call passes: parsed once into a BridgeCall, checked against the
// permission table, routed to its group or to the program's dispatcher, answered exactly once.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_context.hpp"
#include "bridge_call.hpp"
#include "permissions.hpp"

namespace brambleton {

// What answers the commands of a group, named "plugin:<group>|<command>": it receives the command
// part of the name and the grants that admitted the call.
using GroupHandler = std::function<Reply(std::string_view command, const BridgeCall& call, std::span<const Grant> grants)>;

// A group as the host runs it: its handler, and whether its calls may block (they are then
// answered off the event loop, on a worker).
struct RunningGroup {
    GroupHandler handler;
    bool leaves_event_loop = false;
};
using GroupTable = std::map<std::string, RunningGroup, std::less<>>;

// The program's dispatcher: the reply for a command it handles, nothing for any other name.
using CommandDispatcher = std::function<std::optional<Reply>(BridgeCall)>;

// Everything a call can be routed to.
struct BridgeRoutes {
    const GroupTable& groups;
    const CommandDispatcher& dispatcher;
};

// A bridge request as the transport received it: its command's name as the path carries it
// (percent-encoded, after the bridge's prefix), how its arguments come, and who asks. `origin` is
// the engine's Origin header, never something the page could write into the message.
struct BridgeRequest {
    std::string_view method;
    std::string_view encoded_command;
    std::string_view content_type;
    std::vector<std::uint8_t> body;
    std::optional<std::string_view> origin;
    std::string_view window_label;
};

// A request's call, or, for a malformed request, the error reply it gets (a protocol refusal,
// answered as it is).
using ParsedCall = std::variant<BridgeCall, Reply>;
ParsedCall parse_bridge_request(BridgeRequest request, std::string_view app_origin);

// The group a call of a group addresses, looked up once; nothing for the program's own commands
// and for a group nobody serves.
const RunningGroup* group_of(const GroupTable& groups, const BridgeCall& call);

// Checks a parsed call and routes it: a group's to `group` (group_of's), the program's own to
// `dispatcher`. Always returns its one reply.
Reply answer_bridge_call(const AppContext& context, const RunningGroup* group, const CommandDispatcher& dispatcher,
                         BridgeCall call);

// Parses, routes and answers a request as it came: for the tests and the fuzz target, which have
// no host.
Reply answer_bridge_request(const AppContext& context, const BridgeRoutes& routes, BridgeRequest request,
                            std::string_view app_origin);

std::string not_found_text(std::string_view command);
std::string unsupported_text(std::string_view command);

// The reply as the transport sends it: JSON text, with invalid UTF-8 replaced rather than thrown on.
std::string reply_body(const Reply& reply);

}  // namespace brambleton
