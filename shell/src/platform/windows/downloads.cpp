// The Downloads folder on Windows: the user's known folder, files created with CREATE_NEW, and a
// failure shown in a message box. Only the event loop shows it: a modal loop inside one of the
// runtime's events would stall the web view that raised it.
#include <algorithm>
#include <span>
#include <string>

#include "windows_host.hpp"
// After the Win32 headers, which it needs.
#include <shlobj.h>

namespace brambleton::win32 {
namespace {

std::string system_message(DWORD error) { return hresult_message(HRESULT_FROM_WIN32(error)); }

std::string downloads_folder() {
    com::CoTaskString folder;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, folder.put());
    if (FAILED(result)) return {};  // the file then cannot be created, which the user is shown
    return folder.utf8();
}

bool write_all(HANDLE file, std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, contents.data(), chunk, &written, nullptr) || written == 0) return false;
        contents = contents.subspan(written);
    }
    return true;
}

FileCreation create_file_exclusively(const std::string& folder, const std::string& name,
                                     std::span<const std::uint8_t> contents) {
    using enum FileCreation::Outcome;
    if (folder.empty()) return {not_created, "", "the Downloads folder is unknown"};
    const std::string path = folder + "\\" + name;
    const std::wstring wide_path = widen(path);
    const HANDLE opened = CreateFileW(wide_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {name_taken, "", ""};
        return {not_created, "", system_message(error)};
    }
    UniqueHandle file(opened);
    const bool written = write_all(file.get(), contents);
    const DWORD write_error = written ? ERROR_SUCCESS : GetLastError();
    const bool closed = CloseHandle(file.release()) != FALSE;
    if (written && closed) return {created, path, ""};
    const std::string error = system_message(written ? GetLastError() : write_error);
    DeleteFileW(wide_path.c_str());  // no half-written file under the user's name
    return {not_written, "", error};
}

// The box belongs to the window it is about while that is shown; a window being closed is hidden already.
HWND owner_for(const WindowsHost& host, std::string_view label) {
    const auto found = host.windows.find(label);
    if (found == host.windows.end()) return nullptr;
    const HWND window = found->second->window;
    return IsWindow(window) && IsWindowVisible(window) ? window : nullptr;
}

}  // namespace

DownloadPlatform download_platform(const WindowsHost& host) {
    return DownloadPlatform{
        .downloads_folder = downloads_folder,
        .create_file_exclusively = create_file_exclusively,
        .show_error = [&host](std::string_view window_label, std::string_view title, std::string_view detail) {
            const std::wstring caption = widen(title);
            const std::wstring text = caption + L"\n\n" + widen(detail);
            MessageBoxW(owner_for(host, window_label), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        },
    };
}

}  // namespace brambleton::win32
