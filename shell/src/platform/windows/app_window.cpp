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

// A size in 96-DPI units at `dpi`.
int scaled(double logical, UINT dpi) { return MulDiv(static_cast<int>(logical), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

// A client size in 96-DPI units, as the outer size of a window at `dpi`.
SIZE outer_size_at(LogicalSize client, DWORD style, DWORD extended_style, UINT dpi) {
    RECT frame{0, 0, scaled(client.width, dpi), scaled(client.height, dpi)};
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

UINT dpi_of(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi != 0 ? dpi : system_dpi();
}

// The planned limits of the client area as limits of the whole window at its monitor's scale; a
// dimension left open keeps the system's own limit.
void limit_size(const AppWindow& app_window, MINMAXINFO& info) {
    const SizeLimits& limits = app_window.plan.limits;
    if (app_window.plan.fullscreen) return;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(app_window.window, GWL_STYLE));
    const auto extended_style = static_cast<DWORD>(GetWindowLongPtrW(app_window.window, GWL_EXSTYLE));
    const UINT dpi = dpi_of(app_window.window);
    if (limits.has_min()) {
        const SIZE least = outer_size_at(limits.min, style, extended_style, dpi);
        if (limits.min.width > 0) info.ptMinTrackSize.x = std::max(info.ptMinTrackSize.x, least.cx);
        if (limits.min.height > 0) info.ptMinTrackSize.y = std::max(info.ptMinTrackSize.y, least.cy);
    }
    if (limits.has_max()) {
        constexpr double kUnlimited = 1 << 20;
        const SIZE most = outer_size_at({std::min(limits.max.width, kUnlimited), std::min(limits.max.height, kUnlimited)},
                                        style, extended_style, dpi);
        if (limits.max.width < kUnlimited) info.ptMaxTrackSize.x = info.ptMaxSize.x = most.cx;
        if (limits.max.height < kUnlimited) info.ptMaxTrackSize.y = info.ptMaxSize.y = most.cy;
    }
}

// The work area of the monitor the window is on (or nearest to).
RECT monitor_area(HWND window, bool whole_monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return whole_monitor ? info.rcMonitor : info.rcWork;
}

void centre_on_monitor(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    const RECT area = monitor_area(window, false);
    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window without a frame covering its whole monitor, the taskbar included.
void fill_monitor(HWND window) {
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP);
    const RECT area = monitor_area(window, true);
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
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
        return 0;
    case kBrowserGoneMessage:
        recover_from_browser_failure(host);
        return 0;
    case WM_GETMINMAXINFO:
        if (app_window != nullptr) limit_size(*app_window, *reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Kept below the other windows, also when it is activated.
        if (app_window != nullptr && app_window->plan.layer == StackingLayer::below_others) {
            auto* const position = reinterpret_cast<WINDOWPOS*>(lparam);
            position->hwndInsertAfter = HWND_BOTTOM;
            position->flags &= ~static_cast<UINT>(SWP_NOZORDER);
        }
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_ERASEBKGND:
        if (app_window == nullptr || !app_window->first_colour) return DefWindowProcW(window, message, wparam, lparam);
        {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, app_window->first_colour.get());
        }
        return 1;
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
    LRESULT result = 0;
    try {
        if (auto handled = catching_failure([&] { result = handle_message(*host, window, message, wparam, lparam); });
            !handled.ok()) {
            com::hold_callback_failure(handled.error());
            return DefWindowProcW(window, message, wparam, lparam);
        }
    } catch (...) {
        end_without_report("a failure inside a window's message could not be recorded");
    }
    return result;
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
    : name_(name), icon_(icon_from_image(icon)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hIcon = icon_.get();
    window_class.hIconSm = icon_.get();
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The system's window colour, unless the window's plan has one of its own (WM_ERASEBKGND).
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    window_class.lpszClassName = name_.c_str();
    if (RegisterClassExW(&window_class) == 0) failure_ = system_message(GetLastError());
}

WindowClass::~WindowClass() {
    if (!failure_) UnregisterClassW(name_.c_str(), GetModuleHandleW(nullptr));
}

Result<void> create_app_window(WindowsHost& host, const WindowClass& window_class, const WindowPlan& plan) {
    if (host.windows.contains(plan.label))
        return fail(setup_failure("a window labelled \"" + plan.label + "\" already exists"));
    auto& app_window = *host.windows.emplace(plan.label, std::make_unique<AppWindow>()).first->second;
    app_window.label = plan.label;
    app_window.title = widen(plan.title);
    app_window.page_uri = std::string(kAppOrigin) + plan.page_path;
    app_window.plan = plan;
    if (const auto& colour = plan.web_view.first_colour)
        app_window.first_colour.reset(CreateSolidBrush(RGB(colour->r, colour->g, colour->b)));

    DWORD style = plan.decorated ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if (!plan.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
    if (!plan.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!plan.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    DWORD extended_style = 0;
    if (plan.layer == StackingLayer::above_others) extended_style |= WS_EX_TOPMOST;
    if (!plan.in_taskbar) extended_style |= WS_EX_TOOLWINDOW;
    // A window that never takes the focus is still listed in the taskbar, unless planned otherwise.
    if (!plan.focusable) extended_style |= WS_EX_NOACTIVATE | (plan.in_taskbar ? WS_EX_APPWINDOW : 0);
    // The planned size is the client area's, in 96-DPI units; the frame comes on top of it.
    const UINT dpi = system_dpi();
    const SIZE outer = outer_size_at(plan.client_size, style, extended_style, dpi);
    const bool placed = plan.placement == Placement::at_position;
    app_window.window = CreateWindowExW(
        extended_style, window_class.name().c_str(), app_window.title.c_str(), style,
        placed ? scaled(plan.position.x, dpi) : CW_USEDEFAULT, placed ? scaled(plan.position.y, dpi) : CW_USEDEFAULT,
        outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), &host);
    if (app_window.window == nullptr) {
        const DWORD error = GetLastError();
        host.windows.erase(plan.label);
        return fail(setup_failure("cannot create the window \"" + plan.label + "\": " + system_message(error)));
    }
    // Placed on a monitor of another scale than the system's: sized for that one.
    if (const UINT on_monitor_dpi = GetDpiForWindow(app_window.window); on_monitor_dpi != 0 && on_monitor_dpi != dpi) {
        const SIZE on_monitor = outer_size_at(plan.client_size, style, extended_style, on_monitor_dpi);
        SetWindowPos(app_window.window, nullptr, 0, 0, on_monitor.cx, on_monitor.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (plan.placement == Placement::centred) centre_on_monitor(app_window.window);
    if (plan.fullscreen) fill_monitor(app_window.window);
    if (!plan.closable) EnableMenuItem(GetSystemMenu(app_window.window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    // Shown black in screen captures and recordings.
    if (plan.content_protected) SetWindowDisplayAffinity(app_window.window, WDA_MONITOR);
    if (plan.visible) {
        // Maximising always activates a window on Win32.
        ShowWindow(app_window.window, plan.maximized && !plan.fullscreen ? SW_SHOWMAXIMIZED
                                      : plan.focused                      ? SW_SHOWDEFAULT
                                                                          : SW_SHOWNOACTIVATE);
        UpdateWindow(app_window.window);
        if (plan.focused) SetForegroundWindow(app_window.window);
        if (plan.layer == StackingLayer::below_others)
            SetWindowPos(app_window.window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return {};
}

void on_window_destroyed(WindowsHost& host, HWND window) {
    const auto found = std::find_if(host.windows.begin(), host.windows.end(),
                                    [&](const auto& entry) { return entry.second->window == window; });
    if (found == host.windows.end()) return;
    AppWindow& app_window = *found->second;
    answer_requests_of_closing_window(host, app_window.label);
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
