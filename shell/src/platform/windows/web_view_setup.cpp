// The web view of each window, on the WebView2 runtime: the environment with the app's scheme and
// a user data folder of the app's own, then per window a controller filling the window, the
// settings, the page scripts and, once the runtime has taken every script, the page.
#include <memory>
#include <string>

#include "app_log.hpp"
#include "environment_options.hpp"
#include "windows_host.hpp"
// After the Win32 headers, which it needs.
#include <shlobj.h>

namespace brambleton::win32 {
namespace {

using com::ComPtr;

std::string failed(const std::string& what, HRESULT result) { return what + ": " + hresult_message(result); }

// The report points at the call that failed, not at this helper.
void check(HRESULT result, const std::string& what, std::source_location where = std::source_location::current()) {
    if (FAILED(result)) raise_setup_failure(failed(what, result), std::nullopt, where);
}


// The runtime adds a document script to every frame of every origin: the app's scripts stay out
// of foreign frames by looking where they are first.
std::wstring for_app_frames_only(std::string_view script) {
    return widen("if (location.origin === \"" + std::string(kAppOrigin) + "\") {\n" + std::string(script) + "\n}\n");
}

// Only the app's own documents may fill the window: a link or a dropped file must not replace the
// editor. The runtime raises this event for the main frame only.
void keep_main_frame_on_app_origin(ICoreWebView2* webview) {
    EventRegistrationToken token{};
    check(webview->add_NavigationStarting(
              com::make_handler<ICoreWebView2NavigationStartingEventHandler>(
                  [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* navigation) {
                      com::CoTaskString uri;
                      if (FAILED(navigation->get_Uri(uri.put()))) return;
                      const std::string target = uri.utf8();
                      const bool allowed = main_frame_may_show(target);
                      if (!allowed) navigation->put_Cancel(TRUE);
                      log_line((allowed ? "navigation: starting " : "navigation: cancelled ") + target);
                  })
                  .get(),
              &token),
          "cannot watch the web view's navigations");
}

void apply_settings(ICoreWebView2* webview, const WebViewPlan& plan) {
    ComPtr<ICoreWebView2Settings> settings;
    check(webview->get_Settings(settings.put()), "cannot read the web view's settings");
    settings->put_IsScriptEnabled(plan.javascript ? TRUE : FALSE);
    // No developer tools (nor their context menu entry) unless the window asks for them.
    settings->put_AreDevToolsEnabled(plan.devtools ? TRUE : FALSE);
    // Ctrl with the mouse wheel, and pinching; the zoom keys stay off with the browser's other keys below.
    settings->put_IsZoomControlEnabled(plan.zoom_hotkeys ? TRUE : FALSE);
    if (plan.user_agent) {
        const auto with_user_agent = settings.query<ICoreWebView2Settings2>();
        if (!with_user_agent)
            raise_setup_failure("the Microsoft Edge WebView2 Runtime is too old for this app's user agent: please update it");
        check(with_user_agent->put_UserAgent(widen(*plan.user_agent).c_str()), "cannot set the web view's user agent");
    }
    settings->put_AreHostObjectsAllowed(FALSE);
    // The browser's own keys would reload the page (F5, Ctrl+R) and drop every unsaved edit, or
    // print it (Ctrl+P); an editor has none of them. Keys the page handles still reach it. A
    // runtime too old for the setting keeps its keys.
    if (const auto newer = settings.query<ICoreWebView2Settings3>()) newer->put_AreBrowserAcceleratorKeysEnabled(FALSE);
}

// The opener's call for a link the user opened as a new window, as the window's own page would
// send it through the bridge: the same request, checked and answered the same way.
OriginRequest opener_call_for(const std::string& label, const std::string& url) {
    const std::string body = Json{{"url", url}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    return OriginRequest{.uri = std::string(kIpcOrigin) + std::string(kBridgePathPrefix) + "plugin%3Aopener%7Copen_url",
                         .method = "POST",
                         .origin = std::string(kAppOrigin),
                         .content_type = "application/json",
                         .body = {body.begin(), body.end()},
                         .window_label = label,
                         .header_names = {}};
}

// The runtime would open a window of its own for window.open, a middle click or a link with a
// target, and nothing of the app would control it. Every such request is refused; a link the
// user opened goes to the opener instead, through the bridge like the page's own link clicks, so
// that the permission table and the opener's scope decide, off the runtime's event.
void refuse_new_windows(WindowsHost& host, ICoreWebView2* webview, const std::string& label) {
    EventRegistrationToken token{};
    check(webview->add_NewWindowRequested(
              com::make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                  [&host, label](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* request) {
                      request->put_Handled(TRUE);
                      BOOL user_initiated = FALSE;
                      com::CoTaskString uri;
                      if (FAILED(request->get_IsUserInitiated(&user_initiated)) || !user_initiated) return;
                      if (FAILED(request->get_Uri(uri.put()))) return;
                      // Nobody reads the answer: a link the opener would not open is only logged.
                      Responder logged{
                          .answer = [](const OriginResponse& answer) noexcept {
                              if (answer.status == 200) return;
                              try {
                                  log_line("a link opened as a new window was not opened: " + answer.body);
                              } catch (...) {
                              }
                          },
                          .defer = [] { return true; },
                      };
                      host.scheme_requests.serve(host.origin_server(), opener_call_for(label, uri.utf8()), std::move(logged));
                  })
                  .get(),
              &token),
          "cannot watch the web view's new windows");
}

// The runtime takes scripts asynchronously; the page is loaded only after it has taken the last
// one, so that the very first document gets them all.
void add_scripts_then_navigate(const WindowsHost& host, AppWindow& app_window) {
    const ComPtr<ICoreWebView2_4> webview = app_window.webview;
    const auto remaining = std::make_shared<std::size_t>(host.page_scripts.size());
    auto navigate = [webview, uri = widen(app_window.page_uri)] {
        check(webview->Navigate(uri.c_str()), "cannot load the page");
    };
    if (*remaining == 0) return navigate();
    for (const std::string_view script : host.page_scripts) {
        const std::wstring source = for_app_frames_only(script);
        check(webview->AddScriptToExecuteOnDocumentCreated(
                  source.c_str(),
                  com::make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                      [remaining, navigate](HRESULT error, LPCWSTR) {
                          check(error, "the web view did not take a page script");
                          if (--*remaining == 0) navigate();
                      })
                      .get()),
              "cannot add a page script");
    }
}

// Whether a creation that failed with `error` is worth one more attempt from a new environment.
// ERROR_INVALID_STATE says a browser already runs on the folder with other options: a new
// environment would meet the same browser.
bool may_retry(const WindowsHost& host, HRESULT error) {
    return !host.creation_retried && error != HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
}

// Logs a failed creation and whether it is tried again; the fatal case is logged by its report.
bool retry_after(const WindowsHost& host, const std::string& what, HRESULT error) {
    const bool again = may_retry(host, error);
    log_line(what + ": failed, " + hresult_message(error) + (again ? "; trying once more from a new environment" : ""));
    return again;
}

[[noreturn]] void creation_failed(const WindowsHost& host, const std::string& what, HRESULT error,
                                  std::source_location where = std::source_location::current()) {
    if (error == E_ACCESSDENIED)
        raise_setup_failure(what + ": the folder " + narrow(host.user_data_folder) +
                                " cannot be used for the runtime's data: " + hresult_message(error),
                            std::nullopt, where);
    raise_setup_failure(failed(what, error), std::nullopt, where);
}

// A new environment from the runtime as it is found now: an update may have replaced the one
// found before, and removed its folder once nothing used it.
void create_environment_anew(WindowsHost& host) {
    host.environment.reset();
    if (auto usable = require_usable_runtime(host); !usable.ok()) throw LocatedError(usable.error());
    create_environment(host);
}

// Starts again from a new environment, as the runtime's documentation advises after a failed
// creation; the windows without a web view get theirs from it.
void retry_from_new_environment(WindowsHost& host) {
    host.creation_retried = true;
    create_environment_anew(host);
}

// How many times the browser process may go within a minute before the user is told: a runtime
// that cannot stay up would otherwise be started again and again.
constexpr std::size_t kBrowserFailuresTolerated = 3;
constexpr ULONGLONG kBrowserFailureWindowMs = 60'000;

// What the runtime documents for each kind of process failure: the browser process gone takes
// every web view of its environment with it, so the host starts again from a new one (from the
// event loop, not inside the runtime's event); a renderer that died or hangs is replaced by
// reloading the page. The runtime recovers from the others by itself.
void watch_processes(WindowsHost& host, ICoreWebView2* webview, HWND window) {
    EventRegistrationToken token{};
    check(webview->add_ProcessFailed(
              com::make_handler<ICoreWebView2ProcessFailedEventHandler>(
                  [&host, window](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* failure) {
                      COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
                      if (FAILED(failure->get_ProcessFailedKind(&kind))) return;
                      log_line("process failure: kind " + std::to_string(static_cast<int>(kind)) +
                               (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ? ", the browser process: starting again"
                                : kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                                        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
                                    ? ", the page's renderer: reloading"
                                    : ", the runtime recovers by itself"));
                      switch (kind) {
                      case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                          PostMessageW(window, kBrowserGoneMessage, 0, 0);
                          break;
                      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                      case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                          sender->Reload();
                          break;
                      default:
                          break;
                      }
                  })
                  .get(),
              &token),
          "cannot watch the runtime's processes");
}

void on_controller_created(WindowsHost& host, const std::string& label, HRESULT error,
                           ICoreWebView2Controller* created) {
    // A window closed while its web view was being made: the runtime says so with E_ABORT, inside
    // DestroyWindow, whether or not the window's own WM_DESTROY has been handled yet. That is an
    // ordinary close, not a failure, and nothing is tried again on a window going away.
    const auto found = host.windows.find(label);
    if (host.closing || found == host.windows.end() || !IsWindow(found->second->window)) return;
    if (error == E_ABORT) return log_line("web view: creation aborted, the window \"" + label + "\" is being closed");
    const std::string what = "cannot create the web view of the window \"" + label + "\"";
    if (FAILED(error) || created == nullptr) {
        if (SUCCEEDED(error)) error = E_POINTER;
        if (retry_after(host, what, error)) return retry_from_new_environment(host);
        creation_failed(host, what, error);
    }
    AppWindow& app_window = *found->second;
    host.creation_retried = false;
    log_line("web view: created in the window \"" + label + "\"");
    app_window.controller = ComPtr<ICoreWebView2Controller>::retain(created);
    ComPtr<ICoreWebView2> webview;
    check(created->get_CoreWebView2(webview.put()), "cannot reach the web view of the window \"" + label + "\"");
    app_window.webview = webview.query<ICoreWebView2_4>();
    if (!app_window.webview)
        raise_setup_failure("the Microsoft Edge WebView2 Runtime is too old for this app: please update it");

    // The runtime paints this before the first document, like the window under it: no light
    // frame between the two. A runtime without the setting paints its own default.
    if (const auto& colour = app_window.plan.web_view.first_colour)
        if (const auto coloured = app_window.controller.query<ICoreWebView2Controller2>())
            coloured->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{.A = 255, .R = colour->r, .G = colour->g, .B = colour->b});

