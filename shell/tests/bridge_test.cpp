/*
 * Follows a page's call from a transport request to a reply. The first tests turn a request into
 * either a BridgeCall or an error Reply, and the next split "plugin:" names into group and
 * command. The Routing fixture then sends finished calls past the permission table to a group, the
 * dispatcher or a refusal, while recording handlers write what they receive into a shared Traffic.
 * Reply and record both matter there, because a correct error text does not show that no route
 * ran. The last tests join parsing and routing, and check the text written for a reply.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "backend.hpp"
#include "bridge.hpp"
#include "command_groups.hpp"
#include "lib.hpp"
#include "shared_fixtures.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

// Serves both as the origin a request claims by default and as the app's own origin given to the
// parser, so a RequestParts left at its defaults parses as a local call.
constexpr std::string_view kAppOrigin = "brambleton://localhost";

// --- parsing a request ---

// A call as its request carries it: the command's name as the path has it after "/__bridge/".
struct RequestParts {
    std::string_view method = "POST";
    std::string_view command = "greet";
    std::string_view content_type = "application/json";
    std::string_view body = "{}";
    std::optional<std::string_view> origin = kAppOrigin;
};

ParsedCall parse(const RequestParts& parts) {
    return parse_bridge_request(BridgeRequest{.method = parts.method,
                                              .encoded_command = parts.command,
                                              .content_type = parts.content_type,
                                              .body = {parts.body.begin(), parts.body.end()},
                                              .origin = parts.origin,
                                              .window_label = "main"},
                                kAppOrigin);
}

struct MalformedCase {
    std::string_view label;
    RequestParts parts;
    std::string_view reason;  // a part of the error text that says what was wrong
};

// Each row departs from the default request in one field, so the expected reason can only come
// from that field. The encoded UTF-8 rows are well-formed percent-encoding whose decoded bytes are
// wrong: "%ED%A0%80" gives ED A0 80, the surrogate U+D800, and "%F4%90%80%80" would be U+110000.
// In "gr\xfft" the hex escape ends at "t" because that is no hex digit; a letter from a to f there
// would become part of the escape.
const MalformedCase kMalformed[] = {
    {"GET", {.method = "GET"}, "expected POST, got GET"},
    {"lower-case post", {.method = "post"}, "expected POST, got post"},
    {"no method", {.method = ""}, "expected POST"},
    {"lone percent", {.command = "greet%"}, "percent-encoding"},
    {"percent with one digit", {.command = "greet%4"}, "percent-encoding"},
    {"percent with a non-hex digit", {.command = "gr%4geet"}, "percent-encoding"},
    {"percent with no hex digit", {.command = "%zz"}, "percent-encoding"},
    {"encoded lone continuation byte", {.command = "%80"}, "UTF-8"},
    {"encoded byte FF", {.command = "greet%FF"}, "UTF-8"},
    {"encoded overlong slash", {.command = "%C0%AF"}, "UTF-8"},
    {"encoded overlong three-byte form", {.command = "%E0%80%80"}, "UTF-8"},
    {"encoded surrogate half", {.command = "%ED%A0%80"}, "UTF-8"},
    {"encoded code point past U+10FFFF", {.command = "%F4%90%80%80"}, "UTF-8"},
    {"encoded sequence cut short", {.command = "%E2%82"}, "UTF-8"},
    {"raw invalid byte", {.command = "gr\xfft"}, "UTF-8"},
    {"text/plain", {.content_type = "text/plain"}, "content type"},
    {"no content type", {.content_type = ""}, "content type"},
    {"form data", {.content_type = "application/x-www-form-urlencoded"}, "content type"},
    {"JSON type as a prefix", {.content_type = "application/jsonx"}, "content type"},
    {"unfinished JSON object", {.body = "{"}, "not JSON"},
    {"single-quoted JSON", {.body = "{'name': 'x'}"}, "not JSON"},
    {"two JSON values", {.body = "{} {}"}, "not JSON"},
    {"empty JSON body", {.body = ""}, "not JSON"},
};

TEST(ParseBridgeRequest, RefusesMalformedRequestsWithATextThatSaysWhy) {
    for (const auto& [label, parts, reason] : kMalformed) {
        const auto parsed = parse(parts);
        ASSERT_TRUE(std::holds_alternative<Reply>(parsed)) << label;
        const Reply& reply = std::get<Reply>(parsed);
        EXPECT_FALSE(reply.ok) << label;
        // The text is read with get<std::string>, which throws on other JSON types, so a
        // non-string value must end the test here.
        ASSERT_TRUE(reply.value.is_string()) << label;
        EXPECT_NE(reply.value.get<std::string>().find(reason), std::string::npos)
            << label << ": " << reply.value.get<std::string>();
    }
}

struct NameCase {
    std::string_view encoded;
    std::string_view command;
};

// The percent codes are read in either letter case, as "%3A" and "%3a" show. In "%2541" the "%25"
// becomes "%" and "41" stays, giving "%41"; a second pass would turn that into "A". The name with
// a zero byte needs its length of 6 written out, since a string_view made from the bare literal
// would end after "gr".
const NameCase kNames[] = {
    {"greet", "greet"},
    {"", ""},
    {"plugin%3Aopener%7Copen_url", "plugin:opener|open_url"},
    {"plugin:opener|open_url", "plugin:opener|open_url"},
    {"plugin%3aapp%7cname", "plugin:app|name"},
    {"greet%20", "greet "},
    {"greet+", "greet+"},  // '+' is a space only in form data, never in a path
    {"%25", "%"},
    {"%2541", "%41"},  // decoded once, not twice
    {"a%2Fb", "a/b"},
    {"a/b", "a/b"},
    {"gr%00eet", std::string_view("gr\0eet", 6)},
    {"%EB%8F%84%EB%9E%80%EC%86%94", "도란솔"},
    {"도란솔", "도란솔"},
    {"%F0%9F%8D%AA", "\xF0\x9F\x8D\xAA"},
};

TEST(ParseBridgeRequest, DecodesTheCommandNameOnce) {
    for (const auto& [encoded, command] : kNames) {
        const auto parsed = parse({.command = encoded});
        ASSERT_TRUE(std::holds_alternative<BridgeCall>(parsed)) << encoded;
        const BridgeCall& call = std::get<BridgeCall>(parsed);
        EXPECT_EQ(call.command, command) << encoded;
        EXPECT_EQ(call.window_label, "main");
        EXPECT_EQ(call.webview_label, "main");
    }
}

struct ArgumentsCase {
    std::string_view content_type;
    std::string_view body;
    Arguments expected;
};

// The content type decides how the body is read, so the same text {"name":"x"} is an object in the
// first row and twelve plain bytes in the octet-stream row. An empty body is accepted there as
// zero bytes, while under the JSON type it is refused (see kMalformed). Json(5) has parentheses
// because braces can build a one-element array instead.
const ArgumentsCase kArguments[] = {
    {"application/json", R"({"name":"x"})", Json{{"name", "x"}}},
    {"application/json; charset=utf-8", R"({"name":"도란솔"})", Json{{"name", "도란솔"}}},
    {"application/json;charset=UTF-8", "{}", Json::object()},
    {"application/json ; charset=utf-8", "[1,2]", Json{1, 2}},
    {"application/json", "5", Json(5)},
    {"application/json", " null ", Json(nullptr)},
    {"application/octet-stream", "{\"name\":\"x\"}", Bytes{'{', '"', 'n', 'a', 'm', 'e', '"', ':', '"', 'x', '"', '}'}},
    {"application/octet-stream", "", Bytes{}},
    {"application/octet-stream", std::string_view("\0\xff\n", 3), Bytes{0x00, 0xff, '\n'}},
    {"Application/Octet-Stream", "ab", Bytes{'a', 'b'}},  // media types compare without regard to case
};

TEST(ParseBridgeRequest, TakesJsonOrRawBytesByContentType) {
    for (const auto& [content_type, body, expected] : kArguments) {
        const auto parsed = parse({.content_type = content_type, .body = body});
        ASSERT_TRUE(std::holds_alternative<BridgeCall>(parsed)) << content_type << " " << body;
        EXPECT_EQ(std::get<BridgeCall>(parsed).arguments, expected) << content_type << " " << body;
    }
}

struct OriginCase {
    std::optional<std::string_view> origin;
    CallerContext expected;
};

// The origin must equal the app's own as a whole string. A trailing slash, a port, another letter
// case or a longer host after the same beginning each make the caller remote, as does an absent
// origin.
const OriginCase kOrigins[] = {
    {"brambleton://localhost", CallerContext::local},
    {std::nullopt, CallerContext::remote},
    {"", CallerContext::remote},
    {"null", CallerContext::remote},
    {"brambleton://localhost/", CallerContext::remote},
    {"brambleton://localhost:80", CallerContext::remote},
    {"brambleton://ipc.localhost", CallerContext::remote},
    {"BRAMBLETON://localhost", CallerContext::remote},
    {"http://localhost", CallerContext::remote},
    {"https://example.com", CallerContext::remote},
    {"brambleton://localhost.example.com", CallerContext::remote},
};

// A foreign origin is no parse error: the call is still built and is marked remote, and the
// refusal is left to the permission check when the call is routed.
TEST(ParseBridgeRequest, TrustsOnlyTheAppsOwnOrigin) {
    for (const auto& [origin, expected] : kOrigins) {
        const auto parsed = parse({.origin = origin});
        ASSERT_TRUE(std::holds_alternative<BridgeCall>(parsed)) << origin.value_or("(none)");
        EXPECT_EQ(std::get<BridgeCall>(parsed).caller, expected) << origin.value_or("(none)");
    }
}

// --- routing a call ---

struct GroupCommandCase {
    std::string_view name;
    std::optional<std::pair<std::string_view, std::string_view>> expected;
};

// The prefix is removed once and the rest is cut at its first bar: "plugin:a:b|c" leaves "a:b|c",
// so the group is "a:b" and the command "c". Without a bar the whole rest is the group and the
// command is empty, which makes "plugin:app" and "plugin:app|" split alike.
const GroupCommandCase kGroupCommands[] = {
    {"plugin:opener|open_url", std::pair{"opener", "open_url"}},
    {"plugin:app|name|extra", std::pair{"app", "name|extra"}},
    {"plugin:|name", std::pair{"", "name"}},
    {"plugin:app|", std::pair{"app", ""}},
    {"plugin:a:b|c", std::pair{"a:b", "c"}},
    {"plugin:app", std::pair{"app", ""}},
    {"greet", std::nullopt},
    {"Plugin:app|name", std::nullopt},
    {" plugin:app|name", std::nullopt},
    {"app|name", std::nullopt},
};

TEST(SplitGroupCommand, SplitsAtTheFirstBarAfterThePrefix) {
    for (const auto& [name, expected] : kGroupCommands) {
        const auto split = split_group_command(name);
        ASSERT_EQ(split.has_value(), expected.has_value()) << name;
        if (!split) continue;
        EXPECT_EQ(split->group, expected->first) << name;
        EXPECT_EQ(split->command, expected->second) << name;
    }
}

// What the routes were handed, so a test can tell which one answered and with what.
struct Traffic {
    std::vector<std::string> group_commands;       // "<group> <command part>"
    // Filled together with group_commands, one entry per call, so equal indexes belong to the same
    // call. The opener in the fixture is the real group and leaves its trace in opened instead.
    std::vector<std::vector<Grant>> group_grants;
    std::vector<BridgeCall> dispatched;
    std::vector<std::string> opened;                 // what the opener's launcher was asked, in order
};

// An opener that launches nothing and remembers what it was asked.
OpenerLauncher recording_launcher(Traffic& traffic) {
    auto remember = [&traffic](const std::string& target, const std::optional<std::string>& program) -> Result<void> {
        traffic.opened.push_back(program ? target + " with " + *program : target);
        return {};
    };
    return OpenerLauncher{
        .open_url = remember,
        .open_path = remember,
        .reveal_items = [&traffic](const std::vector<std::string>& paths) -> Result<void> {
            for (const std::string& path : paths) traffic.opened.push_back("reveal " + path);
            return {};
        },
    };
}

GroupHandler recording_group(Traffic& traffic, std::string group) {
    // The group name is captured by value because the parameter is gone by the time the handler
    // runs, while traffic is captured by reference and must outlive the handler.
    return [&traffic, group](std::string_view command, const BridgeCall&, std::span<const Grant> grants) {
        traffic.group_commands.push_back(group + " " + std::string(command));
        // The span only views grants held elsewhere, so they are copied for checks made after the
        // call has ended.
        traffic.group_grants.emplace_back(grants.begin(), grants.end());
        return Reply::success("answered by " + group);
    };
}

// Runs calls through answer_bridge_call with a small group table and a recording dispatcher.
// GoogleTest builds a new fixture for each test, so the record starts empty and dispatcher_reply_
// starts unset.
class Routing : public ::testing::Test {
protected:
    // Uses one label for window and web view. The group is looked up before the call is moved
    // from, because group_of needs the call's contents, which the move may take away.
    Reply answer_in(const AppContext& with, std::string command, Json arguments = Json::object(),
                 CallerContext caller = CallerContext::local, std::string window = "main") {
        BridgeCall call = make_bridge_call(std::move(command), std::move(arguments), window, window, caller);
        const RunningGroup* group = group_of(groups_, call);
        return answer_bridge_call(with, group, dispatcher_, std::move(call));
    }
    Reply answer(std::string command, Json arguments = Json::object(), CallerContext caller = CallerContext::local,
                 std::string window = "main") {
        return answer_in(shipped_context(), std::move(command), std::move(arguments), caller, std::move(window));
    }

    // The real context with three more admitted names, to reach routes the shipped table never admits.
    static AppContext widened_context() {
        // The permission table is shared and const, so it is copied, extended and put back as a
        // new object; the shipped context that other tests use stays as it was. The new names get
        // a grant for local callers in window "main", and the empty web view patterns do not keep
        // such a call out.
        AppContext widened = shipped_context();
        PermissionAuthority table = *widened.permissions;
        const Grant main_window{.context = CallerContext::local, .window_patterns = {"main"}, .webview_patterns = {},
                                .scope_id = std::nullopt};
        for (const char* extra : {"plugin:app|name|extra", "plugin:nosuch|thing", "plugin:nobar"})
            table.resolved.allowed.push_back({extra, {main_window}});
        widened.permissions = std::make_shared<const PermissionAuthority>(std::move(table));
        return widened;
    }

    // Declared ahead of groups_ and dispatcher_, whose closures refer to it; members are destroyed
    // in reverse order, so it outlives them.
    Traffic traffic_;
    std::optional<Reply> dispatcher_reply_;  // what the dispatcher answers; nothing = not handled
    // "app" only records, but "opener" is the real group over a recording launcher, so its URL
    // checks run and nothing is opened.
    GroupTable groups_{
        {"app", RunningGroup{recording_group(traffic_, "app")}},
        {"opener", RunningGroup{opener_group(shipped_context(), recording_launcher(traffic_)), true}},
    };
    CommandDispatcher dispatcher_ = [this](BridgeCall call) {
        traffic_.dispatched.push_back(call);
        return dispatcher_reply_;
    };
};

void expect_error(const Reply& reply, std::string_view text) {
    EXPECT_FALSE(reply.ok) << text;
    EXPECT_EQ(reply.value, Json(text));
}

TEST_F(Routing, HandsGroupCommandsToTheirGroupWithTheAdmittingGrants) {
    const Reply reply = answer("plugin:app|name");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, Json("answered by app"));
    EXPECT_EQ(traffic_.group_commands, std::vector<std::string>{"app name"});
    ASSERT_EQ(traffic_.group_grants.size(), 1u);
    ASSERT_FALSE(traffic_.group_grants[0].empty());
    for (const Grant& grant : traffic_.group_grants[0]) {
        EXPECT_EQ(grant.context, CallerContext::local);
        EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"});
    }
    EXPECT_TRUE(traffic_.dispatched.empty());
}

TEST_F(Routing, SplitsAnAdmittedGroupNameAtItsFirstBar) {
    const AppContext widened = widened_context();
    EXPECT_TRUE(answer_in(widened, "plugin:app|name|extra").ok);
    EXPECT_EQ(traffic_.group_commands, std::vector<std::string>{"app name|extra"});
}

// A name can be admitted by the table and still have no group. The answer is then "not found"
// rather than the refusal text, and a "plugin:" name does not fall back to the dispatcher, even
// without a bar.
TEST_F(Routing, AnswersNotFoundForAdmittedGroupNamesWithoutAGroup) {
    const AppContext widened = widened_context();
    expect_error(answer_in(widened, "plugin:nosuch|thing"), "Command plugin:nosuch|thing not found");
    expect_error(answer_in(widened, "plugin:nobar"), "Command plugin:nobar not found");
    EXPECT_TRUE(traffic_.group_commands.empty());
    EXPECT_TRUE(traffic_.dispatched.empty()) << "a \"plugin:\" name reached the dispatcher";
}

struct RefusedCase {
    std::string_view label;
    std::string command;
    CallerContext caller;
    std::string window;
};

// "plugin:nosuch|thing" is refused here but is "not found" under widened_context, which shows that
// the permission check comes before the missing group is reported. "plugin:app|name" is admitted
// from the local "main" window, yet refused from another window or a remote page.
const RefusedCase kRefused[] = {
    {"a window command outside the default set", "plugin:window|set_title", CallerContext::local, "main"},
    {"closing the window", "plugin:window|close", CallerContext::local, "main"},
    {"creating a web view", "plugin:webview|create_webview_window", CallerContext::local, "main"},
    {"opening a path", "plugin:opener|open_path", CallerContext::local, "main"},
    {"an unknown group", "plugin:nosuch|thing", CallerContext::local, "main"},
    {"a group name without a bar", "plugin:app", CallerContext::local, "main"},
    {"an allowed command in another window", "plugin:app|name", CallerContext::local, "other"},
    {"an allowed command from a remote page", "plugin:app|name", CallerContext::remote, "main"},
    {"greet from a remote page", "greet", CallerContext::remote, "main"},
    {"an unknown name from a remote page", "Greet", CallerContext::remote, "main"},
    {"the name with a case change", "plugin:App|name", CallerContext::local, "main"},
};

TEST_F(Routing, RefusesWhatTheTableDoesNotAdmitBeforeAnyRoute) {
    for (const auto& [label, command, caller, window] : kRefused)
        expect_error(answer(command, Json::object(), caller, window), "Command " + command + " not allowed by ACL");
    EXPECT_TRUE(traffic_.group_commands.empty());
    EXPECT_TRUE(traffic_.dispatched.empty());
    EXPECT_TRUE(traffic_.opened.empty());
}

TEST_F(Routing, HandsLocalAppCommandsToTheDispatcherOnceAsSent) {
    // Names go on unchanged: letter case, a trailing space and the empty name are left for the
    // dispatcher to judge. It handles none of them here, and that becomes the "not found" error.
    const std::string names[] = {"greet", "Greet", "GREET", "greet ", "", "도란솔"};
    for (const std::string& name : names) {
        traffic_.dispatched.clear();
        const Json arguments = {{"name", name}};
        expect_error(answer(name, arguments), "Command " + name + " not found");
        ASSERT_EQ(traffic_.dispatched.size(), 1u) << name;
        EXPECT_EQ(traffic_.dispatched[0].command, name);
        EXPECT_EQ(traffic_.dispatched[0].arguments, Arguments(arguments));
        EXPECT_EQ(traffic_.dispatched[0].window_label, "main");
    }
    EXPECT_TRUE(traffic_.group_commands.empty());
}

// The name reaches neither a group nor the dispatcher, whether the caller is local or remote. The
// reply is a failure, and its text is left open here.
TEST_F(Routing, AnswersTheChannelFetchNameItselfFromAnyCaller) {
    for (const CallerContext caller : {CallerContext::local, CallerContext::remote}) {
        const Reply reply = answer(std::string(kChannelFetchCommand), Json::object(), caller);
        EXPECT_FALSE(reply.ok);
    }
    EXPECT_TRUE(traffic_.dispatched.empty()) << "the unchecked name reached the dispatcher";
    EXPECT_TRUE(traffic_.group_commands.empty());
}

TEST_F(Routing, PassesTheDispatchersReplyThroughUnchanged) {
    dispatcher_reply_ = Reply::error(Json{{"code", 7}});
    const Reply reply = answer("anything");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, (Json{{"code", 7}}));
    EXPECT_EQ(traffic_.dispatched.size(), 1u);
}

TEST_F(Routing, LetsLocalAppCommandsOfOtherWindowsThroughWhileAppCommandsGoUnchecked) {
    // This is the premise of the test. With the flag off, local app commands are not held to a
    // window, so "greet" from "other" gets through although "plugin:app|name" from there is
    // refused.
    ASSERT_FALSE(shipped_context().permissions->resolved.app_permissions);
    answer("greet", Json::object(), CallerContext::local, "other");
    EXPECT_EQ(traffic_.dispatched.size(), 1u);
}

TEST_F(Routing, OpensAllowedUrlsThroughTheLauncher) {
    EXPECT_EQ(answer("plugin:opener|open_url", {{"url", "https://example.com/a?b=c"}}).value, Json(nullptr));
    EXPECT_TRUE(answer("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "firefox"}}).ok);
    EXPECT_TRUE(answer("plugin:opener|open_url", {{"url", "mailto:someone@example.com"}}).ok);
    EXPECT_EQ(traffic_.opened,
              (std::vector<std::string>{"https://example.com/a?b=c", "https://example.com/ with firefox",
                                        "mailto:someone@example.com"}));
}

// The table admits open_url itself, so these refusals come from the opener's own look at the
// arguments. The refused target is quoted in the text, along with the program if one was given,
// and a missing "url" key gets a different message.
TEST_F(Routing, RefusesUrlsOutsideTheOpenersScopeWithoutLaunching) {
    expect_error(answer("plugin:opener|open_url", {{"url", "file:///x"}}), "Not allowed to open url file:///x");
    expect_error(answer("plugin:opener|open_url", {{"url", "file:///x"}, {"with", "prog"}}),
                 "Not allowed to open url file:///x with prog");
    expect_error(answer("plugin:opener|open_url", {{"url", "javascript:alert(1)"}}),
                 "Not allowed to open url javascript:alert(1)");
    expect_error(answer("plugin:opener|open_url", {{"link", "https://example.com"}}),
                 "command open_url missing required key url");
    EXPECT_TRUE(traffic_.opened.empty());
}

// --- a whole request, as the transport hands it over ---

TEST(AnswerBridgeRequest, GreetsALocalPageAndRefusesAllOthers) {
    const GroupTable groups;
    const CommandDispatcher dispatcher = dispatch_command;
    const std::string_view body = R"({"name":"도란솔"})";
    const auto request = [&](std::optional<std::string_view> origin, std::string_view method) {
        return BridgeRequest{.method = method,
                             .encoded_command = "greet",
                             .content_type = "application/json; charset=utf-8",
                             .body = {body.begin(), body.end()},
                             .origin = origin,
                             .window_label = "main"};
    };
    const Reply local = answer_bridge_request(shipped_context(), {groups, dispatcher}, request(kAppOrigin, "POST"), kAppOrigin);
    EXPECT_TRUE(local.ok);
    EXPECT_EQ(local.value, Json(greet_texts::greeting("도란솔")));

    expect_error(answer_bridge_request(shipped_context(), {groups, dispatcher}, request("https://example.com", "POST"),
                                       kAppOrigin),
                 "Command greet not allowed by ACL");
    expect_error(answer_bridge_request(shipped_context(), {groups, dispatcher}, request(std::nullopt, "POST"), kAppOrigin),
                 "Command greet not allowed by ACL");
    // The origin is the app's own, so the method is the only thing wrong, and the parser's error
    // becomes the reply.
    const Reply malformed =
        answer_bridge_request(shipped_context(), {groups, dispatcher}, request(kAppOrigin, "PUT"), kAppOrigin);
    EXPECT_FALSE(malformed.ok);
    EXPECT_NE(malformed.value.get<std::string>().find("expected POST"), std::string::npos);
}

// The body is the reply's value as JSON text; ok is not part of it, so an error string and a
// success string are written alike. The byte FF, which no UTF-8 text can contain, comes out as
// U+FFFD, the bytes EF BF BD, so a bad byte costs one character and not the whole reply.
TEST(ReplyBody, WritesJsonTextAndReplacesInvalidUtf8) {
    EXPECT_EQ(reply_body(Reply::error("Command a\"b\\c\n not found")), R"("Command a\"b\\c\n not found")");
    EXPECT_EQ(reply_body(Reply::success("도란솔")), "\"도란솔\"");
    EXPECT_EQ(reply_body(Reply::error("bad \xff byte")), "\"bad \xEF\xBF\xBD byte\"");
    EXPECT_EQ(reply_body(Reply::success(nullptr)), "null");
}

}  // namespace
}  // namespace brambleton
