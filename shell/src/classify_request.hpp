#pragma once
// What one request to the app's scheme is, read once into the value everything after dispatches
// on: where it was sent (its host, its path, its query decoded, once), whether the app's own page
// sent it (decided once), the bridge call it carries (parsed strictly, its group looked up once),
// the hand-over it carries (checked whole), and whether answering it leaves the event loop.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "bridge.hpp"
#include "fatal_failure.hpp"
#include "origin_request.hpp"

namespace brambleton {

struct AssetRequest {  // the page or a font, under the app's origin
    std::string path;
};
struct PreflightRequest {};  // the engine asking the bridge host for leave
struct CallRequest {  // a bridge call, parsed, with the group it addresses (none for the program's own)
    BridgeCall call;
    const RunningGroup* group = nullptr;
};
struct HandoverRequest {  // the app's page handing over a file that arrived whole
    std::string suggested_name;
    std::vector<std::uint8_t> contents;
    std::string folder;  // the Downloads folder, asked for on the event loop's thread
};
struct RevealRequest {  // the app's page asking to see copies it handed over, by their ids
    std::vector<std::string> ids;
};
struct RefusedRequest {  // answered at once with its refusal
    enum class Why { not_found, forbidden, incomplete, unusable_name, no_copies_named, malformed_call };
    Why why = Why::not_found;
    Reply reply;           // a malformed call's error reply
    std::string log_line;  // what the log says of it; empty for nothing
};
// What a request was sent for, told from where it was sent: how a failure while answering it is
// answered (failure_answer, app_origin.hpp).
enum class Endpoint { asset, preflight, bridge_call, handover, reveal, other };
struct FailedRequest {  // one whose reading failed: answered as its failure
    Endpoint endpoint = Endpoint::other;
    Error failure;
};
using RequestKind = std::variant<AssetRequest, PreflightRequest, CallRequest, HandoverRequest, RevealRequest,
                                 RefusedRequest, FailedRequest>;

struct ClassifiedRequest {
    RequestKind kind;
    std::string window_label;  // of the window whose web view asked
    // Whether the app's own page asked the bridge host: its answers then carry the page's leave
    // to read them.
    bool leave_for_app_page = false;
    // Whether answering may block (a hand-over writes to the disk, showing copies and a call of a
    // group that leaves the event loop may wait for a program): it is then answered off the event loop.
    bool leaves_event_loop = false;
};

// What classifying asks of the host: its groups, and its Downloads folder for a hand-over.
struct ClassifyingHost {
    const GroupTable& groups;
    const std::function<std::string()>& downloads_folder;
};

// What `request` is; it is taken over (a hand-over's bytes and a call's arguments move on). A
// failure while reading it makes it a FailedRequest: nothing escapes.
ClassifiedRequest classify_request(OriginRequest request, const ClassifyingHost& host);

Endpoint endpoint_of(const ClassifiedRequest& request);
// The same, of a request that could not be read whole, by where it was sent.
Endpoint endpoint_of(const OriginRequest& request);

}  // namespace brambleton
