#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app_origin.hpp"
#include "fake_downloads.hpp"
#include "lib.hpp"
#include "serve_as_host.hpp"
#include "shared_fixtures.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

BridgeCall call_of(std::string command, Arguments arguments) {
    return make_bridge_call(std::move(command), std::move(arguments), "main", "main", CallerContext::local);
}

// --- the table every suite plays (tests/support/greet-cases.json) ---

// The case's body as the page sends it: the text's bytes, or the bytes the text lists.
Bytes body_of(const GreetCase& greet_case) {
    if (!greet_case.as_bytes) return Bytes(greet_case.arguments.begin(), greet_case.arguments.end());
    return Json::parse(greet_case.arguments).get<Bytes>();
}

// The case as a page of the app posts it to the app's origin, which both backends hand their
// engine's requests to: the text is parsed there, as it is for the page.
OriginResponse posted_by_the_page(const GreetCase& greet_case) {
    const GroupTable no_groups;
    const CommandDispatcher dispatcher = dispatch_command;
    FakeDownloads downloads;
    const DownloadPlatform platform = downloads.platform();
    SavedCopies saved_copies;
    const OpenerLauncher opener;
    const AppOriginServer server{shipped_context(), {no_groups, dispatcher}, platform, saved_copies, opener};
    return serve_as_host(server, {.uri = std::string(kIpcOrigin) + std::string(kBridgePathPrefix) + "greet",
                                          .method = "POST",
                                          .origin = kAppOrigin,
                                          .content_type = greet_case.as_bytes ? "application/octet-stream" : "application/json",
                                          .body = body_of(greet_case),
                                          .window_label = "main"});
}

class GreetArguments : public testing::TestWithParam<GreetCase> {};

TEST_P(GreetArguments, AreAnsweredAsTheTableSays) {
    const GreetCase& greet_case = GetParam();
    const OriginResponse response = posted_by_the_page(greet_case);
    EXPECT_EQ(response.status, greet_case.ok ? 200 : 400) << response.body;
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    const Json value = Json::parse(response.body, nullptr, false);
    ASSERT_TRUE(value.is_string()) << response.body;
    EXPECT_EQ(value.get<std::string>(), greet_case.answer);
    if (greet_case.ok) EXPECT_EQ(greet(greet_case.name), greet_case.answer);
}

INSTANTIATE_TEST_SUITE_P(FromTheTable, GreetArguments, testing::ValuesIn(greet_cases()));

// No JSON text holds an infinite number, so no other suite can send this one: only a value the
// program makes itself could carry it to greet.
TEST(Greet, RefusesAnInfiniteName) {
    const auto reply = dispatch_command(call_of("greet", Json{{"name", std::numeric_limits<double>::infinity()}}));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->value, Json(greet_texts::not_a_string("floating point `inf`")));
}

TEST(Greet, LeavesEveryOtherNameUnhandled) {
    const std::string names[] = {
        "Greet", "GREET", "greet ", " greet", "greet\n", std::string("greet\0", 6), "", "gree", "greeting",
        "plugin:greet", "plugin:app|greet", "ｇｒｅｅｔ",
    };
    for (const auto& name : names) {
        EXPECT_FALSE(dispatch_command(call_of(name, Json::parse(R"({"name": "x"})"))).has_value()) << name;
    }
}

}  // namespace
}  // namespace brambleton
