#pragma once
// What many of the core's tests start from: the app as it ships, and files read whole.

#include <filesystem>
#include <string>

#include "app_context.hpp"

namespace brambleton {

// The context built from the compiled-in settings and page, once per test program.
const AppContext& shipped_context();

// A file's bytes; a file that cannot be read fails the test that asked.
std::string read_file(const std::filesystem::path& path);

}  // namespace brambleton
