/*
 * Takes a version text apart from its end: the build part is cut off at the first plus, the
 * pre-release at the first dash of what is left, and the three numbers are read from the
 * remainder. The first piece that breaks a rule ends the parse with no value, so a caller never
 * gets a half-filled version.
 */
#include "semantic_version.hpp"

#include <charconv>

namespace brambleton {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// "0" passes and "01" does not. A number past 64 bits comes back from from_chars as an error; for
// "1x" it stops at the "x", which the check of the end refuses.
std::optional<std::uint64_t> parse_number(std::string_view digits) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Dot-separated identifiers, none empty; numeric ones of a pre-release carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    if (text.empty()) return false;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty()) return false;
        bool all_digits = true;
        for (const char c : part) {
            if (!is_identifier_char(c)) return false;
            all_digits = all_digits && is_digit(c);
        }
        // Only a part made of digits alone counts as a number: "rc.01" is refused, "rc.0" and
        // "01a" pass.
        if (numeric_without_leading_zero && all_digits && part.size() > 1 && part.front() == '0') return false;
        if (dot == std::string_view::npos) return true;
        // After a trailing dot nothing is left, and the next round refuses that as an empty part.
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (!valid_identifiers(build, false)) return std::nullopt;
        version.build = build;
        text = text.substr(0, plus);
    }
    // The build part must be gone by now, as it may hold dashes: "1.0.0+a-b" has no pre-release.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        const std::string_view pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, true)) return std::nullopt;
        version.pre_release = pre;
        text = text.substr(0, dash);
    }
    std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto number = parse_number(text.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

}  // namespace brambleton
