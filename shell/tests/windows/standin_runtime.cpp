// A stand-in for the WebView2 runtime's client library, EmbeddedBrowserWebView.dll, for tests
// only: it plays the runtime's side of the published contract towards the real executable and
// writes what the program does to the file named by STANDIN_RUNTIME_LOG.
//
// The program meets it as it would meet the runtime: through Microsoft's WebView2Loader.dll, which
// finds its folder (a fixed-version folder named by a policy or a variable, or an installed
// channel's folder named in the registry), reads its version and calls its export
// CreateWebViewEnvironmentWithOptionsInternal. It is built on Microsoft's WebView2.h, compiled as
// C interfaces: its objects are plain tables of entries placed by the slots of the header's C
// vtables and answering the header's IIDs, and the program's objects are called through those
// slots (standin_objects.hpp). Every entry it does not implement logs the slot if the program calls
// it. Its side of the contract: completions arrive later, through the caller's message loop, on
// the caller's thread; strings it hands out come from CoTaskMemAlloc and strings it is handed are
// freed with CoTaskMemFree; a handler it keeps holds a reference until the controller is closed;
// [in] objects are only borrowed by the program.
//
// Once the page has been navigated to, it plays what the test asks a page to do, from the file
// named by STANDIN_REQUESTS (standin_page.cpp).
//
// It is a runtime of one version, the ProductVersion of its own version resource, which is where
// the loader reads a fixed folder's version (tests/windows/standin_version.py makes copies of other
// versions); installed as a preview channel's runtime, it names that channel after the version, as
// the loader does. Like a runtime that an update has replaced, it refuses to create an environment
// once its folder is gone.
#include "standin_webview.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace standin {

namespace {

// ---- which runtime this is ------------------------------------------------------------------------

HMODULE this_library = nullptr;

std::wstring library_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(this_library, path, MAX_PATH);
    return path;
}

// The runtime folder: the one holding EBWebView\x64\EmbeddedBrowserWebView.dll.
std::wstring runtime_folder() {
    std::wstring folder = library_path();
    for (int level = 0; level < 3; ++level) folder = folder.substr(0, folder.find_last_of(L"\\/"));
    return folder;
}

// The ProductVersion of the US English block of the library's version resource.
std::wstring product_version() {
    const std::wstring path = library_path();
    DWORD ignored = 0;
    std::vector<unsigned char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    void* value = nullptr;
    UINT length = 0;
    if (block.empty() || !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
        !VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &value, &length) || length == 0)
        return L"";
    return static_cast<const wchar_t*>(value);
}

struct Channel {
    const wchar_t* id;
    const wchar_t* name;  // what follows the version, as the loader writes it
};
constexpr Channel channels[] = {{L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L""},
                                {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L" beta"},
                                {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L" dev"},
                                {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L" canary"}};

// The channel whose installation names this folder, where the loader finds installed runtimes:
// the EBWebView value of its ClientState key, per machine in the 32-bit view, then per user.
const wchar_t* installed_channel_name() {
    for (const Channel& channel : channels) {
        const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel.id;
        for (const auto& [root, view] : {std::pair{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY}, std::pair{HKEY_CURRENT_USER, 0}}) {
            wchar_t value[MAX_PATH] = {};
            DWORD size = sizeof value;
            if (RegGetValueW(root, key.c_str(), L"EBWebView", RRF_RT_REG_SZ | view, nullptr, value, &size) != ERROR_SUCCESS)
                continue;
            std::wstring folder = value;
            while (folder.ends_with(L'\\')) folder.pop_back();
            if (_wcsicmp(folder.c_str(), runtime_folder().c_str()) == 0) return channel.name;
        }
    }
    return L"";
}

std::wstring browser_version;  // set by the first environment: the library's file may go later

// ---- failures the runtime documents, when the test asks for them ------------------------------------
// STANDIN_FAIL_CREATION lists "environment:<HRESULT>", "environment-call:<HRESULT>" and
// "controller:<HRESULT>" entries, comma separated: each fails the next creation of its kind with
// that HRESULT, in order, once. An environment fails in its completion, or with environment-call
// in the creation call itself.

