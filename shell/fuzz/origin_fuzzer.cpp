// Drives one request per input through the app's origin, as an engine hands it over: the page and
// its fonts, the bridge, preflights and the hand-over of downloads, with URIs, percent-encoding
// and queries of every shape.
//
// Input framing (lines, the body takes the rest):
//   method \n URI \n content type \n origin \n window label \n body
// An empty origin line stands for a request without an Origin header.
//
// The promises: a foreign or absent origin never stores a download nor gets leave to read an
// answer; a download is stored only for a request that says it stores one; a stored file always
// has the declared length (the one "length" in the query, written as the page writes a number),
// and is never empty; a hand-over that is refused is never answered 500, which tells the page
// the shell has shown the failure; the first header of every answer is its Content-Type; no
// header can be split into two; a stored copy is answered under the name it was stored under; and
// nothing escapes: no request, whatever it holds, makes reading or answering it fail (the app
// would answer such a failure, but it is a fault all the same).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_origin.hpp"
#include "download_store.hpp"
#include "fuzz_harness.hpp"
#include "uri_text.hpp"

using namespace brambleton;
using namespace brambleton::fuzz;

namespace {

struct Recorder {
    int files_created = 0;
    int failures_shown = 0;
    std::vector<std::size_t> sizes_stored;
    std::vector<std::string> names_stored;
};

// Downloads that never touch the disk: each name is free once, then taken.
// Nothing is ever opened from a fuzzed request; the ids it could name were never given out.
OpenerLauncher refusing_opener() {
    const auto refuse = [](const auto&...) -> Result<void> { return fail("nothing is opened while fuzzing"); };
    return OpenerLauncher{.open_url = refuse, .open_path = refuse, .reveal_items = refuse};
}

DownloadPlatform recording_platform(Recorder& recorder) {
    return DownloadPlatform{
        .downloads_folder = [] { return std::string("/downloads"); },
        .create_file_exclusively =
            [&recorder](const std::string& folder, const std::string& name, std::span<const std::uint8_t> contents) {
                require(!name.empty() && name.find('/') == std::string::npos, "a download name leaves the folder");
                ++recorder.files_created;
                recorder.sizes_stored.push_back(contents.size());
                recorder.names_stored.push_back(name);
                return FileCreation(FileCreated{folder + "/" + name});
            },
        .show_error = [&recorder](std::string_view, std::string_view, std::string_view) { ++recorder.failures_shown; },
    };
}

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Whether `size` is what the request declares: its one "length", as the decimal the page writes.
bool is_declared_length(const OriginRequest& request, std::size_t size) {
    const auto query = decoded_query(request.uri);
    if (!query) return false;
    const std::vector<std::string> declared = values_of(*query, "length");
    return declared.size() == 1 && declared.front() == std::to_string(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Harness& h = harness();
    const FramedRequest input = read_framed_request(data, size);
    const std::optional<std::string_view> origin = input.origin_header();
    const OriginRequest request{
        .uri = std::string(input.target),
        .method = std::string(input.method),
        .origin = origin ? std::optional<std::string>(*origin) : std::nullopt,
        .content_type = std::string(input.content_type),
        .body = {input.body.begin(), input.body.end()},
        .window_label = std::string(input.window_label),
    };
    Recorder recorder;
    const DownloadPlatform downloads = recording_platform(recorder);
    // Served as the host serves it, minus the worker.
    ClassifiedRequest classified = classify_request(request, {h.groups, downloads.downloads_folder});
    require(!std::holds_alternative<FailedRequest>(classified.kind), "reading a request failed");
    const bool handed_over = std::holds_alternative<HandoverRequest>(classified.kind);
    const std::string window_label = classified.window_label;
    SavedCopies saved_copies;
    const OpenerLauncher opener = refusing_opener();
    const OriginAnswer answered =
        answer_request({h.context, {h.groups, h.dispatcher}, downloads, saved_copies, opener}, std::move(classified));
    if (!answered.storing.ok()) report_download_failure(downloads, window_label, answered.storing.error());
    const OriginResponse& answer = answered.response;
    require(!answered.failed, "answering a request failed");

    const bool from_app = input.origin == std::string_view(kAppOrigin);
    if (!from_app) {
        require(recorder.files_created == 0, "a request from outside the app's origin stored a download");
        require(answer.header("Access-Control-Allow-Origin").empty(), "a foreign or absent origin got leave to read");
    }
    if (recorder.files_created > 0) require(handed_over, "a download was stored by a request that hands none over");
    for (const std::size_t size : recorder.sizes_stored) {
        require(size == request.body.size(), "a stored file is not the body that arrived");
        require(size > 0 && is_declared_length(request, size), "a stored file does not have the declared length");
    }
    const bool to_download_path = path_within_origin(request.uri, kIpcOrigin) == kDownloadPath;
    if (to_download_path && recorder.failures_shown == 0)
        require(answer.status != 500, "a hand-over refused without a word was answered 500");
    require(!answer.headers.empty() && answer.headers.front().name == "Content-Type", "the first header is not Content-Type");
    for (const Header& header : answer.headers)
        require(!has_line_break(header.name) && !has_line_break(header.value), "a header could be split");
    require(answer.status >= 100 && answer.status <= 599, "the status is no HTTP status");
    // The page is told the name its copy really has: the player finds the file by it.
    if (recorder.files_created > 0 && answer.status == 200) {
        const Json told = Json::parse(answer.body, nullptr, false);
        require(told.is_object() && told.contains("name") && told["name"].is_string() &&
                    told["name"].get<std::string>() == recorder.names_stored.back(),
                "a stored copy was answered under another name than its own");
    }
    return 0;
}
