#pragma once
// The Windows host's running state: the app context, the routes of the bridge, the runtime's
// environment and the open windows, each a Win32 window holding one web view. It lives on the main
// thread, inside the host's run call, and is gone before COM is left.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "com.hpp"
#include "downloads.hpp"
#include "failure.hpp"
#include "host.hpp"
#include "webview2_interfaces.hpp"
#include "webview2_runtime.hpp"

namespace brambleton::win32 {

// The dark base of the page's own background, shown before and under the page: no white flash.
inline constexpr COLORREF kPageBaseColor = RGB(0x1A, 0x08, 0x00);

// A failure to set the app up: reported as "Failed to setup app: …" after the user was told.
class SetupError : public LocatedError {
public:
    explicit SetupError(const std::string& report, std::source_location where = std::source_location::current());
    SetupError(const std::string& report, std::wstring user_message,
               std::source_location where = std::source_location::current());
    const std::wstring& user_message() const { return user_message_; }

private:
    std::wstring user_message_;
};

struct AppWindow {
    std::string label;
    std::wstring title;
    HWND window = nullptr;  // destroyed by the system when closed, or by the host at its end
    com::ComPtr<webview2::ICoreWebView2Controller> controller;
    com::ComPtr<webview2::ICoreWebView2_4> webview;
    std::string page_uri;
};

struct WindowsHost {
    AppContext context;
    ServiceTable services;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;  // in the order every host gives its pages
    DownloadPlatform downloads;
    LoadedRuntime runtime;
    bool runtime_fixed_version = false;
    com::ComPtr<webview2::ICoreWebView2Environment> environment;
    std::map<std::string, std::unique_ptr<AppWindow>, std::less<>> windows;  // the window procedures point into them
};

// The top-level window class of the app's windows, registered for the life of the host.
class WindowClass {
public:
    WindowClass(const std::wstring& name, const RgbaImage& icon);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    const std::wstring& name() const { return name_; }

private:
    std::wstring name_;
    UniqueGdiObject<HBRUSH> background_;
    UniqueIcon icon_;
    UniqueIcon small_icon_;
};

// Creates the Win32 window of a configured window, shown and focused, its client area the
// configured size; the web view comes into it once the environment is ready.
AppWindow& create_app_window(WindowsHost& host, const WindowClass& window_class, const WindowConfig& config);

// Starts creating the runtime's environment for the host's windows; each window gets its web
// view and its page when the environment is ready.
void create_environment(WindowsHost& host);

// The message a window is posted to show a failed download from the event loop, never from inside
// one of the runtime's events; its LPARAM owns a heap-allocated DownloadErrorMessage.
inline constexpr UINT kShowDownloadErrorMessage = WM_APP + 1;
struct DownloadErrorMessage {
    std::wstring title;
    std::wstring detail;
};

// The Downloads folder of the signed-in user, files created with CREATE_NEW, failures posted to
// the window (or shown on their own when no window has the label).
DownloadPlatform download_platform(const WindowsHost& host);
void show_download_error(HWND owner, LPARAM message);

// The read-only commands of the window and web-view groups, for the host's windows.
ServiceHandler window_service(const WindowsHost& host);
ServiceHandler webview_service(const WindowsHost& host);

// Answers the requests of the window's web view to the app's scheme, on both of its hosts.
void serve_app_origin(WindowsHost& host, AppWindow& app_window);

// What happens when a window is gone: its web view is closed and released, and the last one
// ends the event loop.
void on_window_destroyed(WindowsHost& host, HWND window);

}  // namespace brambleton::win32
