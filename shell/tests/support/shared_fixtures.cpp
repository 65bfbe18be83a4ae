/*
 * Builds the expected answers of greet from two JSON files, so that the wording lives there and
 * not in the tests. greet_cases walks the table of cases and lets expected_answer turn each entry
 * into its full text through the greet_texts functions, which fill the placeholders of the text
 * file. A key that either file lacks throws out of the helper and fails the test that asked.
 */
#include "shared_fixtures.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "shipped_app.hpp"

namespace brambleton {
namespace {

// Parsed on the first call and kept for the rest of the program, so the reference stays valid. If
// parsing throws, nothing is kept and the next call tries again.
const nlohmann::json& greet_fixture() {
    static const nlohmann::json texts = nlohmann::json::parse(read_file(GREET_TEXTS));
    return texts;
}

// The fixture's text under `key`, its one `placeholder` replaced by `value` as it is.
std::string fixture_text(std::string_view key, std::string_view placeholder, std::string_view value) {
    std::string text = greet_fixture().at(std::string(key)).get<std::string>();
    const std::size_t at = text.find(placeholder);
    // Replaces the first occurrence and does not scan the inserted value: "a {found} b" with
    // "null" has the placeholder at 2, loses its 7 characters and becomes "a null b". A text
    // without the placeholder comes back unchanged.
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

std::string refused_arguments(std::string_view reason) { return fixture_text("invalidArguments", "{reason}", reason); }

}  // namespace

std::string configured_version() {
    return nlohmann::json::parse(read_file(CONFIG_DIR "/app.json")).at("version").get<std::string>();
}

namespace greet_texts {

std::string greeting(std::string_view name) { return fixture_text("greeting", "{name}", name); }
std::string missing_name() { return refused_arguments(greet_fixture().at("missingName").get<std::string>()); }
std::string bytes_payload() { return refused_arguments(greet_fixture().at("bytesPayload").get<std::string>()); }
// Filled from the inside out: `found` goes into the reason, then the reason into the common
// refusal.
std::string not_a_string(std::string_view found) { return refused_arguments(fixture_text("notAString", "{found}", found)); }

}  // namespace greet_texts

namespace {

// What a case of the table expects, in greet-texts.json's words.
std::string expected_answer(const nlohmann::json& entry) {
    // For an accepted case the table's `greeting` holds the name to greet, not the finished
    // sentence.
    if (entry.at("ok").get<bool>()) return greet_texts::greeting(entry.at("greeting").get<std::string>());
    const std::string error = entry.at("error").get<std::string>();
    if (error == "missingName") return greet_texts::missing_name();
    if (error == "bytesPayload") return greet_texts::bytes_payload();
    if (error == "notAString") return greet_texts::not_a_string(entry.at("found").get<std::string>());
    // A name this reader does not know would otherwise become a case that can never pass.
    throw std::runtime_error("greet-cases.json names no refusal of greet-texts.json: " + error);
}

}  // namespace

std::vector<GreetCase> greet_cases() {
    const nlohmann::json table = nlohmann::json::parse(read_file(GREET_CASES));
    std::vector<GreetCase> cases;
    for (const auto& entry : table.at("cases")) {
        const bool ok = entry.at("ok").get<bool>();
        // `bytes` may be left out of an entry and then means a JSON body; the name stays empty for
        // a refused call.
        cases.push_back({.arguments = entry.at("arguments").get<std::string>(),
                         .as_bytes = entry.value("bytes", false),
                         .ok = ok,
                         .name = ok ? entry.at("greeting").get<std::string>() : std::string(),
                         .answer = expected_answer(entry)});
    }
    return cases;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GreetCase's namespace.
void PrintTo(const GreetCase& greet_case, std::ostream* out) {
    *out << (greet_case.as_bytes ? "bytes " : "") << greet_case.arguments;
}

}  // namespace brambleton
