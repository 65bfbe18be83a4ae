#include "scheme_requests.hpp"

#include <iterator>
#include <utility>

#include "app_log.hpp"
#include "download_store.hpp"

namespace brambleton {
namespace {

// The last answer a request can get, when even its failure could not be answered: made before it
// is needed, so that giving it needs nothing more.
const OriginResponse& answer_of_last_resort() {
    static const OriginResponse failed{500, {{"Content-Type", "text/plain; charset=utf-8"}}, "Internal Server Error"};
    return failed;
}

// Logs what cannot be said otherwise, if even that can be done.
void log_if_possible(std::string_view what) noexcept {
    try {
        log_line(std::string(what) + ": " + caught_failure(std::current_exception()).message);
    } catch (...) {
    }
}

}  // namespace

SchemeRequests::~SchemeRequests() = default;  // each worker is joined as its request goes

void SchemeRequests::serve(const AppOriginServer& server, OriginRequest request, Responder responder) noexcept {
    std::string window_label = request.window_label;
    Endpoint endpoint = Endpoint::other;
    bool leave_for_app_page = false;
    try {
        ClassifiedRequest classified =
            classify_request(std::move(request), {server.routes.groups, server.download_platform.downloads_folder});
        endpoint = endpoint_of(classified);
        leave_for_app_page = classified.leave_for_app_page;
        if (!classified.leaves_event_loop)
            return deliver(server.download_platform, window_label, responder, answer_request(server, std::move(classified)));
        if (!responder.defer())
            return deliver(server.download_platform, window_label, responder, {cannot_wait_answer(classified), {}, false});
        start(server, std::move(classified), responder);
    } catch (...) {
        // Nothing has been answered yet: once start has taken the responder, nothing escapes it.
        try {
            deliver(server.download_platform, window_label, responder,
                    failure_answer(endpoint, leave_for_app_page, caught_failure(std::current_exception())));
        } catch (...) {
            responder.answer(answer_of_last_resort());
        }
    }
}

void SchemeRequests::serve_failure(const AppOriginServer& server, const OriginRequest& request, const Error& failure,
                                   const Responder& responder) noexcept {
    try {
        deliver(server.download_platform, request.window_label, responder,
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
        started.worker = std::jthread([this, &started, server, request = std::move(request)]() mutable noexcept {
            try {
                started.answer = answer_request(server, std::move(request));
            } catch (...) {
                started.answer = {answer_of_last_resort(), {}, true};
            }
            started.done = true;
            try {
                post_([this, &download_platform = server.download_platform] {
                    finish(download_platform, [](const UnderWay& under_way) { return under_way.done.load(); });
                });
            } catch (...) {
                // Answered when its window or the host goes, which waits for every request.
                log_if_possible("a request's answer could not be handed back to the event loop");
            }
        });
    } catch (...) {
        // No worker: the request is answered here, as the failure it met.
        started.answer = failure_answer(endpoint, leave_for_app_page, caught_failure(std::current_exception()));
        started.done = true;
        finish(server.download_platform, [&started](const UnderWay& under_way) { return &under_way == &started; });
    }
}

void SchemeRequests::deliver(const DownloadPlatform& download_platform, std::string_view window_label,
                             const Responder& responder, const OriginAnswer& answer) noexcept {
    responder.answer(answer.response);
    show_not_stored(download_platform, window_label, answer.storing);
}

void SchemeRequests::show_not_stored(const DownloadPlatform& download_platform, std::string_view window_label,
                                     const Result<void>& storing) noexcept {
    if (storing.ok()) return;
    try {
        report_download_failure(download_platform, window_label, storing.error());
    } catch (...) {
        log_if_possible("a file not stored could not be shown");
    }
}

void SchemeRequests::finish(const DownloadPlatform& download_platform, const std::function<bool(const UnderWay&)>& which) {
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
    for (const auto& request : finished) show_not_stored(download_platform, request->window_label, request->answer.storing);
}

void SchemeRequests::finish_window(std::string_view label, const DownloadPlatform& download_platform) {
    finish(download_platform, [label](const UnderWay& request) { return request.window_label == label; });
}

void SchemeRequests::finish_all(const DownloadPlatform& download_platform) {
    finish(download_platform, [](const UnderWay&) { return true; });
}

}  // namespace brambleton
