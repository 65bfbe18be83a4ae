#include "scheme_requests.hpp"

#include <iterator>
#include <utility>
#include <vector>

namespace brambleton {

SchemeRequests::~SchemeRequests() = default;  // each worker is joined as its request goes

void SchemeRequests::serve(const AppOriginServer& server, OriginRequest request, Responder responder) {
    if (auto handover = download_handover(request)) {
        if (responder.keep_open()) {
            // The folder is asked for here, on the event loop's thread, where the platform may look
            // it up; the worker only creates the file.
            return start(handover->window_label, std::move(responder), server.downloads,
                         [create = server.downloads.create_file_exclusively,
                          folder = server.downloads.downloads_folder(),
                          handover = std::move(*handover)](UnderWay& request) {
                             const DownloadPlatform platform{.downloads_folder = {},
                                                             .create_file_exclusively = create,
                                                             .show_error = {}};
                             auto stored = store_download(platform, folder, handover.suggested_name, handover.contents);
                             if (!stored.ok()) request.not_stored = stored.error();
                             return handover_answer(stored.ok());
                         });
        }
    } else if (calls_group(request, "opener")) {
        if (responder.keep_open()) {
            std::string label = request.window_label;
            return start(std::move(label), std::move(responder), server.downloads,
                         [server, request = std::move(request)](UnderWay&) {
                             return answer_origin_request(server, request);
                         });
        }
    }
    responder.answer(answer_origin_request(server, request));
}

void SchemeRequests::start(std::string window_label, Responder responder, const DownloadPlatform& downloads,
                           std::function<OriginResponse(UnderWay&)> job) {
    auto request = std::make_unique<UnderWay>();
    request->window_label = std::move(window_label);
    request->responder = std::move(responder);
    UnderWay& started = *under_way_.emplace_back(std::move(request));
    started.worker = std::jthread([this, &started, &downloads, job = std::move(job)] {
        started.answer = job(started);
        started.done = true;
        post_([this, &downloads] { finish(downloads, [](const UnderWay& request) { return request.done.load(); }); });
    });
}

void SchemeRequests::finish(const DownloadPlatform& downloads, const std::function<bool(const UnderWay&)>& which) {
    std::list<std::unique_ptr<UnderWay>> finished;
    for (auto entry = under_way_.begin(); entry != under_way_.end();) {
        const auto next = std::next(entry);
        if (which(**entry)) finished.splice(finished.end(), under_way_, entry);
        entry = next;
    }
    for (const auto& request : finished) {
        request->worker.join();
        request->responder.answer(request->answer);
    }
    for (const auto& request : finished)
        if (request->not_stored) report_download_failure(downloads, request->window_label, *request->not_stored);
}

void SchemeRequests::finish_window(std::string_view label, const DownloadPlatform& downloads) {
    finish(downloads, [label](const UnderWay& request) { return request.window_label == label; });
}

void SchemeRequests::finish_all(const DownloadPlatform& downloads) {
    finish(downloads, [](const UnderWay&) { return true; });
}

}  // namespace brambleton
