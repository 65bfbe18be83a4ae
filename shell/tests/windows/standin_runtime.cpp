// A stand-in for the WebView2 runtime's client library, EmbeddedBrowserWebView.dll, for tests
// only: it plays the runtime's side of the published contract towards the real executable and
// writes what the program does to the file named by STANDIN_RUNTIME_LOG.
//
// It is written on its own terms, not with the program's declarations: its objects are plain
// vtables whose entries are placed by the slot numbers of the runtime's published tables, and the
// program's objects are called through those numbers. Every entry it does not implement logs the
// slot if the program calls it. Its side of the contract: completions arrive later, through the
// caller's message loop, on the caller's thread; strings it hands out come from CoTaskMemAlloc and
// strings it is handed are freed with CoTaskMemFree; a handler it keeps holds a reference until
// the controller is closed; [in] objects are only borrowed by the program.
//
// Once the page has been navigated to, it plays what the test asks a page to do, from the file
// named by STANDIN_REQUESTS (JSON lines, in order, all within one turn of the loop): requests to
// the app's scheme through the program's WebResourceRequested handlers, and new windows through its
// NewWindowRequested handlers. Each request carries the number the test gave it; the response to
// request N is logged under N and its body also written to "<log>.body-N". A request whose handler
// took a deferral is answered when the deferral is completed, on the caller's thread, once;
// "requests answered" follows the last answer. Without the file, the page makes no request.
//
// It is a runtime of one version: STANDIN_BROWSER_VERSION if set, else the name of its runtime
// folder when that is a version (as an installed runtime's folder is), else a recent one. Like a
// runtime that an update has replaced, it refuses to create an environment once its folder is gone.
#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr IID kEnvironment{0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
constexpr IID kController{0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
constexpr IID kWebView{0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
constexpr IID kWebView2{0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}};
constexpr IID kWebView3{0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}};
constexpr IID kWebView4{0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}};
constexpr IID kSettings{0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
constexpr IID kSettings2{0xEE9A0F68, 0xF46C, 0x4E32, {0xAC, 0x23, 0xEF, 0x8C, 0xAC, 0x22, 0x4D, 0x2A}};
constexpr IID kSettings3{0xFDB5AB74, 0xAF33, 0x4854, {0x84, 0xF0, 0x0A, 0x63, 0x1D, 0xEB, 0x5E, 0xBA}};
constexpr IID kProcessFailedArgs{0x8155A9A4, 0x1474, 0x4A86, {0x8C, 0xAE, 0x15, 0x1B, 0x0F, 0xA6, 0xB8, 0xCA}};
constexpr IID kNewWindowArgs{0x34ACB11C, 0xFC37, 0x4418, {0x91, 0x32, 0xF9, 0xC2, 0x1D, 0x1E, 0xAF, 0xB9}};
constexpr IID kNavigationStartingArgs{0x5B495469, 0xE119, 0x438A, {0x9B, 0x18, 0x76, 0x04, 0xF2, 0x5F, 0x2E, 0x49}};
constexpr IID kOptions{0x2FDE08A8, 0x1E9A, 0x4766, {0x8C, 0x05, 0x95, 0xA9, 0xCE, 0xB9, 0xD1, 0xC5}};
constexpr IID kOptions4{0xAC52D13F, 0x0D38, 0x475A, {0x9D, 0xCA, 0x87, 0x65, 0x80, 0xD6, 0x79, 0x3E}};
constexpr IID kResourceRequestedArgs{0x453E667F, 0x12C7, 0x49D4, {0xBE, 0x6D, 0xDD, 0xBE, 0x79, 0x56, 0xF5, 0x7A}};
constexpr IID kResourceRequest{0x97055CD4, 0x512C, 0x4264, {0x8B, 0x5F, 0xE3, 0xF4, 0x46, 0xCE, 0xA6, 0xA5}};
constexpr IID kResourceResponse{0xAAFCC94F, 0xFA27, 0x48FD, {0x97, 0xDF, 0x83, 0x0E, 0xF7, 0x5A, 0xAE, 0xC9}};
constexpr IID kRequestHeaders{0xE86CAC0E, 0x5523, 0x465C, {0xB5, 0x36, 0x8F, 0xB9, 0xFC, 0x8C, 0x8C, 0x60}};
constexpr IID kAgileObject{0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
constexpr IID kSequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
constexpr IID kHeaderIterator{0x0702FC30, 0xF43B, 0x47BB, {0xAB, 0x52, 0xA4, 0x2C, 0xB5, 0x52, 0xAD, 0x9F}};
constexpr IID kUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---- the log -------------------------------------------------------------------------------

HANDLE log_file = INVALID_HANDLE_VALUE;
std::wstring log_path;
DWORD caller_thread = 0;

std::string utf8(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), length, nullptr, nullptr);
    return converted;
}

std::wstring utf16(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
    return converted;
}

