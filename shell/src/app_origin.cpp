/*
 * Turns a request already sorted into its kind into an answer: a decompressed page or a font, a
 * bridge reply, a stored download, a selection in the file manager or a refusal. answer_request
 * wraps the dispatch in answer_or_throw, so that an exception there becomes an answer from
 * failure_answer rather than reaching the host. The headers that let the app's pages read an
 * answer are added last and once. Beside the response, an OriginAnswer carries the error of a
 * failed storing, for the caller to report.
 */
#include "app_origin.hpp"

#include <utility>

#include "app_log.hpp"
#include "download_store.hpp"
#include "preload.hpp"

namespace brambleton {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

std::string_view content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".woff2")) return "font/woff2";
    if (path.ends_with(".txt")) return kPlainText;
    return "application/octet-stream";
}

// Content-Type must stay first, which the origin fuzz target checks; callers that need more
// headers append theirs.
OriginResponse response(int status, std::string_view content_type, std::string body) {
    return {status, {{"Content-Type", std::string(content_type)}, {"Cache-Control", "no-store"}}, std::move(body)};
}

OriginResponse not_found() { return response(404, kPlainText, "Not Found"); }
OriginResponse forbidden() { return response(403, kPlainText, "Forbidden"); }

// Pages are decompressed on every request; nothing is ever read from the disk. A page's response
// names its style sheet and fonts, so that they are fetched along with it rather than one after another.
OriginResponse serve_asset(const AppContext& context, std::string_view path) {
    // The page table is asked first, so a path found in both tables is served as a page.
    if (const EmbeddedAsset* page = find_asset(context.page_table, path)) {
        auto html = brotli_decompress(page->stored, page->original_size);
        if (!html) return response(500, kPlainText, "The embedded page is damaged");
        OriginResponse served = response(200, content_type_for(path), std::move(*html));
        if (std::string links = preload_links(context.font_store); !links.empty())
            served.headers.push_back({"Link", std::move(links)});
        // The app's own policy, where its settings give one; the shipped page has none, and its
        // inline script and style run.
        if (const auto& policy = context.config.content_security_policy)
            served.headers.push_back({"Content-Security-Policy", *policy});
        return served;
    }
    // Unlike a page, a font goes out exactly as stored, without decompression.
    if (const EmbeddedAsset* font = find_asset(context.font_store, path))
        return response(200, content_type_for(path),
                        std::string(reinterpret_cast<const char*>(font->stored.data()), font->stored.size()));
    return not_found();
}

OriginResponse bridge_reply(const Reply& reply) {
    return response(reply.ok ? 200 : 400, "application/json", reply_body(reply));
}

// What a refusal is answered: not 500, which says the shell has shown the player why.
OriginResponse refusal(const RefusedRequest& refused) {
    // A malformed call carries a reply of its own, so the page reads it in the same form as the
    // answer to a call that ran.
    switch (refused.why) {
    case RefusedRequest::Why::forbidden: return forbidden();
    case RefusedRequest::Why::incomplete: return response(400, "application/json", "\"incomplete\"");
    case RefusedRequest::Why::unusable_name: return response(400, "application/json", "\"unusable name\"");
    case RefusedRequest::Why::no_copies_named: return response(400, "application/json", "\"no copies named\"");
    case RefusedRequest::Why::malformed_call: return bridge_reply(refused.reply);
    case RefusedRequest::Why::not_found: break;
    }
    return not_found();
}

// Stores a hand-over, and answers it with the name the copy got, which may not be the page's, and
// the id under which the page may ask to see it; never its path.
OriginAnswer store(const AppOriginServer& server, const std::string& window_label, const HandoverRequest& handover) {
    auto stored = store_download(server.download_platform, handover.folder, handover.suggested_name, handover.contents);
    // The error goes two ways: the 500 tells the page, and storing hands the cause to the caller
    // to show. Neither may be returned without the other.
    if (!stored.ok()) return {response(500, "application/json", "\"not saved\""), fail(stored.error()), false};
    const StoredCopy& copy = stored.value();
    const Json answer{{"name", copy.name}, {"id", server.saved_copies.remember(window_label, copy.path)}};
    // With the replace handler a name that is not valid UTF-8 still gets an answer; the default
    // handler would throw here, and a copy already stored would be reported as not saved.
    return {response(200, "application/json", answer.dump(-1, ' ', false, Json::error_handler_t::replace)), {}, false};
}

// Shows the copies named by `ids` selected in the file manager: only when every id was given to
// this window in this run. A copy gone since is left out; with none left, their folder is opened.
OriginResponse show_copies(const AppOriginServer& server, const std::string& window_label,
                           const std::vector<std::string>& ids) {
    // One id unknown to this window refuses the whole request, before still_present looks at any
    // path.
    const auto paths = server.saved_copies.paths_for(window_label, ids);
    if (!paths) {
        log_line("showing copies refused: an id this window was not given");
        return forbidden();
    }
    // Of two copies with one deleted, the other is selected; with both gone, the folder of the
    // first is opened. That fallback calls front(), so the list must hold at least one path.
    const std::vector<std::string> present = still_present(*paths);
    const Result<void> shown =
        present.empty() ? server.opener.open_path(folder_of(paths->front()), std::nullopt) : server.opener.reveal_items(present);
    if (shown.ok()) return response(200, "application/json", "null");
    log_line("copies not shown: " + shown.error().message);
    return response(500, "application/json", "\"not shown\"");
}

