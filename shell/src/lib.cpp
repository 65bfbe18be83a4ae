#include "lib.hpp"

#include <charconv>
#include <cmath>

#include "result.hpp"

namespace brambleton {
namespace {

constexpr std::string_view kBackEndName = "C++";

// The fewest significant digits that read back as the same double, laid out positionally (never
// with an exponent), and always with a decimal point so that the text reads back as a
// floating-point number and not as an integer. The fixed format of std::to_chars is no help here:
// for large values it prefers the exact digits (1e300 as 10000000000000000525...) to the shortest.
std::string float_text(double value) {
    char buffer[32];
    const auto format = std::isfinite(value) ? std::chars_format::scientific : std::chars_format::general;
    const std::string_view scientific(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr);
    if (!std::isfinite(value)) return std::string(scientific);

    // "-d.ddde+XX": the sign, the significant digits and the power of ten of the first digit.
    const bool negative = scientific.starts_with('-');
    const std::size_t exponent_mark = scientific.find('e');
    std::string digits(scientific.substr(negative ? 1 : 0, exponent_mark - (negative ? 1 : 0)));
    std::erase(digits, '.');
    const std::string_view exponent_text = scientific.substr(exponent_mark + 1);
    int exponent = 0;
    std::from_chars(exponent_text.data() + (exponent_text.starts_with('+') ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);

    std::string text = negative ? "-" : "";
    if (exponent < 0) {
        text += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < integer_digits) digits.append(integer_digits - digits.size(), '0');
        text += digits.substr(0, integer_digits) + "." +
                (digits.size() > integer_digits ? digits.substr(integer_digits) : "0");
    }
    return text;
}

std::string describe_unexpected(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:  // what the reader leaves where it kept no value
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + float_text(value.get<double>()) + "`";
        case Json::value_t::string:
            return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
    }
    return "unknown value";
}

// The text of a string argument, borrowed from the call's arguments; fails with why it cannot be read.
Result<std::string_view> decode_string_argument(std::string_view command, std::string_view key,
                                                const Arguments& arguments) {
    const auto* json = std::get_if<Json>(&arguments);
    if (json == nullptr) {
        return fail("command " + std::string(command) + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
    }
    const auto found = json->is_object() ? json->find(key) : json->end();
    if (found == json->end()) {
        return fail("command " + std::string(command) + " missing required key " + std::string(key));
    }
    if (!found->is_string()) {
        return fail("invalid type: " + describe_unexpected(*found) + ", expected a borrowed string");
    }
    return std::string_view(found->get_ref<const std::string&>());
}

Reply greet_command(const BridgeCall& call) {
    constexpr std::string_view key = "name";
    const auto name = decode_string_argument(call.command, key, call.arguments);
    if (!name.ok()) {
        return Reply::error("invalid args `" + std::string(key) + "` for command `" + call.command + "`: " + name.error().message);
    }
    return Reply::success(greet(name.value()));
}

}  // namespace

std::string greet(std::string_view name) {
    return "Hello, " + std::string(name) + "! You've been greeted from " + std::string(kBackEndName) + "!";
}

std::optional<Reply> dispatch_command(BridgeCall call) {
    if (call.command == "greet") return greet_command(call);
    return std::nullopt;
}

}  // namespace brambleton
