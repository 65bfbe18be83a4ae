#pragma once
// The Linux host's running state: the app context, the routes of the bridge, the web context and
// the open windows. It lives on the main thread for the life of the event loop.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_context.hpp"
#include "bridge.hpp"
#include "gobject_ref.hpp"
#include "graphics.hpp"
#include "host.hpp"

namespace brambleton::generated {
extern const std::string_view download_handover_script;
}

namespace brambleton::gtk {

// The app's own origin: the page and the fonts are served here, and bridge calls from it are local.
inline constexpr const char* kAppScheme = "brambleton";
inline constexpr const char* kAppOrigin = "brambleton://localhost";
// Bridge calls go to a host of their own, so that each is cross-origin and carries the engine's Origin.
inline constexpr const char* kBridgeOrigin = "brambleton://ipc.localhost";

// Whether `uri` names a resource of `origin` ("brambleton://localhost/..." of "brambleton://localhost").
inline bool is_within_origin(std::string_view uri, std::string_view origin) {
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

struct AppWindow {
    std::string label;
    GtkWindow* window = nullptr;     // owned by GTK's toplevel list until destroyed
    WebKitWebView* webview = nullptr;
};

struct GtkHost {
    AppContext context;
    ServiceTable services;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;   // global scripts first, then the services' scripts
    ObjectRef<WebKitWebContext> web_context;
    std::map<std::string, AppWindow, std::less<>> windows;
    bool automation = false;
    bool windows_opened = false;
    CompositingChoice compositing;

    const AppWindow* window_of(WebKitWebView* webview) const;
    const AppWindow* window_by_label(std::string_view label) const;
};

// Creates one configured window and loads its page; the error text when that is not possible.
std::optional<std::string> open_window(GtkHost& host, const WindowConfig& config);

void register_app_scheme(GtkHost& host);
// Files dragged onto the web view from other programs reach its page's drag and drop handlers.
void deliver_file_drags_to_page(WebKitWebView* webview);
GraphicsFacts gather_graphics_facts();
// The engine settings of a new web view, and the colour it and its window show until the page paints.
void configure_web_view(const GtkHost& host, WebKitWebView* webview);
void paint_before_page(GtkWindow* window, WebKitWebView* webview, const Color& colour);
void watch_downloads(GtkHost& host);
// Saves bytes the page handed over for download; a failure is shown in the window.
bool save_download(const GtkHost& host, WebKitWebView* webview, const char* suggested_name,
                   std::span<const std::uint8_t> bytes);
ServiceHandler window_service(GtkHost& host);
ServiceHandler webview_service(GtkHost& host);

}  // namespace brambleton::gtk
