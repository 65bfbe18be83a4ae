#include "runtime_overrides.hpp"

#include <array>
#include <filesystem>
#include <string_view>

#include "win32.hpp"

namespace brambleton::win32 {
namespace {

constexpr const wchar_t* kPolicies = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr std::size_t kChannelCount = 4;

// One setting: its environment variable, its policy, and whether the policy's `*` applies to it.
struct Setting {
    const wchar_t* variable;
    const wchar_t* policy;
    bool any_program = true;
};

std::string root_name(HKEY root) { return root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU"; }

// The setting's value: its environment variable, else its policy for this program by the
// program's file name (the app sets no AppUserModelID, which would come first), else for every
// program, in HKLM and then in HKCU. An empty value counts as unset.
std::optional<Override> read_setting(const Setting& setting, const std::wstring& program_name) {
    if (auto value = environment_text(setting.variable); value && !value->empty())
        return Override{.value = std::move(*value), .source = "the environment variable " + narrow(setting.variable)};
    const std::wstring key = std::wstring(kPolicies) + setting.policy;
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (const std::wstring& name : {program_name, std::wstring(L"*")}) {
            if (name == L"*" && !setting.any_program) continue;
            if (auto value = registry_text(root, key, name.c_str()); value && !value->empty())
                return Override{.value = std::move(*value),
                                .source = "the policy " + root_name(root) + "\\" + narrow(key) + ", value " + narrow(name)};
        }
    return std::nullopt;
}

std::wstring full_path(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

// A leading integer of a setting's text, or nothing.
std::optional<unsigned long> number_in(std::wstring_view text) {
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    if (text.empty() || text.front() < L'0' || text.front() > L'9') return std::nullopt;
    unsigned long number = 0;
    for (; !text.empty() && text.front() >= L'0' && text.front() <= L'9'; text.remove_prefix(1)) {
        number = number * 10 + static_cast<unsigned long>(text.front() - L'0');
        if (number > 1'000'000) return std::nullopt;
    }
    while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
    if (!text.empty()) return std::nullopt;
    return number;
}

}  // namespace

RuntimeOverrides read_runtime_overrides() {
    const std::filesystem::path program(program_path());
    const std::wstring program_name = program.filename().wstring();
    RuntimeOverrides overrides{
        .browser_folder = read_setting({L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder"}, program_name),
        // One folder for every program would mix their profiles: the policy has no `*` for it.
        .user_data_folder = read_setting({L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false}, program_name),
        .release_channel_preference =
            read_setting({L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference"}, program_name),
        .channel_search_kind = read_setting({L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind"}, program_name),
        .release_channels = read_setting({L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels"}, program_name),
        .additional_browser_arguments =
            read_setting({L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"AdditionalBrowserArguments"}, program_name),
    };
    // A relative runtime folder is one beside the program, wherever it was started from.
    if (auto& folder = overrides.browser_folder) {
        const std::filesystem::path named(folder->value);
        if (!named.is_absolute())
            folder->value = (program.parent_path() / named).lexically_normal().make_preferred().wstring();
    }
    if (auto& folder = overrides.user_data_folder) folder->value = full_path(folder->value);
    return overrides;
}

std::vector<std::string> describe_overrides(const RuntimeOverrides& overrides) {
    std::vector<std::string> lines;
    const auto add = [&](const char* what, const std::optional<Override>& setting) {
        if (setting) lines.push_back(std::string(what) + " " + narrow(setting->value) + ", from " + setting->source);
    };
    add("runtime folder", overrides.browser_folder);
    add("user data folder", overrides.user_data_folder);
    add("release channel preference", overrides.release_channel_preference);
    add("channel search kind", overrides.channel_search_kind);
    add("release channels", overrides.release_channels);
    // Passed on by nobody here: the runtime reads them itself. They may carry anything, so only
    // their presence is logged.
    if (const auto& arguments = overrides.additional_browser_arguments)
        lines.push_back("additional browser arguments set, from " + arguments->source + " (read by the runtime itself)");
    return lines;
}

std::vector<std::size_t> channel_search_order(const RuntimeOverrides& overrides) {
    std::array<bool, kChannelCount> searched{};
    bool any_named = false;
    if (const auto& channels = overrides.release_channels) {
        std::wstring_view list = channels->value;
        while (!list.empty()) {
            const std::size_t comma = list.find(L',');
            if (const auto channel = number_in(list.substr(0, comma)); channel && *channel < kChannelCount)
                searched[*channel] = any_named = true;
            list = comma == std::wstring_view::npos ? std::wstring_view() : list.substr(comma + 1);
        }
    }
    if (!any_named) searched.fill(true);  // nothing understood: every channel, as without the setting
    const auto& kind = overrides.channel_search_kind ? overrides.channel_search_kind : overrides.release_channel_preference;
    const bool least_stable_first = kind && number_in(kind->value) == 1;
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < kChannelCount; ++index) {
        const std::size_t channel = least_stable_first ? kChannelCount - 1 - index : index;
        if (searched[channel]) order.push_back(channel);
    }
    return order;
}

}  // namespace brambleton::win32
