#pragma once
// The Windows host's running state: the core every host has, the runtime's environment and the
// open windows, each a Win32 window holding one web view. It lives on the main
// thread, inside the host's run call, and is gone before COM is left.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "com.hpp"
#include "download_store.hpp"
#include "fatal_failure.hpp"
#include "host.hpp"
#include "webview2.hpp"
#include "webview2_loader.hpp"
#include "window_plan.hpp"

namespace brambleton::win32 {

// A failure to set the app up, raised inside one of the runtime's or the system's callbacks: held
// for the event loop (com.hpp), which ends with it.
[[noreturn]] void raise_setup_failure(std::string_view error, std::optional<FailureNotice> notice = std::nullopt,
                                      std::source_location where = std::source_location::current());

struct AppWindow {
    std::string label;
    std::wstring title;
    HWND window = nullptr;  // destroyed by the system when closed, or by the host at its end
    com::ComPtr<ICoreWebView2Controller> controller;
    com::ComPtr<ICoreWebView2_4> webview;
    std::string page_uri;
    WindowPlan plan;
    UniqueGdiObject<HBRUSH> first_colour;  // of the plan, painted until the web view covers the window
};

// The event loop's mailbox: jobs from other threads, run on the loop's thread. A message-only
// window of its own wakes the loop for them: a message posted to the thread itself would be lost
// while a message box runs its own loop.
class EventLoopMailbox {
public:
    EventLoopMailbox();
    ~EventLoopMailbox();
    EventLoopMailbox(const EventLoopMailbox&) = delete;
    EventLoopMailbox& operator=(const EventLoopMailbox&) = delete;
    bool ready() const { return window_ != nullptr; }
    void post(std::function<void()> job);  // from any thread

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void run_posted();

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    HWND window_ = nullptr;
};

struct WindowsHost : HostCore {
    WebView2Loader loader;  // Microsoft's, from beside the program
    com::ComPtr<ICoreWebView2Environment> environment;
    // The runtime's profile: the app's own per-user folder as asked, then the one the environment
    // uses (an administrator's policy or a tool may have named another).
    std::wstring user_data_folder;
    bool log_opened = false;        // beside the first environment's profile, or at the end without one
    bool creation_retried = false;  // since the last web view was created
    bool closing = false;           // the last window is gone: nothing is created any more
    std::deque<ULONGLONG> browser_failures;  // when the runtime's browser process went, lately
    std::map<std::string, std::unique_ptr<AppWindow>, std::less<>> windows;  // the window procedures point into them
    // Shared with the workers that post to it, which may outlive the host by a moment.
    std::shared_ptr<EventLoopMailbox> mailbox = std::make_shared<EventLoopMailbox>();
};

// The top-level window class of the app's windows, registered for the life of the host.
class WindowClass {
public:
    WindowClass(const std::wstring& name, const RgbaImage& icon);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    const std::wstring& name() const { return name_; }
    // Nothing, or why the system would not register the class.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    std::wstring name_;
    UniqueIcon icon_;
    UniqueIcon small_icon_;
    std::optional<std::string> failure_;
};

// Makes the process per-monitor DPI aware (v2 where the system has it); before any window.
void declare_dpi_awareness();

// Creates the Win32 window of a planned window, shown and focused as planned, its client area the
// planned size; the web view comes into it once the environment is ready.
Result<void> create_app_window(WindowsHost& host, const WindowClass& window_class, const WindowPlan& plan);

// The app's per-user data folder, %LOCALAPPDATA%\<identifier>: the runtime's profile and the log.
std::wstring app_data_folder(const AppContext& context);

// Whether the runtime the loader would start now can show the app: what the user is told when
// there is none, or when it is older than the oldest the host can use. Asked before every new
// environment: the runtime updates itself while the app runs.
Result<void> require_usable_runtime(const WindowsHost& host);

// Opens the log in `folder` unless it is open already: the first environment's profile, or the
// app's own folder when no environment was ever made.
void open_log_once(WindowsHost& host, const std::wstring& folder);

// Starts creating the runtime's environment for the host's windows from the runtime loaded last;
// each window gets its web view and its page when the environment is ready.
void create_environment(WindowsHost& host);

// The Downloads folder of the signed-in user, files created with CREATE_NEW, failures shown in a
// message box over the window while it is shown (on their own otherwise). Shown from the event
// loop only, never inside one of the runtime's events: a modal loop there would stall the web view.
DownloadPlatform download_platform(const WindowsHost& host);

// The message a window is posted when the runtime's browser process has gone: every web view of
// the environment is then dead, and the host starts them again from a new environment, out of
// the runtime's event.
inline constexpr UINT kBrowserGoneMessage = WM_APP + 2;
void recover_from_browser_failure(WindowsHost& host);

// The runtime's response to a request, made by the environment from the origin's answer.
com::ComPtr<ICoreWebView2WebResourceResponse> make_web_resource_response(
    ICoreWebView2Environment* environment, const OriginResponse& answer);

// What the window and web-view groups are told of the host's windows.
WindowPlatform window_platform(const WindowsHost& host);

// Answers the requests of the window's web view to the app's scheme, on both of its hosts.
void serve_app_origin(WindowsHost& host, AppWindow& app_window);

// What happens when a window is gone: its web view is closed and released, and the last one
// ends the event loop.
void on_window_destroyed(WindowsHost& host, HWND window);

}  // namespace brambleton::win32
