#include "scheme_requests.hpp"

#include <iterator>
#include <utility>
#include <vector>

namespace brambleton {

SchemeRequests::~SchemeRequests() = default;  // each worker is joined as its request goes

void SchemeRequests::serve(const AppOriginServer& server, const OriginRequest& request, Responder responder) {
    ClassifiedRequest classified = classify_request(request, server.routes.groups);
    if (!classified.leaves_event_loop) return responder.answer(answer_request(server, classified).response);
    if (!responder.keep_open()) return responder.answer(cannot_wait_answer(classified));
    // The folder is asked for here, on the event loop's thread, where the platform may look it
    // up; the worker only creates the file.
    if (auto* handover = std::get_if<HandoverRequest>(&classified.kind))
        handover->handover.folder = server.downloads.downloads_folder();
    start(server, std::move(classified), std::move(responder));
}

void SchemeRequests::start(const AppOriginServer& server, ClassifiedRequest request, Responder responder) {
    auto entry = std::make_unique<UnderWay>();
    entry->window_label = request.window_label;
    entry->responder = std::move(responder);
    UnderWay& started = *under_way_.emplace_back(std::move(entry));
    // The worker sees the server's parts by value or by what outlives it: the host waits for
    // every worker before any of them goes.
    started.worker = std::jthread([this, &started, server, request = std::move(request)] {
        started.answer = answer_request(server, request);
        started.done = true;
        post_([this, &downloads = server.downloads] {
            finish(downloads, [](const UnderWay& under_way) { return under_way.done.load(); });
        });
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
        request->responder.answer(request->answer.response);
    }
    for (const auto& request : finished)
        if (const auto& not_stored = request->answer.not_stored)
            report_download_failure(downloads, request->window_label, *not_stored);
}

void SchemeRequests::finish_window(std::string_view label, const DownloadPlatform& downloads) {
    finish(downloads, [label](const UnderWay& request) { return request.window_label == label; });
}

void SchemeRequests::finish_all(const DownloadPlatform& downloads) {
    finish(downloads, [](const UnderWay&) { return true; });
}

}  // namespace brambleton
