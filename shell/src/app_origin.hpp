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
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "download_store.hpp"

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
};

OriginResponse answer_origin_request(const AppOriginServer& server, const OriginRequest& request);

// A file the app's page hands over for the Downloads folder: exactly what storing it takes.
struct DownloadHandover {
    std::string window_label;
    std::string suggested_name;
    std::vector<std::uint8_t> contents;
};

// The hand-over `request` carries: nothing unless it is the app's page posting a file to the
// download path with a body of exactly the length it declares (and not empty: no save file is).
// Storing writes to the disk, so a backend may store it later and off its engine's thread, then
// answer with handover_answer. Anything else sent there is refused by answer_origin_request,
// which stores nothing.
std::optional<DownloadHandover> download_handover(const OriginRequest& request);
OriginResponse handover_answer(bool stored);

// Whether `request` is a bridge call of the command group `group` ("plugin:<group>|…"). Only where it
// is answered may depend on this; the bridge's checkpoint parses and checks it as any other.
bool calls_group(const OriginRequest& request, std::string_view group);

// Whether a document of `uri` is one of the app's own: its origin, or a blob made by it.
bool is_app_document(std::string_view uri);

}  // namespace brambleton
