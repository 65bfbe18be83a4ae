// A DLL named like Microsoft's WebView2Loader.dll that only records being loaded, for the test
// that the program takes its loader from its own folder alone: planted in the folder the program
// is started from, or in one on the PATH, it must never be loaded. It appends "loaded <its path>"
// to the file PLANTED_LOADER_LOG names. Its functions fail, so that a program that took it anyway
// could not mistake it for a runtime.
#include <windows.h>

#include <string>

namespace {

void record_loaded(HINSTANCE instance) {
    wchar_t log[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"PLANTED_LOADER_LOG", log, MAX_PATH) == 0) return;
    GetModuleFileNameW(instance, path, MAX_PATH);
    const HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, line.data(), length, nullptr, nullptr);
    line = "loaded " + line + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" {
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(const wchar_t*, wchar_t**) {
    return E_FAIL;
}
__declspec(dllexport) HRESULT STDAPICALLTYPE CompareBrowserVersions(const wchar_t*, const wchar_t*, int*) { return E_FAIL; }
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(const wchar_t*, const wchar_t*, void*,
                                                                                     void*) {
    return E_FAIL;
}
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) record_loaded(instance);
    return TRUE;
}
