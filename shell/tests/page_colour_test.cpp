// The colour an empty window shows before its page has painted.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "page_colour.hpp"

namespace brambleton {
namespace {

std::string page(std::string_view style) { return "<html><head><style>\n" + std::string(style) + "\n</style></head><body></body></html>"; }

// Compares every channel exactly, alpha included. The tests call it inside EXPECT_TRUE because
// gtest's own templates look operators up by argument type, which does not reach into this unnamed
// namespace.
bool operator==(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

struct ColourCase {
    std::string_view label;
    std::string html;
    std::optional<Color> expected;
};

TEST(PageColour, IsTheFirstColourOfTheBodyBackground) {
    // In the short form each digit is doubled, so #a0b becomes aa, 00, bb. In the last row #12 has
    // too few digits for a colour and is passed over, and the search goes on to #345678. A rule
    // without its closing brace yields nothing, even though its colour is complete.
    const ColourCase cases[] = {
        {"a plain colour", page("body { background: #1a0800; }"), Color{0x1a, 0x08, 0x00, 255}},
        {"the first stop of a gradient", page("body {\n  background: linear-gradient(160deg, #2C1200 0%, #fff 100%);\n}"),
         Color{0x2c, 0x12, 0x00, 255}},
        {"a three-digit colour", page("body{background-color:#a0b}"), Color{0xaa, 0x00, 0xbb, 255}},
        {"other rules first", page("@import url('x.css');\n* { background: #ffffff; }\nheader { background: #eee; }\n"
                                   "body { color: #fff8ee; background: #102030; }"),
         Color{0x10, 0x20, 0x30, 255}},
        {"a rule for body inside something else is not the body rule", page(".card body { background: #ffffff; }"),
         std::nullopt},
        {"an image declaration is not the background colour", page("body { background-image: url(#abc); }"),
         std::nullopt},
        {"a named colour is not read", page("body { background: black; }"), std::nullopt},
        {"no body rule", page("html { background: #000; }"), std::nullopt},
        {"no style sheet", "<html><body style=\"background:#000\"></body></html>", std::nullopt},
        {"an unfinished rule", page("body { background: #123456"), std::nullopt},
        {"a hash that is no colour, then one that is", page("body { background: #12 url(x) #345678; }"),
         Color{0x34, 0x56, 0x78, 255}},
    };
    for (const ColourCase& test : cases) {
        const auto colour = page_base_colour(test.html);
        // Presence is compared first and the values only when both exist, so a wrong answer is
        // reported without dereferencing an empty optional.
        EXPECT_EQ(colour.has_value(), test.expected.has_value()) << test.label;
        if (colour && test.expected) EXPECT_TRUE(*colour == *test.expected) << test.label;
    }
}

// Reads the real index.html, so a change to the body background there has to be matched by the
// value here.
TEST(PageColour, OfTheEditorIsItsDarkestBrown) {
    std::ifstream file(FRONTEND_DIR "/index.html");
    std::stringstream html;
    html << file.rdbuf();
    const auto colour = page_base_colour(html.str());
    ASSERT_TRUE(colour.has_value());
    EXPECT_TRUE(*colour == (Color{0x1a, 0x08, 0x00, 255}));
}

// The same page is asked twice: without a configured colour it gives its own, then 1, 2, 3 with
// alpha 128 replaces it unchanged. With neither source the result is empty.
TEST(PageColour, AConfiguredWindowColourComesFirst) {
    const std::string html = page("body { background: #1a0800; }");
    WindowConfig config;
    EXPECT_TRUE(*initial_background(config, html) == (Color{0x1a, 0x08, 0x00, 255}));
    config.background_color = Color{1, 2, 3, 128};
    EXPECT_TRUE(*initial_background(config, html) == (Color{1, 2, 3, 128}));
    EXPECT_FALSE(initial_background(WindowConfig{}, "<html></html>").has_value());
}

}  // namespace
}  // namespace brambleton
