#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "lib.hpp"
#include "shared_fixtures.hpp"

namespace brambleton {
namespace {

BridgeCall call_of(std::string command, Arguments arguments) {
    return {.command = std::move(command), .arguments = std::move(arguments), .window_label = "main",
            .webview_label = "main", .caller = CallerContext::local};
}

BridgeCall greet_call(std::string_view arguments_json) { return call_of("greet", Json::parse(arguments_json)); }

struct GreetingCase {
    std::string_view arguments_json;
    std::string_view name;
};

const GreetingCase kGreetingCases[] = {
    {R"({"name": "Ferris"})", "Ferris"},
    {R"({"name": ""})", ""},
    {R"({"name": "  padded  "})", "  padded  "},
    {R"({"name": "도란솔1"})", "도란솔1"},
    {R"({"name": "say \"hi\"\\ \n\tthere"})", "say \"hi\"\\ \n\tthere"},
    {R"({"name": "{name}%s"})", "{name}%s"},
    {R"({"Name": 1, "name": "x", "extra": [1, 2]})", "x"},
};

TEST(Greet, GreetsByName) {
    for (const auto& [arguments_json, name] : kGreetingCases) {
        const std::string greeting = greet_texts::greeting(name);
        const auto reply = dispatch_command(greet_call(arguments_json));
        ASSERT_TRUE(reply.has_value()) << arguments_json;
        EXPECT_TRUE(reply->ok) << arguments_json;
        ASSERT_TRUE(reply->value.is_string()) << arguments_json;
        EXPECT_EQ(reply->value.get<std::string>(), greeting) << arguments_json;
        EXPECT_EQ(greet(Json::parse(arguments_json)["name"].get<std::string>()), greeting);
    }
}

struct RefusalCase {
    std::string_view label;
    Arguments arguments;
    std::string error;
};

// The cases with their expected texts, read when the test runs.
std::vector<RefusalCase> refusal_cases() {
    const std::string bytes_payload = greet_texts::bytes_payload();
    const std::string missing = greet_texts::missing_name();
    const auto wrong_type = [](std::string_view found) { return greet_texts::not_a_string(found); };
    return {
        {"empty bytes", Bytes{}, bytes_payload},
        {"bytes", Bytes{'{', '}'}, bytes_payload},
        {"empty object", Json::object(), missing},
        {"capital key", Json::parse(R"({"Name": "x"})"), missing},
        {"key with blank", Json::parse(R"({"name ": "x"})"), missing},
        {"array", Json::parse(R"(["name"])"), missing},
        {"string", Json("name"), missing},
        {"null arguments", Json(nullptr), missing},
        {"number arguments", Json(5), missing},
        {"null", Json::parse(R"({"name": null})"), wrong_type("null")},
        {"true", Json::parse(R"({"name": true})"), wrong_type("boolean `true`")},
        {"false", Json::parse(R"({"name": false})"), wrong_type("boolean `false`")},
        {"5", Json::parse(R"({"name": 5})"), wrong_type("integer `5`")},
        {"-5", Json::parse(R"({"name": -5})"), wrong_type("integer `-5`")},
        {"-0", Json::parse(R"({"name": -0})"), wrong_type("integer `0`")},
        {"int64 min", Json::parse(R"({"name": -9223372036854775808})"), wrong_type("integer `-9223372036854775808`")},
        {"uint64 max", Json::parse(R"({"name": 18446744073709551615})"), wrong_type("integer `18446744073709551615`")},
        {"1.5", Json::parse(R"({"name": 1.5})"), wrong_type("floating point `1.5`")},
        {"0.1", Json::parse(R"({"name": 0.1})"), wrong_type("floating point `0.1`")},
        {"1.0", Json::parse(R"({"name": 1.0})"), wrong_type("floating point `1.0`")},
        {"-0.0", Json::parse(R"({"name": -0.0})"), wrong_type("floating point `-0.0`")},
        {"1e2", Json::parse(R"({"name": 1e2})"), wrong_type("floating point `100.0`")},
        {"2.5e20", Json::parse(R"({"name": 2.5e20})"), wrong_type("floating point `250000000000000000000.0`")},
        {"1e300", Json::parse(R"({"name": 1e300})"), wrong_type("floating point `1" + std::string(300, '0') + ".0`")},
        {"5e-324", Json::parse(R"({"name": 5e-324})"), wrong_type("floating point `0." + std::string(323, '0') + "5`")},
        {"123.456", Json::parse(R"({"name": 123.456})"), wrong_type("floating point `123.456`")},
        {"-1e-7", Json::parse(R"({"name": -1e-7})"), wrong_type("floating point `-0.0000001`")},
        {"largest double", Json::parse(R"({"name": 1.7976931348623157e308})"),
         wrong_type("floating point `17976931348623157" + std::string(292, '0') + ".0`")},
        {"0.30000000000000004", Json::parse(R"({"name": 0.30000000000000004})"),
         wrong_type("floating point `0.30000000000000004`")},
        // Too large for a 64-bit integer, so the reader holds it as a double: its shortest form is not its exact value.
        {"2^64", Json::parse(R"({"name": 18446744073709551616})"), wrong_type("floating point `18446744073709552000.0`")},
        {"infinity", Json{{"name", std::numeric_limits<double>::infinity()}}, wrong_type("floating point `inf`")},
        {"empty array", Json::parse(R"({"name": []})"), wrong_type("sequence")},
        {"array of string", Json::parse(R"({"name": ["x"]})"), wrong_type("sequence")},
        {"empty object", Json::parse(R"({"name": {}})"), wrong_type("map")},
        {"object", Json::parse(R"({"name": {"name": "x"}})"), wrong_type("map")},
    };
}

TEST(Greet, RefusesUndecodableArguments) {
    for (const auto& [label, arguments, error] : refusal_cases()) {
        const auto reply = dispatch_command(call_of("greet", arguments));
        ASSERT_TRUE(reply.has_value()) << label;
        EXPECT_FALSE(reply->ok) << label;
        ASSERT_TRUE(reply->value.is_string()) << label;
        EXPECT_EQ(reply->value.get<std::string>(), error) << label;
    }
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
