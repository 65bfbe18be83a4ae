// The opener on Windows: the system's handler for URLs and files, or a named program started with
// a properly quoted command line, never through a command interpreter.
#include <string>
#include <vector>

#include "backend.hpp"
#include "com.hpp"
#include "command_line.hpp"
#include "reveal_in_folders.hpp"
#include "win32.hpp"
// After the Win32 headers, which it needs.
#include <shellapi.h>

namespace brambleton {
namespace {

using win32::widen;

Result<void> start_program(const std::string& program, const std::string& argument) {
    std::wstring line = win32::command_line({widen(program), widen(argument)});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return fail("cannot start " + program + ": " + win32::system_message(GetLastError()));
    const win32::UniqueHandle process(started.hProcess);
    const win32::UniqueHandle thread(started.hThread);
    return {};
}

Result<void> open_default(const std::wstring& file, const std::string& target) {
    // The system's handlers want a COM apartment of the calling thread's own, without OLE1 DDE;
    // the opener runs off the event loop's thread.
    const com::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"open";
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&request)) return fail("cannot open " + target + ": " + win32::system_message(GetLastError()));
    return {};
}

}  // namespace

OpenerLauncher platform_opener_launcher() {
    return OpenerLauncher{
        .open_url = [](const std::string& url, const std::optional<std::string>& program) {
            return program ? start_program(*program, url) : open_default(win32::url_for_system_handler(widen(url)), url);
        },
        .open_path = [](const std::string& path, const std::optional<std::string>& program) {
            return program ? start_program(*program, path) : open_default(widen(path), path);
        },
        .reveal_items = [](const std::vector<std::string>& paths) { return win32::reveal_in_folders(paths); },
    };
}

}  // namespace brambleton
