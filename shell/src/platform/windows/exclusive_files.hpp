#pragma once
// Files in the user's Downloads folder on Windows: created in one step only where no file of the
// name exists, and only under a name Windows keeps as it is given.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "download_store.hpp"
#include "result.hpp"

namespace brambleton::win32 {

// Whether Windows keeps `name` as the file's name; fails with why not. A colon names a hidden stream
// inside another file, CON or NUL a device, and a trailing dot or space is dropped: each would put
// the bytes somewhere the user never finds them.
Result<void> check_windows_file_name(std::string_view name);

FileCreation create_file_exclusively(const std::string& folder, const std::string& name,
                                     std::span<const std::uint8_t> contents);

}  // namespace brambleton::win32
