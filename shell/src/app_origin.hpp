#pragma once
// The app's own origin, served from memory as plain values: the embedded page and its fonts, the
// bridge endpoint, and the hand-over of the page's downloads. A backend turns its engine's request
// into an OriginRequest and the OriginResponse back into its engine's response, nothing more.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "downloads.hpp"

namespace brambleton {

// The page and the fonts are served under the app's origin, and bridge calls from it are local.
inline constexpr char kAppScheme[] = "brambleton";
inline constexpr char kAppOrigin[] = "brambleton://localhost";
// Bridge calls and downloads go to a host of their own, so that each is cross-origin and carries
// the engine's Origin header.
inline constexpr char kBridgeOrigin[] = "brambleton://ipc.localhost";
// Where the page hands over a download: "<bridge origin>/__download?name=<file name>", its bytes as the body.
inline constexpr std::string_view kDownloadPath = "/__download";

// A request to the app's scheme as the engine made it. Everything but the body comes from the
// engine; the page can set none of it.
struct OriginRequest {
    std::string_view uri;
    std::string_view method;
    std::optional<std::string_view> origin;  // the Origin header; nothing when the engine sent none
    std::string_view content_type;
    std::span<const std::uint8_t> body;
    std::string_view window_label;           // of the window whose web view asked
    std::span<const std::string_view> header_names;  // every header the engine sent, for the log
};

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

// Whether answering `request` stores a download: the app's page handing over a file. Storing
// writes to the disk, so a backend may answer such a request later and off its engine's thread.
bool stores_download(const OriginRequest& request);

// Whether a document of `uri` is one of the app's own: its origin, or a blob made by it.
bool is_app_document(std::string_view uri);

}  // namespace brambleton
