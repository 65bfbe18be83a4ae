#include "webview2_runtime.hpp"

#include <array>
#include <optional>
#include <string>

namespace brambleton::win32 {
namespace {

// The stable runtime, then the preview channels (Beta, Dev, Canary): the order the runtime's
// loader searches them in unless told otherwise.
constexpr std::array<const wchar_t*, 4> kChannelKeys = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};
constexpr const wchar_t* kClientLibrary = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring without_trailing_separator(std::wstring folder) {
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// The runtime in `folder`, when its client library is there: a 32-bit runtime on 64-bit Windows
// has no x64 client, and a folder a registry value names may be gone after an update.
std::optional<WebView2Runtime> runtime_in(const std::wstring& folder, std::string found_by) {
    if (folder.empty()) return std::nullopt;
    WebView2Runtime runtime{.folder = without_trailing_separator(folder), .client_library = {}, .fixed_version = false,
                            .version = {}, .found_by = std::move(found_by)};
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
    // The per-machine runtime registers itself in the 32-bit view, also on 64-bit Windows.
    const auto value = [root](const std::wstring& key, const wchar_t* name) {
        return registry_text(root, key, name, KEY_WOW64_32KEY);
    };
    const auto version = value(clients, L"pv");
    if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
    const auto folder = [&]() -> std::optional<WebView2Runtime> {
        for (const std::wstring& key : {client_state, clients})
            if (const auto named = value(key, L"EBWebView"); named)
                if (auto runtime = runtime_in(*named, "its EBWebView value")) return runtime;
        if (const auto location = value(clients, L"location"); location && !location->empty()) {
            if (auto runtime = runtime_in(*location, "its location value")) return runtime;
            if (auto runtime = runtime_in(without_trailing_separator(*location) + L"\\" + *version,
                                          "its location value and version"))
                return runtime;
        }
        if (const auto programs = environment_text(L"ProgramFiles(x86)"); programs && !programs->empty())
            return runtime_in(*programs + L"\\Microsoft\\EdgeWebView\\Application\\" + *version,
                              "the per-machine install folder of its version");
        return std::nullopt;
    };
    auto runtime = folder();
    if (runtime) runtime->version = *version;
    return runtime;
}

}  // namespace

Result<WebView2Runtime> find_webview2_runtime(const RuntimeOverrides& overrides) {
    if (const auto& named = overrides.browser_folder) {
        WebView2Runtime runtime{.folder = without_trailing_separator(named->value), .client_library = {},
                                .fixed_version = true, .version = {}, .found_by = named->source};
        runtime.client_library = runtime.folder + kClientLibrary;
        if (!is_file(runtime.client_library))
            return fail(named->source + " names " + narrow(runtime.folder) +
                        ", which holds no EBWebView\\x64\\EmbeddedBrowserWebView.dll");
        return runtime;
    }
    for (const std::size_t channel : channel_search_order(overrides))
        for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            if (auto runtime = installed_runtime(root, kChannelKeys[channel])) {
                runtime->found_by = std::string(root == HKEY_LOCAL_MACHINE ? "per machine" : "per user") + ", channel " +
                                    narrow(kChannelKeys[channel]) + ", by " + runtime->found_by;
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

std::optional<RuntimeVersion> parse_runtime_version(std::string_view text) {
    const std::string_view numbers = text.substr(0, text.find(' '));
    RuntimeVersion version{};
    std::size_t part = 0;
    bool digits = false;
    for (const char c : numbers) {
        if (c == '.') {
            if (!digits || ++part == version.size()) return std::nullopt;
            digits = false;
        } else if (c >= '0' && c <= '9' && version[part] < 100'000'000) {
            version[part] = version[part] * 10 + static_cast<unsigned long>(c - '0');
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || part != version.size() - 1) return std::nullopt;
    return version;
}

std::string to_string(const RuntimeVersion& version) {
    std::string text = std::to_string(version[0]);
    for (std::size_t part = 1; part < version.size(); ++part) {
        text += '.';
        text += std::to_string(version[part]);
    }
    return text;
}

}  // namespace brambleton::win32
