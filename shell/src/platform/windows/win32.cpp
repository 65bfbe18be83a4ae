/*
 * Converts text between UTF-8 and UTF-16, words system error codes as messages and finds the
 * running program's path. The messages build on one another: hresult_message appends a hexadecimal
 * code to what system_message returns, and that passes the system's UTF-16 text through narrow.
 */
#include "win32.hpp"

#include <cstdio>
#include <cwchar>

namespace brambleton::win32 {

std::wstring widen(std::string_view utf8) {
    // The conversion call treats a length of zero as an error, so empty text never reaches it.
    if (utf8.empty()) return {};
    // The first call only measures and the second fills. The length is passed explicitly, so the
    // view needs no terminator and none is counted: the two bytes of "é" give a length of 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

std::string system_message(DWORD error) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer and stores its address through the cast pointer, so
    // LocalFree has to release it. No arguments are passed, hence inserts such as %1 are left as
    // they stand.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buffer, &LocalFree);
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    // System messages end in a line break, which would separate the text from the code: error 5
    // becomes "Access is denied. (os error 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    char code[32];
    std::snprintf(code, sizeof code, "(os error %lu)", static_cast<unsigned long>(error));
    return text.empty() ? code : narrow(text) + " " + code;
}

std::string hresult_message(HRESULT result) {
    char code[32];
    // The value shows twice, in decimal and in hexadecimal: E_ACCESSDENIED gives "(os error
    // 2147942405) [0x80070005]".
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return system_message(static_cast<DWORD>(result)) + " [" + code + "]";
}

std::wstring program_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // On success the length leaves out the terminator and is below the buffer size; a cut path
        // returns the full size instead. The buffer then grows from 260 to 520, 1040 and so on.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // cut short: a longer path than MAX_PATH
    }
}

}  // namespace brambleton::win32
