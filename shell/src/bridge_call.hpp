#pragma once
// The value a bridge call is parsed into, once, at the checkpoint, and the reply every call ends in.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace brambleton {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A page passes named arguments as a JSON object, or a byte buffer that travels as raw bytes.
using Arguments = std::variant<Json, Bytes>;

// Local: the caller has the app's own origin. Anything else — another origin, or none at all — is remote.
enum class CallerContext { local, remote };

struct BridgeCall {
    std::string command;        // exactly as the page sent it
    Arguments arguments;
    std::string window_label;   // the window hosting the calling web view
    std::string webview_label;
    CallerContext context = CallerContext::remote;
};

struct Reply {
    bool ok = false;
    Json value;

    static Reply success(Json value) { return {true, std::move(value)}; }
    static Reply error(Json value) { return {false, std::move(value)}; }
};

}  // namespace brambleton
