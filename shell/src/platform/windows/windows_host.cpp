// The host's run call on Win32. The window's web view runs on the Microsoft Edge WebView2 Runtime,
// which is not part of Windows everywhere: where it is missing, the user is told so in a message
// box (a graphical program's standard error is invisible to someone who double-clicked it).
#include "windows_host.hpp"

#include <objbase.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app_log.hpp"
#include "backend.hpp"
#include "failure.hpp"

namespace brambleton::win32 {
namespace {

constexpr std::wstring_view kRuntimeMissingMessage =
    L"⚠️ Microsoft Edge WebView2 런타임이 필요해요\n\n"
    L"이 편집기는 화면을 그릴 때 Microsoft Edge WebView2 런타임을 써요. 이 컴퓨터에서는 찾지 못했어요.\n\n"
    L"Microsoft 웹사이트에서 무료로 받을 수 있어요:\n"
    L"https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    L"설치한 다음 다시 열어 주세요.";
constexpr std::wstring_view kSetupFailedMessage = L"⚠️ 앱을 시작하지 못했어요\n\n";

std::wstring runtime_too_old_message(std::string_view version) {
    return L"⚠️ Microsoft Edge WebView2 런타임을 업데이트해야 해요\n\n"
           L"이 컴퓨터의 WebView2 런타임(" + widen(version) + L")은 너무 오래돼서 이 편집기를 보여 줄 수 없어요. " +
           widen(std::to_string(kOldestUsableRuntime[0])) + L" 이상이 필요해요.\n\n"
           L"Microsoft 웹사이트에서 최신 런타임을 무료로 받을 수 있어요:\n"
           L"https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
           L"업데이트한 다음 다시 열어 주세요. (Windows 7과 8.1에는 새 런타임이 나오지 않아요.)";
}

void open_windows(WindowsHost& host, const WindowClass& window_class, const std::vector<WindowPlan>& plans) {
    for (const WindowPlan& plan : plans) create_app_window(host, window_class, plan);
}

// The user is told first, in a box of the app's windows' own title, the report follows.
[[noreturn]] void fail_setup(const WindowsHost& host, const SetupError& error) {
    for (const auto& [label, app_window] : host.windows) ShowWindow(app_window->window, SW_HIDE);
    const std::string title = app_title(host.context.config);
    MessageBoxW(nullptr, error.user_message().c_str(), widen(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    fail_app_setup(error.what(), error.where());
}

// A failure a callback held ends the process like any other, once its message is dispatched.
void raise_held_failure(const WindowsHost& host) {
    const std::exception_ptr failure = com::take_callback_failure();
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const SetupError& error) {
        fail_setup(host, error);
    } catch (...) {
        run_reporting_failure([&] { throw; });
        end_process(kFatalExitCode);
    }
}

void run_event_loop(const WindowsHost& host) {
    raise_held_failure(host);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        raise_held_failure(host);
    }
}

void run_windows(HostBuilder builder, AppContext context) {
    WindowsHost host;
    assemble_host(host, std::move(context), std::move(builder), window_platform(host), download_platform(host));

    try {
        const auto plans = plan_start_windows(host.context);
        if (!plans.ok()) throw SetupError(plans.error());
        // The log sits beside the runtime's profile: in the app's per-user folder, or in the folder
        // an administrator or a test tool named for the profile.
        host.overrides = read_runtime_overrides();
        host.user_data_folder =
            host.overrides.user_data_folder ? host.overrides.user_data_folder->value : app_data_folder(host.context);
        start_log(std::filesystem::path(host.user_data_folder));
        log_line("start: " + host.context.config.product_name + " " + host.context.config.version + ", Windows");
        for (const std::string& line : describe_overrides(host.overrides)) log_line("override: " + line);
        declare_dpi_awareness();
        load_runtime(host);
        const WindowClass window_class(widen(host.context.config.product_name), host.context.default_window_icon);
        open_windows(host, window_class, plans.value());
        create_environment(host);
        run_event_loop(host);
        host.environment.reset();
    } catch (const SetupError& error) {
        fail_setup(host, error);
    }
}

}  // namespace

void load_runtime(WindowsHost& host) {
    const Result<WebView2Runtime> runtime = find_webview2_runtime(host.overrides);
    if (!runtime.ok())
        throw SetupError("the Microsoft Edge WebView2 Runtime was not found: " + runtime.error(),
                         std::wstring(kRuntimeMissingMessage));
    const WebView2Runtime& found = runtime.value();
    log_line("runtime: " +
             (found.fixed_version ? std::string("a fixed version, ") + narrow(found.folder)
                                  : "installed, " + narrow(found.folder) + ", version " + narrow(found.version)) +
             ", found by " + found.found_by);
    const Result<LoadedRuntime> loaded = load_webview2_runtime(found);
    if (!loaded.ok()) throw SetupError("the Microsoft Edge WebView2 Runtime cannot be used: " + loaded.error());
    host.runtime = loaded.value();
    host.runtime_fixed_version = found.fixed_version;
}

void require_usable_runtime(std::string_view browser_version) {
    const auto version = parse_runtime_version(browser_version);
    // A version the host cannot read is no reason to refuse a runtime that may well work.
    if (!version) return log_line("runtime: cannot read the version \"" + std::string(browser_version) + "\"; going on");
    if (*version >= kOldestUsableRuntime) return;
    throw SetupError("the Microsoft Edge WebView2 Runtime " + std::string(browser_version) + " is older than " +
                         to_string(kOldestUsableRuntime) + ", the oldest this app can use: it must be updated",
                     runtime_too_old_message(browser_version));
}

SetupError::SetupError(const std::string& report, std::source_location where)
    : SetupError(report, std::wstring(kSetupFailedMessage) + widen(report), where) {}

SetupError::SetupError(const std::string& report, std::wstring user_message, std::source_location where)
    : LocatedError(report, where), user_message_(std::move(user_message)) {}

}  // namespace brambleton::win32

namespace brambleton {

std::string run_host(HostBuilder builder, AppContext context) {
    {
        const com::Apartment com(COINIT_APARTMENTTHREADED);
        if (FAILED(com.result()))
            return "cannot enter a single-threaded COM apartment: " + win32::hresult_message(com.result());
        // Every window, web view and reference of the host is gone when this returns.
        win32::run_windows(std::move(builder), std::move(context));
    }
    end_process(0);
}

}  // namespace brambleton
