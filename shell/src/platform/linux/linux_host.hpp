#pragma once
// The Linux host's running state: the core every host has, the web context and the open windows.
// It lives on the main thread for the life of the event loop.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_context.hpp"
#include "fatal_failure.hpp"
#include "app_origin.hpp"
#include "bridge.hpp"
#include "download_store.hpp"
#include "gobject_ref.hpp"
#include "guarded.hpp"
#include "graphics.hpp"
#include "host.hpp"
#include "uri_text.hpp"
#include "window_plan.hpp"

namespace brambleton::gtk {

struct AppWindow {
    std::string label;
    GtkWindow* window = nullptr;     // owned by GTK's toplevel list until destroyed
    WebKitWebView* webview = nullptr;
    bool maximizable = true;  // as planned: GTK offers no way to read back what the window manager was told
    bool minimizable = true;
};

struct LinuxHost : HostCore {
    ObjectRef<WebKitWebContext> web_context;
    std::map<std::string, AppWindow, std::less<>> windows;
    bool automation = false;
    bool windows_opened = false;
    CompositingChoice compositing;

    const AppWindow* window_of(WebKitWebView* webview) const;
    const AppWindow* window_by_label(std::string_view label) const;
};

// Creates one planned window and loads its page; the error text when that is not possible.
Result<void> open_window(LinuxHost& host, const WindowPlan& plan);


// GTK's start, with its accessibility bridge held back unless a screen reader is on; a bridge held
// back starts once a window has shown its first frame (accessibility.cpp).
bool init_gtk_and_accessibility_bridge();
void start_accessibility_bridge_after_first_frame(const LinuxHost& host);

void register_app_scheme(LinuxHost& host);
GraphicsFacts gather_graphics_facts();
// The engine settings of a new web view, and the colour it and its window show until the page paints.
void configure_web_view(const LinuxHost& host, WebKitWebView* webview);
void paint_before_page(GtkWindow* window, WebKitWebView* webview, const Color& colour);
// Ctrl with plus, minus or 0, or with the mouse wheel, zooms the page in steps.
void zoom_with_keys_and_wheel(WebKitWebView* webview);
// Files dragged onto the web view from other programs reach its page's drag and drop handlers.
void deliver_file_drags_to_page(WebKitWebView* webview);
// The page's focused control focused afresh once a file chooser has closed (chooser_focus.cpp).
void focus_page_after_file_chooser(WebKitWebView* webview);
void watch_downloads(LinuxHost& host);
// The Downloads folder's primitives; a failure is shown in the window that asked.
DownloadPlatform download_platform(const LinuxHost& host);
// Jobs from other threads, run by the GTK main loop.
PostToEventLoop post_to_event_loop(LinuxHost& host);
// What the window and web-view groups are told of the host's windows.
WindowPlatform window_platform(const LinuxHost& host);

// The app's log: its folder ($XDG_STATE_HOME/<product>), and the lines of the start and the page.
std::filesystem::path log_folder(const AppContext& context);
void log_start(const AppContext& context);
void log_compositing(const CompositingChoice& choice);
void log_page_events(WebKitWebView* webview);

}  // namespace brambleton::gtk
