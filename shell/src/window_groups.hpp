#pragma once
// The read-only commands of the window and web-view groups, answered once for every platform from
// what its backend reports of a window. Commands that change a window are refused by the
// permission table; any other permitted one that is not served here says so.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.hpp"
#include "bridge.hpp"
#include "host.hpp"

namespace brambleton {

// The labels of a backend's windows, kept by label.
template <typename WindowsByLabel>
std::vector<std::string> labels_of(const WindowsByLabel& windows) {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows) labels.push_back(label);
    return labels;
}

GroupHandler window_group(WindowPlatform platform);
GroupHandler webview_group(WindowPlatform platform);
// Their registrations as the host's built-in groups, answered from the windows the backend reports.
GroupRegistration window_registration();
GroupRegistration webview_registration();

}  // namespace brambleton
