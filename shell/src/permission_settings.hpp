#pragma once
// The permission settings as compiled-in data. The values come from shell/config (permissions.json
// and capabilities/*.json), which tools/gen_permissions.py turns into C++ at build time; the
// permission authority is built from them at start-up.

#include <optional>
#include <span>
#include <string_view>

#include "permissions.hpp"
#include "result.hpp"

namespace brambleton::settings {

using Texts = std::span<const std::string_view>;

// A permission that carries a scope and no commands: it widens its group's global scope.
struct ScopePermissionSetting {
    std::string_view identifier;
    std::optional<Texts> allow;  // each entry one JSON value, as JSON text
    std::optional<Texts> deny;
};

// One group's manifest. Every command yields its "allow-" and "deny-" permission by the naming
// rule, so only the command names are kept here.
struct ManifestSetting {
    std::string_view key;  // "core:<group>" for the host's built-in groups, else the group itself
    Texts commands;
    Texts default_permissions;  // in the set's own order; "<manifest>:<name>" refers to another manifest
    std::span<const ScopePermissionSetting> scope_permissions;
};

// Grants permissions, by "<manifest>:<name>", to the windows and web views matching its patterns.
struct CapabilitySetting {
    std::string_view identifier;
    CallerContext context = CallerContext::local;
    Texts window_patterns;
    Texts webview_patterns;
    Texts permissions;
};

std::span<const ManifestSetting> manifest_settings();
std::span<const CapabilitySetting> capability_settings();

}  // namespace brambleton::settings

namespace brambleton {

// The host's built-in command groups: those whose manifest is "core:<group>", in the manifests' order.
std::vector<std::string_view> built_in_groups(std::span<const settings::ManifestSetting> manifests = settings::manifest_settings());

}  // namespace brambleton

namespace brambleton {

// Builds the manifests from the command lists and resolves the capabilities against them; fails
// when a label pattern can match no label or a permission reference is unknown.
Result<PermissionAuthority> build_permission_authority(std::span<const settings::ManifestSetting> manifests,
                                                       std::span<const settings::CapabilitySetting> capabilities);

// The same from the compiled-in settings.
Result<PermissionAuthority> build_permission_authority();

}  // namespace brambleton
