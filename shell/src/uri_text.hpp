#pragma once
// Reading the parts of a URI that the shell's own origin looks at.

#include <optional>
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

// Every decoded value of `key` in the URI's query ("?name=Key.sav&..."), in their order; nothing
// when the query does not decode.
std::optional<std::vector<std::string>> query_parameters(std::string_view uri, std::string_view key);

// The decoded value of `key` in the URI's query, the last one when it is there more than once;
// empty when it is missing or the query does not decode.
std::string query_parameter(std::string_view uri, std::string_view key);

}  // namespace brambleton
