// The host's run call on Win32. The window's web view runs on the Microsoft Edge WebView2 Runtime,
// which is not part of Windows everywhere: where it is missing, the user is told so in a message
// box (a graphical program's standard error is invisible to someone who double-clicked it).
#include "windows_host.hpp"

#include <objbase.h>
// After the Win32 headers, which it needs.
#include <shlobj.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app_log.hpp"
#include "backend.hpp"

namespace brambleton::win32 {
namespace {

constexpr std::string_view kRuntimeMissingHeadline = "⚠️ Microsoft Edge WebView2 런타임이 필요해요";
constexpr std::string_view kRuntimeMissingDetail =
    "이 편집기는 화면을 그릴 때 Microsoft Edge WebView2 런타임을 써요. 이 컴퓨터에서는 찾지 못했어요.\n\n"
    "Microsoft 웹사이트에서 무료로 받을 수 있어요:\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    "설치한 다음 다시 열어 주세요.";

FailureNotice runtime_too_old_notice(std::string_view version) {
    const std::string oldest = narrow(kOldestUsableRuntime);
    return FailureNotice{
        "⚠️ Microsoft Edge WebView2 런타임을 업데이트해야 해요",
        "이 컴퓨터의 WebView2 런타임(" + std::string(version) + ")은 너무 오래돼서 이 편집기를 보여 줄 수 없어요. " +
            oldest.substr(0, oldest.find('.')) +
            " 이상이 필요해요.\n\n"
            "Microsoft 웹사이트에서 최신 런타임을 무료로 받을 수 있어요:\n"
            "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
            "업데이트한 다음 다시 열어 주세요. (Windows 7과 8.1에는 새 런타임이 나오지 않아요.)",
    };
}

// A failure inside a callback ends the loop, once its message is dispatched.
Result<void> run_event_loop(WindowsHost& host) {
    if (auto held = host.held_failure.take()) return fail(std::move(*held));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (auto held = host.held_failure.take()) return fail(std::move(*held));
    }
    return {};
}

Result<void> start_and_run(WindowsHost& host) {
    const auto plans = plan_start_windows(host.context);
    if (!plans.ok()) return fail(setup_failure(plans.error().message));
    if (!host.mailbox->ready()) return fail(setup_failure("cannot make the event loop's mailbox: " + system_message(GetLastError())));
    // Kept until the log opens beside the runtime's profile, once the environment says where that is.
    log_line("start: " + host.context.config.product_name + " " + host.context.config.version + ", Windows");
    declare_dpi_awareness();
    auto loader = WebView2Loader::load_beside_program();
    if (!loader.ok()) return fail(loader.error());
    host.loader = std::move(loader).value();
    if (auto usable = require_usable_runtime(host); !usable.ok()) return usable;
    const WindowClass window_class(widen(host.context.config.product_name), host.context.default_window_icon);
    if (window_class.failure()) return fail(setup_failure("cannot register the window class: " + *window_class.failure()));
    for (const WindowPlan& plan : plans.value())
        if (auto created = create_app_window(host, window_class, plan); !created.ok()) return created;
    if (auto started = catching_failure([&] { create_environment(host); }); !started.ok()) return started;
    return run_event_loop(host);
}

// The app's own folder for the log when no environment ever said where its profile is; nothing
// when even that cannot be found (the log is then dropped, never the app stopped for it).
std::wstring app_data_folder_if_any(const AppContext& context) {
    com::CoTaskString local_app_data;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, local_app_data.put()))) return {};
    return std::wstring(local_app_data.view()) + L"\\" + widen(context.config.identifier);
}

Result<void> run_windows(WindowsHost& host, HostBuilder builder, AppContext context) {
    assemble_host(host, std::move(context), std::move(builder),
                  HostPlatform{window_platform(host), download_platform(host),
                               [mailbox = host.mailbox](std::function<void()> job) { mailbox->post(std::move(job)); },
                               platform_opener_launcher()});
    com::set_held_failure_home(&host.held_failure);
    const auto ran = start_and_run(host);
    open_log_once(host, app_data_folder_if_any(host.context));
    if (ran.ok()) {
        host.scheme_requests.finish_all(host.download_platform);
        host.environment.reset();
        com::set_held_failure_home(nullptr);
        return {};
    }
    // The failed host stays standing, its failures' home with it, while the player reads the failure.
    return fail(with_windows_hidden(host, ran.error()));
}

// What a failed host leaves standing: the runtime may still call into it while the player reads
// the failure, and the process ends right after (ExitProcess, which runs no destructor of this).
struct FailedHost {
    std::unique_ptr<com::Apartment> apartment;
    std::unique_ptr<WindowsHost> host;
};
FailedHost failed_host;

}  // namespace


void raise_setup_failure(std::string_view error, std::optional<FailureNotice> notice, std::source_location where) {
    throw LocatedError(setup_failure(error, std::move(notice), where));
}

Result<void> require_usable_runtime(const WindowsHost& host) {
    const auto version = host.loader.available_browser_version();
    if (!version.ok())
        return fail(setup_failure("the Microsoft Edge WebView2 Runtime was not found: " + version.error().message,
                                  FailureNotice{std::string(kRuntimeMissingHeadline), std::string(kRuntimeMissingDetail)}));
    const std::string found = narrow(version.value());
    log_line("runtime: " + found + ", as Microsoft's loader finds it");
    const auto order = host.loader.compare_versions(version.value(), kOldestUsableRuntime);
    // A version the loader cannot compare is no reason to refuse a runtime that may well work.
    if (!order.ok()) {
        log_line("runtime: cannot compare the version \"" + found + "\": " + order.error().message + "; going on");
        return {};
    }
    if (order.value() >= 0) return {};
    return fail(setup_failure("the Microsoft Edge WebView2 Runtime " + found + " is older than " +
                                  narrow(kOldestUsableRuntime) + ", the oldest this app can use: it must be updated",
                              runtime_too_old_notice(found)));
}

void open_log_once(WindowsHost& host, const std::wstring& folder) {
    if (host.log_opened || folder.empty()) return;
    host.log_opened = true;
    start_log(std::filesystem::path(folder));
}

}  // namespace brambleton::win32

namespace brambleton {

Result<void> run_host(HostBuilder builder, AppContext context) {
    auto apartment = std::make_unique<com::Apartment>(COINIT_APARTMENTTHREADED);
    if (FAILED(apartment->result()))
        return fail(run_failure("cannot enter a single-threaded COM apartment: " + win32::hresult_message(apartment->result())));
    auto host = std::make_unique<win32::WindowsHost>();
    if (auto ran = win32::run_windows(*host, std::move(builder), std::move(context)); !ran.ok()) {
        win32::failed_host = {std::move(apartment), std::move(host)};
        return ran;
    }
    // Every window, web view and reference of the host is gone before the process ends.
    host.reset();
    apartment.reset();
    return {};
}

}  // namespace brambleton
