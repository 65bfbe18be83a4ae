#pragma once
// The app's own origin, served from memory as plain values: the embedded page and its fonts, the
// bridge endpoint, and the hand-over of the page's downloads. A backend turns its engine's request
// into an OriginRequest and the OriginResponse back into its engine's response, nothing more.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "download_store.hpp"
#include "fatal_failure.hpp"
#include "opener_launcher.hpp"
#include "saved_copies.hpp"

namespace brambleton {

// The page and the fonts are served under the app's origin, and bridge calls from it are local.
inline constexpr char kAppScheme[] = "brambleton";
inline constexpr char kAppOrigin[] = "brambleton://localhost";
// The shell's own endpoints, bridge calls and download hand-overs, answer on a host of their own,
// so that each request is cross-origin and carries the engine's Origin header.
inline constexpr char kIpcOrigin[] = "brambleton://ipc.localhost";
// Where the page hands over a download: "<bridge origin>/__download?name=<file name>&length=<bytes>",
// its bytes as the body. The length is the page's count of the bytes it sends: a body that arrives
// with any other number of bytes was cut short or padded on the way, and is never stored.
inline constexpr std::string_view kDownloadPath = "/__download";
// Where the page asks to see copies it handed over in the file manager: "<bridge origin>/__reveal?id=<id>&id=<id>…",
// with the ids the hand-overs were answered with (`{"name": <stored name>, "id": <id>}`).
inline constexpr std::string_view kRevealPath = "/__reveal";

// A request to the app's scheme as the engine made it. Everything but the body comes from the
// engine; the page can set none of it.
struct OriginRequest {
    std::string uri;
    std::string method;
    std::optional<std::string> origin;  // the Origin header; nothing when the engine sent none
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::string window_label;              // of the window whose web view asked
    std::vector<std::string> header_names;  // every header the engine sent, for the log
};

// A request body read whole from an engine's stream: `read` fills what it is given and says how
// many bytes it put there, 0 at the end or when the stream fails.
std::vector<std::uint8_t> read_request_body(const std::function<std::size_t(std::span<std::uint8_t>)>& read);

struct Header {
    std::string name;
    std::string value;
};

struct OriginResponse {
    int status = 200;
    std::vector<Header> headers;  // Content-Type first
    std::string body;

    // The value of the header `name` (compared without case), empty when there is none.
    std::string_view header(std::string_view name) const;
};

// What the origin answers from.
struct AppOriginServer {
    const AppContext& context;
    BridgeRoutes routes;
    const DownloadPlatform& downloads;
    SavedCopies& saved_copies;     // of this run, each stored copy under the id its page was given
    const OpenerLauncher& opener;  // the system's, to show the copies in their folder
};

// A file the app's page hands over for the Downloads folder: exactly what storing it takes.
struct DownloadHandover {
    std::string window_label;
    std::string suggested_name;
    std::vector<std::uint8_t> contents;
    // The Downloads folder, looked up on the event loop's thread (where the platform may look it
    // up) before the file is stored off it.
    std::string folder;
};

// What one request to the app's scheme is, decided once by classify_request; everything after
// dispatches on it.
struct AssetRequest {  // the page or a font, under the app's origin
    std::string path;
};
struct PreflightRequest {};  // the engine asking the bridge host for leave
struct CallRequest {  // a bridge call, parsed
    BridgeCall call;
};
struct HandoverRequest {  // the app's page handing over a file that arrived whole
    DownloadHandover handover;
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
// answered (failure_answer).
enum class Endpoint { asset, preflight, bridge_call, handover, reveal, other };
struct FailedRequest {  // one that could not even be read: answered as its failure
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

// What `request` is, read once (classify_request.cpp): its host, its path, its method, its origin,
// the bridge call it carries (by `groups`, whether that call leaves the event loop), the hand-over
// it carries. A failure while reading it makes it a FailedRequest, answered as such: nothing
// escapes.
ClassifiedRequest classify_request(const OriginRequest& request, const GroupTable& groups);

// What a request was sent for, by its URI and method alone.
Endpoint endpoint_of(const OriginRequest& request);
Endpoint endpoint_of(const ClassifiedRequest& request);

// A bridge call's parts, read strictly, or the error reply a malformed one gets (a protocol
// refusal, answered as it is); part of the classification.
ParsedCall parse_bridge_request(const BridgeRequest& request, std::string_view app_origin);

// The answer to a classified request, and why its file was not stored when it is a hand-over
// that could not be. A hand-over is stored here and nowhere else; whoever calls this for one that
// leaves the event loop is off it.
struct OriginAnswer {
    OriginResponse response;
    std::optional<Error> not_stored;
    bool failed = false;  // the answer is a failure's (failure_answer)
};
// Nothing escapes: a failure while answering (a group's handler, storing, making the answer) is
// the request's answer (failure_answer), and the app goes on.
OriginAnswer answer_request(const AppOriginServer& server, const ClassifiedRequest& request);

// The answer to a request whose answering failed with `failure`, as the page's side expects it:
// a hand-over 500 with the failure shown as a file not stored, a call the error reply naming the
// failure, anything else 500. The log says what failed and where.
OriginAnswer failure_answer(Endpoint endpoint, bool leave_for_app_page, const Error& failure);

// The answer when a request that must leave the event loop cannot be kept open past the engine's
// event: refused, and not with 500, so that the page's hand-over script knows the shell has shown
// the player nothing and gives the bytes to the engine's own download where it can.
OriginResponse cannot_wait_answer(const ClassifiedRequest& request);

// Whether a document of `uri` is one of the app's own: its origin, or a blob made by it.
bool is_app_document(std::string_view uri);

// Whether the window's main frame may show `uri`: only the app's own documents (and the engine's
// blank page) fill the window, so a link or a dropped file never replaces the editor.
bool main_frame_may_show(std::string_view uri);

}  // namespace brambleton
