/*
 * Sends whole requests to the app's origin server and checks what a page gets back and what is
 * left behind: served files, command replies, cross-origin leave and stored downloads. Most
 * requests start in ask(), which builds a server and passes the request through serve_as_host();
 * call() and hand_over() shape bridge calls and downloads on top of it. The fixture owns the
 * groups, the dispatcher, the fake download platform and the saved copies, so a test changes those
 * before it asks and inspects them afterwards. Some tests also call classify_request() directly,
 * to see how a request is sorted before it is answered.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_origin.hpp"
#include "command_groups.hpp"
#include "fake_downloads.hpp"
#include "lib.hpp"
#include "permission_check.hpp"
#include "preload.hpp"
#include "serve_as_host.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

// Reads the file from the source tree, so served bytes are compared with what is on disk and not
// with the embedded copy.
std::string file_on_disk(const std::string& relative) { return read_file(std::filesystem::path(FRONTEND_DIR) / relative); }

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Keeps an absent origin apart from an empty one, since a request without the header and one with
// an empty value are separate cases below.
std::optional<std::string> owned(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

constexpr std::string_view kForeignOrigin = "http://127.0.0.1:8000";
// Ends in a slash because the command name is appended directly; the download address below has
// none because its query follows at once.
constexpr std::string_view kBridge = "brambleton://ipc.localhost/__bridge/";
constexpr std::string_view kDownload = "brambleton://ipc.localhost/__download";

// The origin with the program's own dispatcher and the groups that need no window, counting
// every call that reaches a command.
class AppOriginTest : public ::testing::Test {
protected:
    GroupTable groups{{"app", RunningGroup{app_group(shipped_context())}}, {"path", RunningGroup{path_group()}}};
    // Atomic, so the count stays right if a call is dispatched from another thread.
    std::atomic<int> commands_run = 0;
    CommandDispatcher dispatcher = [this](BridgeCall call) {
        ++commands_run;
        return dispatch_command(std::move(call));
    };
    FakeDownloads downloads;
    // Members are initialized in the order they are declared, so this has to stay below
    // `downloads`, which it is made from. A test may assign another platform to it before it asks.
    DownloadPlatform platform = downloads.platform();
    SavedCopies saved_copies;
    const OpenerLauncher opener;

    // Uses the same groups and downloads folder as the server in ask(), so a request classified
    // directly is judged by the same setup.
    ClassifyingHost classifying() const { return {groups, platform.downloads_folder}; }

    OriginResponse ask(std::string_view uri, std::string_view method = "GET",
                       std::optional<std::string_view> origin = std::nullopt, std::string_view body = {},
                       std::string_view content_type = {}) {
        // The server is made anew for each request, so a group, dispatcher or platform the test
        // has just replaced takes effect. The saved copies belong to the fixture and carry over
        // from one request to the next.
        const AppOriginServer server{shipped_context(), {groups, dispatcher}, platform, saved_copies, opener};
        return serve_as_host(server, {.uri = std::string(uri),
                                              .method = std::string(method),
                                              .origin = owned(origin),
                                              .content_type = std::string(content_type),
                                              .body = bytes_of(body),
                                              .window_label = "main"});
    }

    // The command goes into the address as it stands, so the caller decides whether ":" and "|"
    // are written plainly or percent-encoded.
    OriginResponse call(std::string_view command, std::optional<std::string_view> origin,
                        std::string_view arguments = "{}") {
        return ask(std::string(kBridge) + std::string(command), "POST", origin, arguments, "application/json");
    }

    // A hand-over as the page's script sends it: the query, then the length of the bytes sent.
    OriginResponse hand_over(std::string_view query, std::optional<std::string_view> origin, std::string_view bytes,
                             std::string_view method = "POST") {
        // The declared length is taken from the bytes, so it is right by construction:
        // "?name=Key.sav" with "bytes" becomes "?name=Key.sav&length=5", and an empty query
        // becomes "?length=5".
        const std::string length = (query.empty() ? "?length=" : "&length=") + std::to_string(bytes.size());
        return hand_over_as_is(std::string(query) + length, origin, bytes, method);
    }

    // Adds nothing to the query, for tests that need a wrong, missing or repeated length.
    OriginResponse hand_over_as_is(std::string_view query, std::optional<std::string_view> origin,
                                   std::string_view bytes, std::string_view method = "POST") {
        return ask(std::string(kDownload) + std::string(query), method, origin, bytes, "application/octet-stream");
    }
};

// The origin must be named exactly, not by a wildcard, and Vary tells a cache that the answer
// depends on the Origin header of the request.
bool allows_app_origin(const OriginResponse& response) {
    return response.header("Access-Control-Allow-Origin") == kAppOrigin &&
           response.header("Access-Control-Allow-Methods") == "POST" &&
           response.header("Access-Control-Allow-Headers") == "Content-Type" && response.header("Vary") == "Origin";
}

// Matches the prefix, so a cross-origin header that allows_app_origin() does not know of is found
// as well. Vary is not counted.
bool has_cors_headers(const OriginResponse& response) {
    for (const Header& header : response.headers)
        if (header.name.starts_with("Access-Control-")) return true;
    return false;
}

// --- the page and its fonts ---

struct ServedFile {
    std::string path;
    std::string file;
    std::string_view content_type;
};

// Lists the font folder at run time, so a file added there is tested without a change here.
std::vector<ServedFile> served_files() {
    std::vector<ServedFile> files{{"/index.html", "index.html", "text/html; charset=utf-8"}};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FRONTEND_DIR) / "fonts")) {
        const std::string name = entry.path().filename().string();
        // The type follows from the ending alone; whatever is neither a font nor a style sheet,
        // such as the licence, is expected as plain text.
        const std::string_view type = name.ends_with(".woff2") ? "font/woff2"
                                      : name.ends_with(".css") ? "text/css; charset=utf-8"
                                                               : "text/plain; charset=utf-8";
        files.push_back({"/fonts/" + name, "fonts/" + name, type});
    }
    return files;
}

TEST_F(AppOriginTest, ServesThePageAndEveryFontByteForByte) {
    const std::vector<ServedFile> files = served_files();
    // Without a lower bound, an empty font folder would leave the loop with little to check and
    // the test would still pass.
    ASSERT_GE(files.size(), 6u) << "the page, fonts.css, the licence and the fonts";
    for (const auto& [path, file, content_type] : files) {
        // The second address adds a query and a fragment, which must not change which file is
        // served.
        for (const std::string& uri : {std::string(kAppOrigin) + path, std::string(kAppOrigin) + path + "?v=1#top"}) {
            const OriginResponse response = ask(uri);
            EXPECT_EQ(response.status, 200) << uri;
            EXPECT_EQ(response.header("Content-Type"), content_type) << uri;
            EXPECT_EQ(response.header("Cache-Control"), "no-store") << uri;
            EXPECT_TRUE(response.body == file_on_disk(file)) << uri << ": " << response.body.size() << " bytes served";
            EXPECT_FALSE(has_cors_headers(response)) << uri;
        }
    }
}

TEST_F(AppOriginTest, ThePageAloneNamesItsStyleSheetAndFontsForPreloading) {
    // Copied into a string because the response is a temporary that is gone after this statement.
    const std::string links(ask("brambleton://localhost/index.html").header("Link"));
    EXPECT_EQ(links, preload_links(shipped_context().font_store));
    EXPECT_NE(links.find("</fonts/fonts.css>; rel=preload; as=style"), std::string::npos) << links;
    EXPECT_EQ(ask("brambleton://localhost/fonts/fonts.css").header("Link"), "");
    EXPECT_EQ(ask("brambleton://localhost/missing.html").header("Link"), "");
}

// The shipped settings set no policy, so the page's inline script and style run; a policy in the
// settings is served with the page, and with nothing else.
TEST_F(AppOriginTest, ThePageCarriesTheSettingsContentSecurityPolicyWhenThereIsOne) {
    const std::string page = std::string(kAppOrigin) + "/index.html";
    const std::string font = std::string(kAppOrigin) + "/fonts/jua-400.woff2";
    EXPECT_EQ(ask(page).header("Content-Security-Policy"), "");
    // A copy, so the policy set on it does not reach the shared context that the other tests read.
    AppContext with_policy = shipped_context();
    with_policy.config.content_security_policy = "script-src 'unsafe-eval'";
    // ask() is bound to the shipped context, so the changed one needs a server of its own.
    const AppOriginServer server{with_policy, {groups, dispatcher}, platform, saved_copies, opener};
    const auto served = [&](const std::string& uri) {
        return serve_as_host(server, {.uri = uri, .method = "GET", .window_label = "main"});
    };
    EXPECT_EQ(served(page).header("Content-Security-Policy"), "script-src 'unsafe-eval'");
    // The policy travels in the header only; the page's bytes are the same with and without it.
    EXPECT_EQ(served(page).body, ask(page).body);
    EXPECT_EQ(served(font).header("Content-Security-Policy"), "");
}

TEST_F(AppOriginTest, AnythingElseIsNotFound) {
    // Addresses are compared without decoding: "%69ndex.html" would decode to "index.html" and is
    // still not found. The list also covers the root, folders, another case, a doubled slash,
    // hosts that only resemble the app's, another scheme and texts that are no address at all.
    for (const std::string_view uri : {
             "brambleton://localhost/missing.html", "brambleton://localhost/", "brambleton://localhost",
             "brambleton://localhost/fonts/", "brambleton://localhost/fonts/missing.woff2",
             "brambleton://localhost/src/index.html", "brambleton://localhost/fonts.css",
             "brambleton://localhost/INDEX.HTML", "brambleton://localhost/%69ndex.html",
             "brambleton://localhost/%2e%2e/%2e%2e/etc/passwd", "brambleton://localhost/..%2f..%2fetc%2fpasswd",
             "brambleton://localhost//index.html", "brambleton://localhost.example.com/index.html",
             "brambleton://other/index.html", "brambleton://ipc.localhost/index.html",
             "brambleton://ipc.localhost/__bridge", "brambleton://ipc.localhost/__downloads",
             "http://localhost/index.html", "", "index.html"}) {
        const OriginResponse response = ask(uri);
        EXPECT_EQ(response.status, 404) << uri;
        EXPECT_EQ(response.body, "Not Found") << uri;
        EXPECT_EQ(response.header("Content-Type"), "text/plain; charset=utf-8") << uri;
    }
}

// --- the bridge ---

TEST_F(AppOriginTest, TheAppsOwnPageGetsItsReplyAndLeaveToReadIt) {
    // A name outside ASCII shows that UTF-8 survives the way in and the way out.
    const OriginResponse response = call("greet", kAppOrigin, R"({"name":"도란"})");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    // Parsed before comparing, so it does not matter whether the reply escapes such characters.
    EXPECT_EQ(Json::parse(response.body), Json(greet("도란")));
    EXPECT_TRUE(allows_app_origin(response));
    EXPECT_EQ(commands_run, 1);

    // An unknown command still gets a readable answer: the error is a JSON string and carries the
    // cross-origin headers, without which the page could not see the text.
    const OriginResponse error = call("no_such_command", kAppOrigin);
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(Json::parse(error.body), Json(not_found_text("no_such_command")));
    EXPECT_TRUE(allows_app_origin(error));

    const OriginResponse group = call("plugin:app|name", kAppOrigin);
    EXPECT_EQ(group.status, 200);
    EXPECT_EQ(Json::parse(group.body), Json(shipped_context().package.name));
}

TEST_F(AppOriginTest, ACallFromAnotherOriginOrFromNoneRunsNothingAndMayNotBeRead) {
    // Besides a foreign and a missing origin, the list holds near misses: a trailing slash, the
    // bridge's own host and capital letters. The origin has to match character for character.
    for (const std::optional<std::string_view> origin :
         {std::optional<std::string_view>(kForeignOrigin), std::optional<std::string_view>(), {"null"}, {""},
          {"brambleton://localhost/"}, {"brambleton://ipc.localhost"}, {"BRAMBLETON://localhost"}}) {
        const std::string label(origin.value_or("(none)"));
        for (const std::string_view command : {"greet", "plugin:app|name", "plugin:path|basename"}) {
            // The arguments carry both a name and a path, so a call is turned away for its origin
            // and not for an argument it lacks.
            const OriginResponse response = call(command, origin, R"({"name":"Eve","path":"/a"})");
            EXPECT_EQ(response.status, 400) << label << " " << command;
            EXPECT_EQ(Json::parse(response.body), Json(refusal_text(command))) << label << " " << command;
            // Without these headers the engine keeps the reply from the script of the page that
            // called.
            EXPECT_FALSE(has_cors_headers(response)) << label << " " << command;
        }
    }
    // Checked after the loop, so it covers every origin and command tried above.
    EXPECT_EQ(commands_run, 0);
}

TEST_F(AppOriginTest, APreflightIsGrantedToTheAppsOwnPagesOnly) {
    // The page and the bridge have different hosts and so different origins, which is why the
    // engine asks with OPTIONS before it posts JSON or raw bytes.
    for (const std::string_view uri : {std::string_view("brambleton://ipc.localhost/__bridge/greet"), kDownload}) {
        const OriginResponse granted = ask(uri, "OPTIONS", kAppOrigin);
        EXPECT_EQ(granted.status, 204) << uri;
        EXPECT_EQ(granted.body, "") << uri;
        EXPECT_TRUE(allows_app_origin(granted)) << uri;

        for (const std::optional<std::string_view> origin : {std::optional<std::string_view>(kForeignOrigin),
                                                             std::optional<std::string_view>()}) {
            // A refused preflight has no cross-origin headers, so the engine does not go on to
            // send the real request.
            const OriginResponse refused = ask(uri, "OPTIONS", origin);
            EXPECT_EQ(refused.status, 403) << uri;
            EXPECT_FALSE(has_cors_headers(refused)) << uri;
        }
    }
    EXPECT_EQ(commands_run, 0);
}

TEST_F(AppOriginTest, CorsHeadersGoOnlyToTheAppsOriginOnTheBridgeHost) {
    // The path names neither a command nor a hand-over, so the headers here depend on the host and
    // the origin alone.
    EXPECT_TRUE(allows_app_origin(ask("brambleton://ipc.localhost/elsewhere", "GET", kAppOrigin)));
    EXPECT_FALSE(has_cors_headers(ask("brambleton://ipc.localhost/elsewhere", "GET", kForeignOrigin)));
    // The page's own origin never needs them, whoever asks.
    EXPECT_FALSE(has_cors_headers(ask("brambleton://localhost/index.html", "GET", kAppOrigin)));
    EXPECT_FALSE(has_cors_headers(ask("brambleton://localhost/index.html", "GET", kForeignOrigin)));
}

// --- downloads handed over by the page ---

TEST_F(AppOriginTest, HandedOverDownloadsLandUnderFreeNumberedNamesWithTheirBytes) {
    // The length is given because the second byte is zero; built from the literal alone, the
    // string would end after one byte.
    const std::string first("\x01\x00\x02\xff", 4);
    const OriginResponse response = hand_over("?name=Key.sav", kAppOrigin, first);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(allows_app_origin(response));
    // The answer names the copy as it was stored, and an id for it; never where it is.
    const Json answer = Json::parse(response.body);
    // Exactly two members, so a field added to the answer, such as a path, fails here.
    EXPECT_EQ(answer.size(), 2u) << response.body;
    EXPECT_EQ(answer.at("name"), "Key.sav");
    EXPECT_EQ(answer.at("id").get<std::string>().size(), 32u);
    // A taken name gets a number before its ending, so the first copy is kept: "Key.sav", then
    // "Key (1).sav", then "Key (2).sav".
    const OriginResponse numbered = hand_over("?name=Key.sav", kAppOrigin, "second");
    EXPECT_EQ(numbered.status, 200);
    EXPECT_EQ(Json::parse(numbered.body).at("name"), "Key (1).sav");
    EXPECT_NE(Json::parse(numbered.body).at("id"), answer.at("id"));
    EXPECT_EQ(numbered.body.find(downloads.folder()), std::string::npos) << numbered.body;
    EXPECT_EQ(hand_over("?name=user.dat", kAppOrigin, "user").status, 200);
    EXPECT_EQ(hand_over("?name=Key.sav", kAppOrigin, "third").status, 200);

    // Listed in name order: the space in "Key (1).sav" sorts before the dot in "Key.sav".
    EXPECT_EQ(downloads.files(), (FakeDownloads::Files{{"Key (1).sav", "second"},
                                                       {"Key (2).sav", "third"},
                                                       {"Key.sav", first},
                                                       {"user.dat", "user"}}));
    // A stored download brings up no message from the shell.
    EXPECT_TRUE(downloads.shown().empty());
}

TEST_F(AppOriginTest, AHandedOverNameStaysInTheDownloadsFolder) {
    // The name is decoded first and then cut to its last part, with both slashes as separators:
    // "..%2F..%2F.bashrc" becomes "../../.bashrc" and is stored as ".bashrc". A name with nothing
    // usable left becomes "download", and a plus sign stays a plus sign.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"?name=..%2F..%2F.bashrc", ".bashrc"},
        {"?name=%2Fetc%2Fpasswd", "passwd"},
        {"?name=..%5C..%5Cboot.ini", "boot.ini"},
        {"?name=saves%2F", "saves"},
        {"?name=..", "download"},
        {"?name=%2F", "download"},
        {"?name=", "download"},
        {"", "download"},
        {"?other=1", "download"},
        {"?name=%ED%82%A4.sav", "키.sav"},
        {"?name=a+b.sav", "a+b.sav"},
        {"?x=1&name=second.sav", "second.sav"},
    };
    for (const auto& [query, stored] : cases) {
        // Cleared for each case, since several of them store "download" and would otherwise get
        // numbered names.
        downloads.clear();
        EXPECT_EQ(hand_over(query, kAppOrigin, "bytes").status, 200) << query;
        EXPECT_EQ(downloads.files(), (FakeDownloads::Files{{std::string(stored), "bytes"}})) << query;
    }
}

TEST_F(AppOriginTest, OnlyTheAppsOwnPageMayHandOverADownload) {
    for (const std::optional<std::string_view> origin :
         {std::optional<std::string_view>(kForeignOrigin), std::optional<std::string_view>(), {"null"}}) {
        const OriginResponse response = hand_over("?name=Key.sav", origin, "written by another origin");
        EXPECT_EQ(response.status, 403) << origin.value_or("(none)");
        EXPECT_FALSE(has_cors_headers(response));
    }
    // The right origin is not enough: a method other than POST is refused with the same status.
    EXPECT_EQ(hand_over("?name=Key.sav", kAppOrigin, "", "GET").status, 403);
    EXPECT_EQ(hand_over("?name=Key.sav", kAppOrigin, "x", "PUT").status, 403);
    EXPECT_TRUE(downloads.files().empty());
    EXPECT_TRUE(downloads.shown().empty());
}

// A save cut short or padded on the way must never land in the player's folder, where it would
// be copied over the game's own file: only a body of exactly the one length the page declared is
// stored. Anything else is refused with a status that is not 500, since the shell has shown
// nothing and the page must tell the player itself, and with leave for the page to read it.
TEST_F(AppOriginTest, AHandOverIsStoredOnlyWithExactlyTheLengthItDeclares) {
    // `stored` decides three expectations at once: how the request is classified, its status of
    // 200 or 400, and whether a file appears.
    struct Case {
        std::string_view query;
        std::string_view body;
        bool stored;
    };
    const Case cases[] = {
        {"?name=Key.sav&length=5", "bytes", true},
        {"?length=5&name=Key.sav", "bytes", true},
        {"?name=Key.sav&length=%35", "bytes", true},  // "5", percent-encoded as any value may be
        {"?name=Key.sav&length=4", "bytes", false},   // the body is longer than declared
        {"?name=Key.sav&length=6", "bytes", false},   // the body arrived short
        {"?name=Key.sav&length=708", "", false},      // no body arrived at all
        {"?name=Key.sav", "bytes", false},
        {"?name=Key.sav&length=", "bytes", false},
        {"?name=Key.sav&length", "bytes", false},
        {"?name=Key.sav&length=0", "", false},  // no save file is empty
        {"?name=Key.sav&length=abc", "bytes", false},
        {"?name=Key.sav&length=5abc", "bytes", false},
        {"?name=Key.sav&length=-5", "bytes", false},
        {"?name=Key.sav&length=+5", "bytes", false},
        {"?name=Key.sav&length=%2B5", "bytes", false},
        {"?name=Key.sav&length=%205", "bytes", false},
        {"?name=Key.sav&length=5%20", "bytes", false},
        {"?name=Key.sav&length=05", "bytes", false},
        {"?name=Key.sav&length=0x5", "bytes", false},
        {"?name=Key.sav&length=5.0", "bytes", false},
        {"?name=Key.sav&length=18446744073709551621", "bytes", false},  // 2^64 + 5: 5 once wrapped
        {"?name=Key.sav&length=99999999999999999999999", "bytes", false},
        {"?name=Key.sav&length=5&length=5", "bytes", false},
        {"?name=Key.sav&length=4&length=5", "bytes", false},
        {"?name=%zz&length=5", "bytes", false},  // a query that does not decode declares nothing
        {"?name=a%00b&length=5", "bytes", false},
        {"?name=%FF.sav&length=5", "bytes", false},  // a name the answer, UTF-8 text, could not carry
    };
    for (const Case& c : cases) {
        downloads.clear();
        // hand_over() would append a correct length of its own and hide the one under test.
        const OriginResponse response = hand_over_as_is(c.query, kAppOrigin, c.body);
        const OriginRequest request{.uri = std::string(kDownload) + std::string(c.query),
                                    .method = "POST",
                                    .origin = std::string(kAppOrigin),
                                    .body = bytes_of(c.body),
                                    .window_label = "main"};
        // A wrong length is already turned down when the request is classified, so such a request
        // never becomes a hand-over to store.
        EXPECT_EQ(std::holds_alternative<HandoverRequest>(classify_request(request, classifying()).kind), c.stored) << c.query;
        // Holds for refused requests too, since the page has to read the status to tell the
        // player.
        EXPECT_TRUE(allows_app_origin(response)) << c.query;
        EXPECT_TRUE(downloads.shown().empty()) << c.query;
        if (c.stored) {
            EXPECT_EQ(response.status, 200) << c.query;
            EXPECT_EQ(downloads.files(), (FakeDownloads::Files{{"Key.sav", std::string(c.body)}})) << c.query;
        } else {
            EXPECT_EQ(response.status, 400) << c.query;
            EXPECT_TRUE(downloads.files().empty()) << c.query;
        }
    }
}

// A request is read once: only the app's own hand-overs are taken for a file to store, with
// exactly what the page sent, and only they and the calls of a group that may block leave the
// event loop. Every other request stores nothing.
TEST_F(AppOriginTest, OnlyTheAppsOwnHandOversAreTakenToStoreAndLeaveTheEventLoop) {
    // `stored_name` has three states: absent means nothing may be stored, empty means a hand-over
    // that suggests no name, and any other text is the decoded name.
    struct Case {
        std::string uri;
        std::string method;
        std::optional<std::string> origin;
        std::optional<std::string> stored_name;  // what is stored, if anything
    };
    const std::string download = std::string(kDownload) + "?name=Key.sav&length=5";
    const std::vector<Case> cases{
        {download, "POST", kAppOrigin, "Key.sav"},
        {std::string(kDownload) + "?name=%ED%82%A4%20(1).sav&length=5", "POST", kAppOrigin, "키 (1).sav"},
        {std::string(kDownload) + "?length=5", "POST", kAppOrigin, ""},
        {std::string(kDownload) + "?name=Key.sav&length=4", "POST", kAppOrigin, std::nullopt},
        {std::string(kDownload) + "?name=Key.sav", "POST", kAppOrigin, std::nullopt},
        {download, "GET", kAppOrigin, std::nullopt},
        {download, "OPTIONS", kAppOrigin, std::nullopt},
        {download, "POST", std::string(kForeignOrigin), std::nullopt},
        {download, "POST", std::nullopt, std::nullopt},
        {download, "POST", "null", std::nullopt},
        {"brambleton://ipc.localhost/__download/Key.sav", "POST", kAppOrigin, std::nullopt},
        {"brambleton://localhost/__download?name=Key.sav", "POST", kAppOrigin, std::nullopt},
        {std::string(kBridge) + "greet", "POST", kAppOrigin, std::nullopt},
    };
    for (const Case& request : cases) {
        const OriginRequest values{.uri = request.uri,
                                   .method = request.method,
                                   .origin = request.origin,
                                   .content_type = "application/octet-stream",
                                   .body = bytes_of("bytes"),
                                   .window_label = "main"};
        const ClassifiedRequest classified = classify_request(values, classifying());
        const auto* handover = std::get_if<HandoverRequest>(&classified.kind);
        // An ASSERT, because the lines below read the expected name whenever there is a hand-over.
        ASSERT_EQ(handover != nullptr, request.stored_name.has_value()) << request.method << " " << request.uri;
        // Among these requests only hand-overs leave the event loop; the greet call stays on it.
        EXPECT_EQ(classified.leaves_event_loop, handover != nullptr) << request.method << " " << request.uri;
        if (handover) {
            EXPECT_EQ(handover->suggested_name, *request.stored_name);
            EXPECT_EQ(classified.window_label, "main");
            EXPECT_EQ(handover->contents, bytes_of("bytes"));
            EXPECT_EQ(handover->folder, downloads.folder()) << "asked for as it is classified";
        }
        downloads.clear();
        // The same request now goes through a server, to show that what was classified and what
        // ends up on disk agree.
        const AppOriginServer server{shipped_context(), {groups, dispatcher}, platform, saved_copies, opener};
        serve_as_host(server, values);
        if (request.stored_name)
            EXPECT_EQ(downloads.files(), (FakeDownloads::Files{{request.stored_name->empty() ? "download" : *request.stored_name,
                                                                "bytes"}}))
                << request.uri;
        else
            EXPECT_TRUE(downloads.files().empty()) << request.method << " " << request.uri;
    }
}

// When the engine cannot keep a request open past its event, what would leave the event loop is
// refused at once: nothing stored on the loop's thread, nothing shown inside the engine's event,
// and not 500, so the page's script gives the bytes to the engine's own download where it can.
TEST_F(AppOriginTest, WhatMustLeaveTheEventLoopIsRefusedWhenTheEngineCannotWait) {
    const AppOriginServer server{shipped_context(), {groups, dispatcher}, platform, saved_copies, opener};
    const std::string handover = std::string(kDownload) + "?name=Key.sav&length=5";
    // This is a valid hand-over that would be stored if the engine could wait, so the refusal
    // comes from that one setting.
    const OriginResponse refused = serve_as_host(
        server,
        {.uri = handover, .method = "POST", .origin = std::string(kAppOrigin), .body = bytes_of("bytes"), .window_label = "main"},
        /*engine_waits=*/false);
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(allows_app_origin(refused)) << "the page may read that it was refused";
    EXPECT_TRUE(downloads.files().empty());
    EXPECT_TRUE(downloads.shown().empty());
    // What stays on the event loop is answered as ever.
    const OriginResponse page = serve_as_host(server, {.uri = "brambleton://localhost/index.html", .method = "GET"},
                                              /*engine_waits=*/false);
    // Serving the page needs no wait, so the same setting leaves it unaffected.
    EXPECT_EQ(page.status, 200);
}

