#pragma once
// Microsoft's WebView2Loader.dll, which ships beside the program. It finds the WebView2 runtime as
// Microsoft documents it — the overrides and policies administrators and tools set, the release
// channels, what an elevated process may still be told — and starts it; Microsoft keeps it in step
// with the runtime, whose entry points are not the program's to rely on. The program loads it
// explicitly, from its own folder only: a file of that name in the current folder or on the PATH
// is never taken, and a missing one is the program's own message, not the system's.

#include <string>

#include "fatal_failure.hpp"
#include "result.hpp"
#include "webview2.hpp"

namespace brambleton::win32 {

inline constexpr const wchar_t* kLoaderFileName = L"WebView2Loader.dll";

// The oldest runtime with everything the host cannot do without: the app's pages are served under
// its own scheme, and the runtime takes scheme registrations from build 1587 on (major 110). An
// older one ignores them and shows an empty window. The same figure as the options' target
// compatible version.
inline constexpr const wchar_t* kOldestUsableRuntime = L"110.0.1587.0";

class WebView2Loader {
public:
    // The loader beside the program, or the failure the player is shown (a missing file, a file
    // that is not Microsoft's loader).
    static Result<WebView2Loader> load_beside_program();

    // The runtime the loader would start now, as its version ("110.0.1587.40", "111.0.1661.6 beta"),
    // or why there is none.
    Result<std::wstring> available_browser_version() const;
    // Below zero when `version` is older than `other`, zero when the same, above zero when newer.
    Result<int> compare_versions(const std::wstring& version, const std::wstring& other) const;
    // Starts creating an environment on the runtime the loader finds (no folder of the program's
    // own: only the documented overrides name one).
    HRESULT create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

private:
    UniqueModule library_;
    decltype(&GetAvailableCoreWebView2BrowserVersionString) available_version_ = nullptr;
    decltype(&CompareBrowserVersions) compare_versions_ = nullptr;
    decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment_ = nullptr;
};

}  // namespace brambleton::win32
