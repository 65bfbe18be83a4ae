// Label and URL patterns: "*" stands for any run of characters, everything else for itself.

#include "glob.hpp"

namespace brambleton {

// Matching byte by byte is exact for UTF-8: a literal can only start matching on a character
// boundary, so a star never ends inside a character. On a mismatch only the latest star needs to
// take one more character; earlier stars never have to give any back.
bool glob_match(std::string_view pattern, std::string_view text) {
    constexpr auto none = std::string_view::npos;
    std::size_t p = 0, t = 0;
    std::size_t star = none, star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != none) {
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace brambleton
