/*
 * Cuts a URI at its separators first and decodes the pieces afterwards, so that an escaped "&" or
 * "=" inside a value stays data. The origin check and the path work on the raw text, and the path
 * is a view into the caller's string, which must outlive it. A URI without a query gives an empty
 * list of parameters, while a query that breaks a rule gives no list at all.
 */
#include "uri_text.hpp"

namespace brambleton {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The fragment goes first, since a question mark behind "#" belongs to it: "/a#b?c=1" has no
// query.
std::string_view query_of(std::string_view uri) {
    const auto fragment = uri.find('#');
    if (fragment != std::string_view::npos) uri = uri.substr(0, fragment);
    const auto question = uri.find('?');
    return question == std::string_view::npos ? std::string_view() : uri.substr(question + 1);
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A plus sign is copied like any other character, not turned into a blank.
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie within the text: "%4" has size 2 and i + 2 is 2, so it is refused,
        // while "%41" gives "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool is_within_origin(std::string_view uri, std::string_view origin) {
    // The slash right after the origin keeps out a longer host name that begins with the same
    // text. The size is tested first, so that the index stays in range.
    return uri.size() > origin.size() && uri.starts_with(origin) && uri[origin.size()] == '/';
}

std::string_view path_within_origin(std::string_view uri, std::string_view origin) {
    if (!is_within_origin(uri, origin)) return {};
    const std::string_view rest = uri.substr(origin.size());
    return rest.substr(0, rest.find_first_of("?#"));
}

std::optional<std::vector<QueryParameter>> decoded_query(std::string_view uri) {
    std::vector<QueryParameter> parameters;
    std::string_view query = query_of(uri);
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        // Stray separators are skipped, not refused: "a=1&&b=2" gives two parameters.
        if (pair.empty()) continue;
        // Only the first equals sign splits: "a=b=c" gives the name "a" and the value "b=c".
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) return std::nullopt;  // not a query of parameters
        auto name = percent_decode(pair.substr(0, equals));
        auto value = percent_decode(pair.substr(equals + 1));
        // Looking for the NUL after decoding catches a value with "%00" too.
        if (!name || !value || value->find('\0') != std::string::npos) return std::nullopt;
        parameters.push_back({std::move(*name), std::move(*value)});
    }
    return parameters;
}

std::vector<std::string> values_of(std::span<const QueryParameter> query, std::string_view name) {
    std::vector<std::string> values;
    for (const QueryParameter& parameter : query)
        if (parameter.name == name) values.push_back(parameter.value);
    return values;
}

}  // namespace brambleton
