// What the window and web-view groups are told of a Win32 window. The program is per-monitor DPI
// aware: sizes and positions are the monitor's own pixels, and the scale factor is the window's
// DPI over 96.
#include "win32.hpp"
#include "windows_host.hpp"
#include "window_groups.hpp"

namespace brambleton::win32 {
namespace {

bool has_style(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) != 0; }

// Apps follow the user's choice of light or dark apps; without one, Windows is light.
bool prefers_dark_apps() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return read == ERROR_SUCCESS && light == 0;
}

std::string window_title(HWND window) {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return narrow(title);
}

// A window that may not be closed has the close command of its window menu greyed out.
bool closable(HWND window) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) return true;
    const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
    return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

const AppWindow* window_by_label(const WindowsHost& host, std::string_view label) {
    const auto found = host.windows.find(label);
    return found == host.windows.end() || found->second->window == nullptr ? nullptr : found->second.get();
}

WindowFacts facts_of(const AppWindow& app_window) {
    HWND window = app_window.window;
    RECT client{};
    GetClientRect(window, &client);
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const PhysicalSize client_size{client.right - client.left, client.bottom - client.top};
    return WindowFacts{
        .title = window_title(window),
        .scale_factor = static_cast<double>(GetDpiForWindow(window)) / 96.0,
        .inner_size = client_size,
        .outer_size = {frame.right - frame.left, frame.bottom - frame.top},
        .inner_position = {origin.x, origin.y},
        .outer_position = {frame.left, frame.top},
        .webview_size = client_size,  // the web view fills the client area, from its top left corner
        .webview_position = {0, 0},
        .fullscreen = app_window.plan.fullscreen,  // nothing takes a window out of it, nor into it
        .minimized = IsIconic(window) != FALSE,
        .maximized = IsZoomed(window) != FALSE,
        .focused = GetForegroundWindow() == window,
        .decorated = has_style(window, WS_CAPTION),
        .resizable = has_style(window, WS_THICKFRAME),
        .maximizable = has_style(window, WS_MAXIMIZEBOX),
        .minimizable = has_style(window, WS_MINIMIZEBOX),
        .closable = closable(window),
        .visible = IsWindowVisible(window) != FALSE,
        .enabled = IsWindowEnabled(window) != FALSE,
        .always_on_top = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0,
    };
}

}  // namespace

WindowPlatform window_platform(const WindowsHost& host) {
    return WindowPlatform{
        .labels = [&host] { return labels_of(host.windows); },
        .facts = [&host](std::string_view label) -> std::optional<WindowFacts> {
            const AppWindow* window = window_by_label(host, label);
            if (window == nullptr) return std::nullopt;
            return facts_of(*window);
        },
        .toggle_maximize = [&host](std::string_view label) {
            if (const AppWindow* window = window_by_label(host, label))
                ShowWindow(window->window, IsZoomed(window->window) ? SW_RESTORE : SW_MAXIMIZE);
        },
        .hide = [&host](std::string_view label) {
            if (const AppWindow* window = window_by_label(host, label)) ShowWindow(window->window, SW_HIDE);
        },
        .prefers_dark_theme = prefers_dark_apps,
    };
}

}  // namespace brambleton::win32
