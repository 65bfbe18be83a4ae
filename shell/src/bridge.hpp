#pragma once
// The checkpoint every bridge call passes: parsed once into a BridgeCall, checked against the
// permission table, routed to a group or to the program's dispatcher, answered exactly once.

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app_context.hpp"
#include "bridge_call.hpp"
#include "permissions.hpp"
#include "result.hpp"

namespace brambleton {

// Where pages send their calls: "<bridge host>/__bridge/<percent-encoded command name>", the bridge
// host being kIpcOrigin (app_origin.hpp).
inline constexpr std::string_view kBridgePathPrefix = "/__bridge/";

// A request as the transport received it. `origin` is the engine's Origin header, never
// something the page could write into the message.
struct BridgeRequest {
    std::string_view method;
    std::string_view path;
    std::string_view content_type;
    std::span<const std::uint8_t> body;
    std::optional<std::string_view> origin;
    std::string_view window_label;
    std::string_view webview_label;
};

// A command group answers the commands named "plugin:<group>|<command>". It receives the
// command part of the name and the grants that admitted the call.
using CommandGroup = std::function<Reply(std::string_view command, const BridgeCall& call, std::span<const Grant> grants)>;

// A group as the host runs it: its handler, and whether its calls may block (they are then
// answered off the event loop, on a worker).
struct RunningGroup {
    CommandGroup answer;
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

// A request's call, or, for a malformed request, the error reply it gets (parse_bridge_request,
// app_origin.hpp).
using ParsedCall = std::variant<BridgeCall, Reply>;

// Checks and routes a parsed call; always returns its one reply.
Reply answer_bridge_call(const AppContext& context, const BridgeRoutes& routes, BridgeCall call);

// Parses and answers a request as it came: for the tests and the fuzz target, which have no host.
Reply answer_bridge_request(const AppContext& context, const BridgeRoutes& routes, const BridgeRequest& request,
                            std::string_view app_origin);

std::string not_found_text(std::string_view command);
std::string unsupported_text(std::string_view command);

// The reply as the transport sends it (app_origin.cpp): JSON text, with invalid UTF-8 replaced
// rather than thrown on.
std::string reply_body(const Reply& reply);

}  // namespace brambleton
