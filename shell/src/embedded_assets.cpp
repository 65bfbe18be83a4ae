/*
 * Looks up compiled-in files by exact path, scanning the table in order, and unpacks brotli data
 * in one call.
 */
#include "embedded_assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace brambleton {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    const auto found = std::find_if(table.begin(), table.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
    return found == table.end() ? nullptr : &*found;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
    std::string output(expected_size, '\0');
    // Passed in as the room available and overwritten with the bytes written. A longer stream
    // fails for lack of room, a shorter one by the size comparison.
    std::size_t decoded_size = output.size();
    const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                                reinterpret_cast<std::uint8_t*>(output.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != expected_size) return std::nullopt;
    return output;
}

}  // namespace brambleton
