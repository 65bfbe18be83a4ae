// What the page does in the stand-in's web view, as a page would in the runtime's: the navigations
// it starts, the new windows it asks for, the requests to the app's scheme the test gives it
// (STANDIN_REQUESTS), and the processes the test has fail under it. Each goes through the
// program's handlers, with event arguments and requests made as the runtime makes them.
#include "standin_webview.hpp"

#include <shlwapi.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <variant>

namespace standin {

namespace {

// ---- navigation starting arguments -----------------------------------------------------------------

struct NavigationArgs {
    Object base;
    std::wstring uri;
    bool cancelled = false;
};

HRESULT STDMETHODCALLTYPE navigation_uri(NavigationArgs* self, LPWSTR* uri) {
    on_callers_thread("NavigationStartingEventArgs::get_Uri");
    *uri = handed_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE navigation_cancel(NavigationArgs* self, BOOL cancel) {
    on_callers_thread("NavigationStartingEventArgs::put_Cancel");
    self->cancelled = cancel != FALSE;
    return S_OK;
}
const auto navigation_args_table =
    STANDIN_TABLE(ICoreWebView2NavigationStartingEventArgs,
                  STANDIN_ENTRY(ICoreWebView2NavigationStartingEventArgs, get_Uri, &navigation_uri),
                  STANDIN_ENTRY(ICoreWebView2NavigationStartingEventArgs, put_Cancel, &navigation_cancel));

// ---- new-window requests ------------------------------------------------------------------------------

struct NewWindowArgs {
    Object base;
    std::wstring uri;
    bool user_initiated = false;
    bool handled = false;
};

HRESULT STDMETHODCALLTYPE new_window_uri(NewWindowArgs* self, LPWSTR* uri) {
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
const auto new_window_args_table =
    STANDIN_TABLE(ICoreWebView2NewWindowRequestedEventArgs,
                  STANDIN_ENTRY(ICoreWebView2NewWindowRequestedEventArgs, get_Uri, &new_window_uri),
                  STANDIN_ENTRY(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, &new_window_put_handled),
                  STANDIN_ENTRY(ICoreWebView2NewWindowRequestedEventArgs, get_Handled, &new_window_get_handled),
                  STANDIN_ENTRY(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated,
                                &new_window_user_initiated));

// ---- requests to the app's scheme, and the responses the program makes ----------------------------------

struct RequestHeaders {
    Object base;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
};

const std::pair<std::wstring, std::wstring>* find_header(const RequestHeaders* self, const wchar_t* name) {
    for (const auto& entry : self->entries)
        if (_wcsicmp(entry.first.c_str(), name) == 0) return &entry;
    return nullptr;
}
HRESULT STDMETHODCALLTYPE get_header(RequestHeaders* self, LPCWSTR name, LPWSTR* value) {
    on_callers_thread("HttpRequestHeaders::GetHeader");
    const auto* found = find_header(self, name);
    *value = found != nullptr ? handed_string(found->second) : nullptr;
    return found != nullptr ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}
HRESULT STDMETHODCALLTYPE contains_header(RequestHeaders* self, LPCWSTR name, BOOL* contains) {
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
HRESULT STDMETHODCALLTYPE iterator_current(HeaderIterator* self, LPWSTR* name, LPWSTR* value) {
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
const auto header_iterator_table = STANDIN_TABLE(
    ICoreWebView2HttpHeadersCollectionIterator,
    STANDIN_ENTRY(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader, &iterator_current),
    STANDIN_ENTRY(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader, &iterator_has_current),
    STANDIN_ENTRY(ICoreWebView2HttpHeadersCollectionIterator, MoveNext, &iterator_move_next));

HRESULT STDMETHODCALLTYPE get_header_iterator(RequestHeaders* self, ICoreWebView2HttpHeadersCollectionIterator** iterator) {
    on_callers_thread("HttpRequestHeaders::GetIterator");
    auto* made = make<HeaderIterator>(header_iterator_table.data(), "header iterator",
                                      {IID_ICoreWebView2HttpHeadersCollectionIterator});
    made->headers = self;
    *iterator = as<ICoreWebView2HttpHeadersCollectionIterator>(&made->base);
    return S_OK;
}
const auto request_headers_table =
    STANDIN_TABLE(ICoreWebView2HttpRequestHeaders,
                  STANDIN_ENTRY(ICoreWebView2HttpRequestHeaders, GetHeader, &get_header),
                  STANDIN_ENTRY(ICoreWebView2HttpRequestHeaders, Contains, &contains_header),
                  STANDIN_ENTRY(ICoreWebView2HttpRequestHeaders, GetIterator, &get_header_iterator));

struct Request {
    Object base;
    std::wstring uri;
    std::wstring method;
    std::string body;
    RequestHeaders* headers = nullptr;
};

HRESULT STDMETHODCALLTYPE request_uri(Request* self, LPWSTR* uri) {
    on_callers_thread("WebResourceRequest::get_Uri");
    *uri = handed_string(self->uri);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_method(Request* self, LPWSTR* method) {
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
HRESULT STDMETHODCALLTYPE request_headers(Request* self, ICoreWebView2HttpRequestHeaders** headers) {
    on_callers_thread("WebResourceRequest::get_Headers");
    add_ref(&self->headers->base);
    *headers = as<ICoreWebView2HttpRequestHeaders>(&self->headers->base);
    return S_OK;
}
const auto request_table = STANDIN_TABLE(ICoreWebView2WebResourceRequest,
                                         STANDIN_ENTRY(ICoreWebView2WebResourceRequest, get_Uri, &request_uri),
                                         STANDIN_ENTRY(ICoreWebView2WebResourceRequest, get_Method, &request_method),
                                         STANDIN_ENTRY(ICoreWebView2WebResourceRequest, get_Content, &request_content),
                                         STANDIN_ENTRY(ICoreWebView2WebResourceRequest, get_Headers, &request_headers));

struct Response {
    Object base;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    IStream* content = nullptr;  // read once the request is over, on a thread of the runtime's own
    std::string body;
};
const auto response_table = STANDIN_TABLE(ICoreWebView2WebResourceResponse);

struct Deferral;

struct ResourceArgs {
    Object base;
    int number = 0;
    Request* request = nullptr;
    Response* response = nullptr;
    Deferral* deferral = nullptr;
};

HRESULT STDMETHODCALLTYPE args_request(ResourceArgs* self, ICoreWebView2WebResourceRequest** request) {
    on_callers_thread("WebResourceRequestedEventArgs::get_Request");
    add_ref(&self->request->base);
    *request = as<ICoreWebView2WebResourceRequest>(&self->request->base);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_response(ResourceArgs* self, ICoreWebView2WebResourceResponse* response) {
    on_callers_thread("WebResourceRequestedEventArgs::put_Response");
    // Only responses the environment made are taken.
    auto* const object = reinterpret_cast<Object*>(response);
    Response* const ours =
        object != nullptr && object->vtable == response_table.data() ? reinterpret_cast<Response*>(object) : nullptr;
    if (ours == nullptr) return log("a response the environment did not make"), E_INVALIDARG;
    add_ref(&ours->base);
    if (self->response != nullptr) release(&self->response->base);
    self->response = ours;
    return S_OK;
}

// ---- deferred answers: the request waits until the program completes the deferral ---------------------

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
    if (self->completed)
        return log("deferral of request " + std::to_string(self->args->number) + " completed twice"), E_UNEXPECTED;
    self->completed = true;
    // The response must be whole now; what the program put before completing is the answer.
    log("request " + std::to_string(self->args->number) + " completed");
    log_response(self->args);
    let_go_of_request(self->args);
    --answers_outstanding;
    log_when_all_answered();
    return S_OK;
}
const auto deferral_table =
    STANDIN_TABLE(ICoreWebView2Deferral, STANDIN_ENTRY(ICoreWebView2Deferral, Complete, &deferral_complete));

// STANDIN_REFUSE_DEFERRAL=1: the runtime will not let a request wait, as a runtime may refuse
// GetDeferral; the program must then answer within the event.
HRESULT STDMETHODCALLTYPE args_get_deferral(ResourceArgs* self, ICoreWebView2Deferral** deferral) {
    on_callers_thread("WebResourceRequestedEventArgs::GetDeferral");
    if (environment_flag(L"STANDIN_REFUSE_DEFERRAL")) {
        *deferral = nullptr;
        log("deferral of request " + std::to_string(self->number) + " refused");
        return E_FAIL;
    }
    if (self->deferral == nullptr) {
        self->deferral = make<Deferral>(deferral_table.data(), "deferral", {IID_ICoreWebView2Deferral});
        self->deferral->args = self;
    } else {
        add_ref(&self->deferral->base);
    }
    *deferral = as<ICoreWebView2Deferral>(&self->deferral->base);
    return S_OK;
}

const auto resource_args_table = STANDIN_TABLE(
    ICoreWebView2WebResourceRequestedEventArgs,
    STANDIN_ENTRY(ICoreWebView2WebResourceRequestedEventArgs, get_Request, &args_request),
    STANDIN_ENTRY(ICoreWebView2WebResourceRequestedEventArgs, put_Response, &args_put_response),
    STANDIN_ENTRY(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, &args_get_deferral));

std::string read_stream(IStream* stream) {
    std::string bytes;
    if (stream == nullptr) return bytes;
    char chunk[4096];
    ULONG read = 0;
    while (SUCCEEDED(STANDIN_CALL(IStream, Read, stream, chunk, sizeof chunk, &read)) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

std::string fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// ---- what the test has the page do ------------------------------------------------------------------------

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
        PlayedRequest request;
        request.number = entry.at("number").get<int>();
        request.method = utf16(entry.at("method").get<std::string>());
        request.uri = utf16(entry.at("uri").get<std::string>());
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

// Plays a page asking for a new window; unhandled, the runtime would open a popup of its own.
void new_window_requested(WebView* self, const std::wstring& uri, bool user_initiated) {
    auto* args = make<NewWindowArgs>(new_window_args_table.data(), "new window arguments",
                                     {IID_ICoreWebView2NewWindowRequestedEventArgs});
    args->uri = uri;
    args->user_initiated = user_initiated;
    in_handler("NewWindowRequested", [&] {
        for (auto* handler : self->new_window_handlers)
            STANDIN_CALL(ICoreWebView2NewWindowRequestedEventHandler, Invoke, handler, as<ICoreWebView2>(&self->base),
                         as<ICoreWebView2NewWindowRequestedEventArgs>(&args->base));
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
    STANDIN_CALL(IUnknown, Release, content);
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

// The resource context a page's request has: a document, a font or a fetch.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const PlayedRequest& played) {
    if (played.method != L"GET") return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    return played.uri.ends_with(L".woff2") ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT
                                           : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
}

bool raised_for(const WebView* self, const PlayedRequest& played) {
    const std::wstring uri = played.uri.substr(0, played.uri.find(L'#'));
    for (const auto& [pattern, context] : self->filters)
        if ((context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || context == context_of(played)) &&
            glob_matches(pattern, uri))
            return true;
    return false;
}

// Plays one request through the program's resource handlers and logs the response it put, at
// once or, when the program deferred it, once the deferral is completed.
void play_request(WebView* self, const PlayedRequest& played) {
    const int number = played.number;
    if (!raised_for(self, played))
        return log("request " + std::to_string(number) + " " + utf8(played.uri.c_str()) +
                   " outside every filter: not raised");
    auto* headers = make<RequestHeaders>(request_headers_table.data(), "request headers", {IID_ICoreWebView2HttpRequestHeaders});
    // Whether the engine shows the app the Origin header it sends is not documented: a test may
    // have every request come without one.
    if (played.origin && !environment_flag(L"STANDIN_NO_ORIGIN")) headers->entries.emplace_back(L"Origin", *played.origin);
    if (played.content_type) headers->entries.emplace_back(L"Content-Type", *played.content_type);
    auto* request = make<Request>(request_table.data(), "request", {IID_ICoreWebView2WebResourceRequest});
    request->uri = played.uri;
    request->method = played.method;
    request->body = played.body;
    request->headers = headers;
    auto* args = make<ResourceArgs>(resource_args_table.data(), "request arguments",
                                    {IID_ICoreWebView2WebResourceRequestedEventArgs});
    args->number = number;
    args->request = request;
    log("request " + std::to_string(number) + " " + utf8(played.method.c_str()) + " " + utf8(played.uri.c_str()));
    in_handler("WebResourceRequested", [&] {
        for (auto* handler : self->resource_handlers)
            STANDIN_CALL(ICoreWebView2WebResourceRequestedEventHandler, Invoke, handler, as<ICoreWebView2>(&self->base),
                         as<ICoreWebView2WebResourceRequestedEventArgs>(&args->base));
    });
    if (args->deferral != nullptr && !args->deferral->completed) {
        log("request " + std::to_string(number) + " deferred");
        ++answers_outstanding;
        return;
    }
    log_response(args);
    let_go_of_request(args);
}

// ---- process failures ----------------------------------------------------------------------------------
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
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};
HRESULT STDMETHODCALLTYPE process_failed_kind(ProcessFailedArgs* self, COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    on_callers_thread("ProcessFailedEventArgs::get_ProcessFailedKind");
    *kind = self->kind;
    return S_OK;
}
const auto process_failed_args_table =
    STANDIN_TABLE(ICoreWebView2ProcessFailedEventArgs,
                  STANDIN_ENTRY(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, &process_failed_kind));

void raise_process_failed(WebView* self, int kind) {
    log("process failed: kind " + std::to_string(kind));
    const auto failed = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
    // The browser process takes every web view with it.
    if (failed == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) self->browser_gone = true;
    auto* args = make<ProcessFailedArgs>(process_failed_args_table.data(), "process failure arguments",
                                         {IID_ICoreWebView2ProcessFailedEventArgs});
    args->kind = failed;
    in_handler("ProcessFailed", [&] {
        for (auto* handler : self->process_failed_handlers)
            STANDIN_CALL(ICoreWebView2ProcessFailedEventHandler, Invoke, handler, as<ICoreWebView2>(&self->base),
                         as<ICoreWebView2ProcessFailedEventArgs>(&args->base));
    });
    release(&args->base);
    // The runtime recovers from the other processes by itself, and the page stays.
    if (failed != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED &&
        failed != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        failed != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        later([self] {
            if (!self->closed) page_shown(self);
        });
}

// ---- what the test changes around the shown page ----------------------------------------------------------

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
    raise_process_failed(std::exchange(waiting_for_trigger, nullptr), COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

void end_browser_when_asked(WebView* self) {
    wchar_t trigger[MAX_PATH] = {};
    if (waiting_for_trigger != nullptr || GetEnvironmentVariableW(L"STANDIN_BROWSER_GONE_WHEN", trigger, MAX_PATH) == 0)
        return;
    waiting_for_trigger = self;
    SetTimer(nullptr, 0, 50, check_trigger);
}

}  // namespace

std::string client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top);
}

bool navigation_starting(WebView* self, const std::wstring& uri) {
    auto* args = make<NavigationArgs>(navigation_args_table.data(), "navigation arguments",
                                      {IID_ICoreWebView2NavigationStartingEventArgs});
    args->uri = uri;
    in_handler("NavigationStarting", [&] {
        for (const auto& [token, handler] : self->navigation_handlers)
            STANDIN_CALL(ICoreWebView2NavigationStartingEventHandler, Invoke, handler, as<ICoreWebView2>(&self->base),
                         as<ICoreWebView2NavigationStartingEventArgs>(&args->base));
    });
    const bool cancelled = args->cancelled;
    release(&args->base);
    log("navigation " + utf8(uri.c_str()) + (cancelled ? " cancelled" : " allowed"));
    return !cancelled;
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

// The runtime reads the content later; the stand-in reads it all at once, as it must be there.
ICoreWebView2WebResourceResponse* make_response(IStream* content, int status, const wchar_t* reason,
                                                const wchar_t* headers) {
    auto* made = make<Response>(response_table.data(), "response", {IID_ICoreWebView2WebResourceResponse});
    made->status = status;
    made->reason = reason != nullptr ? reason : L"";
    made->headers = headers != nullptr ? headers : L"";
    if (content != nullptr) {
        // The runtime reads the content on a thread of its own, so the stream must be agile.
        IUnknown* agile = nullptr;
        if (SUCCEEDED(STANDIN_CALL(IUnknown, QueryInterface, content, IID_IAgileObject, reinterpret_cast<void**>(&agile))))
            STANDIN_CALL(IUnknown, Release, agile);
        else
            log("response stream not agile");
        // It may be read through the interface IStream derives from, as any stream may.
        IUnknown* sequential = nullptr;
        if (SUCCEEDED(STANDIN_CALL(IUnknown, QueryInterface, content, IID_ISequentialStream,
                                   reinterpret_cast<void**>(&sequential))))
            STANDIN_CALL(IUnknown, Release, sequential);
        else
            log("response stream not a sequential stream");
        STANDIN_CALL(IUnknown, AddRef, content);
        made->content = content;
    }
    return as<ICoreWebView2WebResourceResponse>(&made->base);
}

}  // namespace standin
