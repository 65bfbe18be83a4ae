#pragma once
// Reading the parts of a URI that the shell's own origin looks at.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brambleton {

// "%XX" sequences decoded; nothing when one is cut off or not hexadecimal.
std::optional<std::string> percent_decode(std::string_view text);

// Whether `uri` names a resource of `origin` ("brambleton://localhost/..." of "brambleton://localhost").
bool is_within_origin(std::string_view uri, std::string_view origin);

// The path of a URI of `origin`, still percent-encoded, without query or fragment; empty when
// the URI is not within the origin.
std::string_view path_within_origin(std::string_view uri, std::string_view origin);

struct QueryParameter {
    std::string name;
    std::string value;
};

// Every parameter of the URI's query ("?name=Key.sav&..."), decoded, in their order; nothing when
// the query does not decode (a parameter without "=", a broken escape, a NUL).
std::optional<std::vector<QueryParameter>> decoded_query(std::string_view uri);

// The values of the parameter `name`, in their order.
std::vector<std::string> values_of(std::span<const QueryParameter> query, std::string_view name);

}  // namespace brambleton
