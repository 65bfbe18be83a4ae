/*
 * Plays one table of pattern, text and expected answer through glob_match. Its rows hold the
 * matcher to three rules: the star is the sole wildcard and may take nothing, letters compare by
 * exact case, and a pattern has to cover the whole text.
 */
#include <gtest/gtest.h>

#include "glob.hpp"

namespace brambleton {
namespace {

struct GlobCase {
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

// In the row "a\\*" the pattern is a, a backslash and a star: the backslash matches itself and the
// star takes "bc". The question mark and the brackets also stand for themselves, so "a?c" refuses
// "abc".
constexpr GlobCase kGlobCases[] = {
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"**", "", true},
    {"a", "", false},
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "mai", false},
    {"main", "main2", false},
    {"main*", "main", true},
    {"main*", "main-editor", true},
    {"*main", "the main", true},
    {"*main", "maine", false},
    {"m*n", "mn", true},
    {"m*n", "main", true},
    {"m*n", "mainx", false},
    {"a*b*c", "abc", true},
    {"a*b*c", "a-b-b-c-c", true},
    {"a*b*c", "acb", false},
    {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
    {"https://*", "https://example.com/a?b=c", true},
    {"https://*", "https://", true},
    {"https://*", "http://example.com", false},
    {"https://*", "xhttps://example.com", false},
    {"mailto:*", "MAILTO:x@example.com", false},
    {"a?c", "abc", false},
    {"a?c", "a?c", true},
    {"[ab]", "a", false},
    {"[ab]", "[ab]", true},
    {"file.txt", "fileXtxt", false},
    {"a\\*", "a\\bc", true},
    {"메인*", "메인창", true},
    {"*창", "메인창", true},
    {"메*창", "메인창", true},
    {"메인", "메안", false},
    {"*창", "밽", false},  // the two characters differ only in their first byte
};

TEST(GlobMatch, MatchesTheTable) {
    for (const auto& [pattern, text, matches] : kGlobCases) {
        EXPECT_EQ(glob_match(pattern, text), matches) << "pattern \"" << pattern << "\", text \"" << text << "\"";
    }
}

}  // namespace
}  // namespace brambleton
