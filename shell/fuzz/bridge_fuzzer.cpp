// Drives one bridge request per input through the whole checkpoint: parsing, the permission
// table, the routing and the services a page can reach without a window.
//
// Input framing, chosen so that seeds stay readable and mutations keep the fields apart:
//   method \n path \n content type \n origin \n window label \n body (the rest, newlines included)
// An empty origin line stands for a request without an Origin header. Missing lines are empty.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_harness.hpp"

using namespace brambleton;
using namespace brambleton::fuzz;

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