std::deque<std::pair<std::string, HRESULT>>& planned_failures() {
    static std::deque<std::pair<std::string, HRESULT>> failures = [] {
        std::deque<std::pair<std::string, HRESULT>> read;
        char text[512] = {};
        GetEnvironmentVariableA("STANDIN_FAIL_CREATION", text, sizeof text);
        std::string list = text;
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string entry = list.substr(0, comma);
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
            const std::size_t colon = entry.find(':');
            if (colon == std::string::npos) continue;
            read.emplace_back(entry.substr(0, colon),
                              static_cast<HRESULT>(std::stoul(entry.substr(colon + 1), nullptr, 16)));
        }
        return read;
    }();
    return failures;
}

// The failure planned for this creation of `kind`, logged as `what` fails, or S_OK.
HRESULT planned_failure(const std::string& kind, const std::string& what) {
    auto& failures = planned_failures();
    for (auto entry = failures.begin(); entry != failures.end(); ++entry) {
        if (entry->first != kind) continue;
        const HRESULT error = entry->second;
        failures.erase(entry);
        log(what + " fails with " + hex(error));
        return error;
    }
    return S_OK;
}

// ---- settings ---------------------------------------------------------------------------------------

template <std::size_t Length>
struct Name {
    char text[Length];
    constexpr Name(const char (&given)[Length]) { std::copy_n(given, Length, text); }
};

template <Name Setting>
HRESULT STDMETHODCALLTYPE put_setting(Settings*, BOOL value) {
    on_callers_thread("Settings::put");
    log(std::string("setting ") + Setting.text + " " + (value ? "true" : "false"));
    return S_OK;
}
#define STANDIN_SETTING(Interface, setting) STANDIN_ENTRY(Interface, put_##setting, &put_setting<#setting>)

const auto settings_table = STANDIN_TABLE(
    ICoreWebView2Settings3, STANDIN_SETTING(ICoreWebView2Settings, IsScriptEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, IsWebMessageEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, AreDefaultScriptDialogsEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, IsStatusBarEnabled), STANDIN_SETTING(ICoreWebView2Settings, AreDevToolsEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, AreDefaultContextMenusEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, AreHostObjectsAllowed),
    STANDIN_SETTING(ICoreWebView2Settings, IsZoomControlEnabled),
    STANDIN_SETTING(ICoreWebView2Settings, IsBuiltInErrorPageEnabled),
    STANDIN_SETTING(ICoreWebView2Settings3, AreBrowserAcceleratorKeysEnabled));

