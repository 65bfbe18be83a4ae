// The embedded default window icon against the artwork, decoded by a second, independent reader.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <png.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

// libpng is loaded at run time: the test program links no image library, and libpng's simplified
// reader is a different decoding path from the one the build tool takes.
struct DecodedPng {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

std::optional<DecodedPng> decode_png_rgba(const std::string& file) {
    void* library = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ADD_FAILURE() << "libpng: " << dlerror();
        return std::nullopt;
    }
    const auto begin = reinterpret_cast<decltype(&png_image_begin_read_from_file)>(
        dlsym(library, "png_image_begin_read_from_file"));
    const auto finish = reinterpret_cast<decltype(&png_image_finish_read)>(dlsym(library, "png_image_finish_read"));
    const auto release = reinterpret_cast<decltype(&png_image_free)>(dlsym(library, "png_image_free"));
    if (!begin || !finish || !release) {
        ADD_FAILURE() << "libpng lacks its simplified reader";
        return std::nullopt;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!begin(&image, file.c_str())) {
        ADD_FAILURE() << file << ": " << image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    DecodedPng decoded{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!finish(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << file << ": " << image.message;
        release(&image);
        return std::nullopt;
    }
    release(&image);
    return decoded;
}

TEST(DefaultWindowIcon, IsThe32PixelIconDecodedToRgbaFromTheTop) {
    const RgbaImage& icon = shipped_context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.pixels.size(), 4096u);

    const auto png = decode_png_rgba(std::string(ICONS_DIR) + "/32x32.png");
    ASSERT_TRUE(png.has_value());
    ASSERT_EQ(png->width, 32u);
    ASSERT_EQ(png->height, 32u);
    // Byte for byte: a flipped row order, swapped channels or premultiplied alpha all show here.
    const auto first_difference = std::mismatch(icon.pixels.begin(), icon.pixels.end(), png->rgba.begin());
    EXPECT_TRUE(first_difference.first == icon.pixels.end())
        << "first differing byte at offset " << (first_difference.first - icon.pixels.begin());

    // Equality alone would also pass if the decode came back as a uniform fill on both sides.
    std::set<std::uint32_t> colours;
    bool any_visible = false;
    for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
        colours.insert(static_cast<std::uint32_t>(icon.pixels[i]) << 24 | static_cast<std::uint32_t>(icon.pixels[i + 1]) << 16 |
                       static_cast<std::uint32_t>(icon.pixels[i + 2]) << 8 | icon.pixels[i + 3]);
        any_visible = any_visible || icon.pixels[i + 3] != 0;
    }
    EXPECT_GT(colours.size(), 1u) << "the icon is a single colour";
    EXPECT_TRUE(any_visible) << "the icon is fully transparent";
}

}  // namespace
}  // namespace brambleton