void log(const std::string& line) {
    if (log_file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(log_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void on_callers_thread(const char* method) {
    if (GetCurrentThreadId() != caller_thread) log(std::string("wrong thread: ") + method);
}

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

bool looks_like_version(const std::wstring& text) {
    int dots = 0;
    for (const wchar_t c : text) {
        if (c == L'.') ++dots;
        else if (c < L'0' || c > L'9') return false;
    }
    return dots == 3;
}

std::wstring version_of_this_runtime() {
    wchar_t given[64] = {};
    if (GetEnvironmentVariableW(L"STANDIN_BROWSER_VERSION", given, 64) > 0) return given;
    const std::wstring folder = runtime_folder();
    const std::wstring name = folder.substr(folder.find_last_of(L"\\/") + 1);
    return looks_like_version(name) ? name : L"138.0.3351.48";
}

// ---- calls delivered later, through the caller's message loop --------------------------------

std::deque<std::function<void()>> pending;

void CALLBACK run_pending(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    while (!pending.empty()) {
        auto work = std::move(pending.front());
        pending.pop_front();
        work();
    }
}

void later(std::function<void()> work) {
    pending.push_back(std::move(work));
    SetTimer(nullptr, 0, 0, run_pending);
}

// ---- no nested message loop inside an event handler ----------------------------------------------
// The runtime does not support a message loop run from inside one of its event handlers (a modal
// box, a call that pumps messages): the handler would be re-entered, or the web view stall. The
// stand-in watches the caller's thread for messages taken while one of the program's handlers
// runs, and logs each such handler.

const char* running_handler = nullptr;

LRESULT CALLBACK message_taken(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && running_handler != nullptr && GetCurrentThreadId() == caller_thread)
        log(std::string("nested message loop inside ") + running_handler);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

void watch_for_nested_loops() {
    static HHOOK hook = nullptr;
    if (hook == nullptr) hook = SetWindowsHookExW(WH_GETMESSAGE, message_taken, nullptr, caller_thread);
}

// Runs a call into one of the program's event handlers, watched.
template <typename Call>
void in_handler(const char* event, Call call) {
    const char* const outer = running_handler;
    running_handler = event;
    call();
    running_handler = outer;
}

// ---- failures the runtime documents, when the test asks for them --------------------------------
// STANDIN_FAIL_CREATION lists "environment:<HRESULT>" and "controller:<HRESULT>" entries, comma
// separated: each fails the next creation of its kind with that HRESULT, in order, once.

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

// The failure planned for this creation of `kind`, or S_OK.
HRESULT planned_failure(const std::string& kind) {
    auto& failures = planned_failures();
    for (auto entry = failures.begin(); entry != failures.end(); ++entry) {
        if (entry->first != kind) continue;
        const HRESULT error = entry->second;
        failures.erase(entry);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(error));
        log(kind + " creation fails with " + code);
        return error;
    }
    return S_OK;
}

bool environment_flag(const wchar_t* name) {
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(name, value, 8) > 0 && value[0] == L'1';
}

// ---- the program's objects, called by published slot ------------------------------------------

template <typename Function>
Function slot_of(void* object, int slot) {
    return reinterpret_cast<Function>((*static_cast<void***>(object))[slot]);
}

int handlers_held = 0;  // references the stand-in holds on the program's handlers

void keep_handler(IUnknown* handler) {
    handler->AddRef();
    ++handlers_held;
}
void drop_handler(IUnknown* handler) {
    handler->Release();
    --handlers_held;
}

std::wstring taken_string(wchar_t* text) {
    std::wstring copy = text != nullptr ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

wchar_t* handed_string(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

// ---- the stand-in's own objects -----------------------------------------------------------------

using Entry = void (*)();

struct Object {
    const Entry* vtable;
    const char* name;
    std::vector<IID> interfaces;
    std::atomic<long> references{1};
};
std::vector<Object*> objects;  // never freed: a late call must still find its object

HRESULT STDMETHODCALLTYPE query_interface(Object* self, REFIID iid, void** out) {
    *out = nullptr;
    if (IsEqualIID(iid, kUnknown)) *out = self;
    for (const IID& offered : self->interfaces)
        if (IsEqualIID(iid, offered)) *out = self;
    if (*out == nullptr) return E_NOINTERFACE;
    ++self->references;
    return S_OK;
}
ULONG STDMETHODCALLTYPE add_ref(Object* self) { return static_cast<ULONG>(++self->references); }
ULONG STDMETHODCALLTYPE release(Object* self) {
    const long left = --self->references;
    if (left == 0) log(std::string(self->name) + " released");
    if (left < 0) log(std::string(self->name) + " released too often");
    return static_cast<ULONG>(left < 0 ? 0 : left);
}

template <int Slot>
HRESULT STDMETHODCALLTYPE unexpected(Object* self) {
    log(std::string("unexpected call: ") + self->name + " slot " + std::to_string(Slot));
    return E_NOTIMPL;
}

template <std::size_t Count, std::size_t... Slots>
std::array<Entry, Count> unexpected_entries(std::index_sequence<Slots...>) {
    return {reinterpret_cast<Entry>(&unexpected<static_cast<int>(Slots)>)...};
}

template <std::size_t Count>
std::array<Entry, Count> vtable(std::initializer_list<std::pair<int, Entry>> implemented) {
    auto entries = unexpected_entries<Count>(std::make_index_sequence<Count>());
    entries[0] = reinterpret_cast<Entry>(&query_interface);
    entries[1] = reinterpret_cast<Entry>(&add_ref);
    entries[2] = reinterpret_cast<Entry>(&release);
    for (const auto& [slot, entry] : implemented) entries[static_cast<std::size_t>(slot)] = entry;
    return entries;
}

template <typename Function>
std::pair<int, Entry> at(int slot, Function function) {
    return {slot, reinterpret_cast<Entry>(function)};
}

template <typename Kind>
Kind* make(const Entry* table, const char* name, std::vector<IID> interfaces) {
    static std::deque<Kind> store;  // its objects live to the end of the process
    Kind* const object = &store.emplace_back();
    object->base.vtable = table;
    object->base.name = name;
    object->base.interfaces = std::move(interfaces);
    objects.push_back(&object->base);
    return object;
}

// ---- navigation starting arguments -------------------------------------------------------------

struct NavigationArgs {
    Object base;
    std::wstring uri;
    bool cancelled = false;
};

HRESULT STDMETHODCALLTYPE navigation_uri(NavigationArgs* self, wchar_t** uri) {
    on_callers_thread("NavigationStartingEventArgs::get_Uri");
    *uri = handed_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_cancel(NavigationArgs* self, BOOL cancel) {
    on_callers_thread("NavigationStartingEventArgs::put_Cancel");
    self->cancelled = cancel != FALSE;
    return S_OK;
}
const auto navigation_args_table = vtable<10>({at(3, &navigation_uri), at(8, &navigation_cancel)});

// ---- settings ----------------------------------------------------------------------------------

struct Settings {
    Object base;
};

template <int Slot>
HRESULT STDMETHODCALLTYPE put_setting(Settings*, BOOL value) {
    static constexpr const char* names[] = {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
                                            "IsStatusBarEnabled", "AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
                                            "AreHostObjectsAllowed", "IsZoomControlEnabled", "IsBuiltInErrorPageEnabled",
                                            "UserAgent", "AreBrowserAcceleratorKeysEnabled"};
    on_callers_thread("Settings::put");
    log(std::string("setting ") + names[(Slot - 4) / 2] + " " + (value ? "true" : "false"));
    return S_OK;
}
// ICoreWebView2Settings3, whose first 21 slots are those of ICoreWebView2Settings.
const auto settings_table =
    vtable<25>({at(4, &put_setting<4>), at(6, &put_setting<6>), at(8, &put_setting<8>), at(10, &put_setting<10>),
                at(12, &put_setting<12>), at(14, &put_setting<14>), at(16, &put_setting<16>),
                at(18, &put_setting<18>), at(20, &put_setting<20>), at(24, &put_setting<24>)});

// ---- new-window requests ------------------------------------------------------------------------

struct NewWindowArgs {
    Object base;
    std::wstring uri;
    bool user_initiated = false;
    bool handled = false;
};

HRESULT STDMETHODCALLTYPE new_window_uri(NewWindowArgs* self, wchar_t** uri) {
    on_callers_thread("NewWindowRequestedEventArgs::get_Uri");
    *uri = handed_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_put_handled(NewWindowArgs* self, BOOL handled) {
    on_callers_thread("NewWindowRequestedEventArgs::put_Handled");
    self->handled = handled != FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_get_handled(NewWindowArgs* self, BOOL* handled) {
    *handled = self->handled ? TRUE : FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE new_window_user_initiated(NewWindowArgs* self, BOOL* user_initiated) {
    on_callers_thread("NewWindowRequestedEventArgs::get_IsUserInitiated");
    *user_initiated = self->user_initiated ? TRUE : FALSE;
    return S_OK;
}
const auto new_window_args_table = vtable<11>({at(3, &new_window_uri), at(6, &new_window_put_handled),
                                               at(7, &new_window_get_handled), at(8, &new_window_user_initiated)});

// ---- requests to the app's scheme, and the responses the program makes ---------------------------

struct RequestHeaders {
    Object base;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
};

const std::pair<std::wstring, std::wstring>* find_header(const RequestHeaders* self, const wchar_t* name) {
    for (const auto& entry : self->entries)
        if (_wcsicmp(entry.first.c_str(), name) == 0) return &entry;
    return nullptr;
}
HRESULT STDMETHODCALLTYPE get_header(RequestHeaders* self, const wchar_t* name, wchar_t** value) {
    on_callers_thread("HttpRequestHeaders::GetHeader");
    const auto* found = find_header(self, name);
    *value = found != nullptr ? handed_string(found->second) : nullptr;
    return found != nullptr ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}
HRESULT STDMETHODCALLTYPE contains_header(RequestHeaders* self, const wchar_t* name, BOOL* contains) {
    on_callers_thread("HttpRequestHeaders::Contains");
    *contains = find_header(self, name) != nullptr ? TRUE : FALSE;
    return S_OK;
}
// The headers one after another, as the runtime's iterator gives them.
struct HeaderIterator {
    Object base;
    RequestHeaders* headers = nullptr;
    std::size_t position = 0;
};
HRESULT STDMETHODCALLTYPE iterator_current(HeaderIterator* self, wchar_t** name, wchar_t** value) {
    on_callers_thread("HttpHeadersCollectionIterator::GetCurrentHeader");
    if (self->position >= self->headers->entries.size()) return E_INVALIDARG;
    *name = handed_string(self->headers->entries[self->position].first);
    *value = handed_string(self->headers->entries[self->position].second);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_has_current(HeaderIterator* self, BOOL* has_current) {
    *has_current = self->position < self->headers->entries.size() ? TRUE : FALSE;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_move_next(HeaderIterator* self, BOOL* has_next) {
    if (self->position < self->headers->entries.size()) ++self->position;
    *has_next = self->position < self->headers->entries.size() ? TRUE : FALSE;
    return S_OK;
}
const auto header_iterator_table =
    vtable<6>({at(3, &iterator_current), at(4, &iterator_has_current), at(5, &iterator_move_next)});

HRESULT STDMETHODCALLTYPE get_header_iterator(RequestHeaders* self, Object** iterator) {
    on_callers_thread("HttpRequestHeaders::GetIterator");
    auto* made = make<HeaderIterator>(header_iterator_table.data(), "header iterator", {kHeaderIterator});
    made->headers = self;
    *iterator = &made->base;
    return S_OK;
}
const auto request_headers_table = vtable<9>({at(3, &get_header), at(5, &contains_header), at(8, &get_header_iterator)});

struct Request {
    Object base;
    std::wstring uri;
    std::wstring method;
    std::string body;
    RequestHeaders* headers = nullptr;
};

HRESULT STDMETHODCALLTYPE request_uri(Request* self, wchar_t** uri) {
    on_callers_thread("WebResourceRequest::get_Uri");
    *uri = handed_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_method(Request* self, wchar_t** method) {
    on_callers_thread("WebResourceRequest::get_Method");
    *method = handed_string(self->method);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_content(Request* self, IStream** content) {
    on_callers_thread("WebResourceRequest::get_Content");
    // A request without a body has no stream at all.
    *content = self->body.empty() ? nullptr
                                  : SHCreateMemStream(reinterpret_cast<const BYTE*>(self->body.data()),
                                                      static_cast<UINT>(self->body.size()));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_headers(Request* self, Object** headers) {
    on_callers_thread("WebResourceRequest::get_Headers");
    add_ref(&self->headers->base);
    *headers = &self->headers->base;
    return S_OK;
}
const auto request_table =
    vtable<10>({at(3, &request_uri), at(5, &request_method), at(7, &request_content), at(9, &request_headers)});

struct Response {
    Object base;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    IStream* content = nullptr;  // read once the request is over, on a thread of the runtime's own
    std::string body;
};
const auto response_table = vtable<10>({});

struct Deferral;

struct ResourceArgs {
    Object base;
    int number = 0;
    Request* request = nullptr;
    Response* response = nullptr;
    Deferral* deferral = nullptr;
};

HRESULT STDMETHODCALLTYPE args_request(ResourceArgs* self, Object** request) {
    on_callers_thread("WebResourceRequestedEventArgs::get_Request");
    add_ref(&self->request->base);
    *request = &self->request->base;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_response(ResourceArgs* self, Object* response) {
    on_callers_thread("WebResourceRequestedEventArgs::put_Response");
    // Only responses the environment made are taken.
    Response* const ours = response != nullptr && response->vtable == response_table.data()
                               ? reinterpret_cast<Response*>(response) : nullptr;
    if (ours == nullptr) return log("a response the environment did not make"), E_INVALIDARG;
    add_ref(&ours->base);
    if (self->response != nullptr) release(&self->response->base);
    self->response = ours;
    return S_OK;
}
// ---- deferred answers: the request waits until the program completes the deferral ------------------

struct Deferral {
    Object base;
    ResourceArgs* args = nullptr;
    bool completed = false;
};

int answers_outstanding = 0;
bool all_requests_played = false;
void log_response(ResourceArgs* args);
void let_go_of_request(ResourceArgs* args);

void log_when_all_answered() {
    if (all_requests_played && answers_outstanding == 0) log("requests answered");
}

HRESULT STDMETHODCALLTYPE deferral_complete(Deferral* self) {
    on_callers_thread("Deferral::Complete");
    if (self->completed) return log("deferral of request " + std::to_string(self->args->number) + " completed twice"), E_UNEXPECTED;
    self->completed = true;
    // The response must be whole now; what the program put before completing is the answer.
    log("request " + std::to_string(self->args->number) + " completed");
    log_response(self->args);
    let_go_of_request(self->args);
    --answers_outstanding;
    log_when_all_answered();
    return S_OK;
}
const auto deferral_table = vtable<4>({at(3, &deferral_complete)});

HRESULT STDMETHODCALLTYPE args_get_deferral(ResourceArgs* self, Object** deferral) {
    on_callers_thread("WebResourceRequestedEventArgs::GetDeferral");
    if (self->deferral == nullptr) {
        self->deferral = make<Deferral>(deferral_table.data(), "deferral", {});
        self->deferral->args = self;
    } else {
        add_ref(&self->deferral->base);
    }
    *deferral = &self->deferral->base;
    return S_OK;
}

const auto resource_args_table = vtable<8>({at(3, &args_request), at(5, &args_put_response), at(6, &args_get_deferral)});

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) return bytes;
    char chunk[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &read)) && read > 0) bytes.append(chunk, read);
    return bytes;
}

std::string fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// What a page asks of the app's scheme; the program answers each through its handlers.
struct PlayedRequest {
    int number = 0;
    std::wstring method;
    std::wstring uri;
    std::optional<std::wstring> origin;
    std::optional<std::wstring> content_type;
    std::string body;  // none when empty: the request then has no content stream
};

// A page asking for a new window, by a user's click or from a script.
struct PlayedNewWindow {
    std::wstring uri;
    bool user_initiated = false;
};

using PlayedEvent = std::variant<PlayedRequest, PlayedNewWindow>;

// One line of the requests file: {"number", "method", "uri", and "origin", "contentType", "body"
// (text) or "bodyBytes" (numbers) when the request has them}, or {"newWindow", "userInitiated"}.
std::optional<PlayedEvent> played_event(const std::string& line) {
    const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_object()) return std::nullopt;
    try {
        if (entry.contains("newWindow"))
            return PlayedNewWindow{utf16(entry.at("newWindow").get<std::string>()), entry.at("userInitiated").get<bool>()};
        PlayedRequest request{.number = entry.at("number").get<int>(),
                              .method = utf16(entry.at("method").get<std::string>()),
                              .uri = utf16(entry.at("uri").get<std::string>())};
        if (entry.contains("origin")) request.origin = utf16(entry["origin"].get<std::string>());
        if (entry.contains("contentType")) request.content_type = utf16(entry["contentType"].get<std::string>());
        if (entry.contains("body")) request.body = entry["body"].get<std::string>();
        for (const auto& byte : entry.value("bodyBytes", nlohmann::json::array()))
            request.body.push_back(static_cast<char>(byte.get<std::uint8_t>()));
        return request;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// What the test asks the page to do, from the file named by STANDIN_REQUESTS; none without one.
std::optional<std::vector<PlayedEvent>> requests_to_play() {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"STANDIN_REQUESTS", path, MAX_PATH) == 0) return std::nullopt;
    std::vector<PlayedEvent> events;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return log("malformed requests file: it cannot be opened"), events;
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
    CloseHandle(file);
    std::size_t start = 0;
    for (int line_number = 1; start < text.size(); ++line_number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (auto event = played_event(line)) events.push_back(std::move(*event));
        else log("malformed request line " + std::to_string(line_number));
    }
    return events;
}

void write_body(int number, const std::string& body) {
    const std::wstring path = log_path + L".body-" + std::to_wstring(number);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(file);
}

// ---- the web view ------------------------------------------------------------------------------

struct WebView {
    Object base;
    Settings* settings = nullptr;
    std::vector<std::pair<std::int64_t, IUnknown*>> navigation_handlers;
    std::vector<IUnknown*> other_handlers;
    std::vector<IUnknown*> new_window_handlers;
    std::vector<IUnknown*> resource_handlers;
    std::int64_t next_token = 1;
    int scripts_added = 0;
    int scripts_taken = 0;
    bool closed = false;
    bool browser_gone = false;  // its browser process ended: every call but Close fails
    HWND parent = nullptr;      // the program's window it sits in
    std::vector<IUnknown*> process_failed_handlers;
    std::vector<std::pair<std::wstring, int>> filters;  // URI pattern and resource context
};

// Plays a main-frame navigation through the program's handlers; whether it went ahead.
bool navigation_starting(WebView* self, const std::wstring& uri) {
    auto* args = make<NavigationArgs>(navigation_args_table.data(), "navigation arguments", {kNavigationStartingArgs});
    args->uri = uri;
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Object*, Object*);
    in_handler("NavigationStarting", [&] {
        for (const auto& [token, handler] : self->navigation_handlers)
            slot_of<Invoke>(handler, 3)(handler, &self->base, &args->base);
    });
    const bool cancelled = args->cancelled;
    release(&args->base);
    log("navigation " + utf8(uri.c_str()) + (cancelled ? " cancelled" : " allowed"));
    return !cancelled;
}

// Plays a page asking for a new window; unhandled, the runtime would open a popup of its own.
void new_window_requested(WebView* self, const std::wstring& uri, bool user_initiated) {
    auto* args = make<NewWindowArgs>(new_window_args_table.data(), "new window arguments", {kNewWindowArgs});
    args->uri = uri;
    args->user_initiated = user_initiated;
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Object*, Object*);
    in_handler("NewWindowRequested", [&] {
        for (IUnknown* handler : self->new_window_handlers) slot_of<Invoke>(handler, 3)(handler, &self->base, &args->base);
    });
    log("new window " + utf8(uri.c_str()) + (user_initiated ? " (user) " : " (script) ") +
        (args->handled ? "refused" : "opened by the runtime"));
    release(&args->base);
}

// The content, all of it by now, read as the runtime reads it: off the caller's thread.
void read_content(Response* response) {
    IStream* const content = std::exchange(response->content, nullptr);
    if (content == nullptr) return;
    std::thread([&] { response->body = read_stream(content); }).join();
    content->Release();
}

// The header string as the runtime takes it: lines separated by "\n" or "\r\n", the last one
// with or without a terminator.
std::vector<std::wstring> header_lines(std::wstring text) {
    std::vector<std::wstring> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(L'\n');
        std::wstring line = text.substr(0, end);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
        text = end == std::wstring::npos ? L"" : text.substr(end + 1);
    }
    return lines;
}

void log_response(ResourceArgs* args) {
    const std::string prefix = "response " + std::to_string(args->number);
    if (Response* response = args->response) {
        read_content(response);
        log(prefix + " status " + std::to_string(response->status) + " " + utf8(response->reason.c_str()));
        for (const std::wstring& line : header_lines(response->headers)) {
            if (line.find(L": ") == std::wstring::npos || line.find(L'\r') != std::wstring::npos)
                log(prefix + " malformed header line " + utf8(line.c_str()));
            else
                log(prefix + " header " + utf8(line.c_str()));
        }
        log(prefix + " body " + std::to_string(response->body.size()) + " bytes fnv1a64 " + fnv1a64(response->body));
        write_body(args->number, response->body);
    } else {
        log(prefix + " none");
    }
}

// The request is over: the stand-in drops what it made for it.
void let_go_of_request(ResourceArgs* args) {
    Request* const request = args->request;
    if (args->response != nullptr) release(&args->response->base);
    release(&args->base);
    release(&request->headers->base);
    release(&request->base);
}

// A filter's URI pattern as the runtime matches it: `*` any run of characters, `?` exactly one,
// a backslash makes the next one plain; against the whole URI without its fragment.
bool glob_matches(std::wstring_view pattern, std::wstring_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == L'*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (glob_matches(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    if (text.empty()) return false;
    if (pattern[0] == L'?') return glob_matches(pattern.substr(1), text.substr(1));
    if (pattern[0] == L'\\' && pattern.size() > 1) pattern.remove_prefix(1);
    return pattern[0] == text[0] && glob_matches(pattern.substr(1), text.substr(1));
}

// The resource context a page's request has: 1 a document, 5 a font, 8 a fetch.
int context_of(const PlayedRequest& played) {
    if (played.method != L"GET") return 8;
    return played.uri.ends_with(L".woff2") ? 5 : 1;
}

bool raised_for(const WebView* self, const PlayedRequest& played) {
    const std::wstring uri = played.uri.substr(0, played.uri.find(L'#'));
    for (const auto& [pattern, context] : self->filters)
        if ((context == 0 || context == context_of(played)) && glob_matches(pattern, uri)) return true;
    return false;
}

// Plays one request through the program's resource handlers and logs the response it put, at
// once or, when the program deferred it, once the deferral is completed.
void play_request(WebView* self, const PlayedRequest& played) {
    const int number = played.number;
    if (!raised_for(self, played))
        return log("request " + std::to_string(number) + " " + utf8(played.uri.c_str()) + " outside every filter: not raised");
    auto* headers = make<RequestHeaders>(request_headers_table.data(), "request headers", {kRequestHeaders});
    // Whether the engine shows the app the Origin header it sends is not documented: a test may
    // have every request come without one.
    if (played.origin && !environment_flag(L"STANDIN_NO_ORIGIN")) headers->entries.emplace_back(L"Origin", *played.origin);
    if (played.content_type) headers->entries.emplace_back(L"Content-Type", *played.content_type);
    auto* request = make<Request>(request_table.data(), "request", {kResourceRequest});
    request->uri = played.uri;
    request->method = played.method;
    request->body = played.body;
    request->headers = headers;
    auto* args = make<ResourceArgs>(resource_args_table.data(), "request arguments", {kResourceRequestedArgs});
    args->number = number;
    args->request = request;
    log("request " + std::to_string(number) + " " + utf8(played.method.c_str()) + " " + utf8(played.uri.c_str()));
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Object*, Object*);
    in_handler("WebResourceRequested", [&] {
        for (IUnknown* handler : self->resource_handlers) slot_of<Invoke>(handler, 3)(handler, &self->base, &args->base);
    });
    if (args->deferral != nullptr && !args->deferral->completed) {
        log("request " + std::to_string(number) + " deferred");
        ++answers_outstanding;
        return;
    }
    log_response(args);
    let_go_of_request(args);
}

HRESULT STDMETHODCALLTYPE get_settings(WebView* self, Object** settings) {
    on_callers_thread("ICoreWebView2::get_Settings");
    add_ref(&self->settings->base);
    *settings = &self->settings->base;
    return S_OK;
}

// ---- process failures --------------------------------------------------------------------------
// STANDIN_PROCESS_FAILURES lists failure kinds (COREWEBVIEW2_PROCESS_FAILED_KIND values), comma
// separated: each time a page has been shown, the next one is raised on its web view.

std::deque<int>& planned_process_failures() {
    static std::deque<int> kinds = [] {
        std::deque<int> read;
        char text[256] = {};
        GetEnvironmentVariableA("STANDIN_PROCESS_FAILURES", text, sizeof text);
        for (const char* at = text; *at != '\0';) {
            char* end = nullptr;
            read.push_back(static_cast<int>(std::strtol(at, &end, 10)));
            at = *end == ',' ? end + 1 : end;
            if (end == at && *at != '\0') break;
        }
        return read;
    }();
    return kinds;
}

struct ProcessFailedArgs {
    Object base;
    int kind = 0;
};
HRESULT STDMETHODCALLTYPE process_failed_kind(ProcessFailedArgs* self, int* kind) {
    on_callers_thread("ProcessFailedEventArgs::get_ProcessFailedKind");
    *kind = self->kind;
    return S_OK;
}
const auto process_failed_args_table = vtable<4>({at(3, &process_failed_kind)});

// The page is there: the next planned failure strikes, or it plays what a page does.
void page_shown(WebView* self);

void raise_process_failed(WebView* self, int kind) {
    log("process failed: kind " + std::to_string(kind));
    // The browser process takes every web view with it.
    if (kind == 0) self->browser_gone = true;
    auto* args = make<ProcessFailedArgs>(process_failed_args_table.data(), "process failure arguments", {kProcessFailedArgs});
    args->kind = kind;
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Object*, Object*);
    in_handler("ProcessFailed", [&] {
        for (IUnknown* handler : self->process_failed_handlers) slot_of<Invoke>(handler, 3)(handler, &self->base, &args->base);
    });
    release(&args->base);
    // The runtime recovers from the other processes by itself, and the page stays.
    if (kind != 0 && kind != 1 && kind != 2)
        later([self] {
            if (!self->closed) page_shown(self);
        });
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

HRESULT STDMETHODCALLTYPE add_process_failed_handler(WebView* self, IUnknown* handler, std::int64_t* token) {
    on_callers_thread("ICoreWebView2::add_ProcessFailed");
    keep_handler(handler);
    self->process_failed_handlers.push_back(handler);
    *token = self->next_token++;
    log("process failed handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE navigate(WebView* self, const wchar_t* uri) {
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

std::string client_size(HWND window);

std::string outer_size(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top);
}

// STANDIN_DPI_CHANGE=<dpi>: once the page is shown, the window is told, as the system tells it when
// it moves to a monitor of that scale, with the size the system would suggest.
void change_dpi_if_asked(WebView* self) {
    static bool done = false;
    wchar_t text[16] = {};
    if (done || GetEnvironmentVariableW(L"STANDIN_DPI_CHANGE", text, 16) == 0) return;
    done = true;
    const int dpi = _wtoi(text);
    const int current = static_cast<int>(GetDpiForWindow(self->parent));
    RECT suggested{};
    GetWindowRect(self->parent, &suggested);
    suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, dpi, current);
    suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, dpi, current);
    SendMessageW(self->parent, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    log("dpi changed to " + std::to_string(dpi) + ": suggested " + std::to_string(suggested.right - suggested.left) +
        "x" + std::to_string(suggested.bottom - suggested.top) + ", window " + outer_size(self->parent) +
        ", client area " + client_size(self->parent));
}

// STANDIN_BROWSER_GONE_WHEN=<file>: once a page is shown, its browser process ends as soon as that
// file appears (the stand-in deletes it), so that a test can change the machine in between, as an
// update of the runtime does.
WebView* waiting_for_trigger = nullptr;

void CALLBACK check_trigger(HWND, UINT, UINT_PTR timer, DWORD) {
    wchar_t trigger[MAX_PATH] = {};
    GetEnvironmentVariableW(L"STANDIN_BROWSER_GONE_WHEN", trigger, MAX_PATH);
    if (waiting_for_trigger == nullptr || waiting_for_trigger->closed) return (void)KillTimer(nullptr, timer);
    if (!DeleteFileW(trigger)) return;
    KillTimer(nullptr, timer);
    raise_process_failed(std::exchange(waiting_for_trigger, nullptr), 0);
}

void end_browser_when_asked(WebView* self) {
    wchar_t trigger[MAX_PATH] = {};
    if (waiting_for_trigger != nullptr || GetEnvironmentVariableW(L"STANDIN_BROWSER_GONE_WHEN", trigger, MAX_PATH) == 0)
        return;
    waiting_for_trigger = self;
    SetTimer(nullptr, 0, 50, check_trigger);
}

void page_shown(WebView* self) {
    change_dpi_if_asked(self);
    end_browser_when_asked(self);
    if (!planned_process_failures().empty()) {
        const int kind = planned_process_failures().front();
        planned_process_failures().pop_front();
        return raise_process_failed(self, kind);
    }
    const auto events = requests_to_play();
    if (!events) return log("page shown, no requests played");
    for (const PlayedEvent& event : *events) {
        if (const auto* request = std::get_if<PlayedRequest>(&event)) play_request(self, *request);
        else if (const auto* window = std::get_if<PlayedNewWindow>(&event))
            new_window_requested(self, window->uri, window->user_initiated);
    }
    log("requests played");
    all_requests_played = true;
    log_when_all_answered();
}

HRESULT STDMETHODCALLTYPE add_navigation_starting(WebView* self, IUnknown* handler, std::int64_t* token) {
    on_callers_thread("ICoreWebView2::add_NavigationStarting");
    keep_handler(handler);
    *token = self->next_token++;
    self->navigation_handlers.emplace_back(*token, handler);
    log("navigation starting handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE remove_navigation_starting(WebView* self, std::int64_t token) {
    on_callers_thread("ICoreWebView2::remove_NavigationStarting");
    std::erase_if(self->navigation_handlers, [&](const auto& entry) {
        if (entry.first != token) return false;
        drop_handler(entry.second);
        return true;
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_script(WebView* self, const wchar_t* script, IUnknown* handler) {
    on_callers_thread("ICoreWebView2::AddScriptToExecuteOnDocumentCreated");
    const int number = ++self->scripts_added;
    log("script " + std::to_string(number) + " added, " + std::to_string(std::wcslen(script)) + " characters");
    if (handler == nullptr) return S_OK;
    handler->AddRef();
    later([self, handler, number] {
        ++self->scripts_taken;
        const std::wstring id = L"script-" + std::to_wstring(number);
        using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HRESULT, const wchar_t*);
        in_handler("a script's completion", [&] { slot_of<Invoke>(handler, 3)(handler, S_OK, id.c_str()); });
        handler->Release();
    });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_other_handler(WebView* self, IUnknown* handler, std::int64_t* token) {
    on_callers_thread("ICoreWebView2::add_*");
    keep_handler(handler);
    self->other_handlers.push_back(handler);
    *token = self->next_token++;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_new_window_handler(WebView* self, IUnknown* handler, std::int64_t* token) {
    on_callers_thread("ICoreWebView2::add_NewWindowRequested");
    keep_handler(handler);
    self->new_window_handlers.push_back(handler);
    *token = self->next_token++;
    log("new window handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_resource_handler(WebView* self, IUnknown* handler, std::int64_t* token) {
    on_callers_thread("ICoreWebView2::add_WebResourceRequested");
    keep_handler(handler);
    self->resource_handlers.push_back(handler);
    *token = self->next_token++;
    log("resource handler added");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE add_resource_filter(WebView* self, const wchar_t* uri, int context) {
    on_callers_thread("ICoreWebView2::AddWebResourceRequestedFilter");
    log("resource filter " + utf8(uri) + " context " + std::to_string(context));
    if (uri != nullptr) self->filters.emplace_back(uri, context);  // a null filter matches nothing
    return S_OK;
}

const auto webview_table = vtable<77>({at(3, &get_settings), at(5, &navigate), at(7, &add_navigation_starting),
                                       at(8, &remove_navigation_starting), at(27, &add_script),
                                       at(55, &add_resource_handler), at(57, &add_resource_filter),
                                       at(25, &add_process_failed_handler), at(31, &reload),
                                       at(44, &add_new_window_handler), at(75, &add_other_handler)});

// A creation completes later, through the caller's message loop: the program gets the new object
// borrowed, keeps what it wants, and the stand-in lets go of its own reference.
void complete_later(IUnknown* handler, Object* created) {
    handler->AddRef();
    later([handler, created] {
        using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HRESULT, Object*);
        in_handler("a creation's completion", [&] { slot_of<Invoke>(handler, 3)(handler, S_OK, created); });
        handler->Release();
        release(created);
    });
}

// A creation that failed completes the same way, with its error and no object.
void fail_later(IUnknown* handler, HRESULT error) {
    handler->AddRef();
    later([handler, error] {
        using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HRESULT, Object*);
        in_handler("a creation's completion", [&] { slot_of<Invoke>(handler, 3)(handler, error, nullptr); });
        handler->Release();
    });
}

// ---- the controller ----------------------------------------------------------------------------

struct Controller {
    Object base;
    WebView* webview = nullptr;
    HWND child = nullptr;  // the runtime's window inside the program's
    IUnknown* creation = nullptr;  // the program's completion handler while creation is under way
};

// Completes the controller's creation, once: with the controller, or with an error and nothing.
void complete_creation(Controller* controller, HRESULT error) {
    IUnknown* const handler = std::exchange(controller->creation, nullptr);
    if (handler == nullptr) return;
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HRESULT, Object*);
    Object* const created = SUCCEEDED(error) ? &controller->base : nullptr;
    in_handler("a creation's completion", [&] { slot_of<Invoke>(handler, 3)(handler, error, created); });
    handler->Release();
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

std::string client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top);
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

HRESULT STDMETHODCALLTYPE move_focus(Controller*, int reason) {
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
    for (const auto& [token, handler] : webview->navigation_handlers) drop_handler(handler);
    for (IUnknown* handler : webview->other_handlers) drop_handler(handler);
    for (IUnknown* handler : webview->new_window_handlers) drop_handler(handler);
    webview->new_window_handlers.clear();
    for (IUnknown* handler : webview->process_failed_handlers) drop_handler(handler);
    webview->process_failed_handlers.clear();
    for (IUnknown* handler : webview->resource_handlers) drop_handler(handler);
    webview->navigation_handlers.clear();
    webview->other_handlers.clear();
    webview->resource_handlers.clear();
    DestroyWindow(self->child);
    log("controller closed");
    release(&webview->settings->base);
    release(&webview->base);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE get_core_webview(Controller* self, Object** webview) {
    on_callers_thread("ICoreWebView2Controller::get_CoreWebView2");
    add_ref(&self->webview->base);
    *webview = &self->webview->base;
    return S_OK;
}

const auto controller_table = vtable<26>({at(4, &put_is_visible), at(6, &put_bounds), at(12, &move_focus),
                                          at(23, &parent_moved), at(24, &close_controller),
                                          at(25, &get_core_webview)});

// ---- the environment ---------------------------------------------------------------------------

struct Environment {
    Object base;
};

std::string window_title(HWND window) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    return utf8(title);
}

HRESULT STDMETHODCALLTYPE create_controller(Environment*, HWND parent, IUnknown* handler) {
    on_callers_thread("ICoreWebView2Environment::CreateCoreWebView2Controller");
    log("controller for the window \"" + window_title(parent) + "\", client area " + client_size(parent));
    if (const HRESULT error = planned_failure("controller"); FAILED(error)) {
        fail_later(handler, error);
        return S_OK;
    }
    auto* controller = make<Controller>(controller_table.data(), "controller", {kController});
    controller->webview = make<WebView>(webview_table.data(), "web view", {kWebView, kWebView2, kWebView3, kWebView4});
    controller->webview->parent = parent;
    controller->webview->settings = make<Settings>(settings_table.data(), "settings", {kSettings, kSettings2, kSettings3});
    // The runtime's own window is in the program's before this call returns.
    controller->child = CreateWindowExW(0, view_class(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(controller->child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    handler->AddRef();
    controller->creation = handler;
    // A slow start, for as long as the test wants: the creation then ends only with the window.
    if (environment_flag(L"STANDIN_HOLD_CONTROLLER")) return log("controller creation held"), S_OK;
    later([controller] { complete_creation(controller, S_OK); });
    return S_OK;
}

// The runtime reads the content later; the stand-in reads it all at once, as it must be there.
HRESULT STDMETHODCALLTYPE create_response(Environment*, IStream* content, int status, const wchar_t* reason,
                                          const wchar_t* headers, Object** response) {
    on_callers_thread("ICoreWebView2Environment::CreateWebResourceResponse");
    auto* made = make<Response>(response_table.data(), "response", {kResourceResponse});
    made->status = status;
    made->reason = reason != nullptr ? reason : L"";
    made->headers = headers != nullptr ? headers : L"";
    if (content != nullptr) {
        // The runtime reads the content on a thread of its own, so the stream must be agile.
        IUnknown* agile = nullptr;
        if (SUCCEEDED(content->QueryInterface(kAgileObject, reinterpret_cast<void**>(&agile))))
            agile->Release();
        else
            log("response stream not agile");
        // It may be read through the interface IStream derives from, as any stream may.
        IUnknown* sequential = nullptr;
        if (SUCCEEDED(content->QueryInterface(kSequentialStream, reinterpret_cast<void**>(&sequential))))
            sequential->Release();
        else
            log("response stream not a sequential stream");
        content->AddRef();
        made->content = content;
    }
    *response = &made->base;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE browser_version(Environment*, wchar_t** version) {
    on_callers_thread("ICoreWebView2Environment::get_BrowserVersionString");
    *version = handed_string(version_of_this_runtime());
    return S_OK;
}

const auto environment_table =
    vtable<8>({at(3, &create_controller), at(4, &create_response), at(5, &browser_version)});

// ---- reading the program's options object --------------------------------------------------------

void read_options(IUnknown* options) {
    if (options == nullptr) return log("options: none");
    IUnknown* first = nullptr;
    if (SUCCEEDED(options->QueryInterface(kOptions, reinterpret_cast<void**>(&first)))) {
        using GetString = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, wchar_t**);
        wchar_t* version = nullptr;
        slot_of<GetString>(first, 7)(first, &version);
        log("options: target version " + utf8(taken_string(version).c_str()));
        wchar_t* arguments = nullptr;
        slot_of<GetString>(first, 3)(first, &arguments);
        if (arguments != nullptr) log("options: browser arguments " + utf8(taken_string(arguments).c_str()));
        first->Release();
    }
    IUnknown* fourth = nullptr;
    if (FAILED(options->QueryInterface(kOptions4, reinterpret_cast<void**>(&fourth))))
        return log("options: no scheme registrations");
    UINT32 count = 0;
    IUnknown** registrations = nullptr;
    using GetRegistrations = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, UINT32*, IUnknown***);
    slot_of<GetRegistrations>(fourth, 3)(fourth, &count, &registrations);
    for (UINT32 index = 0; index < count; ++index) {
        IUnknown* const scheme = registrations[index];
        using GetString = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, wchar_t**);
        using GetFlag = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, BOOL*);
        using GetOrigins = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, UINT32*, wchar_t***);
        wchar_t* name = nullptr;
        BOOL secure = FALSE;
        BOOL authority = FALSE;
        UINT32 origin_count = 0;
        wchar_t** origins = nullptr;
        slot_of<GetString>(scheme, 3)(scheme, &name);
        slot_of<GetFlag>(scheme, 4)(scheme, &secure);
        slot_of<GetFlag>(scheme, 8)(scheme, &authority);
        slot_of<GetOrigins>(scheme, 6)(scheme, &origin_count, &origins);
        std::string allowed;
        for (UINT32 origin = 0; origin < origin_count; ++origin) {
            if (origin > 0) allowed.push_back(' ');
            allowed.append(utf8(taken_string(origins[origin]).c_str()));
        }
        CoTaskMemFree(origins);
        log("options: scheme " + utf8(taken_string(name).c_str()) + " secure " + (secure ? "true" : "false") +
            " authority " + (authority ? "true" : "false") + " origins " + allowed);
        scheme->Release();
    }
    CoTaskMemFree(registrations);
    fourth->Release();
}

std::string apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "single-threaded" : "multi-threaded";
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, const wchar_t* user_data_folder, IUnknown* options,
    IUnknown* handler) {
    caller_thread = GetCurrentThreadId();
    wchar_t background[32] = {};
    GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", background, 32);
    log(std::string("create environment: runtime type ") + std::to_string(runtime_type) + ", check running instance " +
        (check_running_instance ? "true" : "false") + ", apartment " + apartment());
    log("runtime " + utf8(version_of_this_runtime().c_str()) + " in " + utf8(runtime_folder().c_str()));
    log("user data folder " + utf8(user_data_folder));
    log("default background " + utf8(background));
    // The runtime reads its additional arguments from the environment itself.
    wchar_t arguments[512] = {};
    if (GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments, 512) > 0)
        log("browser arguments in the environment " + utf8(arguments));
    read_options(options);
    watch_for_nested_loops();
    // An update removes the old version's folder once no process uses it; the old client library
    // still loaded cannot start a browser from it.
    if (GetFileAttributesW(library_path().c_str()) == INVALID_FILE_ATTRIBUTES) {
        log("create environment: this runtime's folder is gone");
        return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
    }
    if (const HRESULT error = planned_failure("environment"); FAILED(error)) {
        fail_later(handler, error);
        return S_OK;
    }
    auto* environment = make<Environment>(environment_table.data(), "environment", {kEnvironment});
    complete_later(handler, &environment->base);
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        this_library = instance;
        wchar_t path[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"STANDIN_RUNTIME_LOG", path, MAX_PATH) > 0)
            log_path = path, log_file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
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
