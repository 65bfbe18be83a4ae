#pragma once
// A request answered as a running host answers it: classified once and served by SchemeRequests,
// on a worker where it leaves the event loop, and the answer awaited. `engine_waits` says whether
// the engine lets the request stay open past its event.

#include <functional>
#include <optional>

#include "scheme_requests.hpp"

namespace brambleton {

inline OriginResponse serve_as_host(const AppOriginServer& server, const OriginRequest& request, bool engine_waits = true) {
    std::optional<OriginResponse> answer;
    {
        SchemeRequests requests;
        // Every finished request is answered below, when the host would end: nothing is posted.
        requests.set_event_loop([](std::function<void()>) {});
        requests.serve(server, request,
                       Responder{.answer = [&answer](const OriginResponse& given) { answer = given; },
                                 .defer = [engine_waits] { return engine_waits; }});
        requests.finish_all(server.download_platform);
    }
    return answer.value();
}

}  // namespace brambleton
