// The Downloads folder on Windows: the user's known folder, files created with CREATE_NEW, and a
// failure shown in a message box. Only the event loop shows it: a modal loop inside one of the
// runtime's events would stall the web view that raised it.
#include <string>

#include "exclusive_files.hpp"
#include "windows_host.hpp"
// After the Win32 headers, which it needs.
#include <shlobj.h>

namespace brambleton::win32 {
namespace {

std::string downloads_folder() {
    com::CoTaskString folder;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_CREATE, nullptr, folder.put());
    if (FAILED(result)) return {};  // the file then cannot be created, which the user is shown
    return folder.utf8();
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
