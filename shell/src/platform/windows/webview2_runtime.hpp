#pragma once
// Finding the Microsoft Edge WebView2 Runtime the way its own loader does, without that loader:
// the runtime's folder override first, then the installed runtimes the registry names.

#include <string>

#include "result.hpp"
#include "webview2_interfaces.hpp"
#include "win32.hpp"

namespace brambleton::win32 {

struct WebView2Runtime {
    std::wstring folder;          // the versioned runtime folder
    std::wstring client_library;  // EBWebView\x64\EmbeddedBrowserWebView.dll inside it
    bool fixed_version = false;   // named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, not installed
    std::string found_by;         // how the folder was found, for the log
};

// Fails with the reason no usable runtime was found.
Result<WebView2Runtime> find_webview2_runtime();

// The runtime's environment factory, from its client library, loaded for the life of the process.
struct LoadedRuntime {
    HMODULE library = nullptr;
    webview2::CreateEnvironmentFunction* create_environment = nullptr;
};
// Fails with the reason the runtime cannot be used.
Result<LoadedRuntime> load_webview2_runtime(const WebView2Runtime& runtime);

}  // namespace brambleton::win32
