#include "scheme_requests.hpp"

#include <iterator>
#include <utility>
#include <vector>

#include "app_log.hpp"

namespace brambleton {
namespace {

// The last answer a request can get, when even its failure could not be answered: made before it
// is needed, so that giving it needs nothing more.
const OriginResponse& answer_of_last_resort() {
    static const OriginResponse failed{500, {{"Content-Type", "text/plain; charset=utf-8"}}, "Internal Server Error"};
    return failed;
}

// What a request off the event loop gets: its answer, or its failure's.
OriginAnswer answered_off_loop(const AppOriginServer& server, const ClassifiedRequest& request) noexcept {
    try {
        return answer_request(server, request);
    } catch (...) {
        try {
            return failure_answer(endpoint_of(request), request.leave_for_app_page, caught_failure(std::current_exception()));
        } catch (...) {
            return OriginAnswer{.response = answer_of_last_resort(), .not_stored = std::nullopt, .failed = true};
        }
    }
}

}  // namespace

SchemeRequests::~SchemeRequests() = default;  // each worker is joined as its request goes

void SchemeRequests::serve(const AppOriginServer& server, OriginRequest request, Responder responder) noexcept {
    try {
        ClassifiedRequest classified = classify_request(request, server.routes.groups);
        if (!classified.leaves_event_loop)
            return deliver(server.downloads, classified.window_label, responder, answer_request(server, classified));
        if (!responder.keep_open())
            return deliver(server.downloads, classified.window_label, responder,
                           OriginAnswer{cannot_wait_answer(classified), std::nullopt, false});
        // The folder is asked for here, on the event loop's thread, where the platform may look it
        // up; the worker only creates the file.
        if (auto* handover = std::get_if<HandoverRequest>(&classified.kind))
            handover->handover.folder = server.downloads.downloads_folder();
        start(server, std::move(classified), responder);
    } catch (...) {
        // Nothing has been answered yet: once start has taken the responder, nothing escapes it.
        serve_failure(server, request, caught_failure(std::current_exception()), std::move(responder));
    }
}

void SchemeRequests::serve_failure(const AppOriginServer& server, const OriginRequest& request, const Error& failure,
                                   Responder responder) noexcept {
    try {
        deliver(server.downloads, request.window_label, responder,
                failure_answer(endpoint_of(request), request.origin == std::string_view(kAppOrigin), failure));
    } catch (...) {
        responder.answer(answer_of_last_resort());
    }
}

void SchemeRequests::start(const AppOriginServer& server, ClassifiedRequest request, Responder& responder) {
    UnderWay& started = *under_way_.emplace_back(std::make_unique<UnderWay>());
    started.window_label = request.window_label;
    // From here on the request is this entry's to answer, whatever happens.
    started.responder = std::move(responder);
    const Endpoint endpoint = endpoint_of(request);
    const bool leave_for_app_page = request.leave_for_app_page;
    try {
        // The worker sees the server's parts by value or by what outlives it: the host waits for
        // every worker before any of them goes.
        started.worker = std::jthread([this, &started, server, request = std::move(request)] {
            started.answer = answered_off_loop(server, request);
            started.done = true;
            try {
                post_([this, &downloads = server.downloads] {
                    finish(downloads, [](const UnderWay& under_way) { return under_way.done.load(); });
                });
            } catch (...) {
                // Answered when its window or the host goes, which waits for every request.
                try {
                    log_line("a request's answer could not be handed back to the event loop: " +
                             caught_failure(std::current_exception()).message);
                } catch (...) {
                }
            }
        });
    } catch (...) {
        // No worker: the request is answered here, as the failure it met.
        started.answer = failure_answer(endpoint, leave_for_app_page, caught_failure(std::current_exception()));
        started.done = true;
        finish(server.downloads, [&started](const UnderWay& under_way) { return &under_way == &started; });
    }
}

void SchemeRequests::deliver(const DownloadPlatform& downloads, std::string_view window_label, const Responder& responder,
                             const OriginAnswer& answer) noexcept {
    responder.answer(answer.response);
    if (answer.not_stored) show_not_stored(downloads, window_label, *answer.not_stored);
}

void SchemeRequests::show_not_stored(const DownloadPlatform& downloads, std::string_view window_label,
                                     const Error& not_stored) noexcept {
    try {
        report_download_failure(downloads, window_label, not_stored);
    } catch (...) {
        try {
            log_line("a file not stored could not be shown: " + caught_failure(std::current_exception()).message);
        } catch (...) {  // the log is gone too: nothing more can be said
        }
    }
}

void SchemeRequests::finish(const DownloadPlatform& downloads, const std::function<bool(const UnderWay&)>& which) {
    std::list<std::unique_ptr<UnderWay>> finished;
    for (auto entry = under_way_.begin(); entry != under_way_.end();) {
        const auto next = std::next(entry);
        if (which(**entry)) finished.splice(finished.end(), under_way_, entry);
        entry = next;
    }
    for (const auto& request : finished) {
        if (request->worker.joinable()) request->worker.join();
        request->responder.answer(request->answer.response);
    }
    // Shown once the engine has every answer: a message box runs a loop of its own.
    for (const auto& request : finished)
        if (request->answer.not_stored) show_not_stored(downloads, request->window_label, *request->answer.not_stored);
}

void SchemeRequests::finish_window(std::string_view label, const DownloadPlatform& downloads) {
    finish(downloads, [label](const UnderWay& request) { return request.window_label == label; });
}

void SchemeRequests::finish_all(const DownloadPlatform& downloads) {
    finish(downloads, [](const UnderWay&) { return true; });
}

}  // namespace brambleton
