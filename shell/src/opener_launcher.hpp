#pragma once
// What the platform does for the opener's group once the group's checks have passed: hand a URL
// or a file to the system's handler or to a named program, or show files in their folder.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace brambleton {

// Each fails with the text the page is answered.
struct OpenerLauncher {
    std::function<Result<void>(const std::string& url, const std::optional<std::string>& program)> open_url;
    std::function<Result<void>(const std::string& path, const std::optional<std::string>& program)> open_path;
    std::function<Result<void>(const std::vector<std::string>& paths)> reveal_items;
};

}  // namespace brambleton
