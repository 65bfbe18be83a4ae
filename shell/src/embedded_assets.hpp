#pragma once
// Files compiled into the executable at build time, and the lookups over them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brambleton {

struct EmbeddedAsset {
    std::string_view path;                 // the key, e.g. "/index.html"
    std::span<const std::uint8_t> stored;  // as compiled in (brotli-compressed in the page table)
    std::size_t original_size = 0;
};

namespace generated {
extern const std::span<const EmbeddedAsset> page_table;   // brotli-compressed
extern const std::span<const EmbeddedAsset> font_store;   // stored as is
extern const std::span<const std::uint8_t> default_window_icon_rgba;
}  // namespace generated

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// Decompresses a brotli stream of known size; nothing when the data is not a valid stream.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t expected_size);

}  // namespace brambleton
