/*
 * Files each stored path under a fresh random id with its window's label, and turns ids back into
 * paths for that label only. One mutex guards the map both ways. Entries are never removed, so
 * still_present asks the disk which paths still hold a file.
 */
#include "saved_copies.hpp"

#include <array>
#include <filesystem>
#include <random>
#include <system_error>

namespace brambleton {
namespace {

// Goes through char8_t so the bytes are read as UTF-8; Windows would take a plain std::string in
// its code page.
std::filesystem::path path_of(std::string_view text) { return std::filesystem::path(std::u8string(text.begin(), text.end())); }

// 128 random bits in hex: an id is a secret of the window it was given to.
std::string random_id() {
    static thread_local std::random_device source;
    constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = source();
        // Highest four bits first, leading zeros kept: 0x0A2B3C4D gives "0a2b3c4d", so four words
        // make 32 digits.
        for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kDigits[(bits >> shift) & 0xF]);
    }
    return id;
}

}  // namespace

std::string SavedCopies::remember(std::string_view window_label, std::string path) {
    const std::lock_guard lock(mutex_);
    std::string id = random_id();
    while (copies_.contains(id)) id = random_id();
    copies_.emplace(id, Copy{std::string(window_label), std::move(path)});
    return id;
}

std::optional<std::vector<std::string>> SavedCopies::paths_for(std::string_view window_label,
                                                               std::span<const std::string> ids) const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    // An empty list of ids yields an empty vector, not nullopt.
    for (const std::string& id : ids) {
        const auto copy = copies_.find(id);
        if (copy == copies_.end() || copy->second.window_label != window_label) return std::nullopt;
        paths.push_back(copy->second.path);
    }
    return paths;
}

std::vector<std::string> still_present(std::span<const std::string> paths) {
    std::vector<std::string> present;
    for (const std::string& path : paths) {
        // With an error_code, a path that cannot be queried counts as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path_of(path), error)) present.push_back(path);
    }
    return present;
}

std::string folder_of(std::string_view path) {
    const std::u8string folder = path_of(path).parent_path().u8string();
    return std::string(folder.begin(), folder.end());
}

}  // namespace brambleton
