#pragma once
// The options the program hands the runtime when it creates the environment: a COM object of the
// program's own, read by the runtime through four separate interfaces.

#include <string>
#include <vector>

#include "com.hpp"
#include "webview2.hpp"

namespace brambleton::win32 {

// A URI scheme the runtime is to treat as the program's own: its requests reach the program's
// handler, and pages may be navigated to it.
struct CustomScheme {
    std::wstring name;
    std::vector<std::wstring> allowed_origins;  // origins whose fetches and posts may reach it
    bool treat_as_secure = true;                // a secure context, like https
    bool has_authority = true;                  // scheme://host/path, with the origin scheme://host
};

com::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::vector<CustomScheme> schemes);

}  // namespace brambleton::win32
