/*
 * Checks a permission authority from two sides: the one the application really builds, and small
 * ones built from toy settings. The first half reads the shared result of authority(), comparing
 * its resolved table (allowed commands, denials, scopes) and its manifests with lists written out
 * by hand. The second half feeds build_toy() with chosen patterns and permission references, to
 * see what the builder refuses and how it turns a capability into grants and scopes. The
 * hand-written lists are compared with order, so a change to the real settings has to be matched
 * here at the same position.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "permission_check.hpp"
#include "permission_settings.hpp"

namespace brambleton {
namespace {

// Builds the real authority on first use and shares it among the tests, which only read it. If the
// build fails, value() throws inside the test that asked; the static then stays uninitialised, so
// the next caller tries the build again. References and pointers into the result stay valid until
// the program ends.
const PermissionAuthority& authority() {
    static const PermissionAuthority built = build_permission_authority().value();
    return built;
}

// The commands the default sets resolve to, in byte order of their full names. A name joins the
// manifest's last part and the command: allow-bundle-type in core:app becomes
// plugin:app|bundle_type. A new entry must go in at its sorted place, because the test compares
// the whole vector and not a set. The underscore sorts before lowercase letters, which matters
// when placing longer names.
const std::vector<std::string> kAllowedCommands = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title",
};

// Comparing whole vectors catches a missing, an extra, a repeated and a misplaced command in one
// check.
TEST(ResolvedTable, AllowsTheDefaultSetsInNameOrder) {
    std::vector<std::string> names;
    for (const auto& [name, grants] : authority().resolved.allowed) names.push_back(name);
    EXPECT_EQ(names, kAllowedCommands);
}

TEST(ResolvedTable, GrantsEachCommandOnceToMainFromLocalPagesOnly) {
    for (const auto& [name, grants] : authority().resolved.allowed) {
        // The fatal assertion stops the test before grants[0] is read from an empty list. It also
        // fails if a command collected a second grant, for example through two permissions that
        // name it.
        ASSERT_EQ(grants.size(), 1u) << name;
        EXPECT_EQ(grants[0].context, CallerContext::local) << name;
        EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"}) << name;
        // Main is granted through the window label alone; the web-view list stays empty.
        EXPECT_TRUE(grants[0].webview_patterns.empty()) << name;
        // No scope id fits the empty command_scopes table checked further down: the one scope
        // there is belongs to a whole plugin, not to a command.
        EXPECT_FALSE(grants[0].scope_id.has_value()) << name;
    }
}

// A permission that exists in a manifest must not put its command in the table by itself. The
// opener manifest has allow-open-path, for instance, but its default set does not list it, so
// plugin:opener|open_path has to be absent. The name greet covers a command without any plugin
// prefix.
TEST(ResolvedTable, LeavesOutCommandsOutsideTheDefaultSets) {
    for (const std::string_view absent : {"plugin:window|set_title", "plugin:window|close",
                                          "plugin:webview|create_webview_window", "plugin:opener|open_path",
                                          "plugin:app|app_hide", "greet"}) {
        EXPECT_FALSE(std::ranges::any_of(authority().resolved.allowed,
                                         [absent](const auto& entry) { return entry.first == absent; }))
            << absent;
    }
}

TEST(ResolvedTable, DeniesNothingAndScopesOnlyTheOpenerUrls) {
    const ResolvedTable& table = authority().resolved;
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_FALSE(table.app_permissions);
    ASSERT_EQ(table.global_scopes.size(), 1u);
    EXPECT_EQ(table.global_scopes[0].first, "opener");
    // The inner braces make each entry a JSON object with the single key url. The order counts,
    // since the scope is compared as a vector.
    const std::vector<Json> urls = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}},
                                    {{"url", "https://*"}}};
    EXPECT_EQ(table.global_scopes[0].second.allow, urls);
    EXPECT_TRUE(table.global_scopes[0].second.deny.empty());
    // The lookup gives a null pointer for a plugin without a scope, as the window line below
    // shows, so this must be a fatal check before the pointer is followed.
    ASSERT_NE(global_scope(authority(), "opener"), nullptr);
    EXPECT_EQ(global_scope(authority(), "opener")->allow, urls);
    EXPECT_EQ(global_scope(authority(), "window"), nullptr);
}

// What one manifest is expected to hold. The count covers allow and deny permissions together,
// while default_set lists references in the order the manifest gives them, which is not sorted.
struct ManifestCase {
    std::string key;
    std::size_t permission_count;
    std::vector<std::string> default_set;
};

// Rows stand in the order of the manifests in the authority, since the test pairs them by index.
// In core:event the count 8 is an allow and a deny for each of four commands; the opener's 7 is
// three such pairs plus allow-default-urls, which names no command. The core row has no
// permissions of its own: its default set points at the defaults of other manifests and so needs
// full references, where the other rows use bare identifiers of their own manifest.
const ManifestCase kManifests[] = {
    {"core", 0,
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
    {"core:app", 30,
     {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
      "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
    {"core:event", 8, {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image", 10, {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu", 44,
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items",
      "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
      "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
      "allow-set-checked", "allow-set-icon"}},
    {"core:path", 16,
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
      "allow-basename", "allow-is-absolute"}},
    {"core:resources", 2, {"allow-close"}},
    {"core:tray", 24,
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
      "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
      "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
    {"core:webview", 36,
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:window", 156,
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
      "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
      "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
      "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
      "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
      "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
      "allow-scene-identifier", "allow-internal-toggle-maximize"}},
    {"opener", 7, {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
};

TEST(Manifests, HoldEveryGroupWithItsDefaultSet) {
    const auto& manifests = authority().manifests;
    // Must be fatal, because the loop indexes both lists with the same i and would run past the
    // shorter one.
    ASSERT_EQ(manifests.size(), std::size(kManifests));
    std::size_t total = 0;
    for (std::size_t i = 0; i < manifests.size(); ++i) {
        const auto& [key, manifest] = manifests[i];
        EXPECT_EQ(key, kManifests[i].key);
        EXPECT_EQ(manifest.permissions.size(), kManifests[i].permission_count) << key;
        EXPECT_EQ(manifest.default_set.identifier, "default") << key;
        EXPECT_EQ(manifest.default_set.permissions, kManifests[i].default_set) << key;
        total += manifest.permissions.size();
    }
    // The sum of the counts in the table: 0 + 30 + 8 + 10 + 44 + 16 + 2 + 24 + 36 + 156 + 7.
    // Changing a row means changing this number too.
    EXPECT_EQ(total, 333u);
}

// Looks for an exact match of both names and returns null if either is unknown, so callers have to
// check first. The pointer leads into the shared authority and needs no freeing.
const Permission* find_permission(std::string_view manifest_key, std::string_view identifier) {
    for (const auto& [key, manifest] : authority().manifests) {
        if (key != manifest_key) continue;
        for (const auto& permission : manifest.permissions) {
            if (permission.identifier == identifier) return &permission;
        }
    }
    return nullptr;
}

TEST(Manifests, OrderPermissionsByIdentifierAllowBeforeDeny) {
    for (const auto& [key, manifest] : authority().manifests) {
        // The projection sorts by identifier alone, and "allow-" comes before "deny-" in that
        // order.
        EXPECT_TRUE(std::ranges::is_sorted(manifest.permissions, {}, &Permission::identifier)) << key;
        // Splits the list at the first denial; what precedes must be allowances and what follows
        // denials. An identifier with neither prefix fails one of the two checks: "default" would
        // sort before "deny-" and break the first. For the empty core manifest both ranges are
        // empty and pass.
        const auto first_deny = std::ranges::find_if(
            manifest.permissions, [](const Permission& permission) { return permission.identifier.starts_with("deny-"); });
        EXPECT_TRUE(std::all_of(manifest.permissions.begin(), first_deny,
                                [](const Permission& permission) { return permission.identifier.starts_with("allow-"); }))
            << key;
        EXPECT_TRUE(std::all_of(first_deny, manifest.permissions.end(),
                                [](const Permission& permission) { return permission.identifier.starts_with("deny-"); }))
            << key;
    }
}

// A permission and the commands it must allow or deny. Commands stand here as the manifest holds
// them, with underscores and without the plugin prefix.
struct NamedPermissionCase {
    std::string_view manifest;
    std::string_view identifier;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

const NamedPermissionCase kNamedPermissions[] = {
    {"core:menu", "allow-set-as-app-menu", {"set_as_app_menu"}, {}},
    {"core:menu", "deny-set-as-app-menu", {}, {"set_as_app_menu"}},
    {"core:app", "allow-toolkit-version", {"toolkit_version"}, {}},
    {"core:app", "deny-toolkit-version", {}, {"toolkit_version"}},
    {"core:window", "allow-set-visible-on-all-workspaces", {"set_visible_on_all_workspaces"}, {}},
    {"core:window", "deny-close", {}, {"close"}},
    {"core:resources", "allow-close", {"close"}, {}},
    {"opener", "allow-open-path", {"open_path"}, {}},
    {"opener", "deny-reveal-item-in-dir", {}, {"reveal_item_in_dir"}},
};

TEST(Manifests, NameEachCommandsPermissionsAfterIt) {
    for (const auto& [manifest, identifier, allowed, denied] : kNamedPermissions) {
        const Permission* permission = find_permission(manifest, identifier);
        ASSERT_NE(permission, nullptr) << manifest << " " << identifier;
        EXPECT_EQ(permission->allowed_commands, allowed) << identifier;
        EXPECT_EQ(permission->denied_commands, denied) << identifier;
        EXPECT_FALSE(permission->scope_allow.has_value()) << identifier;
    }
    // Identifiers use hyphens even where the command has underscores, so the command's own
    // spelling must find nothing.
    EXPECT_EQ(find_permission("core:app", "allow-toolkit_version"), nullptr);
}

// Ties the shape of a permission to its kind: it either names one command or, in the single case
// of allow-default-urls, carries a scope and no command.
TEST(Manifests, CarryNothingButCommandsExceptTheOpenerUrls) {
    for (const auto& [key, manifest] : authority().manifests) {
        for (const auto& permission : manifest.permissions) {
            EXPECT_FALSE(permission.description || permission.platforms || permission.version || permission.scope_deny)
                << permission.identifier;
            const bool opener_urls = key == "opener" && permission.identifier == "allow-default-urls";
            EXPECT_EQ(permission.scope_allow.has_value(), opener_urls) << permission.identifier;
            // The sum being 1 means that a permission allows one command or denies one, but never
            // does both.
            EXPECT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), opener_urls ? 0u : 1u)
                << permission.identifier;
        }
    }
    const Permission* urls = find_permission("opener", "allow-default-urls");
    ASSERT_NE(urls, nullptr);
    ASSERT_TRUE(urls->scope_allow.has_value());
    // The scope in the manifest and the one resolved for the plugin must be the same list, so that
    // granting the permission neither drops nor adds a URL.
    EXPECT_EQ(*urls->scope_allow, global_scope(authority(), "opener")->allow);
}

// Small hand-made settings for the building itself.
constexpr std::string_view kToyCommands[] = {"close", "title"};
// Close is left out of the default set on purpose for the tests below: it can then show up in a
// table only through an explicit permission.
constexpr std::string_view kToyDefault[] = {"allow-title"};
constexpr std::string_view kToyUrls[] = {R"({"url":"https://*"})"};
constexpr std::string_view kToyDeniedUrls[] = {R"({"url":"https://bad/*"})"};
constexpr settings::ScopePermissionSetting kToyScopes[] = {{"allow-urls", kToyUrls, kToyDeniedUrls}};
constexpr settings::ManifestSetting kToyManifests[] = {{"core:window", kToyCommands, kToyDefault, kToyScopes}};

// Builds an authority from the toy manifest and one local capability. The capability is a local
// variable, so the returned authority must not depend on it after the call; the tests read the
// result only afterwards.
Result<PermissionAuthority> build_toy(std::span<const std::string_view> windows, std::span<const std::string_view> webviews,
                              std::span<const std::string_view> permissions) {
    const settings::CapabilitySetting capability{"toy", CallerContext::local, windows, webviews, permissions};
    return build_permission_authority(kToyManifests, std::span(&capability, 1));
}

TEST(BuildingTheAuthority, RefusesLabelPatternsThatCannotMatchALabel) {
    constexpr std::string_view kMain[] = {"main"};
    constexpr std::string_view kGrant[] = {"core:window:default"};
    // Besides the empty pattern, these are byte sequences that are not well-formed UTF-8: stray or
    // cut-off bytes, overlong forms, a surrogate, and a value past the last code point.
    const std::string bad_patterns[] = {
        "", "\xFF", "ma\xC0\xAFin", "\x80", "\xE1\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\x80", "main\xC3",
    };
    for (const auto& bad : bad_patterns) {
        const std::string_view patterns[] = {bad};
        // The bad pattern is tried on one side while the other side is valid or empty, so a
        // refusal can be traced to the side under test.
        EXPECT_FALSE(build_toy(patterns, {}, kGrant).ok()) << "window pattern " << bad;
        EXPECT_FALSE(build_toy(kMain, patterns, kGrant).ok()) << "web-view pattern " << bad;
    }
    // The counterpart to the refused list: wildcards, text outside ASCII and the highest code
    // points must still be accepted, so that the check does not grow too strict.
    const std::string_view good_patterns[] = {"main", "*", "메인", "a*b", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF"};
    for (const auto good : good_patterns) {
        const std::string_view patterns[] = {good};
        EXPECT_TRUE(build_toy(patterns, patterns, kGrant).ok()) << good;
    }
}

TEST(BuildingTheAuthority, RefusesUnknownPermissions) {
    constexpr std::string_view kMain[] = {"main"};
    // Four ways to miss: an unknown permission in a known manifest, an unknown manifest, an
    // identifier without its manifest, and an underscore where allow-title has a hyphen.
    for (const std::string_view reference : {"core:window:allow-nothing", "core:nothing:default", "allow-title",
                                             "core:window:allow_title"}) {
        const std::string_view permissions[] = {reference};
        const auto built = build_toy(kMain, {}, permissions);
        ASSERT_FALSE(built.ok()) << reference;
        // The message has to quote the reference, so that a wrong settings entry can be found from
        // the error.
        EXPECT_NE(built.error().message.find(reference), std::string::npos) << built.error().message;
    }
}

// Follows three references through the builder: the default set expands to allow-title and allows
// plugin:window|title, deny-close yields a denial of plugin:window|close, and allow-urls adds no
// command but a scope filed under "window", the last part of core:window.
TEST(BuildingTheAuthority, ResolvesDenialsWebviewsAndScopes) {
    constexpr std::string_view kMain[] = {"main"};
    constexpr std::string_view kPreview[] = {"preview-*"};
    constexpr std::string_view kPermissions[] = {"core:window:default", "core:window:deny-close",
                                                 "core:window:allow-urls"};
    const PermissionAuthority built = build_toy(kMain, kPreview, kPermissions).value();
    // Allowed and denied entries carry the same grant, as both take their context and patterns
    // from the one capability.
    const Grant grant{CallerContext::local, {"main"}, {"preview-*"}, std::nullopt};
    const auto same = [](const Grant& a, const Grant& b) {
        return a.context == b.context && a.window_patterns == b.window_patterns &&
               a.webview_patterns == b.webview_patterns && a.scope_id == b.scope_id;
    };
    ASSERT_EQ(built.resolved.allowed.size(), 1u);
    EXPECT_EQ(built.resolved.allowed[0].first, "plugin:window|title");
    ASSERT_EQ(built.resolved.allowed[0].second.size(), 1u);
    EXPECT_TRUE(same(built.resolved.allowed[0].second[0], grant));
    ASSERT_EQ(built.resolved.denied.size(), 1u);
    EXPECT_EQ(built.resolved.denied[0].first, "plugin:window|close");
    ASSERT_EQ(built.resolved.denied[0].second.size(), 1u);
    EXPECT_TRUE(same(built.resolved.denied[0].second[0], grant));
    const Scope* scope = global_scope(built, "window");
    ASSERT_NE(scope, nullptr);
    // Parsed values are compared, so the space after the colon here makes no difference to the
    // compact text in the settings.
    EXPECT_EQ(scope->allow, (std::vector<Json>{Json::parse(R"({"url": "https://*"})")}));
    EXPECT_EQ(scope->deny, (std::vector<Json>{Json::parse(R"({"url": "https://bad/*"})")}));
}

}  // namespace
}  // namespace brambleton
