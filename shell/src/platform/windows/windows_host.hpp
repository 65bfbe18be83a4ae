#pragma once
// The Windows host's running state: the core every host has, the runtime's environment and the
// open windows, each a Win32 window holding one web view. It lives on the main
// thread, inside the host's run call, and is gone before COM is left.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "com.hpp"
#include "downloads.hpp"
#include "failure.hpp"
#include "host.hpp"
#include "webview2_interfaces.hpp"
#include "runtime_overrides.hpp"
#include "webview2_runtime.hpp"
#include "window_plan.hpp"

namespace brambleton::win32 {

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
    WindowPlan plan;
    UniqueGdiObject<HBRUSH> first_colour;  // of the plan, painted until the web view covers the window
};

// A request to the app's scheme that is answered off the main thread: a download the page handed
// over (the disk may be slow) or a call of the opener (the system's handler may take its time and
// pump messages). The runtime waits for the answer through its deferral. The worker sees only what
// its job needs; the COM objects stay on the main thread.
struct DeferredRequest {
    HWND window = nullptr;
    std::string window_label;
    com::ComPtr<webview2::ICoreWebView2WebResourceRequestedEventArgs> args;
    com::ComPtr<webview2::ICoreWebView2Deferral> deferral;

    // Written by the worker, read on the main thread once `answered` is set.
    OriginResponse reply;
    struct Failure {
        std::string title;
        std::string detail;
    };
    std::vector<Failure> failures;
    std::atomic<bool> answered = false;
    std::jthread worker;  // the last member: joined before anything it writes goes away
};

struct WindowsHost : HostCore {
    RuntimeOverrides overrides;  // read once, at start
    LoadedRuntime runtime;       // found for the environment being made
    bool runtime_fixed_version = false;
    com::ComPtr<webview2::ICoreWebView2Environment> environment;
    std::wstring user_data_folder;  // the runtime's profile, per user
    bool creation_retried = false;  // since the last web view was created
    bool closing = false;           // the last window is gone: nothing is created any more
    std::deque<ULONGLONG> browser_failures;  // when the runtime's browser process went, lately
    std::map<std::string, std::unique_ptr<AppWindow>, std::less<>> windows;  // the window procedures point into them
    // The last members: their threads are joined before anything they read goes away.
    std::list<std::jthread> background_jobs;
    std::list<std::unique_ptr<DeferredRequest>> deferred_requests;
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
    UniqueIcon icon_;
    UniqueIcon small_icon_;
};

// Makes the process per-monitor DPI aware (v2 where the system has it); before any window.
void declare_dpi_awareness();

// Creates the Win32 window of a planned window, shown and focused as planned, its client area the
// planned size; the web view comes into it once the environment is ready.
AppWindow& create_app_window(WindowsHost& host, const WindowClass& window_class, const WindowPlan& plan);

// The app's per-user data folder, %LOCALAPPDATA%\<identifier>: the runtime's profile and the log.
std::wstring app_data_folder(const AppContext& context);

// Finds the runtime, as its loader would now, and loads it for the next environment; the user is
// told when there is none.
void load_runtime(WindowsHost& host);

// Starts creating the runtime's environment for the host's windows from the runtime loaded last;
// each window gets its web view and its page when the environment is ready.
void create_environment(WindowsHost& host);

// Stops the app, the user told to update the runtime, when the environment's browser is older
// than the oldest runtime the host can use.
void require_usable_runtime(std::string_view browser_version);

// The Downloads folder of the signed-in user, files created with CREATE_NEW, failures shown in a
// message box over the window while it is shown (on their own otherwise). Called from the event
// loop only: the runtime's events hand their downloads to answer_later.
DownloadPlatform download_platform(const WindowsHost& host);

// Store the hand-over, or answer the opener's call, on a thread of its own with a COM apartment
// of its own, and defer the runtime's request until then; false, with nothing started, when the
// runtime cannot defer it.
bool store_later(WindowsHost& host, HWND window, DownloadHandover handover,
                 webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
bool answer_later(WindowsHost& host, HWND window, const OriginRequest& opener_call,
                  webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
// The message a window is posted when a request of its web view has been answered off the main
// thread: the runtime gets its answer, and the user is told of a failed download, from the event loop.
inline constexpr UINT kDeferredAnsweredMessage = WM_APP + 1;
void finish_answered_requests(WindowsHost& host, HWND window);
// As the window goes: waits for its requests still being answered and answers them all.
void finish_requests_of_window(WindowsHost& host, HWND window);

// Runs `job` on a thread of its own with a COM apartment of its own (for the system's shell
// functions), without waiting for it; the host waits for every such job before it ends.
void run_in_background(WindowsHost& host, std::function<void()> job);

// The message a window is posted when the runtime's browser process has gone: every web view of
// the environment is then dead, and the host starts them again from a new environment, out of
// the runtime's event.
inline constexpr UINT kBrowserGoneMessage = WM_APP + 2;
void recover_from_browser_failure(WindowsHost& host);

// The runtime's response to a request, made by the environment from the origin's answer.
com::ComPtr<webview2::ICoreWebView2WebResourceResponse> make_web_resource_response(
    webview2::ICoreWebView2Environment* environment, const OriginResponse& answer);

// What the window and web-view groups are told of the host's windows.
WindowPlatform window_platform(const WindowsHost& host);

// Answers the requests of the window's web view to the app's scheme, on both of its hosts.
void serve_app_origin(WindowsHost& host, AppWindow& app_window);

// What happens when a window is gone: its web view is closed and released, and the last one
// ends the event loop.
void on_window_destroyed(WindowsHost& host, HWND window);

}  // namespace brambleton::win32
