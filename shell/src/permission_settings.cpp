// Building the permission authority: the manifests by the naming rule, then the capabilities
// resolved against them into the table that every checked call is looked up in.

#include "permission_settings.hpp"

#include <algorithm>
#include <map>

#include "utf8.hpp"

namespace brambleton {
namespace {

using settings::CapabilitySetting;
using settings::ManifestSetting;
using settings::Texts;

// Only the permission's name is changed: the command "open_url" gives "allow-open-url" and
// "deny-open-url", while the command lists inside them keep "open_url".
std::string kebab(std::string_view command) {
    std::string name(command);
    std::ranges::replace(name, '_', '-');
    return name;
}

// The settings are views; the authority keeps strings of its own.
std::vector<std::string> to_strings(Texts texts) { return {texts.begin(), texts.end()}; }

std::vector<Json> to_json_values(Texts json_texts) {
    std::vector<Json> values;
    for (const auto text : json_texts) values.push_back(Json::parse(text));
    return values;
}

Permission named_permission(std::string identifier) {
    Permission permission;
    permission.identifier = std::move(identifier);
    return permission;
}

// Turns one group's settings into its manifest: an allow and a deny permission for each command,
// then the scope permissions, which carry no commands. The permissions exist here whether or not a
// capability ever grants them.
Result<Manifest> build_manifest(const ManifestSetting& setting) {
    Manifest manifest;
    manifest.default_set.permissions = to_strings(setting.default_permissions);
    for (const auto command : setting.commands) {
        Permission allow = named_permission("allow-" + kebab(command));
        allow.allowed_commands = {std::string(command)};
        manifest.permissions.push_back(std::move(allow));
        Permission deny = named_permission("deny-" + kebab(command));
        deny.denied_commands = {std::string(command)};
        manifest.permissions.push_back(std::move(deny));
    }
    for (const auto& scoped : setting.scope_permissions) {
        Permission permission = named_permission(std::string(scoped.identifier));
        // A list that is not set stays unset, as opposed to empty, because the resolver makes a
        // scope for the group as soon as either list is present.
        if (scoped.allow) permission.scope_allow = to_json_values(*scoped.allow);
        if (scoped.deny) permission.scope_deny = to_json_values(*scoped.deny);
        manifest.permissions.push_back(std::move(permission));
    }
    // Sorting brings equal identifiers side by side, which the search for duplicates below depends
    // on. It also catches commands that differ only in '_' and '-': "open_url" and "open-url"
    // would both define "allow-open-url".
    std::ranges::sort(manifest.permissions, {}, &Permission::identifier);
    const auto twice = std::ranges::adjacent_find(manifest.permissions, {}, &Permission::identifier);
    if (twice != manifest.permissions.end())
        return fail("manifest " + std::string(setting.key) + " defines " + twice->identifier + " twice");
    return manifest;
}

// Labels are UTF-8 text and never empty, so a pattern that is neither could match no label: it
// is a mistake in the settings, not a rule that refuses everything.
Result<std::vector<std::string>> checked_label_patterns(Texts patterns, std::string_view capability) {
    for (const auto pattern : patterns)
        if (pattern.empty() || !is_valid_utf8(pattern))
            return fail("capability " + std::string(capability) + ": the label pattern \"" + std::string(pattern) +
                        "\" does not compile");
    // A list without patterns passes, since a capability may name only windows or only web views.
    return to_strings(patterns);
}

// The host's built-in groups live under "core:"; a manifest's commands are called by group.
std::string_view group_of(std::string_view manifest_key) {
    // "core:window" becomes "window"; a key without the prefix is returned as it is.
    constexpr std::string_view core_prefix = "core:";
    if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
    return manifest_key;
}

// Collects what the capabilities grant, one reference at a time, in maps keyed by command or
// group. It refers to the manifests without owning them, so they must be complete and stay in
// place while it is in use.
struct Resolver {
    const std::vector<std::pair<std::string, Manifest>>& manifests;
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::map<std::string, Scope> global_scopes;

