#pragma once
// The read-only commands of the window and web-view groups, answered once for every platform from
// what its backend reports of a window. Commands that change a window are refused by the
// permission table; any other permitted one that is not served here says so.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.hpp"

namespace brambleton {

struct PhysicalSize {
    std::int64_t width = 0, height = 0;
};
struct PhysicalPosition {
    std::int64_t x = 0, y = 0;
};

// A window as its backend sees it at the moment of the call. Sizes and positions are the screen's
// own pixels: a backend that works in logical units has multiplied them by the scale factor.
struct WindowFacts {
    std::string title;
    double scale_factor = 1;
    PhysicalSize inner_size;        // the client area
    PhysicalSize outer_size;        // with the frame
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    PhysicalSize webview_size;
    PhysicalPosition webview_position;  // within the window
    bool fullscreen = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool decorated = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool closable = false;
    bool visible = false;
    bool enabled = false;
    bool always_on_top = false;
};

// What a backend reports of its windows and the one change it makes; called on its event loop's thread.
struct WindowPlatform {
    std::function<std::vector<std::string>()> labels;                           // of the open windows, in order
    std::function<std::optional<WindowFacts>(std::string_view label)> facts;    // nothing when no such window is open
    std::function<void(std::string_view label)> toggle_maximize;                // only asked of a maximizable window
    std::function<bool()> prefers_dark_theme;
};

// The labels of a backend's windows, kept by label.
template <typename WindowsByLabel>
std::vector<std::string> labels_of(const WindowsByLabel& windows) {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

ServiceHandler window_service(WindowPlatform platform);
ServiceHandler webview_service(WindowPlatform platform);

}  // namespace brambleton
