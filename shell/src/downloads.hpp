#pragma once
// Where the page's downloads go: the user's Downloads folder, under the name the page gave, never
// over an existing file ("Key (1).sav" instead), and a failure is shown rather than swallowed.
// The platform supplies the folder, the exclusive creation of a file and the error message.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace brambleton {

// What the user is shown above the reason when a download cannot be stored.
inline constexpr std::string_view kDownloadFailedTitle = "⚠️ 파일을 저장하지 못했어요";

// Why a file could not be stored.
struct FileNotStored {
    bool created = false;  // it was created, but not every byte could be written, and was removed again
    std::string reason;    // the system's reason, if it gave one
};

// The full path of a file now there with every byte, closed; nothing when a file of that name
// exists (and nothing was touched).
using FileCreation = Result<std::optional<std::string>, FileNotStored>;

struct DownloadPlatform {
    // The user's Downloads folder.
    std::function<std::string()> downloads_folder;
    // Creates `name` in `folder` only if no file of that name exists (one step, so two downloads
    // can never pick the same name), writes `contents` into it and closes it.
    std::function<FileCreation(const std::string& folder, const std::string& name, std::span<const std::uint8_t> contents)>
        create_file_exclusively;
    // Tells the user in the window labelled `window_label` (or on its own when none has it).
    std::function<void(std::string_view window_label, std::string_view title, std::string_view detail)> show_error;
};

// The page chooses the name; only its last path component is used ("/" and "\" both separate),
// so it cannot leave the folder. A name that is nothing of its own becomes "download".
std::string safe_file_name(std::string_view suggested);

// "Key.sav", then "Key (1).sav", "Key (2).sav", …; a name without an extension gets the number at its end.
std::string numbered_file_name(std::string_view name, int number);

// Stores `contents` in the Downloads folder under the first free form of the page's name; the
// file's path, or nothing after the failure has been shown.
std::optional<std::string> store_download(const DownloadPlatform& platform, std::string_view window_label,
                                          std::string_view suggested_name, std::span<const std::uint8_t> contents);

// Shows that the download `name` was not stored, and why.
void report_download_failure(const DownloadPlatform& platform, std::string_view window_label, std::string_view name,
                             std::string_view reason);

}  // namespace brambleton
