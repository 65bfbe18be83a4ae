#pragma once
// The application's compiled-in configuration, as typed values. The values themselves live in
// shell/config/app.json and reach this program through a generated source.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brambleton {

enum class ScrollBarStyle { default_style, fluent_overlay };
enum class TitleBarStyle { visible, transparent, overlay };
enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
struct LogicalPosition {
    double x = 0, y = 0;
};
struct PreventOverflow {
    double margin_width = 0, margin_height = 0;
};
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
};

// One window entry; every key of the configuration is a field, and an unset key an empty optional.
struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url;
    std::string title;
    double width = 0;
    double height = 0;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool shadow = true;
    // `dragDropEnabled`: the window's own handling of files dragged onto it, in place of the page's.
    // This shell has none to offer, so with it on a dropped file reaches nothing (FileDrops::refused).
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    bool general_autofill_enabled = true;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
    TitleBarStyle title_bar_style = TitleBarStyle::visible;
    std::optional<Theme> theme;
    std::optional<bool> devtools;
    std::optional<BackgroundThrottling> background_throttling;
    std::optional<Color> background_color;
    std::optional<PreventOverflow> prevent_overflow;
    std::optional<WindowEffects> window_effects;
    std::optional<LogicalPosition> traffic_light_position;
    std::optional<std::string> user_agent;
    std::optional<std::string> window_classname;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string frontend_dist;               // the page's files, relative to the native project
    std::vector<std::string> icons;          // of the packaging settings, in order
    std::optional<std::string> content_security_policy;
    bool with_global_script = false;
};

// The package record as configured; its version is still text until the context parses it.
struct PackageSettings {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

namespace generated {
AppConfig app_config();
PackageSettings package_settings();
}  // namespace generated

}  // namespace brambleton