// ---- the web view -----------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE get_settings(WebView* self, ICoreWebView2Settings** settings) {
    on_callers_thread("ICoreWebView2::get_Settings");
    add_ref(&self->settings->base);
    *settings = as<ICoreWebView2Settings>(&self->settings->base);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE reload(WebView* self) {
    on_callers_thread("ICoreWebView2::Reload");
    if (self->browser_gone) return log("reload after the browser process ended"), E_FAIL;
    log("reload");
    later([self] {
        if (!self->closed) page_shown(self);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_process_failed_handler(WebView* self, ICoreWebView2ProcessFailedEventHandler* handler,
                                                     EventRegistrationToken* token) {
    on_callers_thread("ICoreWebView2::add_ProcessFailed");
    keep_handler(reinterpret_cast<IUnknown*>(handler));
    self->process_failed_handlers.push_back(handler);
    token->value = self->next_token++;
    log("process failed handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigate(WebView* self, LPCWSTR uri) {
    on_callers_thread("ICoreWebView2::Navigate");
    log("navigate " + utf8(uri) + " with " + std::to_string(self->scripts_taken) + " of " +
        std::to_string(self->scripts_added) + " scripts taken");
    const std::wstring target = uri;
    later([self, target] {
        if (self->closed || !navigation_starting(self, target)) return;
        // A page that tries to leave for another origin, as a link or a dropped file would.
        later([self] {
            if (!self->closed) navigation_starting(self, L"https://example.com/elsewhere");
        });
        // A file dropped beside the drop zone: the engine would open it in place of the page.
        later([self] {
            if (!self->closed) navigation_starting(self, L"file:///C:/users/player/Documents/Key.sav");
        });
        later([self] {
            if (!self->closed) page_shown(self);
        });
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_navigation_starting(WebView* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                                  EventRegistrationToken* token) {
    on_callers_thread("ICoreWebView2::add_NavigationStarting");
    keep_handler(reinterpret_cast<IUnknown*>(handler));
    token->value = self->next_token++;
    self->navigation_handlers.emplace_back(token->value, handler);
    log("navigation starting handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE remove_navigation_starting(WebView* self, EventRegistrationToken token) {
    on_callers_thread("ICoreWebView2::remove_NavigationStarting");
    std::erase_if(self->navigation_handlers, [&](const auto& entry) {
        if (entry.first != token.value) return false;
        drop_handler(reinterpret_cast<IUnknown*>(entry.second));
        return true;
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_script(WebView* self, LPCWSTR script,
                                     ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    on_callers_thread("ICoreWebView2::AddScriptToExecuteOnDocumentCreated");
    const int number = ++self->scripts_added;
    log("script " + std::to_string(number) + " added, " + std::to_string(std::wcslen(script)) + " characters");
    if (handler == nullptr) return S_OK;
    STANDIN_CALL(IUnknown, AddRef, handler);
    later([self, handler, number] {
        ++self->scripts_taken;
        const std::wstring id = L"script-" + std::to_wstring(number);
        in_handler("a script's completion", [&] {
            STANDIN_CALL(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, handler, S_OK, id.c_str());
        });
        STANDIN_CALL(IUnknown, Release, handler);
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_download_starting(WebView* self, ICoreWebView2DownloadStartingEventHandler* handler,
                                                EventRegistrationToken* token) {
    on_callers_thread("ICoreWebView2_4::add_DownloadStarting");
    keep_handler(reinterpret_cast<IUnknown*>(handler));
    self->other_handlers.push_back(reinterpret_cast<IUnknown*>(handler));
    token->value = self->next_token++;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_new_window_handler(WebView* self, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                 EventRegistrationToken* token) {
    on_callers_thread("ICoreWebView2::add_NewWindowRequested");
    keep_handler(reinterpret_cast<IUnknown*>(handler));
    self->new_window_handlers.push_back(handler);
    token->value = self->next_token++;
    log("new window handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_resource_handler(WebView* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                               EventRegistrationToken* token) {
    on_callers_thread("ICoreWebView2::add_WebResourceRequested");
    keep_handler(reinterpret_cast<IUnknown*>(handler));
    self->resource_handlers.push_back(handler);
    token->value = self->next_token++;
    log("resource handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_resource_filter(WebView* self, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    on_callers_thread("ICoreWebView2::AddWebResourceRequestedFilter");
    log("resource filter " + utf8(uri) + " context " + std::to_string(context));
    if (uri != nullptr) self->filters.emplace_back(uri, context);  // a null filter matches nothing
    return S_OK;
}

const auto webview_table =
    STANDIN_TABLE(ICoreWebView2_4, STANDIN_ENTRY(ICoreWebView2, get_Settings, &get_settings),
                  STANDIN_ENTRY(ICoreWebView2, Navigate, &navigate),
                  STANDIN_ENTRY(ICoreWebView2, add_NavigationStarting, &add_navigation_starting),
                  STANDIN_ENTRY(ICoreWebView2, remove_NavigationStarting, &remove_navigation_starting),
                  STANDIN_ENTRY(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, &add_script),
                  STANDIN_ENTRY(ICoreWebView2, add_WebResourceRequested, &add_resource_handler),
                  STANDIN_ENTRY(ICoreWebView2, AddWebResourceRequestedFilter, &add_resource_filter),
                  STANDIN_ENTRY(ICoreWebView2, add_ProcessFailed, &add_process_failed_handler),
                  STANDIN_ENTRY(ICoreWebView2, Reload, &reload),
                  STANDIN_ENTRY(ICoreWebView2, add_NewWindowRequested, &add_new_window_handler),
                  STANDIN_ENTRY(ICoreWebView2_4, add_DownloadStarting, &add_download_starting));

// ---- creations, completed later through the caller's message loop ------------------------------------

// The program gets the new environment borrowed, keeps what it wants, and the stand-in lets go of
// its own reference.
void complete_later(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, Object* created) {
    STANDIN_CALL(IUnknown, AddRef, handler);
    later([handler, created] {
        in_handler("a creation's completion", [&] {
            STANDIN_CALL(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, handler, S_OK,
                         as<ICoreWebView2Environment>(created));
        });
        STANDIN_CALL(IUnknown, Release, handler);
        release(created);
    });
}

// A creation that failed completes the same way, with its error and no object.
void fail_later(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, HRESULT error) {
    STANDIN_CALL(IUnknown, AddRef, handler);
    later([handler, error] {
        in_handler("a creation's completion", [&] {
            STANDIN_CALL(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, handler, error, nullptr);
        });
        STANDIN_CALL(IUnknown, Release, handler);
    });
}
void fail_later(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler, HRESULT error) {
    STANDIN_CALL(IUnknown, AddRef, handler);
    later([handler, error] {
        in_handler("a creation's completion", [&] {
            STANDIN_CALL(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, handler, error, nullptr);
        });
        STANDIN_CALL(IUnknown, Release, handler);
    });
}

// ---- the controller -------------------------------------------------------------------------------------

struct Controller {
    Object base;
    WebView* webview = nullptr;
    HWND child = nullptr;  // the runtime's window inside the program's
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* creation = nullptr;  // while creation is under way
    COREWEBVIEW2_COLOR background{255, 255, 255, 255};                                // white until told otherwise
};

// Completes the controller's creation, once: with the controller, or with an error and nothing.
void complete_creation(Controller* controller, HRESULT error) {
    auto* const handler = std::exchange(controller->creation, nullptr);
    if (handler == nullptr) return;
    auto* const created = SUCCEEDED(error) ? as<ICoreWebView2Controller>(&controller->base) : nullptr;
    in_handler("a creation's completion", [&] {
        STANDIN_CALL(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, handler, error, created);
    });
    STANDIN_CALL(IUnknown, Release, handler);
    if (FAILED(error)) {
        // Nothing was handed out: what was made for the web view goes.
        release(&controller->webview->settings->base);
        release(&controller->webview->base);
    }
    release(&controller->base);
}

// The runtime's window inside the program's. When the program's window is destroyed while the
// web view is still being created, the creation completes with E_ABORT before DestroyWindow
// returns: its children are destroyed inside that call.
LRESULT CALLBACK view_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        auto* const controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (controller != nullptr && controller->creation != nullptr) {
            log("controller creation aborted inside DestroyWindow");
            complete_creation(controller, E_ABORT);
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

const wchar_t* view_class() {
    static const bool registered = [] {
        WNDCLASSW view{};
        view.lpfnWndProc = view_procedure;
        view.hInstance = GetModuleHandleW(nullptr);
        view.lpszClassName = L"StandinRuntimeView";
        return RegisterClassW(&view) != 0;
    }();
    return registered ? L"StandinRuntimeView" : L"STATIC";
}

HRESULT STDMETHODCALLTYPE put_is_visible(Controller*, BOOL visible) {
    on_callers_thread("ICoreWebView2Controller::put_IsVisible");
    log(std::string("controller visible ") + (visible ? "true" : "false"));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE put_bounds(Controller* self, RECT bounds) {
    on_callers_thread("ICoreWebView2Controller::put_Bounds");
    log("controller bounds " + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + " " +
        std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top));
    MoveWindow(self->child, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE move_focus(Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    on_callers_thread("ICoreWebView2Controller::MoveFocus");
    log("controller focus " + std::to_string(reason));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE parent_moved(Controller*) {
    on_callers_thread("ICoreWebView2Controller::NotifyParentWindowPositionChanged");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE close_controller(Controller* self) {
    on_callers_thread("ICoreWebView2Controller::Close");
    if (self->webview->closed) return S_OK;
    WebView* const webview = self->webview;
    webview->closed = true;
    for (const auto& [token, handler] : webview->navigation_handlers) drop_handler(reinterpret_cast<IUnknown*>(handler));
    for (IUnknown* handler : webview->other_handlers) drop_handler(handler);
    for (auto* handler : webview->new_window_handlers) drop_handler(reinterpret_cast<IUnknown*>(handler));
    for (auto* handler : webview->process_failed_handlers) drop_handler(reinterpret_cast<IUnknown*>(handler));
    for (auto* handler : webview->resource_handlers) drop_handler(reinterpret_cast<IUnknown*>(handler));
    webview->navigation_handlers.clear();
    webview->other_handlers.clear();
    webview->new_window_handlers.clear();
    webview->process_failed_handlers.clear();
    webview->resource_handlers.clear();
    DestroyWindow(self->child);
    log("controller closed");
    release(&webview->settings->base);
    release(&webview->base);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_core_webview(Controller* self, ICoreWebView2** webview) {
    on_callers_thread("ICoreWebView2Controller::get_CoreWebView2");
    add_ref(&self->webview->base);
    *webview = as<ICoreWebView2>(&self->webview->base);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_background(Controller* self, COREWEBVIEW2_COLOR* color) {
    on_callers_thread("ICoreWebView2Controller2::get_DefaultBackgroundColor");
    *color = self->background;
    return S_OK;
}

// The runtime takes only an opaque colour or a fully transparent one.
HRESULT STDMETHODCALLTYPE put_background(Controller* self, COREWEBVIEW2_COLOR color) {
    on_callers_thread("ICoreWebView2Controller2::put_DefaultBackgroundColor");
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", color.A, color.R, color.G, color.B);
    log(std::string("default background ") + text);
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    self->background = color;
    return S_OK;
}

const auto controller_table = STANDIN_TABLE(
    ICoreWebView2Controller2, STANDIN_ENTRY(ICoreWebView2Controller, put_IsVisible, &put_is_visible),
    STANDIN_ENTRY(ICoreWebView2Controller, put_Bounds, &put_bounds),
    STANDIN_ENTRY(ICoreWebView2Controller, MoveFocus, &move_focus),
    STANDIN_ENTRY(ICoreWebView2Controller, NotifyParentWindowPositionChanged, &parent_moved),
    STANDIN_ENTRY(ICoreWebView2Controller, Close, &close_controller),
    STANDIN_ENTRY(ICoreWebView2Controller, get_CoreWebView2, &get_core_webview),
    STANDIN_ENTRY(ICoreWebView2Controller2, get_DefaultBackgroundColor, &get_background),
    STANDIN_ENTRY(ICoreWebView2Controller2, put_DefaultBackgroundColor, &put_background));

// ---- the environment ------------------------------------------------------------------------------------

struct Environment {
    Object base;
    std::wstring user_data_folder;
};

std::string window_title(HWND window) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    return utf8(title);
}

HRESULT STDMETHODCALLTYPE create_controller(Environment*, HWND parent,
                                            ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    on_callers_thread("ICoreWebView2Environment::CreateCoreWebView2Controller");
    log("controller for the window \"" + window_title(parent) + "\", client area " + client_size(parent));
    if (const HRESULT error = planned_failure("controller", "controller creation"); FAILED(error)) {
        fail_later(handler, error);
        return S_OK;
    }
    auto* controller = make<Controller>(controller_table.data(), "controller",
                                        {IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2});
    controller->webview = make<WebView>(webview_table.data(), "web view",
                                        {IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3, IID_ICoreWebView2_4});
    controller->webview->parent = parent;
    controller->webview->settings = make<Settings>(
        settings_table.data(), "settings", {IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3});
    // The runtime's own window is in the program's before this call returns.
    controller->child = CreateWindowExW(0, view_class(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(controller->child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    STANDIN_CALL(IUnknown, AddRef, handler);
    controller->creation = handler;
    // A slow start, for as long as the test wants: the creation then ends only with the window.
    if (environment_flag(L"STANDIN_HOLD_CONTROLLER")) return log("controller creation held"), S_OK;
    later([controller] { complete_creation(controller, S_OK); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE create_response(Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                          ICoreWebView2WebResourceResponse** response) {
    on_callers_thread("ICoreWebView2Environment::CreateWebResourceResponse");
    *response = make_response(content, status, reason, headers);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_browser_version(Environment*, LPWSTR* version) {
    on_callers_thread("ICoreWebView2Environment::get_BrowserVersionString");
    *version = handed_string(browser_version);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_user_data_folder(Environment* self, LPWSTR* folder) {
    on_callers_thread("ICoreWebView2Environment7::get_UserDataFolder");
    *folder = handed_string(self->user_data_folder);
    return S_OK;
}

const auto environment_table =
    STANDIN_TABLE(ICoreWebView2Environment7,
                  STANDIN_ENTRY(ICoreWebView2Environment, CreateCoreWebView2Controller, &create_controller),
                  STANDIN_ENTRY(ICoreWebView2Environment, CreateWebResourceResponse, &create_response),
                  STANDIN_ENTRY(ICoreWebView2Environment, get_BrowserVersionString, &get_browser_version),
                  STANDIN_ENTRY(ICoreWebView2Environment7, get_UserDataFolder, &get_user_data_folder));

// ---- what the program asks of the runtime --------------------------------------------------------------

std::string taken_utf8(wchar_t* text) { return utf8(taken_string(text).c_str()); }

void read_scheme(ICoreWebView2CustomSchemeRegistration* scheme) {
    wchar_t* name = nullptr;
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    UINT32 origin_count = 0;
    wchar_t** origins = nullptr;
    STANDIN_CALL(ICoreWebView2CustomSchemeRegistration, get_SchemeName, scheme, &name);
    STANDIN_CALL(ICoreWebView2CustomSchemeRegistration, get_TreatAsSecure, scheme, &secure);
    STANDIN_CALL(ICoreWebView2CustomSchemeRegistration, get_HasAuthorityComponent, scheme, &authority);
    STANDIN_CALL(ICoreWebView2CustomSchemeRegistration, GetAllowedOrigins, scheme, &origin_count, &origins);
    std::string allowed;
    for (UINT32 origin = 0; origin < origin_count; ++origin) {
        if (origin > 0) allowed.push_back(' ');
        allowed.append(taken_utf8(origins[origin]));
    }
    CoTaskMemFree(origins);
    log("options: scheme " + taken_utf8(name) + " secure " + (secure ? "true" : "false") + " authority " +
        (authority ? "true" : "false") + " origins " + allowed);
}

void read_options(IUnknown* options) {
    if (options == nullptr) return log("options: none");
    void* first = nullptr;
    if (SUCCEEDED(STANDIN_CALL(IUnknown, QueryInterface, options, IID_ICoreWebView2EnvironmentOptions, &first))) {
        wchar_t* version = nullptr;
        STANDIN_CALL(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, first, &version);
        log("options: target version " + taken_utf8(version));
        wchar_t* arguments = nullptr;
        STANDIN_CALL(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, first, &arguments);
        if (arguments != nullptr) log("options: browser arguments " + taken_utf8(arguments));
        STANDIN_CALL(IUnknown, Release, first);
    }
    void* fourth = nullptr;
    if (FAILED(STANDIN_CALL(IUnknown, QueryInterface, options, IID_ICoreWebView2EnvironmentOptions4, &fourth)))
        return log("options: no scheme registrations");
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    STANDIN_CALL(ICoreWebView2EnvironmentOptions4, GetCustomSchemeRegistrations, fourth, &count, &registrations);
    for (UINT32 index = 0; index < count; ++index) {
        read_scheme(registrations[index]);
        STANDIN_CALL(IUnknown, Release, registrations[index]);
    }
    CoTaskMemFree(registrations);
    STANDIN_CALL(IUnknown, Release, fourth);
}

// The runtime reads its additional arguments itself (the loader passes none on): from the
// environment, and from the AdditionalBrowserArguments policy, a value named by the program's file
// name or `*`, HKLM before HKCU.
void read_additional_arguments() {
    wchar_t arguments[512] = {};
    if (GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments, 512) > 0)
        log("browser arguments in the environment " + utf8(arguments));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program = path;
    const std::wstring program_name = program.substr(program.find_last_of(L"\\/") + 1);
    const wchar_t* const key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\AdditionalBrowserArguments";
    for (const auto& [root, root_name] : {std::pair{HKEY_LOCAL_MACHINE, "HKLM"}, std::pair{HKEY_CURRENT_USER, "HKCU"}}) {
        for (const wchar_t* name : {program_name.c_str(), L"*"}) {
            DWORD size = sizeof arguments;
            if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, arguments, &size) == ERROR_SUCCESS)
                return log(std::string("browser arguments in the policy ") + root_name + " " + utf8(name) + " " +
                           utf8(arguments));
        }
    }
}

// Without one given, the runtime keeps its data beside the program, in "<program>.WebView2".
std::wstring default_user_data_folder() {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    return std::wstring(program) + L".WebView2";
}

std::string apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "single-threaded" : "multi-threaded";
}

}  // namespace

}  // namespace standin

using namespace standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    caller_thread = GetCurrentThreadId();
    if (browser_version.empty()) browser_version = product_version() + (runtime_type == 0 ? installed_channel_name() : L"");
    log(std::string("create environment: runtime type ") + std::to_string(runtime_type) + ", check running instance " +
        (check_running_instance ? "true" : "false") + ", apartment " + apartment());
    log("runtime " + utf8(browser_version.c_str()) + " in " + utf8(runtime_folder().c_str()));
    log("user data folder " + utf8(user_data_folder));
    read_additional_arguments();
    read_options(options);
    watch_for_nested_loops();
    // An update removes the old version's folder once no process uses it; the old client library
    // still loaded cannot start a browser from it.
    if (GetFileAttributesW(library_path().c_str()) == INVALID_FILE_ATTRIBUTES) {
        log("create environment: this runtime's folder is gone");
        return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
    }
    if (const HRESULT error = planned_failure("environment-call", "environment creation call"); FAILED(error)) return error;
    if (const HRESULT error = planned_failure("environment", "environment creation"); FAILED(error)) {
        fail_later(handler, error);
        return S_OK;
    }
    auto* environment = make<Environment>(
        environment_table.data(), "environment",
        {IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2, IID_ICoreWebView2Environment3,
         IID_ICoreWebView2Environment4, IID_ICoreWebView2Environment5, IID_ICoreWebView2Environment6,
         IID_ICoreWebView2Environment7});
    environment->user_data_folder = user_data_folder != nullptr ? user_data_folder : default_user_data_folder();
    complete_later(handler, &environment->base);
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        this_library = instance;
        wchar_t path[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"STANDIN_RUNTIME_LOG", path, MAX_PATH) > 0) {
            log_path = path;
            log_file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        log("loaded");
    } else if (reason == DLL_PROCESS_DETACH) {
        for (const Object* object : objects)
            if (object->references != 0)
                log(std::string("at exit: ") + object->name + " holds " + std::to_string(object->references.load()) +
                    " references");
        log("at exit: " + std::to_string(handlers_held) + " handler references held by the runtime");
    }
    return TRUE;
}
