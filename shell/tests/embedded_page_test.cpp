/*
 * Checks that the page embedded in the program is the page in the frontend directory, stored with
 * brotli. The table entry supplies the compressed bytes and the original size, and
 * brotli_decompress must return exactly that many bytes or nothing. The intact stream is compared
 * with the file on disk, then damaged copies and wrong sizes must be refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded_assets.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

std::string page_on_disk() { return read_file(std::filesystem::path(FRONTEND_DIR) / "index.html"); }

// Throws because the fatal assertions of GoogleTest return without a value and cannot be used in a
// function that returns a reference; the exception fails the calling test.
const EmbeddedAsset& stored_page() {
    const EmbeddedAsset* page = find_asset(generated::page_table, "/index.html");
    if (!page) throw std::runtime_error("the page table has no /index.html");
    return *page;
}

TEST(EmbeddedPage, DecompressesToThePageOnDiskByteForByte) {
    const EmbeddedAsset& page = stored_page();
    const std::string source = page_on_disk();
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(page.original_size, source.size());

    const auto decoded = brotli_decompress(page.stored, page.original_size);
    ASSERT_TRUE(decoded.has_value());
    // EXPECT_EQ would print two 20 kB texts; the first differing offset is what helps.
    const auto difference = std::mismatch(decoded->begin(), decoded->end(), source.begin(), source.end());
    // Both ends must be reached: if one text is merely the beginning of the other, only the
    // shorter one is used up.
    EXPECT_TRUE(difference.first == decoded->end() && difference.second == source.end())
        << "first difference at byte " << (difference.first - decoded->begin()) << " of " << decoded->size();

    EXPECT_LT(page.stored.size(), source.size()) << "the page is stored uncompressed";
    RecordProperty("page_bytes", std::to_string(source.size()));
    RecordProperty("page_compressed_bytes", std::to_string(page.stored.size()));
    std::cout << "[ figures  ] /index.html: " << source.size() << " bytes, stored as " << page.stored.size()
              << " bytes of brotli\n";
}

// An owned copy, so that it can be cut without touching the table.
std::vector<std::uint8_t> stored_copy() { return {stored_page().stored.begin(), stored_page().stored.end()}; }

struct DamageCase {
    std::string_view label;
    std::vector<std::uint8_t> stream;
    std::size_t expected_size;
};

TEST(EmbeddedPage, RefusesADamagedStreamOrAWrongSize) {
    const std::size_t size = stored_page().original_size;
    const std::vector<std::uint8_t> whole = stored_copy();
    // The count may not exceed the length of the stream, as the iterators are not checked.
    const auto first = [&](std::size_t count) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + count); };

    // The first five cases spoil the stream and keep the right size; the last three keep the whole
    // stream and change the size.
    const DamageCase cases[] = {
        {"no bytes at all", {}, size},
        {"only the first byte", first(1), size},
        {"cut in half", first(whole.size() / 2), size},
        {"missing its last byte", first(whole.size() - 1), size},
        {"not brotli", {'<', 'h', 't', 'm', 'l', '>'}, size},
        {"one byte too small a size", whole, size - 1},
        {"one byte too large a size", whole, size + 1},
        {"a size of zero", whole, 0},
    };
    for (const auto& [label, stream, expected_size] : cases)
        EXPECT_EQ(brotli_decompress(stream, expected_size), std::nullopt) << label;
}

TEST(EmbeddedPage, DecodesTheEmptyStream) {
    // The one-byte stream that brotli writes for no input at all.
    const std::vector<std::uint8_t> empty_stream = {0x06};
    // An empty string is a success and differs from nullopt, which the same stream gives once a
    // single byte is expected.
    EXPECT_EQ(brotli_decompress(empty_stream, 0), std::optional<std::string>(""));
    EXPECT_EQ(brotli_decompress(empty_stream, 1), std::nullopt);
}

}  // namespace
}  // namespace brambleton
