// The host's run call on GTK 3 and WebKitGTK.
#include "linux_host.hpp"

#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include "app_log.hpp"
#include "backend.hpp"
#include "engine_environment.hpp"

namespace brambleton::gtk {

const AppWindow* LinuxHost::window_of(WebKitWebView* webview) const {
    for (const auto& [label, window] : windows)
        if (window.webview == webview) return &window;
    return nullptr;
}

const AppWindow* LinuxHost::window_by_label(std::string_view label) const {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : &found->second;
}

namespace {

// The driver that launched us hands over the address of its automation channel this way; the
// engine reads it itself, and only then do we accept being driven.
bool launched_by_webdriver() { return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

Result<void> open_configured_windows(LinuxHost& host) {
    if (std::exchange(host.windows_opened, true)) return {};
    const auto plans = plan_start_windows(host.context);
    if (!plans.ok()) return fail(setup_failure(plans.error().message));
    for (const WindowPlan& plan : plans.value())
        if (const auto opened = open_window(host, plan); !opened.ok()) return fail(setup_failure(opened.error().message));
    return {};
}

// The driver asks for its browsing context as soon as it connects, which may be before the loop
// has opened the windows; it gets the main window's web view.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
    auto& host = *static_cast<LinuxHost*>(data);
    if (auto opened = open_configured_windows(host); !opened.ok()) {
        fail_from_loop(opened.error());
        return nullptr;
    }
    for (const auto& [label, window] : host.windows)
        if (window.webview) return window.webview;
    return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto& host = *static_cast<const LinuxHost*>(data);
    const std::unique_ptr<WebKitApplicationInfo, decltype(&webkit_application_info_unref)> info(
        webkit_application_info_new(), &webkit_application_info_unref);
    const SemanticVersion& version = host.context.package.version;
    webkit_application_info_set_name(info.get(), host.context.config.product_name.c_str());
    webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                        static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(guarded<on_automation_web_view>), data);
}

// When nothing in this process draws with GL (no compositing, no DMA-BUF renderer), GDK is told
// not to look for GL visuals as it opens the display: on software GL that look loads and starts
// Mesa's rasteriser, most of GTK's start, and the engine can start its web process only after it.
// GDK reads its switch once, there, so it is gone again before the engine's processes start.
bool init_gtk_for(const CompositingChoice& compositing) {
    constexpr const char* kGdkGlSwitch = "GDK_GL";
    if (compositing.mode == Compositing::off && !compositing.gpu_buffer_renderer) set_engine_switch(kGdkGlSwitch, "disable");
    const bool initialised = init_gtk_and_accessibility_bridge();
    clear_engine_switch(kGdkGlSwitch);
    return initialised;
}

}  // namespace

namespace {
LinuxHost* running_host = nullptr;  // the host of the loop that runs; set and read on the main thread
}

void fail_from_loop(Error failure) noexcept {
    // Held before the loop runs, it keeps the loop from running at all.
    if (running_host && running_host->held_failure.hold(std::move(failure)) && gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace brambleton::gtk

namespace brambleton {

Result<void> run_host(HostBuilder builder, AppContext context) {
    using namespace gtk;
    start_log(log_folder(context));
    log_start(context);
    // Decided before GTK and the engine start: the engine's switches are read from the environment.
    const CompositingChoice compositing = choose_compositing(gather_graphics_facts());
    if (!compositing.gpu_buffer_renderer) set_engine_switch("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    log_compositing(compositing);
    if (!init_gtk_for(compositing)) {
        const char* display = g_getenv("DISPLAY");
        return fail(run_failure(std::string("cannot initialise GTK: no display could be opened (DISPLAY=") +
                           (display ? display : "") + ")"));
    }

    // Lives until the process ends from the event loop; never destroyed on purpose.
    static LinuxHost host;
    running_host = &host;
    host.compositing = compositing;
    assemble_host(host, std::move(context), std::move(builder),
                  HostPlatform{window_platform(host), download_platform(host), post_to_event_loop(host),
                               platform_opener_launcher()});

    host.web_context = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    register_app_scheme(host);
    watch_downloads(host);
    host.automation = launched_by_webdriver();
    if (host.automation) {
        webkit_web_context_set_automation_allowed(host.web_context.get(), TRUE);
        g_signal_connect(host.web_context.get(), "automation-started", G_CALLBACK(guarded<on_automation_started>), &host);
    }

    // The window is built right before the loop runs rather than from its first idle turn: by
    // then GTK's own start-up work has gone first, and the engine's processes start that much later.
    if (auto opened = open_configured_windows(host); !opened.ok()) return fail(with_windows_hidden(host, opened.error()));
    start_accessibility_bridge_after_first_frame(host);
    if (!host.held_failure.holds()) gtk_main();
    running_host = nullptr;
    if (auto failure = host.held_failure.take()) return fail(with_windows_hidden(host, std::move(*failure)));
    return {};
}

}  // namespace brambleton
