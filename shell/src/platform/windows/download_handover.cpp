// Download hand-overs on Windows are stored off the main thread. The runtime waits for a deferred
// request without blocking its own thread, so a slow disk never freezes the window, and two
// saves handed over in the same moment are stored side by side, each under its own free name.
// Everything COM is touched on the main thread only: the worker sees plain values.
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

void store(const WindowsHost& host, DownloadHandOver& hand_over, std::string downloads_folder) {
    // The folder was looked up on the main thread, and failures wait for it too.
    const DownloadPlatform platform{
        .downloads_folder = [folder = std::move(downloads_folder)] { return folder; },
        .create_file_exclusively = host.downloads.create_file_exclusively,
        .show_error = [&hand_over](std::string_view, std::string_view title, std::string_view detail) {
            hand_over.failures.push_back({std::string(title), std::string(detail)});
        },
    };
    const OriginRequest request{
        .uri = hand_over.uri,
        .method = hand_over.method,
        .origin = hand_over.origin ? std::optional<std::string_view>(*hand_over.origin) : std::nullopt,
        .content_type = hand_over.content_type,
        .body = hand_over.body,
        .window_label = hand_over.window_label,
    };
    hand_over.reply = answer_origin_request({host.context, {host.services, host.dispatcher}, platform}, request);
    hand_over.stored = true;
    // When the window is gone already, the hand-over is finished as the window goes.
    PostMessageW(hand_over.window, kDownloadStoredMessage, 0, 0);
}

// Gives the runtime its answer and lets go of the request.
void answer(const WindowsHost& host, DownloadHandOver& hand_over) {
    hand_over.worker.join();
    if (host.environment)
        if (const auto response = make_web_resource_response(host.environment.get(), hand_over.reply))
            hand_over.args->put_Response(response.get());
    hand_over.deferral->Complete();
    hand_over.deferral.reset();
    hand_over.args.reset();
}

// Takes the hand-overs of `window` out of the host's list, answers them all, and only then tells
// the user of failures: a message box lets the loop run, and meanwhile neither the runtime nor
// another hand-over should wait for the user.
void finish_where(WindowsHost& host, HWND window, bool stored_only) {
    std::list<std::unique_ptr<DownloadHandOver>> finished;
    for (auto entry = host.download_hand_overs.begin(); entry != host.download_hand_overs.end();) {
        const auto next = std::next(entry);
        if ((*entry)->window == window && (!stored_only || (*entry)->stored))
            finished.splice(finished.end(), host.download_hand_overs, entry);
        entry = next;
    }
    for (const auto& hand_over : finished) answer(host, *hand_over);
    for (const auto& hand_over : finished)
        for (const auto& failure : hand_over->failures)
            host.downloads.show_error(hand_over->window_label, failure.title, failure.detail);
}

}  // namespace

bool store_download_later(WindowsHost& host, HWND window, const OriginRequest& request,
                          ICoreWebView2WebResourceRequestedEventArgs* args) {
    auto hand_over = std::make_unique<DownloadHandOver>();
    hand_over->window = window;
    hand_over->window_label = request.window_label;
    hand_over->uri = request.uri;
    hand_over->method = request.method;
    if (request.origin) hand_over->origin = std::string(*request.origin);
    hand_over->content_type = request.content_type;
    hand_over->body.assign(request.body.begin(), request.body.end());
    if (FAILED(args->GetDeferral(hand_over->deferral.put())) || !hand_over->deferral) return false;
    hand_over->args = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::retain(args);
    // The known folder is looked up here, on the thread that entered COM.
    std::string folder = host.downloads.downloads_folder();
    DownloadHandOver& started = *host.download_hand_overs.emplace_back(std::move(hand_over));
    started.worker = std::jthread([&host, &started, folder = std::move(folder)]() mutable {
        store(host, started, std::move(folder));
    });
    return true;
}

void finish_stored_downloads(WindowsHost& host, HWND window) { finish_where(host, window, true); }

void finish_downloads_of_window(WindowsHost& host, HWND window) { finish_where(host, window, false); }

}  // namespace brambleton::win32
