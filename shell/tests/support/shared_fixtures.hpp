#pragma once
// Expected values that the core's tests share with the other suites, read from the files those
// suites read too: the app's version from shell/config/app.json (so that a release changes no
// test), greet's answers from tests/support/greet-texts.json and its argument cases from
// tests/support/greet-cases.json.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

// One of greet's argument cases, as every suite plays it: the call's body and the answer it gets.
struct GreetCase {
    std::string arguments;  // the body's JSON text, exactly as sent
    bool as_bytes = false;  // `arguments` then lists the bytes of an octet-stream body instead
    bool ok = false;
    std::string name;       // whom an accepted call greets
    std::string answer;     // the reply's text: the greeting, or the refusal
};

std::vector<GreetCase> greet_cases();

// A case named by its body as written, in test listings and failures.
void PrintTo(const GreetCase& greet_case, std::ostream* out);

}  // namespace brambleton
