#pragma once
// The settings with which administrators and tools (Microsoft Edge WebDriver among them) change
// where the WebView2 runtime and its data are found, read as the runtime's own loader reads them:
// an environment variable first, then a policy value, HKLM before HKCU, under
// Software\Policies\Microsoft\Edge\WebView2\<setting>, named by the program's file name or `*`.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brambleton::win32 {

// One override in force, and where it was read, for the log.
struct Override {
    std::wstring value;
    std::string source;  // "the environment variable WEBVIEW2_…", "the policy HKLM\…\<setting>, value <name>"
};

struct RuntimeOverrides {
    std::optional<Override> browser_folder;    // a full path: a relative one is taken from the program's folder
    std::optional<Override> user_data_folder;  // a full path
    std::optional<Override> release_channel_preference;
    std::optional<Override> channel_search_kind;
    std::optional<Override> release_channels;
    // The runtime reads its additional arguments itself; the program only tells whether they are set.
    std::optional<Override> additional_browser_arguments;
};

RuntimeOverrides read_runtime_overrides();

// A line for the log per override in force: its value (never the browser's arguments) and its source.
std::vector<std::string> describe_overrides(const RuntimeOverrides& overrides);

// The channels of the installed runtime, in the order they are searched: 0 stable, 1 Beta, 2 Dev,
// 3 Canary. By default every channel, the most stable first; the channel search kind (or the
// older release channel preference) 1 searches the least stable first, and the release channels
// ("0,2": stable and Dev) leave out the others.
std::vector<std::size_t> channel_search_order(const RuntimeOverrides& overrides);

}  // namespace brambleton::win32
