#include "shared_fixtures.hpp"

#include <nlohmann/json.hpp>

#include "shipped_app.hpp"

namespace brambleton {
namespace {

const nlohmann::json& greet_fixture() {
    static const nlohmann::json texts = nlohmann::json::parse(read_file(GREET_TEXTS));
    return texts;
}

// The fixture's text under `key`, its one `placeholder` replaced by `value` as it is.
std::string fixture_text(std::string_view key, std::string_view placeholder, std::string_view value) {
    std::string text = greet_fixture().at(std::string(key)).get<std::string>();
    const std::size_t at = text.find(placeholder);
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
std::string not_a_string(std::string_view found) { return refused_arguments(fixture_text("notAString", "{found}", found)); }

}  // namespace greet_texts
}  // namespace brambleton
