/*
 * Feeds two tables of texts to parse_semantic_version, one of texts that must parse and one of
 * texts that must not. An accepted row is compared as a whole with its expected value, where an
 * absent pre-release or build is the empty string. A refused row must give an empty optional, so a
 * parser that threw would fail the test too. New rules are covered by adding a row; the loops need
 * no change.
 */
#include <gtest/gtest.h>

#include <string>

#include "semantic_version.hpp"

namespace brambleton {
namespace {

struct ValidCase {
    // Also printed when the row fails, so a row needs no name of its own.
    std::string_view text;
    SemanticVersion expected;
};

// The first number of the fourth row is 2^64 - 1, the largest that fits 64 bits; one more is
// refused in the table below. In "1.0.0-beta-1+build-2" the first hyphen opens the pre-release and
// the later ones stay text: "beta-1" and "build-2".
const ValidCase kValid[] = {
    {"0.1.0", {0, 1, 0, "", ""}},
    {"0.0.0", {0, 0, 0, "", ""}},
    {"10.20.30", {10, 20, 30, "", ""}},
    {"18446744073709551615.0.1", {18446744073709551615u, 0, 1, "", ""}},
    // Pre-release: dot-separated identifiers; hyphens belong to them, alphanumerics may lead with 0.
    {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
    {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
    {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
    {"1.0.0-0", {1, 0, 0, "0", ""}},
    {"1.0.0-0a.01b", {1, 0, 0, "0a.01b", ""}},
    {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
    {"1.0.0-rc-1", {1, 0, 0, "rc-1", ""}},
    // Build: identifiers whose numbers may keep their leading zeros.
    {"1.0.0+001", {1, 0, 0, "", "001"}},
    {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
    {"1.0.0+exp.sha.5114f85", {1, 0, 0, "", "exp.sha.5114f85"}},
    {"1.0.0+build-1", {1, 0, 0, "", "build-1"}},
    {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
    {"1.0.0-beta-1+build-2", {1, 0, 0, "beta-1", "build-2"}},
};

TEST(SemanticVersion, ReadsValidTexts) {
    for (const auto& [text, expected] : kValid) {
        const auto parsed = parse_semantic_version(text);
        // Must come before the dereference below; a text that is refused ends the whole test,
        // leaving later rows unread.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

struct InvalidCase {
    std::string_view why;
    std::string_view text;
};

// The row with a NUL gives its length, 6, by hand: a view made from the bare literal would stop at
// the NUL and be the valid "1.2.3".
const InvalidCase kInvalid[] = {
    {"empty", ""},
    {"one part", "1"},
    {"two parts", "1.2"},
    {"four parts", "1.2.3.4"},
    {"empty major", ".2.3"},
    {"empty minor", "1..3"},
    {"empty patch", "1.2."},
    {"leading zero in major", "01.2.3"},
    {"leading zero in minor", "1.02.3"},
    {"leading zero in patch", "1.2.03"},
    {"a double zero", "00.1.0"},
    {"a letter in a number", "1.2.3a"},
    {"a prefix", "v1.2.3"},
    {"a sign", "+1.2.3"},
    {"a negative part", "1.-2.3"},
    {"a blank before", " 1.2.3"},
    {"a blank after", "1.2.3 "},
    {"a blank inside", "1. 2.3"},
    {"a line break after", "1.2.3\n"},
    {"a number past 64 bits", "18446744073709551616.0.0"},
    {"a huge number", "1.99999999999999999999999999.0"},
    {"empty pre-release", "1.2.3-"},
    {"empty build", "1.2.3+"},
    {"empty pre-release and build", "1.2.3-+"},
    {"empty pre-release identifier", "1.2.3-alpha..1"},
    {"pre-release ending in a dot", "1.2.3-alpha."},
    {"pre-release starting with a dot", "1.2.3-.alpha"},
    {"numeric pre-release with a leading zero", "1.2.3-01"},
    {"second numeric pre-release with a leading zero", "1.2.3-alpha.007"},
    {"empty build identifier", "1.2.3+a..b"},
    {"build ending in a dot", "1.2.3+a."},
    {"two build parts", "1.2.3+a+b"},
    {"a blank in the pre-release", "1.2.3-al pha"},
    {"an underscore in the build", "1.2.3+a_b"},
    {"a character outside ASCII", "1.2.3-\xce\xb1"},
    {"a NUL inside", std::string_view("1.2.3\0", 6)},
};

TEST(SemanticVersion, RefusesInvalidTexts) {
    for (const auto& [why, text] : kInvalid) EXPECT_EQ(parse_semantic_version(text), std::nullopt) << why;
}

}  // namespace
}  // namespace brambleton
