#pragma once
// Requests to the app's scheme, answered where they should be: most on the spot, on the event
// loop's thread; those that may block off it, on a worker of their own. A hand-over to store
// writes to the disk (a slow or network Downloads folder must not freeze the window, and two
// saves handed over in the same moment are stored side by side), and a call of the opener may
// wait for the program it starts. The decision is made here, once; a backend only gives its
// engine's request a Responder and posts to its event loop.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app_origin.hpp"
#include "backend.hpp"

namespace brambleton {

// How a backend gives its engine the answer to one request.
struct Responder {
    // Gives the engine the answer; called exactly once, on the event loop's thread. It never
    // throws: when the answer cannot be given as it is, the backend ends the request with its
    // engine's own failure.
    std::function<void(const OriginResponse&)> answer;
    // Asks the engine to let the request stay open past its event, so that it can be answered
    // later; false when the engine cannot wait for it (a request that would leave the event loop
    // is then refused at once, and nothing of it is done on the event loop's thread).
    std::function<bool()> defer;
};

// The requests being answered off the event loop's thread. Everything but a worker's own result
// is touched on the event loop's thread only; the workers see plain values.
class SchemeRequests {
public:
    SchemeRequests() = default;
    SchemeRequests(const SchemeRequests&) = delete;
    SchemeRequests& operator=(const SchemeRequests&) = delete;
    ~SchemeRequests();  // waits for every worker

    // Where a worker's finished answer is handed back to; set once, before the first request.
    void set_event_loop(PostToEventLoop post) { post_ = std::move(post); }

    // Classifies `request` and answers it for `server`: on the spot, or from a worker when it may
    // block (refused when the engine cannot wait for it). Failures to store are shown once the
    // engine has its answer. Whatever fails on the way is the request's answer, never the app's
    // end: nothing escapes.
    void serve(const AppOriginServer& server, OriginRequest request, Responder responder) noexcept;

    // Answers a request its backend could not read whole (`request` holds what it could) as the
    // failure `failure`.
    void serve_failure(const AppOriginServer& server, const OriginRequest& request, const Error& failure,
                       const Responder& responder) noexcept;

    // The window labelled `label` is going: waits for its requests still under way, answers them
    // and shows their failures, before its web view goes.
    void finish_window(std::string_view label, const DownloadPlatform& download_platform);
    // The host is going: the same for every request still under way.
    void finish_all(const DownloadPlatform& download_platform);

private:
    struct UnderWay {
        std::string window_label;
        Responder responder;
        // Written by the worker, read on the event loop's thread once `done` is set.
        OriginAnswer answer;
        std::atomic<bool> done = false;
        std::jthread worker;  // the last member: joined before anything it writes goes away
    };

    // Takes the request over (and its responder, moved out of `responder`) to a worker; when no
    // worker can be started, answers it at once.
    void start(const AppOriginServer& server, ClassifiedRequest request, Responder& responder);
    // Answers the requests `which` picks, then shows their failures: a message box runs a loop of
    // its own, and neither the engine nor another request should wait for the user meanwhile.
    void finish(const DownloadPlatform& download_platform, const std::function<bool(const UnderWay&)>& which);
    // Gives the engine `answer`, then shows the player its file not stored, if it is one.
    static void deliver(const DownloadPlatform& download_platform, std::string_view window_label,
                        const Responder& responder, const OriginAnswer& answer) noexcept;
    static void show_not_stored(const DownloadPlatform& download_platform, std::string_view window_label,
                                const Result<void>& storing) noexcept;

    PostToEventLoop post_;
    std::list<std::unique_ptr<UnderWay>> under_way_;
};

}  // namespace brambleton
