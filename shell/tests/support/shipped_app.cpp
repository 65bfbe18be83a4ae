/*
 * Supplies the shared app context, built on first use, and whole file contents.
 */
#include "shipped_app.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "embedded_assets.hpp"

namespace brambleton {

const AppContext& shipped_context() {
    static const AppContext built = build_app_context(generated::page_table).value();
    return built;
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps line ends as stored; a failed open yields an empty string.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace brambleton
