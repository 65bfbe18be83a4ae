// Drives one bridge request per input through the whole checkpoint: parsing, the permission
// table, the routing and the groups a page can reach without a window.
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
#include "origin_request.hpp"

using namespace brambleton;
using namespace brambleton::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Harness& h = harness();
    const FramedRequest input = read_framed_request(data, size);
    // Only a path under the bridge's prefix reaches the checkpoint; what follows names the command.
    if (!input.target.starts_with(kBridgePathPrefix)) return 0;
    BridgeRequest request{
        .method = input.method,
        .encoded_command = input.target.substr(kBridgePathPrefix.size()),
        .content_type = input.content_type,
        .body = {input.body.begin(), input.body.end()},
        .origin = input.origin_header(),
        .window_label = input.window_label,
    };
    const Reply reply = answer_bridge_request(h.context, {h.groups, h.dispatcher}, std::move(request), kAppOrigin);

    // The table grants local pages only: nothing a foreign or absent origin sends may succeed.
    if (input.origin != kAppOrigin) require(!reply.ok, "a call from outside the app's origin succeeded");
    if (!reply.ok) require(reply.value.is_string(), "an error reply is not a JSON string");
    const std::string body_text = reply_body(reply);
    require(Json::accept(body_text), "the reply does not travel as JSON text");
    return 0;
}