    RECT bounds{};
    GetClientRect(app_window.window, &bounds);
    check(created->put_Bounds(bounds), "cannot place the web view in its window");
    created->put_IsVisible(IsIconic(app_window.window) ? FALSE : TRUE);
    apply_settings(webview.get(), app_window.plan.web_view);
    keep_main_frame_on_app_origin(webview.get());
    refuse_new_windows(host, webview.get(), label);
    watch_processes(host, webview.get(), app_window.window);
    serve_app_origin(host, app_window);
    add_scripts_then_navigate(host, app_window);
    if (GetFocus() == app_window.window) created->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void on_environment_created(WindowsHost& host, HRESULT error, ICoreWebView2Environment* created) {
    if (host.closing) return;
    const std::string what = "cannot start the Microsoft Edge WebView2 Runtime";
    if (FAILED(error) || created == nullptr) {
        if (SUCCEEDED(error)) error = E_POINTER;
        if (retry_after(host, what, error)) return retry_from_new_environment(host);
        creation_failed(host, what, error);
    }
    // Asked for by its IID rather than trusted by the argument's type.
    host.environment = ComPtr<ICoreWebView2Environment>::retain(created).query<ICoreWebView2Environment>();
    if (!host.environment) raise_setup_failure("the Microsoft Edge WebView2 Runtime offers no environment");
    // The profile may not be the folder asked for: an administrator's policy or a tool may name
    // another, and the loader honours it. The log is kept beside it.
    if (const auto profile = host.environment.query<ICoreWebView2Environment7>()) {
        com::CoTaskString folder;
        if (SUCCEEDED(profile->get_UserDataFolder(folder.put())) && !folder.view().empty())
            host.user_data_folder = folder.view();
    }
    open_log_once(host, host.user_data_folder);
    com::CoTaskString browser_version;
    host.environment->get_BrowserVersionString(browser_version.put());
    log_line("environment: created, browser version " + browser_version.utf8() + ", user data folder " +
             narrow(host.user_data_folder));
    for (auto& [label, app_window] : host.windows) {
        if (app_window->controller) continue;
        const HRESULT asked = host.environment->CreateCoreWebView2Controller(
            app_window->window,
            com::make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [&host, label](HRESULT controller_error, ICoreWebView2Controller* controller) {
                    on_controller_created(host, label, controller_error, controller);
                })
                .get());
        if (FAILED(asked)) {
            if (retry_after(host, "web view of the window \"" + label + "\"", asked)) return retry_from_new_environment(host);
            creation_failed(host, "cannot create the web view of the window \"" + label + "\"", asked);
        }
    }
}

}  // namespace

