// Drives one bridge request per input through the whole checkpoint: parsing, the permission
// table, the routing and the services a page can reach without a window.
//
// Input framing, chosen so that seeds stay readable and mutations keep the fields apart:
//   method \n path \n content type \n origin \n window label \n body (the rest, newlines included)
// An empty origin line stands for a request without an Origin header. Missing lines are empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "bridge.hpp"
#include "core_services.hpp"
#include "host.hpp"
#include "lib.hpp"

namespace brambleton {

// The start-up code shares the core library with the bridge; these let it link. The fuzzer never
// starts a host, a thread or the system's opener, so reaching any of them is a finding.
std::string run_host(HostBuilder, AppContext) { __builtin_trap(); }
OpenerLauncher platform_opener_launcher() { __builtin_trap(); }
ThreadResult run_on_named_thread(std::string_view, std::size_t, const std::function<void()>&) { __builtin_trap(); }

}  // namespace brambleton

namespace {

using namespace brambleton;

constexpr std::string_view kAppOrigin = "brambleton://localhost";

// A broken promise of the checkpoint is a crash, so libFuzzer keeps the input that shows it.
void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "bridge promise broken: %s\n", promise);
    std::abort();
}

std::string_view take_line(std::string_view& input) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

// Every service must only ever see calls that the table admitted, and so with their grants.
ServiceHandler admitted_only(ServiceHandler service) {
    return [service = std::move(service)](std::string_view command, const BridgeCall& call, std::span<const Grant> grants) {
        require(!grants.empty(), "a service was reached without a grant");
        require(call.context == CallerContext::local, "a service was reached by a remote call");
        return service(command, call, grants);
    };
}

struct Harness {
    AppContext context = build_app_context(generated::page_table);
    ServiceTable services{
        {"app", admitted_only(app_service(context))},
        {"path", admitted_only(path_service())},
        // The launcher opens nothing: the fuzzer is about what reaches it, not the system's handler.
        {"opener", admitted_only(opener_service(context, OpenerLauncher{
                                                             .open_url = [](const auto&, const auto&) { return std::optional<std::string>(); },
                                                             .open_path = [](const auto&, const auto&) { return std::optional<std::string>(); },
                                                             .reveal_items = [](const auto&) { return std::optional<std::string>(); },
                                                         }))},
    };
    CommandDispatcher dispatcher = [](BridgeCall call) {
        require(call.context == CallerContext::local, "the dispatcher was reached by a remote call");
        require(call.command != kChannelFetchCommand, "the dispatcher was handed the channel-fetch name");
        require(!call.command.starts_with("plugin:"), "the dispatcher was handed a service command");
        return dispatch_command(std::move(call));
    };
};

const Harness& harness() {
    static const Harness built;
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Harness& h = harness();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view method = take_line(input);
    const std::string_view path = take_line(input);
    const std::string_view content_type = take_line(input);
    const std::string_view origin = take_line(input);
    const std::string_view window_label = take_line(input);
    const auto body = std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());

    const BridgeRequest request{
        .method = method,
        .path = path,
        .content_type = content_type,
        .body = body,
        .origin = origin.empty() ? std::nullopt : std::optional<std::string_view>(origin),
        .window_label = window_label,
        .webview_label = window_label,
    };
    const Reply reply = answer_bridge_request(h.context, {h.services, h.dispatcher}, request, kAppOrigin);

    // The table grants local pages only: nothing a foreign or absent origin sends may succeed.
    if (origin != kAppOrigin) require(!reply.ok, "a call from outside the app's origin succeeded");
    if (!reply.ok) require(reply.value.is_string(), "an error reply is not a JSON string");
    const std::string body_text = reply_body(reply);
    require(Json::accept(body_text), "the reply does not travel as JSON text");
    return 0;
}
