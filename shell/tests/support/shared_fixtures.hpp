#pragma once
// Expected values that the core's tests share with the other suites, read from the files those
// suites read too: the app's version from shell/config/app.json (so that a release changes no
// test), and greet's answers from tests/support/greet-texts.json.

#include <string>
#include <string_view>

namespace brambleton {

// The version the app is configured with.
std::string configured_version();

namespace greet_texts {

std::string greeting(std::string_view name);
// The refusals of arguments without a usable name: no key `name`, bytes instead of JSON, and a
// name that is not a string (`found` describes it: "null", "integer `5`", "map"…).
std::string missing_name();
std::string bytes_payload();
std::string not_a_string(std::string_view found);

}  // namespace greet_texts
}  // namespace brambleton
