// Requests to the app's scheme that may block are answered off the main thread: download
// hand-overs (a slow disk never freezes the window, and two saves handed over in the same moment
// are stored side by side, each under its own free name) and calls of the opener (the system's
// handler for a URL may pump messages, start DDE or COM servers, or wait for the program it
// starts). The runtime documents neither a message loop nor a long wait inside its events; it
// waits for a deferred request without blocking its own thread. Everything of the runtime is
// touched on the main thread only: the worker sees plain values.
#include <iterator>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge.hpp"
#include "uri_text.hpp"
#include "windows_host.hpp"

namespace brambleton::win32 {

using com::ComPtr;
using namespace webview2;

namespace {

// The shell's functions want an apartment of the calling thread's own, without OLE1 DDE.
constexpr DWORD kWorkerApartment = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

void answer_on_worker(const WindowsHost& host, DeferredRequest& deferred, std::string downloads_folder) {
    const com::Apartment apartment(kWorkerApartment);
    // The folder was looked up on the main thread, and failures wait for it too.
    const DownloadPlatform platform{
        .downloads_folder = [folder = std::move(downloads_folder)] { return folder; },
        .create_file_exclusively = host.downloads.create_file_exclusively,
        .show_error = [&deferred](std::string_view, std::string_view title, std::string_view detail) {
            deferred.failures.push_back({std::string(title), std::string(detail)});
        },
    };
    const std::vector<std::string_view> names(deferred.header_names.begin(), deferred.header_names.end());
    const OriginRequest request{
        .uri = deferred.uri,
        .method = deferred.method,
        .origin = deferred.origin ? std::optional<std::string_view>(*deferred.origin) : std::nullopt,
        .content_type = deferred.content_type,
        .body = deferred.body,
        .window_label = deferred.window_label,
        .header_names = names,
    };
    deferred.reply = answer_origin_request({host.context, {host.services, host.dispatcher}, platform}, request);
    deferred.stored = true;
    // When the window is gone already, the request is finished as the window goes.
    PostMessageW(deferred.window, kDeferredAnsweredMessage, 0, 0);
}

// Gives the runtime its answer and lets go of the request.
void answer(const WindowsHost& host, DeferredRequest& deferred) {
    deferred.worker.join();
    if (host.environment)
        if (const auto response = make_web_resource_response(host.environment.get(), deferred.reply))
            deferred.args->put_Response(response.get());
    deferred.deferral->Complete();
    deferred.deferral.reset();
    deferred.args.reset();
}

// Takes the answered requests of `window` out of the host's list, answers them all, and only then
// tells the user of failures: a message box lets the loop run, and meanwhile neither the runtime
// nor another request should wait for the user.
void finish_where(WindowsHost& host, HWND window, bool answered_only) {
    std::list<std::unique_ptr<DeferredRequest>> finished;
    for (auto entry = host.deferred_requests.begin(); entry != host.deferred_requests.end();) {
        const auto next = std::next(entry);
        if ((*entry)->window == window && (!answered_only || (*entry)->stored))
            finished.splice(finished.end(), host.deferred_requests, entry);
        entry = next;
    }
    for (const auto& deferred : finished) answer(host, *deferred);
    for (const auto& deferred : finished)
        for (const auto& failure : deferred->failures)
            host.downloads.show_error(deferred->window_label, failure.title, failure.detail);
}

// Whether the request calls a command of the opener ("plugin:opener|…"). Only where it is answered
// is decided here; the bridge's checkpoint parses and checks the call as for any other.
bool calls_opener(const OriginRequest& request) {
    if (!is_within_origin(request.uri, kBridgeOrigin) || request.method != "POST") return false;
    const std::string_view path = path_within_origin(request.uri, kBridgeOrigin);
    if (!path.starts_with(kBridgePathPrefix)) return false;
    const auto command = percent_decode(path.substr(kBridgePathPrefix.size()));
    if (!command) return false;
    const auto service = split_service_command(*command);
    return service && service->service == "opener";
}

}  // namespace

bool answers_off_main_thread(const OriginRequest& request) { return stores_download(request) || calls_opener(request); }

bool answer_later(WindowsHost& host, HWND window, const OriginRequest& request,
                  ICoreWebView2WebResourceRequestedEventArgs* args) {
    auto deferred = std::make_unique<DeferredRequest>();
    deferred->window = window;
    deferred->window_label = request.window_label;
    deferred->uri = request.uri;
    deferred->method = request.method;
    if (request.origin) deferred->origin = std::string(*request.origin);
    deferred->content_type = request.content_type;
    deferred->body.assign(request.body.begin(), request.body.end());
    deferred->header_names.assign(request.header_names.begin(), request.header_names.end());
    if (FAILED(args->GetDeferral(deferred->deferral.put())) || !deferred->deferral) return false;
    deferred->args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    // The known folder is looked up here, on the thread that entered COM.
    std::string folder = stores_download(request) ? host.downloads.downloads_folder() : std::string();
    DeferredRequest& started = *host.deferred_requests.emplace_back(std::move(deferred));
    started.worker = std::jthread([&host, &started, folder = std::move(folder)]() mutable {
        answer_on_worker(host, started, std::move(folder));
    });
    return true;
}

void finish_answered_requests(WindowsHost& host, HWND window) { finish_where(host, window, true); }

void finish_requests_of_window(WindowsHost& host, HWND window) { finish_where(host, window, false); }

void run_in_background(WindowsHost& host, std::function<void()> job) {
    host.background_jobs.emplace_back([job = std::move(job)] {
        const com::Apartment apartment(kWorkerApartment);
        job();
    });
}

}  // namespace brambleton::win32
