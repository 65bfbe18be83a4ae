// The app's scheme on the WebView2 runtime: each request to either of its hosts is handed to the
// host's core as plain values, and its answer given back, now or later, as a response the
// environment makes.
#include <memory>
#include <string>
#include <vector>

#include "memory_stream.hpp"
#include "windows_host.hpp"

namespace brambleton::win32 {
namespace {

using com::ComPtr;

constexpr std::string_view kRequestedHosts[] = {kAppOrigin, kIpcOrigin};

std::wstring_view reason_phrase(int status) {
    switch (status) {
    case 200: return L"OK";
    case 204: return L"No Content";
    case 400: return L"Bad Request";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    case 500: return L"Internal Server Error";
    case 503: return L"Service Unavailable";
    default: return L"";
    }
}

// The header as the engine set it; nothing when it sent none.
std::optional<std::string> header(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name) {
    BOOL contains = FALSE;
    if (headers == nullptr || FAILED(headers->Contains(name, &contains)) || !contains) return std::nullopt;
    com::CoTaskString value;
    if (FAILED(headers->GetHeader(name, value.put()))) return std::nullopt;
    return value.utf8();
}

// The names of every header the engine sent, in its order; for the log, never their values.
std::vector<std::string> header_names(ICoreWebView2HttpRequestHeaders* headers) {
    std::vector<std::string> names;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (headers == nullptr || FAILED(headers->GetIterator(iterator.put())) || !iterator) return names;
    BOOL has_current = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
        com::CoTaskString name;
        com::CoTaskString value;
        if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put()))) names.push_back(name.utf8());
        BOOL has_next = FALSE;
        if (FAILED(iterator->MoveNext(&has_next)) || !has_next) break;
    }
    return names;
}

}  // namespace

ComPtr<ICoreWebView2WebResourceResponse> make_web_resource_response(ICoreWebView2Environment* environment,
                                                                    const OriginResponse& answer) {
    const ComPtr<IStream> content = make_memory_stream(answer.body);
    // One header a line, as the runtime's own examples write them: no terminator after the last.
    std::wstring headers;
    for (const Header& line : answer.headers) {
        if (!headers.empty()) headers += L"\n";
        headers += widen(line.name) + L": " + widen(line.value);
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT result = environment->CreateWebResourceResponse(
        content.get(), answer.status, std::wstring(reason_phrase(answer.status)).c_str(), headers.c_str(), response.put());
    if (FAILED(result)) return {};
    return response;
}

namespace {

// The runtime's request, answered with a response the environment makes; the runtime waits for
// an answer given after its event once the deferral is taken.
// The runtime's request, answered with a response the environment makes; the runtime waits for
// an answer given after its event once the deferral is taken. An answer that cannot be made into
// a response leaves the runtime's own (no response given), but the request ends either way.
Responder responder_for(const WindowsHost& host, ICoreWebView2WebResourceRequestedEventArgs* args) {
    const auto held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    const auto deferral = std::make_shared<ComPtr<ICoreWebView2Deferral>>();
    return Responder{
        .answer = [&host, held, deferral](const OriginResponse& answer) noexcept {
            try {
                if (host.environment)
                    if (const auto response = make_web_resource_response(host.environment.get(), answer))
                        held->put_Response(response.get());
            } catch (...) {
            }
            if (*deferral) (*deferral)->Complete();
        },
        .defer = [held, deferral] { return SUCCEEDED(held->GetDeferral(deferral->put())) && *deferral; },
    };
}

// The runtime's request, read through its accessors.
EngineRequest engine_request(ICoreWebView2WebResourceRequest* request) {
    com::CoTaskString uri;
    com::CoTaskString method;
    request->get_Uri(uri.put());
    request->get_Method(method.put());
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request->get_Headers(headers.put());
    auto content = std::make_shared<ComPtr<IStream>>();
    if (FAILED(request->get_Content(content->put()))) content->reset();
    return EngineRequest{
        .uri = uri.utf8(),
        .method = method.utf8(),
        .header = [headers](std::string_view name) { return header(headers.get(), widen(name).c_str()); },
        .header_names = header_names(headers.get()),
        .read_body = [content](std::span<std::uint8_t> chunk) -> std::size_t {
            if (!*content) return 0;
            ULONG read = 0;
            const HRESULT result = (*content)->Read(chunk.data(), static_cast<ULONG>(chunk.size()), &read);
            return FAILED(result) ? 0 : read;
        },
    };
}

// A request's failure, here as in the core, is its answer: it never ends the app.
void answer(WindowsHost& host, const std::string& label, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept {
    try {
        Responder responder = responder_for(host, args);
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(request.put())) || !request) return;
        OriginRequest values;
        try {
            values = origin_request_from(engine_request(request.get()), label);
        } catch (...) {
            values.window_label = label;
            return host.scheme_requests.serve_failure(host.origin_server(), values, caught_failure(std::current_exception()),
                                                      responder);
        }
        host.scheme_requests.serve(host.origin_server(), std::move(values), std::move(responder));
    } catch (...) {
        // Not even a responder: the runtime answers the request itself, with nothing.
    }
}

}  // namespace

void serve_app_origin(WindowsHost& host, AppWindow& app_window) {
    ICoreWebView2* const webview = app_window.webview.get();
    for (const std::string_view origin : kRequestedHosts) {
        const std::wstring filter = widen(std::string(origin) + "/*");
        const HRESULT added = webview->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (FAILED(added))
            raise_setup_failure("cannot serve the app's origin in the window \"" + app_window.label +
                                "\": " + hresult_message(added));
    }
    EventRegistrationToken token{};
    const HRESULT watched = webview->add_WebResourceRequested(
        com::make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            [&host, label = app_window.label](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                answer(host, label, args);
            })
            .get(),
        &token);
    if (FAILED(watched))
        raise_setup_failure("cannot serve the app's origin in the window \"" + app_window.label +
                            "\": " + hresult_message(watched));
}

}  // namespace brambleton::win32
