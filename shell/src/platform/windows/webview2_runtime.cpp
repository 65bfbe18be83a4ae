#include "webview2_runtime.hpp"

#include <array>
#include <optional>

namespace brambleton::win32 {
namespace {

// The stable runtime first, then the preview channels, in the order the runtime's loader searches.
constexpr std::array<const wchar_t*, 4> kChannelKeys = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr const wchar_t* kFolderOverride = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY opened = nullptr;
    // The per-machine runtime registers itself in the 32-bit view, also on 64-bit Windows.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) return std::nullopt;
    const UniqueRegistryKey key(opened);
    DWORD size = 0;
    if (RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring without_trailing_separator(std::wstring folder) {
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::optional<std::wstring> environment_text(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring text(size, L'\0');
    text.resize(GetEnvironmentVariableW(name, text.data(), size));
    return text;
}

// The runtime in `folder`, when its client library is there: a 32-bit runtime on 64-bit Windows
// has no x64 client, and a folder a registry value names may be gone after an update.
std::optional<WebView2Runtime> runtime_in(const std::wstring& folder, std::string found_by) {
    if (folder.empty()) return std::nullopt;
    WebView2Runtime runtime{.folder = without_trailing_separator(folder), .client_library = {}, .fixed_version = false,
                            .found_by = std::move(found_by)};
    runtime.client_library = runtime.folder + kClientLibrary;
    if (!is_file(runtime.client_library)) return std::nullopt;
    return runtime;
}

// An installed runtime of one channel under one root. Its documented version value, `pv`, says it
// is there; the folder is read where the installer wrote it, never assumed: the `EBWebView` value
// (not documented, but what the runtime's own loader is seen to read), else the `location` value
// (the folder itself or the one holding its version folders), else the per-machine install folder
// the version names.
std::optional<WebView2Runtime> installed_runtime(HKEY root, const wchar_t* channel) {
    const std::wstring clients = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + channel;
    const std::wstring client_state = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel;
    const auto version = registry_text(root, clients, L"pv");
    if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
    for (const std::wstring& key : {client_state, clients})
        if (const auto folder = registry_text(root, key, L"EBWebView"); folder)
            if (auto runtime = runtime_in(*folder, "its EBWebView value")) return runtime;
    if (const auto location = registry_text(root, clients, L"location"); location && !location->empty()) {
        if (auto runtime = runtime_in(*location, "its location value")) return runtime;
        if (auto runtime = runtime_in(without_trailing_separator(*location) + L"\\" + *version,
                                      "its location value and version"))
            return runtime;
    }
    if (const auto programs = environment_text(L"ProgramFiles(x86)"); programs && !programs->empty())
        if (auto runtime = runtime_in(*programs + L"\\Microsoft\\EdgeWebView\\Application\\" + *version,
                                      "the per-machine install folder of its version"))
            return runtime;
    return std::nullopt;
}

}  // namespace

Result<WebView2Runtime> find_webview2_runtime() {
    if (const auto override_folder = environment_text(kFolderOverride); override_folder && !override_folder->empty()) {
        WebView2Runtime runtime{.folder = without_trailing_separator(*override_folder), .client_library = {},
                                .fixed_version = true, .found_by = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
        runtime.client_library = runtime.folder + kClientLibrary;
        if (!is_file(runtime.client_library))
            return fail("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names " + narrow(runtime.folder) +
                        ", which holds no EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        return runtime;
    }
    for (const wchar_t* channel : kChannelKeys)
        for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            if (auto runtime = installed_runtime(root, channel)) {
                runtime->found_by = std::string(root == HKEY_LOCAL_MACHINE ? "per machine" : "per user") + ", channel " +
                                    narrow(channel) + ", by " + runtime->found_by;
                return *runtime;
            }
    return fail("no installed runtime is registered for this machine or this user");
}

Result<LoadedRuntime> load_webview2_runtime(const WebView2Runtime& runtime) {
    const HMODULE library = LoadLibraryW(runtime.client_library.c_str());
    if (library == nullptr)
        return fail("cannot load " + narrow(runtime.client_library) + ": " + system_message(GetLastError()));
    auto* create = reinterpret_cast<webview2::CreateEnvironmentFunction*>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal")));
    if (create == nullptr) {
        FreeLibrary(library);
        return fail(narrow(runtime.client_library) + " does not offer CreateWebViewEnvironmentWithOptionsInternal");
    }
    return LoadedRuntime{.library = library, .create_environment = create};
}

}  // namespace brambleton::win32