std::wstring app_data_folder(const AppContext& context) {
    com::CoTaskString local_app_data;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, local_app_data.put());
    if (FAILED(result)) raise_setup_failure(failed("cannot find the local application data folder", result));
    return std::wstring(local_app_data.view()) + L"\\" + widen(context.config.identifier);
}

void recover_from_browser_failure(WindowsHost& host) {
    if (host.closing || !host.environment) return;  // gone already, or being made again
    const ULONGLONG now = GetTickCount64();
    host.browser_failures.push_back(now);
    while (now - host.browser_failures.front() > kBrowserFailureWindowMs) host.browser_failures.pop_front();
    if (host.browser_failures.size() > kBrowserFailuresTolerated)
        raise_setup_failure("the Microsoft Edge WebView2 Runtime's browser process ended " +
                            std::to_string(host.browser_failures.size()) + " times within a minute");
    // Every web view of the environment is dead: answered, closed and let go, then made anew on
    // the same windows from a new environment, each showing its page again.
    for (auto& [label, app_window] : host.windows) {
        host.scheme_requests.finish_window(label, host.download_platform);
        if (app_window->controller) app_window->controller->Close();
        app_window->webview.reset();
        app_window->controller.reset();
    }
    host.creation_retried = false;
    create_environment_anew(host);
}

void create_environment(WindowsHost& host) {
    if (host.user_data_folder.empty()) host.user_data_folder = app_data_folder(host.context);
    const std::wstring origin = widen(kAppOrigin);
    const auto options = make_environment_options({{.name = widen(kAppScheme), .allowed_origins = {origin}}});
    const auto created = com::make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&host](HRESULT error, ICoreWebView2Environment* environment) {
            on_environment_created(host, error, environment);
        });
    const HRESULT asked = host.loader.create_environment(host.user_data_folder, options.get(), created.get());
    if (FAILED(asked)) {
        if (retry_after(host, "environment", asked)) return retry_from_new_environment(host);
        creation_failed(host, "cannot start the Microsoft Edge WebView2 Runtime", asked);
    }
}

}  // namespace brambleton::win32
