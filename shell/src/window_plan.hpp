#pragma once
// What opening a configured window means, decided once for every platform. A window entry of the
// configuration (and its page, for the first colour) becomes a small plan of typed settings; each
// backend applies the plan and reads no window entry itself. docs/configuration.md tells, key by
// key, what the configuration does on each platform and which keys this program does not offer.

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "app_context.hpp"
#include "result.hpp"

namespace brambleton {

// Sizes and positions in logical pixels: 96-DPI units on Windows, GTK's own units on Linux.
struct LogicalSize {
    double width = 0, height = 0;
};

// What the user may resize the client area to; 0 and infinity where nothing is configured.
struct SizeLimits {
    LogicalSize min;
    LogicalSize max{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};

    bool has_min() const { return min.width > 0 || min.height > 0; }
    bool has_max() const {
        return max.width != std::numeric_limits<double>::infinity() ||
               max.height != std::numeric_limits<double>::infinity();
    }
};

enum class Placement { system_chooses, centred, at_position };
enum class StackingLayer { normal, above_others, below_others };
enum class FileDrops { to_page, refused };

struct WebViewPlan {
    bool javascript = true;
    bool devtools = false;
    std::optional<std::string> user_agent;
    bool zoom_hotkeys = false;
    FileDrops file_drops = FileDrops::to_page;
    std::optional<Color> first_colour;  // shown before the page paints; always opaque
};

struct WindowPlan {
    std::string label;
    std::string page_path;  // the page's path on the app's origin, with its leading slash
    std::string title;
    LogicalSize client_size;  // within the limits
    SizeLimits limits;
    Placement placement = Placement::system_chooses;
    LogicalPosition position;  // the frame's top-left corner, for Placement::at_position
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorated = true;
    StackingLayer layer = StackingLayer::normal;
    bool in_taskbar = true;
    bool focusable = true;
    bool on_every_workspace = false;
    bool content_protected = false;
    // How it starts.
    bool visible = true;
    bool focused = true;  // given the keyboard focus once shown
    bool maximized = false;
    bool fullscreen = false;
    WebViewPlan web_view;
};

// The plan of one window entry showing `page_html`.
WindowPlan plan_window(const WindowConfig& config, std::string_view page_html);

// The plans of the windows the app opens at start, in the configured order; or why it cannot
// open them (a page missing from the page table).
Result<std::vector<WindowPlan>> plan_start_windows(const AppContext& context);

// The title of what the app shows outside its windows (a message box): its first window's.
std::string app_title(const AppConfig& config);

}  // namespace brambleton
