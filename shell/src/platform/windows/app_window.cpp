// The app's top-level windows on Win32. The program is per-monitor DPI aware: the window is drawn
// at its monitor's own resolution rather than stretched as a bitmap by the system, its configured
// size is in 96-DPI units scaled to that monitor, and it follows the size the system suggests
// when it moves to a monitor of another scale.
#include <algorithm>
#include <cstring>
#include <vector>

#include "windows_host.hpp"

namespace brambleton::win32 {
namespace {

using webview2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;

// The image as an icon of its own size: 32-bit colour with its alpha channel, and an empty mask.
UniqueIcon icon_from_image(const RgbaImage& image) {
    const std::size_t pixel_count = static_cast<std::size_t>(image.width) * image.height;
    if (pixel_count == 0 || image.pixels.size() != pixel_count * 4) return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // rows from the top, as the image has them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const UniqueGdiObject<HBITMAP> colour(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header),
                                                            DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || bits == nullptr) return nullptr;
    auto* const bgra = static_cast<std::uint8_t*>(bits);
    for (std::size_t pixel = 0; pixel < pixel_count; ++pixel) {
        const std::uint8_t* const rgba = &image.pixels[pixel * 4];
        const std::uint8_t converted[4] = {rgba[2], rgba[1], rgba[0], rgba[3]};
        std::memcpy(bgra + pixel * 4, converted, 4);
    }
    // Rows of the 1-bit mask are padded to 16 bits; all clear, the alpha channel decides.
    const std::vector<std::uint8_t> clear_mask(((image.width + 15) / 16) * 2 * image.height, 0);
    const UniqueGdiObject<HBITMAP> mask(CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1,
                                                     1, clear_mask.data()));
    if (!mask) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return UniqueIcon(CreateIconIndirect(&info));
}