TEST_F(AppOriginTest, ADownloadThatCannotBeStoredIsShownAndAnsweredAsNotSaved) {
    // From here on the fake platform refuses to create files and gives this text as the reason.
    downloads.refuse_creation("Permission denied");
    const OriginResponse response = hand_over("?name=Key.sav", kAppOrigin, "bytes");
    EXPECT_EQ(response.status, 500);
    // The body is a JSON string, so its quotation marks are part of what is compared.
    EXPECT_EQ(response.body, "\"not saved\"");
    EXPECT_TRUE(allows_app_origin(response)) << "the page may read that it failed";
    EXPECT_TRUE(downloads.files().empty());
    // The message goes to the window that sent the request and names the file, the folder and the
    // reason.
    EXPECT_EQ(downloads.shown(), (std::vector<FakeDownloads::Shown>{
                                     {"main", std::string(kDownloadFailedTitle),
                                      "Key.sav: cannot create a file in " + downloads.folder() + ": Permission denied"}}));
}

// A failure while answering one request is that request's answer, wherever it arises: a group's
// handler on the event loop or on the worker its calls leave the loop for, the dispatcher, the
// store. The page reads a call's error reply naming the failure, a hand-over's 500 with the failure
// shown as a file not stored; nothing escapes to end the app.
TEST_F(AppOriginTest, AFailureWhileAnsweringIsThatRequestsAnswer) {
    // Makes a handler that throws the given text. The inner lambda holds its own copy, since the
    // parameter is gone once the outer one returns, and the return type is spelled out because a
    // body that only throws would be deduced as void.
    const auto throwing = [](std::string what) {
        return [what](std::string_view, const BridgeCall&, std::span<const Grant>) -> Reply { throw std::runtime_error(what); };
    };
    // Replaces the fixture's working path group, while the next line adds a group the fixture does
    // not have and marks it as leaving the event loop. Together they cover a failure on the loop
    // and one away from it.
    groups.insert_or_assign("path", RunningGroup{throwing("the path group failed")});
    groups.insert_or_assign("opener", RunningGroup{throwing("the opener failed"), /*leaves_event_loop=*/true});
    // Throws for greet alone; any other command is reported as not handled.
    dispatcher = [](BridgeCall call) -> std::optional<Reply> {
        if (call.command == "greet") throw std::runtime_error("the dispatcher failed");
        return std::nullopt;
    };
    struct Case {
        std::string command;
        std::string_view arguments;
        std::string reply;
    };
    // "%3A" and "%7C" decode to ":" and "|", so the first two reach the path and opener groups,
    // while greet goes to the dispatcher.
    const Case cases[] = {
        {"plugin%3Apath%7Cjoin", R"({"paths": ["a"]})", "the call failed: the path group failed"},
        {"plugin%3Aopener%7Copen_url", R"({"url": "https://example.com"})", "the call failed: the opener failed"},
        {"greet", R"({"name": "Ada"})", "the call failed: the dispatcher failed"},
    };
    for (const Case& c : cases) {
        const OriginResponse answered = call(c.command, kAppOrigin, c.arguments);
        EXPECT_EQ(answered.status, 400) << c.command;
        // Compares the serialized text, so the reply has to be a JSON string with exactly this
        // wording.
        EXPECT_EQ(answered.body, Json(c.reply).dump()) << c.command;
        EXPECT_TRUE(allows_app_origin(answered)) << "the page reads its error reply: " << c.command;
    }

    // A separate fake, so its list of shown messages starts empty and holds only the failure
    // caused below.
    FakeDownloads failing;
    DownloadPlatform throwing_store = failing.platform();
    // Throws instead of returning a failed FileCreation, which is a different path from the
    // refused creation tested above, yet the page must get the same answer.
    throwing_store.create_file_exclusively = [](const std::string&, const std::string&, std::span<const std::uint8_t>) -> FileCreation {
        throw std::runtime_error("the disk failed");
    };
    platform = throwing_store;
    const OriginResponse handed_over = hand_over("?name=Key.sav", kAppOrigin, "bytes");
    EXPECT_EQ(handed_over.status, 500);
    EXPECT_EQ(handed_over.body, "\"not saved\"");
    EXPECT_TRUE(allows_app_origin(handed_over));
    // Stops the test before the first entry is read from what could be an empty list.
    ASSERT_EQ(failing.shown().size(), 1u);
    EXPECT_EQ(std::get<1>(failing.shown()[0]), kDownloadFailedTitle);
    // For an exception the message is its bare text, without the file name and folder that a
    // refused creation adds.
    EXPECT_EQ(std::get<2>(failing.shown()[0]), "the disk failed");
}

}  // namespace
}  // namespace brambleton
