#pragma once
// A request to the app's scheme as plain values, and its answer: what a backend hands the core and
// gets back. The app's page and fonts are served under the app's origin; the shell's own endpoints
// (bridge calls, hand-overs of downloads, copies to show) under a host of their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambleton {

// The page and the fonts are served under the app's origin, and bridge calls from it are local.
inline constexpr char kAppScheme[] = "brambleton";
inline constexpr char kAppOrigin[] = "brambleton://localhost";
// The shell's own endpoints answer on a host of their own, so that each request is cross-origin
// and carries the engine's Origin header.
inline constexpr char kIpcOrigin[] = "brambleton://ipc.localhost";
// Where pages send their calls: "<bridge host>/__bridge/<percent-encoded command name>".
inline constexpr std::string_view kBridgePathPrefix = "/__bridge/";
// Where the page hands over a download: "<bridge host>/__download?name=<file name>&length=<bytes>",
// its bytes as the body. The length is the page's count of the bytes it sends: a body that arrives
// with any other number of bytes was cut short or padded on the way, and is never stored.
inline constexpr std::string_view kDownloadPath = "/__download";
// Where the page asks to see copies it handed over in the file manager: "<bridge host>/__reveal?id=<id>&id=<id>…",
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
    std::string window_label;               // of the window whose web view asked
    std::vector<std::string> header_names;  // every header the engine sent, for the log
};

// What a backend reads of its engine's request, each part through its engine's accessor.
struct EngineRequest {
    std::string uri;
    std::string method;
    std::function<std::optional<std::string>(std::string_view name)> header;  // nothing when not sent
    std::vector<std::string> header_names;
    // Fills what it is given and says how many bytes it put there: 0 at the end, or when the
    // stream fails.
    std::function<std::size_t(std::span<std::uint8_t>)> read_body;
};

// The request a backend hands the core, from what its engine gives: the one place both backends
// read the headers the core looks at and the body.
OriginRequest origin_request_from(EngineRequest engine, std::string window_label);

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

// Whether a document of `uri` is one of the app's own: its origin, or a blob made by it.
bool is_app_document(std::string_view uri);

// Whether the window's main frame may show `uri`: only the app's own documents (and the engine's
// blank page) fill the window, so a link or a dropped file never replaces the editor.
bool main_frame_may_show(std::string_view uri);

}  // namespace brambleton
