#pragma once
// The compiled-in permission table, as values: which bridge commands a window's pages may call.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge_call.hpp"

namespace brambleton {

struct Grant {
    CallerContext context = CallerContext::local;   // a local grant admits local calls only
    std::vector<std::string> window_patterns;       // glob patterns over the calling window's label
    std::vector<std::string> webview_patterns;      // glob patterns over the calling web view's label
    std::optional<std::uint64_t> scope_id;
};

struct Scope {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<Json>> scope_allow;
    std::optional<std::vector<Json>> scope_deny;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::string> version;
};

struct DefaultPermissionSet {
    std::string identifier = "default";
    std::vector<std::string> permissions;
};

struct Manifest {
    DefaultPermissionSet default_set;
    std::vector<Permission> permissions;  // ordered by identifier
};

// Ordered maps are kept as vectors of pairs so the order is the table's own.
using CommandGrants = std::vector<std::pair<std::string, std::vector<Grant>>>;

struct ResolvedTable {
    CommandGrants allowed;
    CommandGrants denied;
    std::map<std::uint64_t, Scope> command_scopes;
    std::vector<std::pair<std::string, Scope>> global_scopes;
    bool app_permissions = false;  // whether local calls of the app's own commands are checked
};

struct PermissionAuthority {
    std::vector<std::pair<std::string, Manifest>> manifests;
    ResolvedTable resolved;
};

// The bridge's own command by which a page fetches a channel's data; it is never checked.
inline constexpr std::string_view kChannelFetchCommand = "__fetch_channel_data";

}  // namespace brambleton
