// The read-only commands of the window and web-view groups, answered from the Win32 window.
// Commands that change a window are refused by the permission table; any other permitted one
// that is not served here says so. The program is per-monitor DPI aware: sizes and positions are
// the monitor's own pixels, and the scale factor is the window's DPI over 96.
#include "core_services.hpp"
#include "win32.hpp"
#include "windows_host.hpp"

namespace brambleton::win32 {
namespace {

// Gives null both for a label the host does not know and for an entry without a window handle, so
// callers have one test to make. The result points into what `host.windows` holds, so it is used
// within the call and not kept.
const AppWindow* target_window(const WindowsHost& host, const BridgeCall& call) {
    const auto found = host.windows.find(addressed_window_label(call));
    return found == host.windows.end() || found->second->window == nullptr ? nullptr : found->second.get();
}

// Client coordinates start at 0,0. If the call fails, the zeroed rectangle yields a size of 0 by
// 0.
RECT client_rect(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return client;
}

// Screen coordinates of the whole window, frame included, so one rectangle serves both outer
// commands: 100,50 to 900,650 is position 100,50 and size 800 by 600.
RECT window_rect(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return frame;
}

// True when at least one bit of `style` is set, not when all are, which matters for a mask of
// several bits such as WS_CAPTION.
bool has_style(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) != 0; }

// Apps follow the user's choice of light or dark apps; without one, Windows is light.
bool prefers_dark_apps() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // The type filter makes the read fail on a value that is not a DWORD, so `light` counts only
    // after success, and 0 then means dark.
    return read == ERROR_SUCCESS && light == 0;
}

// Answers the yes-or-no commands. An empty optional means the command is not one of them, which is
// different from a reply of false; window_service then reports it as unsupported.
std::optional<Reply> window_flag(std::string_view command, HWND window) {
    if (command == "is_fullscreen") return Reply::success(false);  // the app never takes the whole screen
    if (command == "is_minimized") return Reply::success(IsIconic(window) != FALSE);
    if (command == "is_maximized") return Reply::success(IsZoomed(window) != FALSE);
    if (command == "is_focused") return Reply::success(GetForegroundWindow() == window);
    if (command == "is_decorated") return Reply::success(has_style(window, WS_CAPTION));
    if (command == "is_resizable") return Reply::success(has_style(window, WS_THICKFRAME));
    // Tests the same style as internal_toggle_maximize does before acting, so this answer agrees
    // with what the toggle will do.
    if (command == "is_maximizable") return Reply::success(has_style(window, WS_THICKFRAME));
    if (command == "is_minimizable") return Reply::success(true);
    // CS_NOCLOSE belongs to the window class, so it is read from the class and not through
    // has_style.
    if (command == "is_closable") return Reply::success((GetClassLongPtrW(window, GCL_STYLE) & CS_NOCLOSE) == 0);
    if (command == "is_visible") return Reply::success(IsWindowVisible(window) != FALSE);
    if (command == "is_enabled") return Reply::success(IsWindowEnabled(window) != FALSE);
    // The topmost bit is an extended style, which has_style does not read.
    if (command == "is_always_on_top")
        return Reply::success((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    return std::nullopt;
}

std::string window_title(HWND window) {
    // The extra unit is for the terminator, which GetWindowTextW counts in the buffer size but not
    // in its result. For "abc" the buffer holds 4 and the resize trims it to 3; the first length
    // may also be larger than the text really copied.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return narrow(title);
}

}  // namespace

// The handler captures `host` by reference, so the host must outlive it. Windows are looked up
// anew on each call, and those added or removed since the handler was made are taken into account.
ServiceHandler window_service(const WindowsHost& host) {
    return [&host](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        // Handled before the lookup because it concerns no single window, so it succeeds even when
        // the call's label matches none.
        if (command == "get_all_windows") {
            Json labels = Json::array();
            for (const auto& [label, window] : host.windows) labels.push_back(label);
            return Reply::success(labels);
        }
        const AppWindow* app_window = target_window(host, call);
        if (!app_window) return Reply::error("window not found");
        HWND window = app_window->window;
        if (command == "title") return Reply::success(window_title(window));
        // 96 DPI is a scale of 100 percent, so 144 DPI gives 1.5.
        if (command == "scale_factor") return Reply::success(static_cast<double>(GetDpiForWindow(window)) / 96.0);
        if (command == "inner_size") {
            const RECT client = client_rect(window);
            return Reply::success(size_json(client.right - client.left, client.bottom - client.top));
        }
        if (command == "outer_size") {
            const RECT frame = window_rect(window);
            return Reply::success(size_json(frame.right - frame.left, frame.bottom - frame.top));
        }
        if (command == "inner_position") {
            // The client area's own corner is 0,0; converted to screen coordinates it lies inside
            // the frame and title bar, unlike outer_position.
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            return Reply::success(position_json(origin.x, origin.y));
        }
        if (command == "outer_position") {
            const RECT frame = window_rect(window);
            return Reply::success(position_json(frame.left, frame.top));
        }
        if (command == "internal_toggle_maximize") {
            // A window without a sizing frame is left as it is, and the reply is still a success:
            // it says the command was handled, not that the window changed.
            if (has_style(window, WS_THICKFRAME)) ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
            return Reply::success(nullptr);
        }
        if (command == "theme") return Reply::success(prefers_dark_apps() ? "dark" : "light");
        // Comes after the named commands, since an empty result leaves only the unsupported reply.
        if (auto flag = window_flag(command, window)) return std::move(*flag);
        return Reply::error(unsupported_text(call.command));
    };
}

// Follows the same lifetime and lookup rules as window_service, with the web view addressed by its
// window's label.
ServiceHandler webview_service(const WindowsHost& host) {
    return [&host](std::string_view command, const BridgeCall& call, std::span<const Grant>) -> Reply {
        if (command == "get_all_webviews") {
            Json views = Json::array();
            // Each window counts as one web view of the same name, so a window "main" is listed
            // with "main" as both label and windowLabel.
            for (const auto& [label, window] : host.windows) views.push_back({{"label", label}, {"windowLabel", label}});
            return Reply::success(views);
        }
        const AppWindow* app_window = target_window(host, call);
        if (!app_window) return Reply::error("webview not found");
        // The web view fills the client area, from its top left corner.
        const RECT client = client_rect(app_window->window);
        // Equals the window's inner_size, as both come from the client rectangle.
        if (command == "webview_size") return Reply::success(size_json(client.right - client.left, client.bottom - client.top));
        if (command == "webview_position") return Reply::success(position_json(0, 0));
        return Reply::error(unsupported_text(call.command));
    };
}

}  // namespace brambleton::win32
