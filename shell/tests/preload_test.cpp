// The Link header that sends the page's style sheet and fonts along with the page.
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "preload.hpp"

namespace brambleton {
namespace {

// Style sheets and woff2 fonts get a link, in the order of the assets; the licence text and the
// .woff file are passed over without leaving a stray comma. With no assets, or with just the text
// file, the result is an empty string.
TEST(PreloadLinks, NameEveryStyleSheetAndFontInOrder) {
    const EmbeddedAsset assets[] = {
        {"/fonts/OFL.txt", {}, 0},
        {"/fonts/fonts.css", {}, 0},
        {"/fonts/jua-400.woff2", {}, 0},
        {"/fonts/nanum-gothic-700.woff2", {}, 0},
        {"/fonts/readme.woff", {}, 0},
    };
    EXPECT_EQ(preload_links(assets),
              "</fonts/fonts.css>; rel=preload; as=style, "
              "</fonts/jua-400.woff2>; rel=preload; as=font; type=\"font/woff2\"; crossorigin, "
              "</fonts/nanum-gothic-700.woff2>; rel=preload; as=font; type=\"font/woff2\"; crossorigin");
    EXPECT_EQ(preload_links({}), "");
    EXPECT_EQ(preload_links(std::span(assets, 1)), "");
}

TEST(PreloadLinks, OfTheAppNameItsStyleSheetAndFourFonts) {
    const std::string links = preload_links(build_app_context(generated::page_table).value().font_store);
    EXPECT_TRUE(links.starts_with("</fonts/fonts.css>; rel=preload; as=style, ")) << links;
    std::size_t fonts = 0;
    // Counts by searching on from one past the last hit. The type="font/woff2" part does not
    // contain "as=font", so a font is counted once.
    for (std::size_t at = links.find("as=font"); at != std::string::npos; at = links.find("as=font", at + 1)) ++fonts;
    EXPECT_EQ(fonts, 4u) << links;
}

}  // namespace
}  // namespace brambleton
