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

namespace brambleton::win32 {
namespace {

constexpr std::string_view kRuntimeMissingHeadline = "⚠️ Microsoft Edge WebView2 런타임이 필요해요";
constexpr std::string_view kRuntimeMissingDetail =
    "이 편집기는 화면을 그릴 때 Microsoft Edge WebView2 런타임을 써요. 이 컴퓨터에서는 찾지 못했어요.\n\n"
    "Microsoft 웹사이트에서 무료로 받을 수 있어요:\n"
    "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
    "설치한 다음 다시 열어 주세요.";

FailureNotice runtime_too_old_notice(std::string_view version) {
    return FailureNotice{
        "⚠️ Microsoft Edge WebView2 런타임을 업데이트해야 해요",
        "이 컴퓨터의 WebView2 런타임(" + std::string(version) + ")은 너무 오래돼서 이 편집기를 보여 줄 수 없어요. " +
            std::to_string(kOldestUsableRuntime[0]) +
            " 이상이 필요해요.\n\n"
            "Microsoft 웹사이트에서 최신 런타임을 무료로 받을 수 있어요:\n"
            "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
            "업데이트한 다음 다시 열어 주세요. (Windows 7과 8.1에는 새 런타임이 나오지 않아요.)",
    };
}

// A failure inside a callback ends the loop, once its message is dispatched.
Result<void, FatalFailure> run_event_loop() {
    if (auto held = com::take_callback_failure()) return fail(std::move(*held));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (auto held = com::take_callback_failure()) return fail(std::move(*held));
    }
    return {};
}

Result<void, FatalFailure> start_and_run(WindowsHost& host) {
    const auto plans = plan_start_windows(host.context);
    if (!plans.ok()) return fail(setup_failure(plans.error()));
    if (!host.mailbox->ready()) return fail(setup_failure("cannot make the event loop's mailbox: " + system_message(GetLastError())));
    // The log sits beside the runtime's profile: in the app's per-user folder, or in the folder
    // an administrator or a test tool named for the profile.
    host.overrides = read_runtime_overrides();
    if (auto folder = catching_failure([&] {
            host.user_data_folder = host.overrides.user_data_folder ? host.overrides.user_data_folder->value
                                                                    : app_data_folder(host.context);
        });
        !folder.ok())
        return folder;
    start_log(std::filesystem::path(host.user_data_folder));
    log_line("start: " + host.context.config.product_name + " " + host.context.config.version + ", Windows");
    for (const std::string& line : describe_overrides(host.overrides)) log_line("override: " + line);
    declare_dpi_awareness();
    if (auto loaded = load_runtime(host); !loaded.ok()) return loaded;
    const WindowClass window_class(widen(host.context.config.product_name), host.context.default_window_icon);
    if (window_class.failure()) return fail(setup_failure("cannot register the window class: " + *window_class.failure()));
    for (const WindowPlan& plan : plans.value())
        if (auto created = create_app_window(host, window_class, plan); !created.ok()) return created;
    if (auto started = catching_failure([&] { create_environment(host); }); !started.ok()) return started;
    return run_event_loop();
}

std::optional<FatalFailure> run_windows(WindowsHost& host, HostBuilder builder, AppContext context) {
    assemble_host(host, std::move(context), std::move(builder),
                  HostPlatform{window_platform(host), download_platform(host),
                               [mailbox = host.mailbox](std::function<void()> job) { mailbox->post(std::move(job)); }});
    const auto ran = start_and_run(host);
    if (ran.ok()) {
        host.scheme_requests.finish_all(host.downloads);
        host.environment.reset();
        return std::nullopt;
    }
    // What the player sees of a failure is the message, not the app's windows behind it.
    for (const auto& [label, app_window] : host.windows) ShowWindow(app_window->window, SW_HIDE);
    return ran.error();
}

// What a failed host leaves standing: the runtime may still call into it while the player reads
// the failure, and the process ends right after (ExitProcess, which runs no destructor of this).
struct FailedHost {
    std::unique_ptr<com::Apartment> apartment;
    std::unique_ptr<WindowsHost> host;
};
FailedHost failed_host;

}  // namespace

void run_in_background(WindowsHost& host, std::function<void()> job) { host.background_jobs.emplace_back(std::move(job)); }

void raise_setup_failure(std::string_view error, std::optional<FailureNotice> notice, std::source_location where) {
    throw LocatedError(setup_failure(error, std::move(notice), where));
}

Result<void, FatalFailure> load_runtime(WindowsHost& host) {
    const Result<WebView2Runtime> runtime = find_webview2_runtime(host.overrides);
    if (!runtime.ok())
        return fail(setup_failure("the Microsoft Edge WebView2 Runtime was not found: " + runtime.error(),
                                  FailureNotice{std::string(kRuntimeMissingHeadline), std::string(kRuntimeMissingDetail)}));
    const WebView2Runtime& found = runtime.value();
    log_line("runtime: " +
             (found.fixed_version ? std::string("a fixed version, ") + narrow(found.folder)
                                  : "installed, " + narrow(found.folder) + ", version " + narrow(found.version)) +
             ", found by " + found.found_by);
    const Result<LoadedRuntime> loaded = load_webview2_runtime(found);
    if (!loaded.ok()) return fail(setup_failure("the Microsoft Edge WebView2 Runtime cannot be used: " + loaded.error()));
    host.runtime = loaded.value();
    host.runtime_fixed_version = found.fixed_version;
    return {};
}

void require_usable_runtime(std::string_view browser_version) {
    const auto version = parse_runtime_version(browser_version);
    // A version the host cannot read is no reason to refuse a runtime that may well work.
    if (!version) return log_line("runtime: cannot read the version \"" + std::string(browser_version) + "\"; going on");
    if (*version >= kOldestUsableRuntime) return;
    raise_setup_failure("the Microsoft Edge WebView2 Runtime " + std::string(browser_version) + " is older than " +
                            to_string(kOldestUsableRuntime) + ", the oldest this app can use: it must be updated",
                        runtime_too_old_notice(browser_version));
}

}  // namespace brambleton::win32

namespace brambleton {

HostFailure run_host(HostBuilder builder, AppContext context) {
    auto apartment = std::make_unique<com::Apartment>(COINIT_APARTMENTTHREADED);
    if (FAILED(apartment->result()))
        return HostNotBuilt{"cannot enter a single-threaded COM apartment: " + win32::hresult_message(apartment->result())};
    auto host = std::make_unique<win32::WindowsHost>();
    if (auto failure = win32::run_windows(*host, std::move(builder), std::move(context))) {
        win32::failed_host = {std::move(apartment), std::move(host)};
        return std::move(*failure);
    }
    // Every window, web view and reference of the host is gone before the process ends.
    host.reset();
    apartment.reset();
    end_process(0);
}

}  // namespace brambleton
