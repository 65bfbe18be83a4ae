#pragma once
// Finding the Microsoft Edge WebView2 Runtime the way its own loader does, without that loader:
// the runtime's folder override first, then the installed runtimes the registry names.

#include <string>
#include <variant>

#include "win32.hpp"
// After the Win32 headers, which it needs.
#include <unknwn.h>

namespace brambleton::win32 {

struct WebView2Runtime {
    std::wstring folder;          // the versioned runtime folder
    std::wstring client_library;  // EBWebView\x64\EmbeddedBrowserWebView.dll inside it
    bool fixed_version = false;   // named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, not installed
};

struct RuntimeNotFound {
    std::string reason;
};

std::variant<WebView2Runtime, RuntimeNotFound> find_webview2_runtime();

// The runtime's environment factory, from its client library, loaded for the life of the process.
using CreateEnvironmentFunction = HRESULT STDAPICALLTYPE(bool check_running_instance, int runtime_type,
                                                          PCWSTR user_data_folder, IUnknown* environment_options,
                                                          IUnknown* created_handler);
struct LoadedRuntime {
    HMODULE library = nullptr;
    CreateEnvironmentFunction* create_environment = nullptr;
};
std::variant<LoadedRuntime, std::string> load_webview2_runtime(const WebView2Runtime& runtime);

}  // namespace brambleton::win32
