#pragma once
// What the fuzz targets share: the framing of their inputs, the promise check, and the bridge's
// routes as the app's window has them (the groups a page can reach without a window).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "host.hpp"
#include "lib.hpp"
#include "startup.hpp"

namespace brambleton::fuzz {

// A broken promise is a crash, so libFuzzer keeps the input that shows it.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "promise broken: %s\n", promise);
    std::abort();
}

// Inputs are lines, so that seeds stay readable and mutations keep the fields apart; the last
// field takes the rest. A missing line is empty.
inline std::string_view take_line(std::string_view& input) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return line;
}

// One input as a request: method \n path or URI \n content type \n origin \n window label \n body.
// An empty origin line stands for a request without an Origin header.
struct FramedRequest {
    std::string_view method;
    std::string_view target;
    std::string_view content_type;
    std::string_view origin;
    std::string_view window_label;
    std::span<const std::uint8_t> body;

    std::optional<std::string_view> origin_header() const {
        return origin.empty() ? std::nullopt : std::optional<std::string_view>(origin);
    }
};

inline FramedRequest read_framed_request(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    FramedRequest request;
    request.method = take_line(input);
    request.target = take_line(input);
    request.content_type = take_line(input);
    request.origin = take_line(input);
    request.window_label = take_line(input);
    request.body = std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    return request;
}

// Every group must only ever see calls that the table admitted, and so with their grants.
inline GroupHandler admitted_only(GroupHandler group) {
    return [group = std::move(group)](std::string_view command, const BridgeCall& call, std::span<const Grant> grants) {
        require(!grants.empty(), "a group was reached without a grant");
        require(call.caller == CallerContext::local, "a group was reached by a remote call");
        return group(command, call, grants);
    };
}

// A host with no window: the window and web-view groups find none.
inline WindowPlatform no_windows() {
    return WindowPlatform{
        .labels = [] { return std::vector<std::string>{}; },
        .facts = [](std::string_view) -> std::optional<WindowFacts> { return std::nullopt; },
        .toggle_maximize = [](std::string_view) {},
        .hide = [](std::string_view) {},
        .prefers_dark_theme = [] { return false; },
    };
}

// The groups the program runs, as it registers them; the opener launches nothing, since the
// fuzzer is about what reaches it, not the system's handler.
inline GroupTable program_group_table(const AppContext& context, const WindowPlatform& windows) {
    GroupTable table = start_groups({context, windows}, program_groups([] {
        const auto nothing = [](const auto&...) -> Result<void> { return {}; };
        return OpenerLauncher{.open_url = nothing, .open_path = nothing, .reveal_items = nothing};
    }));
    for (auto& [name, group] : table) group.handler = admitted_only(std::move(group.handler));
    return table;
}

struct Harness {
    AppContext context = build_app_context(generated::page_table).value();
    WindowPlatform windows = no_windows();
    GroupTable groups = program_group_table(context, windows);
    CommandDispatcher dispatcher = [](BridgeCall call) {
        require(call.caller == CallerContext::local, "the dispatcher was reached by a remote call");
        require(call.command != kChannelFetchCommand, "the dispatcher was handed the channel-fetch name");
        require(!call.target, "the dispatcher was handed a group command");
        return dispatch_command(std::move(call));
    };
};

inline const Harness& harness() {
    static const Harness built;
    return built;
}

}  // namespace brambleton::fuzz
