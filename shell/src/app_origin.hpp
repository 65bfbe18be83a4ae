#pragma once
// The app's own origin, answered as plain values: the embedded page and its fonts, the bridge
// endpoint, the hand-over of the page's downloads and the copies it asks to see. A backend turns
// its engine's request into an OriginRequest (origin_request.hpp) and the OriginResponse back into
// its engine's response, nothing more; classify_request.hpp reads each request once.

#include <optional>

#include "app_context.hpp"
#include "backend.hpp"
#include "bridge.hpp"
#include "classify_request.hpp"
#include "opener_launcher.hpp"
#include "origin_request.hpp"
#include "result.hpp"
#include "saved_copies.hpp"

namespace brambleton {

// What the origin answers from.
struct AppOriginServer {
    const AppContext& context;
    BridgeRoutes routes;
    const DownloadPlatform& download_platform;
    SavedCopies& saved_copies;     // of this run, each stored copy under the id its page was given
    const OpenerLauncher& opener;  // the system's, to show the copies in their folder
};

// The answer to a classified request, and, for a hand-over, whether its file was stored (the
// failure, to show the player, when it was not). A hand-over is stored here and nowhere else;
// whoever calls this for a request that leaves the event loop is off it. Nothing escapes: a
// failure while answering (a group's handler, storing, making the answer) is the request's answer
// (failure_answer), and the app goes on.
struct OriginAnswer {
    OriginResponse response;
    Result<void> storing;  // failed only for a hand-over whose file was not stored
    bool failed = false;   // the answer is a failure's (failure_answer)
};
OriginAnswer answer_request(const AppOriginServer& server, ClassifiedRequest request);

// The answer to a request whose answering failed with `failure`, as the page's side expects it:
// a hand-over 500 with the failure shown as a file not stored, a call the error reply naming the
// failure, anything else 500. The log says what failed and where.
OriginAnswer failure_answer(Endpoint endpoint, bool leave_for_app_page, const Error& failure);

// The answer when a request that must leave the event loop cannot be kept open past the engine's
// event: refused, and not with 500, so that the page's hand-over script knows the shell has shown
// the player nothing and gives the bytes to the engine's own download where it can.
OriginResponse cannot_wait_answer(const ClassifiedRequest& request);

}  // namespace brambleton
