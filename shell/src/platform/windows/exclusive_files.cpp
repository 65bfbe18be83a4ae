/*
 * Checks a file name against the Windows rules and then creates, writes and closes the file,
 * reporting it as created, name taken or failed. The name is checked before the disk is touched,
 * and a file that could not be written completely is deleted again.
 */
#include "exclusive_files.hpp"

#include <algorithm>
#include <array>

#include "win32.hpp"

namespace brambleton::win32 {
namespace {

// Reserved whatever their extension, and whatever their case.
constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

// Only the part before the first dot counts, so "nul.tar.gz" is compared as "nul" and matches. The
// comparison covers the whole length: "COM10" is not "COM1".
bool is_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    // "CON .txt" is the device too: spaces before the extension are dropped.
    const std::string_view trimmed = stem.substr(0, stem.find_last_not_of(' ') + 1);
    return std::ranges::any_of(kDeviceNames, [&](std::string_view device) {
        return std::ranges::equal(trimmed, device, [](char a, char b) {
            return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
        });
    });
}

std::string reason_for(DWORD error) { return hresult_message(HRESULT_FROM_WIN32(error)); }

bool write_all(HANDLE file, std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
        // WriteFile takes a 32-bit count, so large contents go out in pieces of at most 1 GiB. A
        // short write is no failure: the next round continues after the bytes written.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr) || written == 0) return false;
        contents = contents.subspan(written);
    }
    return true;
}

}  // namespace

Result<void> check_windows_file_name(std::string_view name) {
    for (const char c : name) {
        // Without the cast, the bytes of non-ASCII characters would be negative where char is
        // signed, and would be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20) return fail("a file name on Windows cannot hold control characters");
        if (std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return fail(std::string("a file name on Windows cannot hold the character ") + c);
    }
    if (name.ends_with('.') || name.ends_with(' ')) return fail("a file name on Windows cannot end with a dot or a space");
    if (is_device_name(name)) return fail(std::string("\"").append(name).append("\" names a device on Windows"));
    return {};
}

FileCreation create_file_exclusively(const std::string& folder, const std::string& name,
                                     std::span<const std::uint8_t> contents) {
    // With an empty folder the path would begin with a backslash and point at the root of the
    // current drive.
    if (folder.empty()) return fail(file_not_created(folder, "the Downloads folder is unknown"));
    if (const auto kept = check_windows_file_name(name); !kept.ok())
        return fail(file_not_created(folder, kept.error().message));
    const std::string path = folder + "\\" + name;
    const std::wstring wide_path = widen(path);
    const HANDLE opened = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // CREATE_NEW tests and creates in one step, so of two threads wanting the same name one
        // gets the file and the other ends here.
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NameTaken{};
        return fail(file_not_created(folder, reason_for(error)));
    }
    UniqueHandle file(opened);
    const bool written = write_all(file.get(), contents);
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD write_error = written ? ERROR_SUCCESS : GetLastError();
    const bool closed = CloseHandle(file.release()) != FALSE;
    if (written && closed) return FileCreated{path};
    // The message is made before the deletion, which can change the last error too. The handle is
    // closed by now, as it must be: it was opened without sharing, which would block the deletion.
    const std::string error = reason_for(written ? GetLastError() : write_error);
    DeleteFileW(wide_path.c_str());  // no half-written file under the user's name
    return fail(file_not_written(error));
}

}  // namespace brambleton::win32
