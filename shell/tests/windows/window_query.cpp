// The end-to-end harness's eyes and hands on the Windows desktop, where xdotool and xwininfo serve
// under X. One command a run, its answer one JSON value on standard output:
//   window_query titled <title>     the visible top-level windows with exactly this title: [id, …]
//   window_query of-program <name>  the visible top-level windows of programs named <name>.exe
//   window_query info <id>          {"name", "width", "height", "mapped"}: the title, the client
//                                   area's size and whether the window is shown
//   window_query close <id>         asks the window to close, as its close button does: true
// A window's id is its handle, in decimal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length, nullptr,
                        nullptr);
    return converted;
}

std::string json_string(const std::wstring& text) {
    std::string quoted = "\"";
    for (const char c : utf8(text)) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            quoted += escaped;
        } else {
            quoted.push_back(c);
        }
    }
    return quoted + "\"";
}

std::wstring title_of(HWND window) {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

// The file name of the program a window belongs to, lower-cased.
std::wstring program_of(HWND window) {
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const BOOL found = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!found) return {};
    std::wstring name(path, size);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
    return name;
}

template <typename Keep>
std::vector<HWND> visible_windows(Keep keep) {
    struct Search {
        Keep keep;
        std::vector<HWND> found;
    } search{keep, {}};
    EnumWindows(
        [](HWND window, LPARAM state) -> BOOL {
            auto* const searching = reinterpret_cast<Search*>(state);
            if (IsWindowVisible(window) && searching->keep(window)) searching->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void print_ids(const std::vector<HWND>& windows) {
    std::string list = "[";
    for (const HWND window : windows) {
        if (list.size() > 1) list += ",";
        list += "\"" + std::to_string(reinterpret_cast<std::uintptr_t>(window)) + "\"";
    }
    std::puts((list + "]").c_str());
}

HWND window_named(const wchar_t* id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(_wcstoui64(id, nullptr, 10))); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return std::fputs("usage: window_query titled|of-program|info|close <argument>\n", stderr), 2;
    const std::wstring command = argv[1];
    const std::wstring argument = argv[2];
    if (command == L"titled") {
        print_ids(visible_windows([&](HWND window) { return title_of(window) == argument; }));
    } else if (command == L"of-program") {
        std::wstring program = argument + L".exe";
        for (wchar_t& c : program) c = static_cast<wchar_t>(towlower(c));
        print_ids(visible_windows([&](HWND window) { return program_of(window) == program; }));
    } else if (command == L"info") {
        const HWND window = window_named(argv[2]);
        RECT client{};
        if (!IsWindow(window) || !GetClientRect(window, &client)) return std::fputs("no such window\n", stderr), 1;
        std::printf("{\"name\":%s,\"width\":%ld,\"height\":%ld,\"mapped\":%s}\n", json_string(title_of(window)).c_str(),
                    client.right - client.left, client.bottom - client.top, IsWindowVisible(window) ? "true" : "false");
    } else if (command == L"close") {
        const HWND window = window_named(argv[2]);
        if (!IsWindow(window) || !PostMessageW(window, WM_CLOSE, 0, 0)) return std::fputs("no such window\n", stderr), 1;
        std::puts("true");
    } else {
        return std::fputs("unknown command\n", stderr), 2;
    }
    return 0;
}