// Only the app's own pages are given leave to read what the bridge host answers.
OriginResponse with_leave_for_app(OriginResponse answer) {
    // Appended behind the existing headers, so Content-Type stays first. Vary keeps a cache from
    // giving an answer made for one origin to another.
    answer.headers.push_back({"Access-Control-Allow-Origin", kAppOrigin});
    answer.headers.push_back({"Access-Control-Allow-Methods", "POST"});
    answer.headers.push_back({"Access-Control-Allow-Headers", "Content-Type"});
    answer.headers.push_back({"Vary", "Origin"});
    return answer;
}

std::string_view endpoint_name(Endpoint endpoint) {
    switch (endpoint) {
    case Endpoint::asset: return "a page or font";
    case Endpoint::preflight: return "a preflight";
    case Endpoint::bridge_call: return "a bridge call";
    case Endpoint::handover: return "a hand-over";
    case Endpoint::reveal: return "a request to show copies";
    case Endpoint::other: break;
    }
    return "a request";
}

// Takes the request by reference and moves the call out of it, so a request can be answered only
// once; leave_for_app_page stays intact for the failure path.
OriginAnswer answer_or_throw(const AppOriginServer& server, ClassifiedRequest& request) {
    OriginAnswer answer = std::visit(
        [&](auto& kind) -> OriginAnswer {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, AssetRequest>) {
                return {serve_asset(server.context, kind.path), {}, false};
            } else if constexpr (std::is_same_v<Kind, PreflightRequest>) {
                // What a preflight asks for is in the headers added after the visit; the body
                // stays empty.
                return {response(204, kPlainText, ""), {}, false};
            } else if constexpr (std::is_same_v<Kind, CallRequest>) {
                const Reply reply = answer_bridge_call(server.context, kind.group, server.routes.dispatcher, std::move(kind.call));
                return {bridge_reply(reply), {}, false};
            } else if constexpr (std::is_same_v<Kind, HandoverRequest>) {
                return store(server, request.window_label, kind);
            } else if constexpr (std::is_same_v<Kind, RevealRequest>) {
                return {show_copies(server, request.window_label, kind.ids), {}, false};
            } else if constexpr (std::is_same_v<Kind, FailedRequest>) {
                // Passes false because the leave headers are added after the visit; passing the
                // request's flag here would add them twice.
                return failure_answer(kind.endpoint, false, kind.failure);
            } else {
                if (!kind.log_line.empty()) log_line(kind.log_line);
                return {refusal(kind), {}, false};
            }
        },
        request.kind);
    if (request.leave_for_app_page) answer.response = with_leave_for_app(std::move(answer.response));
    return answer;
}

}  // namespace

// The log gets the message, source place and thread. The page gets the message only for a bridge
// call, inside a bridge reply; the other kinds get a fixed text.
OriginAnswer failure_answer(Endpoint endpoint, bool leave_for_app_page, const Error& failure) {
    log_line("answering " + std::string(endpoint_name(endpoint)) + " failed: " + failure.message + " (at " +
             failure.where.file_name() + ":" + std::to_string(failure.where.line()) + ", thread '" + failure.thread + "')");
    OriginAnswer answer{.response = {}, .storing = {}, .failed = true};
    switch (endpoint) {
    case Endpoint::bridge_call: answer.response = bridge_reply(Reply::error("the call failed: " + failure.message)); break;
    case Endpoint::handover:
        answer.response = response(500, "application/json", "\"not saved\"");
        // Filled only for a hand-over, so that the caller shows the failure, which is what this
        // 500 promises the page.
        answer.storing = fail(failure);
        break;
    case Endpoint::reveal: answer.response = response(500, "application/json", "\"not shown\""); break;
    default: answer.response = response(500, kPlainText, "Internal Server Error"); break;
    }
    if (leave_for_app_page) answer.response = with_leave_for_app(std::move(answer.response));
    return answer;
}

OriginAnswer answer_request(const AppOriginServer& server, ClassifiedRequest request) {
    // Taken before answering starts, so the failure path does not read the kind of a request whose
    // parts may have been moved out.
    const Endpoint endpoint = endpoint_of(request);
    try {
        return answer_or_throw(server, request);
    } catch (...) {
        return failure_answer(endpoint, request.leave_for_app_page, caught_failure(std::current_exception()));
    }
}

// Nothing of the request is carried out here: no command is run and no file stored. A hand-over
// gets 503, since 500 would tell the page that the player has been shown why; a call gets a bridge
// reply, the form its caller reads.
OriginResponse cannot_wait_answer(const ClassifiedRequest& request) {
    const bool call = std::holds_alternative<CallRequest>(request.kind);
    const bool handover = std::holds_alternative<HandoverRequest>(request.kind);
    log_line(std::string(call ? "call refused" : handover ? "download refused" : "showing copies refused") +
             ": the engine cannot keep the request open to answer it off the event loop");
    OriginResponse answer = !call ? response(503, "application/json", "\"not kept open\"")
                                     : bridge_reply(Reply::error("the call cannot wait for its answer here"));
    return request.leave_for_app_page ? with_leave_for_app(std::move(answer)) : answer;
}

}  // namespace brambleton
