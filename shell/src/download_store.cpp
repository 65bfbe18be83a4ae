/*
 * Stores a page's file under a name that is still free. store_download reduces the suggested name
 * once, then offers its numbered forms to the platform in turn until one is created or a failure
 * other than a taken name ends the search. It only returns the failure; logging and showing it is
 * a separate call to report_download_failure.
 */
#include "download_store.hpp"

#include "app_log.hpp"
#include "fatal_failure.hpp"

namespace brambleton {
namespace {

// More numbered names than anyone keeps of one file; past it the folder is taken to be full.
constexpr int kMostNumbers = 10000;

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string safe_file_name(std::string_view suggested) {
    while (!suggested.empty() && is_separator(suggested.back())) suggested.remove_suffix(1);
    // With separators at the end already cut, "a\b/" gives "b", and "//" leaves nothing and
    // becomes "download".
    std::size_t start = suggested.size();
    while (start > 0 && !is_separator(suggested[start - 1])) --start;
    const std::string_view name = suggested.substr(start);
    if (name.empty() || name == "." || name == "..") return "download";
    return std::string(name);
}

std::string numbered_file_name(std::string_view name, int number) {
    if (number == 0) return std::string(name);
    // Only the last dot counts, and not a leading one: "a.tar.gz" becomes "a.tar (1).gz",
    // ".profile" becomes ".profile (1)".
    const auto dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

Error file_not_created(const std::string& folder, std::string_view reason, std::source_location where) {
    return Error("cannot create a file in " + folder + (reason.empty() ? "" : ": " + std::string(reason)), where);
}

Error file_not_written(std::string_view reason, std::source_location where) { return Error(std::string(reason), where); }

Result<StoredCopy> store_download(const DownloadPlatform& platform, const std::string& folder,
                                  std::string_view suggested_name, std::span<const std::uint8_t> contents) {
    const std::string name = safe_file_name(suggested_name);
    // Number 0 is the plain name. Creating the file is itself the test for a free name; looking
    // first would let another download take it in between.
    for (int number = 0; number < kMostNumbers; ++number) {
        std::string numbered = numbered_file_name(name, number);
        FileCreation attempt = platform.create_file_exclusively(folder, numbered, contents);
        if (attempt.ok()) {
            if (auto* created = std::get_if<FileCreated>(&attempt.value()))
                return StoredCopy{std::move(created->path), std::move(numbered)};
            continue;  // the name is taken
        }
        // Another number would not cure this, so the search stops.
        Error not_stored = attempt.error();
        not_stored.message = name + ": " + not_stored.message;
        return fail(std::move(not_stored));
    }
    return fail(name + ": no free file name in " + folder);
}

void report_download_failure(const DownloadPlatform& platform, std::string_view window_label, const Error& not_stored) {
    log_line("download not saved: " + not_stored.message);
    platform.show_error(window_label, kDownloadFailedTitle, not_stored.message);
}

}  // namespace brambleton
