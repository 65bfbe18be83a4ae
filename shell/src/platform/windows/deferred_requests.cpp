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

#include "windows_host.hpp"

namespace brambleton::win32 {

using com::ComPtr;
using namespace webview2;

namespace {

// The shell's functions want an apartment of the calling thread's own, without OLE1 DDE.
constexpr DWORD kWorkerApartment = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;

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
        if ((*entry)->window == window && (!answered_only || (*entry)->answered))
            finished.splice(finished.end(), host.deferred_requests, entry);
        entry = next;
    }
    for (const auto& deferred : finished) answer(host, *deferred);
    for (const auto& deferred : finished)
        for (const auto& failure : deferred->failures)
            host.downloads.show_error(deferred->window_label, failure.title, failure.detail);
}

// Defers the runtime's request and runs `job` for its answer on a worker of its own; the window is
// told from the worker when the answer is there (when the window is gone already, the request is
// finished as the window goes).
template <typename Job>
bool defer(WindowsHost& host, HWND window, std::string window_label,
           ICoreWebView2WebResourceRequestedEventArgs* args, Job job) {
    auto deferred = std::make_unique<DeferredRequest>();
    deferred->window = window;
    deferred->window_label = std::move(window_label);
    if (FAILED(args->GetDeferral(deferred->deferral.put())) || !deferred->deferral) return false;
    deferred->args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    DeferredRequest& started = *host.deferred_requests.emplace_back(std::move(deferred));
    started.worker = std::jthread([&started, job = std::move(job)]() mutable {
        const com::Apartment apartment(kWorkerApartment);
        started.reply = job(started);
        started.answered = true;
        PostMessageW(started.window, kDeferredAnsweredMessage, 0, 0);
    });
    return true;
}

}  // namespace

bool store_later(WindowsHost& host, HWND window, DownloadHandover handover,
                 ICoreWebView2WebResourceRequestedEventArgs* args) {
    // The known folder is looked up here, on the thread that entered COM; failures are shown
    // from the event loop once the runtime has its answer.
    std::string label = handover.window_label;
    return defer(host, window, std::move(label), args,
                 [create = host.downloads.create_file_exclusively, folder = host.downloads.downloads_folder(),
                  handover = std::move(handover)](DeferredRequest& deferred) {
                     const DownloadPlatform platform{
                         .downloads_folder = [&folder] { return folder; },
                         .create_file_exclusively = create,
                         .show_error = [&deferred](std::string_view, std::string_view title, std::string_view detail) {
                             deferred.failures.push_back({std::string(title), std::string(detail)});
                         },
                     };
                     const bool stored =
                         store_download(platform, handover.window_label, handover.suggested_name, handover.contents)
                             .has_value();
                     return handover_answer(stored);
                 });
}

bool answer_later(WindowsHost& host, HWND window, const OriginRequest& opener_call,
                  ICoreWebView2WebResourceRequestedEventArgs* args) {
    return defer(host, window, opener_call.window_label, args,
                 [&host, request = opener_call](DeferredRequest&) { return answer_origin_request(host.origin_server(), request); });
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
