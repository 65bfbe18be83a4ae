#pragma once
// Files in the user's Downloads folder on Windows: created in one step only where no file of the
// name exists, and only under a name Windows keeps as it is given.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "downloads.hpp"

namespace brambleton::win32 {

// Why Windows would not keep `name` as the file's name, or nothing when it would. A colon names a
// hidden stream inside another file, CON or NUL a device, and a trailing dot or space is dropped:
// each would put the bytes somewhere the user never finds them.
std::optional<std::string> name_windows_refuses(std::string_view name);

FileCreation create_file_exclusively(const std::string& folder, const std::string& name,
                                     std::span<const std::uint8_t> contents);

}  // namespace brambleton::win32