    // "<manifest>:<name>" names a set or a permission of that manifest; inside a manifest's own
    // default set a bare name means one of its own permissions.
    Result<void> grant(std::string_view reference, std::string_view current_manifest, const Grant& grant_template) {
        // Split at the last colon, because a manifest's key may hold one itself:
        // "core:window:default" is the set "default" of the manifest "core:window".
        const auto colon = reference.rfind(':');
        const std::string_view key = colon == std::string_view::npos ? current_manifest : reference.substr(0, colon);
        const std::string_view name = colon == std::string_view::npos ? reference : reference.substr(colon + 1);
        const auto found = std::ranges::find(manifests, key, &std::pair<std::string, Manifest>::first);
        if (found == manifests.end()) return fail("unknown permission " + std::string(reference));
        const auto& [manifest_key, manifest_value] = *found;

        // The set's name is tried before the permissions. Each member is granted by a call of its
        // own with this manifest as the current one, so a bare member is looked up here and one
        // with a colon in the manifest it names. The first unknown member ends the whole grant.
        if (name == manifest_value.default_set.identifier) {
            for (const auto& member : manifest_value.default_set.permissions)
                if (auto granted = grant(member, manifest_key, grant_template); !granted.ok()) return granted;
            return {};
        }
        const auto permission = std::ranges::find(manifest_value.permissions, name, &Permission::identifier);
        if (permission == manifest_value.permissions.end()) return fail("unknown permission " + std::string(reference));
        const std::string group(group_of(manifest_key));
        for (const auto& command : permission->allowed_commands) {
            // The key has to equal the command name a call carries, since resolve_access looks it
            // up unchanged. Grants of several capabilities for one command pile up in this list,
            // and any of them can admit the call.
            allowed[group_command_name(group, command)].push_back(grant_template);
        }
        for (const auto& command : permission->denied_commands) {
            // A deny permission is granted like any other, and applies to the windows and web
            // views of the capability that lists it.
            denied[group_command_name(group, command)].push_back(grant_template);
        }
        // The scope belongs to the group as a whole: the grant's context and patterns are not
        // stored with it. Entries of several permissions are appended to one another, so none
        // replaces an earlier one.
        if (permission->scope_allow || permission->scope_deny) {
            Scope& scope = global_scopes[group];
            if (permission->scope_allow) std::ranges::copy(*permission->scope_allow, std::back_inserter(scope.allow));
            if (permission->scope_deny) std::ranges::copy(*permission->scope_deny, std::back_inserter(scope.deny));
        }
        return {};
    }
};

// The map's order, sorted by key, becomes the order of the vector. The values are moved out, while
// the keys are const inside a map and so are copied.
template <typename Value>
std::vector<std::pair<std::string, Value>> in_key_order(std::map<std::string, Value> map) {
    return {std::make_move_iterator(map.begin()), std::make_move_iterator(map.end())};
}

}  // namespace

Result<PermissionAuthority> build_permission_authority(std::span<const ManifestSetting> manifest_settings,
                                                       std::span<const CapabilitySetting> capability_settings) {
    // Gathered in a map first, so that a second manifest with the same key is noticed and the
    // result comes out sorted by key.
    std::map<std::string, Manifest> manifests;
    for (const auto& setting : manifest_settings) {
        auto manifest = build_manifest(setting);
        if (!manifest.ok()) return fail(manifest.error());
        if (!manifests.emplace(setting.key, std::move(manifest).value()).second)
            return fail("manifest " + std::string(setting.key) + " is defined twice");
    }
    PermissionAuthority authority;
    // This must be done before the resolver is made, as it looks references up in this very
    // vector.
    authority.manifests = in_key_order(std::move(manifests));

    Resolver resolver{authority.manifests, {}, {}, {}};
    for (const auto& capability : capability_settings) {
        auto windows = checked_label_patterns(capability.window_patterns, capability.identifier);
        if (!windows.ok()) return fail(windows.error());
        auto webviews = checked_label_patterns(capability.webview_patterns, capability.identifier);
        if (!webviews.ok()) return fail(webviews.error());
        // One grant stands for the whole capability, and a copy of it is filed under every command
        // that its permissions name.
        const Grant grant{
            .context = capability.context,
            .window_patterns = std::move(windows).value(),
            .webview_patterns = std::move(webviews).value(),
            .scope_id = std::nullopt,
        };
        for (const auto reference : capability.permissions) {
            // At this level there is no current manifest for a bare name to belong to, so it is
            // refused with a message that names the capability.
            if (reference.find(':') == std::string_view::npos)
                return fail("capability " + std::string(capability.identifier) + ": permission " + std::string(reference) +
                            " names no manifest");
            if (auto granted = resolver.grant(reference, {}, grant); !granted.ok()) return fail(granted.error());
        }
    }
    // Filled only once every capability has resolved; after a failure the caller gets the error
    // and no partial table. command_scopes and app_permissions keep their defaults.
    authority.resolved.allowed = in_key_order(std::move(resolver.allowed));
    authority.resolved.denied = in_key_order(std::move(resolver.denied));
    authority.resolved.global_scopes = in_key_order(std::move(resolver.global_scopes));
    return authority;
}

Result<PermissionAuthority> build_permission_authority() {
    return build_permission_authority(settings::manifest_settings(), settings::capability_settings());
}

// With the keys "core:event" and "opener" the result is "event" alone. The names are views into
// the manifests' keys, so they last only as long as that text does.
std::vector<std::string_view> built_in_groups(std::span<const ManifestSetting> manifests) {
    constexpr std::string_view prefix = "core:";
    std::vector<std::string_view> groups;
    for (const ManifestSetting& manifest : manifests)
        if (manifest.key.starts_with(prefix)) groups.push_back(manifest.key.substr(prefix.size()));
    return groups;
}

}  // namespace brambleton
