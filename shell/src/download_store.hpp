#pragma once
// Where the page's downloads go: the user's Downloads folder, under the name the page gave, never
// over an existing file ("Key (1).sav" instead), and a failure is shown rather than swallowed.
// The platform supplies the folder, the exclusive creation of a file and the error message
// (backend.hpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>

#include "backend.hpp"
#include "result.hpp"

namespace brambleton {

// What the user is shown above the reason when a download cannot be stored.
inline constexpr std::string_view kDownloadFailedTitle = "⚠️ 파일을 저장하지 못했어요";

// The page chooses the name; only its last path component is used ("/" and "\" both separate),
// so it cannot leave the folder. A name that is nothing of its own becomes "download".
std::string safe_file_name(std::string_view suggested);

// "Key.sav", then "Key (1).sav", "Key (2).sav", …; a name without an extension gets the number at its end.
std::string numbered_file_name(std::string_view name, int number);

// Why a platform could not create a file in `folder`, from the system's reason (empty when it
// gave none); and why a file it created could not be written whole (it was removed again).
Error file_not_created(const std::string& folder, std::string_view reason,
                       std::source_location where = std::source_location::current());
Error file_not_written(std::string_view reason, std::source_location where = std::source_location::current());

// A copy stored in the Downloads folder: its full path, and the name it got there.
struct StoredCopy {
    std::string path;
    std::string name;
};

// Stores `contents` in `folder` (the platform's Downloads folder, asked for on the event loop's
// thread) under the first free form of the page's name, or says why it could not be ("<name>: <reason>").
Result<StoredCopy> store_download(const DownloadPlatform& platform, const std::string& folder,
                                  std::string_view suggested_name, std::span<const std::uint8_t> contents);

// Logs that a download was not stored, and shows it in the window labelled `window_label`; on the
// event loop's thread.
void report_download_failure(const DownloadPlatform& platform, std::string_view window_label, const Error& not_stored);

}  // namespace brambleton
