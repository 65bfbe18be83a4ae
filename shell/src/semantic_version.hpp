#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brambleton {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none

    bool operator==(const SemanticVersion&) const = default;
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly: no leading zeros in numbers, no blanks.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace brambleton
