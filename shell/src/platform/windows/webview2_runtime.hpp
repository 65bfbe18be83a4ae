#pragma once
// Finding the Microsoft Edge WebView2 Runtime the way its own loader does, without that loader:
// the runtime's folder override first, then the installed runtimes the registry names. It is
// found again for every new environment: the runtime updates itself while the app runs, and the
// folder it was found in at start may be gone.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "runtime_overrides.hpp"
#include "webview2_interfaces.hpp"
#include "win32.hpp"

namespace brambleton::win32 {

struct WebView2Runtime {
    std::wstring folder;          // the versioned runtime folder
    std::wstring client_library;  // EBWebView\x64\EmbeddedBrowserWebView.dll inside it
    bool fixed_version = false;   // named by an override, not installed
    std::wstring version;         // the installed version (`pv`); empty for a fixed-version folder
    std::string found_by;         // how the folder was found, for the log
};

// Fails with the reason no usable runtime was found.
Result<WebView2Runtime> find_webview2_runtime(const RuntimeOverrides& overrides);

// The runtime's environment factory, from its client library, loaded for the life of the process.
struct LoadedRuntime {
    HMODULE library = nullptr;
    webview2::CreateEnvironmentFunction* create_environment = nullptr;
};
// Fails with the reason the runtime cannot be used.
Result<LoadedRuntime> load_webview2_runtime(const WebView2Runtime& runtime);

// A runtime's version, as its environment gives it ("110.0.1587.40", "111.0.1661.6 beta"): the
// four numbers, which compare part by part; a channel's name after them is left out.
using RuntimeVersion = std::array<unsigned long, 4>;
std::optional<RuntimeVersion> parse_runtime_version(std::string_view text);
std::string to_string(const RuntimeVersion& version);

// The oldest runtime with everything the host cannot do without: the app's pages are served
// under its own scheme, and the runtime takes scheme registrations from build 1587 on (major 110).
// An older runtime ignores them and shows an empty window.
inline constexpr RuntimeVersion kOldestUsableRuntime{110, 0, 1587, 0};

}  // namespace brambleton::win32