// The configured client size in 96-DPI units, as the outer size of a window at `dpi`.
SIZE outer_size_at(const WindowConfig& config, DWORD style, DWORD extended_style, UINT dpi) {
    RECT frame{0, 0, MulDiv(static_cast<int>(config.width), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
               MulDiv(static_cast<int>(config.height), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    using AdjustForDpi = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
    if (auto* adjust = find_system_function<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi"))
        adjust(&frame, style, FALSE, extended_style, dpi);
    else
        AdjustWindowRectEx(&frame, style, FALSE, extended_style);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

UINT system_dpi() {
    using GetSystemDpi = UINT WINAPI();
    auto* get = find_system_function<GetSystemDpi>(L"user32.dll", "GetDpiForSystem");
    return get != nullptr ? get() : USER_DEFAULT_SCREEN_DPI;
}

WindowsHost* host_of(HWND window) { return reinterpret_cast<WindowsHost*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

AppWindow* app_window_of(WindowsHost& host, HWND window) {
    for (auto& [label, app_window] : host.windows)
        if (app_window->window == window) return app_window.get();
    return nullptr;
}

void fit_web_view(const AppWindow& app_window, WPARAM size_kind) {
    if (!app_window.controller) return;
    // A minimised window's web view is hidden, so that the runtime can throttle it.
    app_window.controller->put_IsVisible(size_kind == SIZE_MINIMIZED ? FALSE : TRUE);
    if (size_kind == SIZE_MINIMIZED) return;
    RECT bounds{};
    GetClientRect(app_window.window, &bounds);
    app_window.controller->put_Bounds(bounds);
}

LRESULT handle_message(WindowsHost& host, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AppWindow* const app_window = app_window_of(host, window);
    switch (message) {
    case WM_SIZE:
        if (app_window != nullptr) fit_web_view(*app_window, wparam);
        return 0;
    case WM_MOVE:
        if (app_window != nullptr && app_window->controller)
            app_window->controller->NotifyParentWindowPositionChanged();
        return 0;
    case WM_SETFOCUS:
        if (app_window != nullptr && app_window->controller)
            app_window->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return 0;
    case kDeferredAnsweredMessage:
        finish_answered_requests(host, window);
        return 0;
    case kBrowserGoneMessage:
        recover_from_browser_failure(host);
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: the size the system suggests keeps the window's
        // size in 96-DPI units; the web view follows through WM_SIZE.
        const RECT* const suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        on_window_destroyed(host, window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    WindowsHost* const host = host_of(window);
    if (host == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // The system called in here: a failure is held for the event loop instead of unwinding through it.
    try {
        return handle_message(*host, window, message, wparam, lparam);
    } catch (...) {
        com::hold_callback_failure(std::current_exception());
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace

void declare_dpi_awareness() {
    using SetContext = BOOL WINAPI(DPI_AWARENESS_CONTEXT);
    if (auto* set = find_system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"))
        if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
    // Windows 8.1 and the first Windows 10 releases know only the older per-monitor awareness.
    constexpr int kProcessPerMonitorDpiAware = 2;
    using SetAwareness = HRESULT WINAPI(int);
    if (const HMODULE shcore = LoadLibraryW(L"shcore.dll"))
        if (auto* set = reinterpret_cast<SetAwareness*>(
                reinterpret_cast<void (*)()>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
            set(kProcessPerMonitorDpiAware);
}

WindowClass::WindowClass(const std::wstring& name, const RgbaImage& icon)
    : name_(name), background_(CreateSolidBrush(kPageBaseColor)), icon_(icon_from_image(icon)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = icon_.get();
    window_class.hIconSm = icon_.get();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = background_.get();  // painted from the first frame on
    window_class.lpszClassName = name_.c_str();
    if (RegisterClassExW(&window_class) == 0)
        throw SetupError("cannot register the window class: " + system_message(GetLastError()));
}

WindowClass::~WindowClass() { UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr)); }

AppWindow& create_app_window(WindowsHost& host, const WindowClass& window_class, const WindowConfig& config) {
    if (host.windows.contains(config.label))
        throw SetupError("a window labelled \"" + config.label + "\" already exists");
    auto& app_window = *host.windows.emplace(config.label, std::make_unique<AppWindow>()).first->second;
    app_window.label = config.label;
    app_window.title = widen(config.title);

    DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!config.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    DWORD extended_style = 0;
    if (config.always_on_top) extended_style |= WS_EX_TOPMOST;
    if (config.skip_taskbar) extended_style |= WS_EX_TOOLWINDOW;
    // The configured size is the client area's, in 96-DPI units; the frame comes on top of it.
    const SIZE outer = outer_size_at(config, style, extended_style, system_dpi());
    const bool placed = config.x.has_value() && config.y.has_value();
    app_window.window = CreateWindowExW(
        extended_style, window_class.name().c_str(), app_window.title.c_str(), style,
        placed ? static_cast<int>(*config.x) : CW_USEDEFAULT, placed ? static_cast<int>(*config.y) : CW_USEDEFAULT,
        outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), &host);
    if (app_window.window == nullptr) {
        const DWORD error = GetLastError();
        host.windows.erase(config.label);
        throw SetupError("cannot create the window \"" + config.label + "\": " + system_message(error));
    }
    // Placed on a monitor of another scale than the system's: sized for that one.
    if (const UINT dpi = GetDpiForWindow(app_window.window); dpi != 0 && dpi != system_dpi()) {
        const SIZE on_monitor = outer_size_at(config, style, extended_style, dpi);
        SetWindowPos(app_window.window, nullptr, 0, 0, on_monitor.cx, on_monitor.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!config.closable) EnableMenuItem(GetSystemMenu(app_window.window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (config.visible) {
        ShowWindow(app_window.window, config.maximized ? SW_SHOWMAXIMIZED : SW_SHOWDEFAULT);
        UpdateWindow(app_window.window);
        if (config.focus) SetForegroundWindow(app_window.window);
    }
    return app_window;
}

void on_window_destroyed(WindowsHost& host, HWND window) {
    const auto found = std::find_if(host.windows.begin(), host.windows.end(),
                                    [&](const auto& entry) { return entry.second->window == window; });
    if (found == host.windows.end()) return;
    AppWindow& app_window = *found->second;
    // The files handed over are written, and the runtime answered, before its web view goes.
    finish_requests_of_window(host, window);
    // Closing the controller drops the runtime's references to the program's handlers, which
    // could otherwise keep each other alive.
    if (app_window.controller) app_window.controller->Close();
    app_window.webview.reset();
    app_window.controller.reset();
    host.windows.erase(found);
    if (!host.windows.empty()) return;
    // A creation still under way completes into nothing.
    host.closing = true;
    PostQuitMessage(0);
}

}  // namespace brambleton::win32
