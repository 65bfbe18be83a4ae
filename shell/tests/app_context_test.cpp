/*
 * Compares the context built from the shipped configuration with the values and files the app is
 * meant to ship: identity, window settings, icons, page scripts, permissions, page and fonts. The
 * tests read the context through shipped_context(), and the window tests take its single window
 * entry from main_window(). Window flags and keys that must stay unset are checked from two
 * tables, so a failure names the configuration key. Icons and fonts are looked up under ICONS_DIR
 * and FRONTEND_DIR, so the source tree has to be there at run time. The last test builds a second
 * context and compares it with the shared one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "permissions.hpp"
#include "shared_fixtures.hpp"
#include "shipped_app.hpp"

namespace brambleton {
namespace {

const WindowConfig& main_window() {
    const auto& windows = shipped_context().config.windows;
    EXPECT_EQ(windows.size(), 1u);
    // The size check above only records a failure and goes on, so at() is needed here: with an
    // empty list it throws and fails the test, where an index would read past the end.
    return windows.at(0);
}

// Built from a pair of iterators, so zero bytes inside a font are kept and do not end the text.
std::string as_text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AppContext, CarriesTheIdentity) {
    const AppConfig& config = shipped_context().config;
    EXPECT_EQ(config.product_name, "brambleton");
    EXPECT_EQ(config.version, configured_version());
    EXPECT_EQ(config.identifier, "com.brambleton.app");
}

TEST(AppContext, CarriesThePackageRecordWithAParsedVersion) {
    const PackageInfo& package = shipped_context().package;
    EXPECT_EQ(package.name, "brambleton");
    EXPECT_EQ(package.package_name, "brambleton");
    EXPECT_EQ(package.authors, "you");
    // Only the length in bytes is compared; a mismatch prints the text itself.
    EXPECT_EQ(package.description.size(), 11u) << package.description;
    // The configured version, read apart as semantic versioning writes it.
    const std::string configured = configured_version();
    // The matches point into `configured`, so that string has to stay alive and unchanged until
    // the last part is read.
    std::smatch part;
    // The whole text must match, and the last two groups are optional: "1.2.3-beta.1+7" gives 1,
    // 2, 3, "beta.1" and "7". It is an ASSERT because std::stoull would throw on the empty parts
    // of a failed match.
    ASSERT_TRUE(std::regex_match(configured, part, std::regex(R"((\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?)")))
        << configured;
    // A group that took no part in the match converts to an empty string, so a plain "1.2.3"
    // expects an empty pre-release and build.
    EXPECT_EQ(package.version, (SemanticVersion{.major = std::stoull(part[1]), .minor = std::stoull(part[2]),
                                                .patch = std::stoull(part[3]), .pre_release = part[4], .build = part[5]}));
}

// One boolean setting: the pointer to member lets a single loop read any flag, and the key serves
// only to name the setting when it fails.
struct FlagCase {
    std::string_view key;
    bool WindowConfig::*field;
    bool expected;
};

// The loop sees only what is listed, so a flag added to WindowConfig goes unchecked until it has a
// row here.
const FlagCase kWindowFlags[] = {
    {"create", &WindowConfig::create, true},
    {"center", &WindowConfig::center, false},
    {"resizable", &WindowConfig::resizable, true},
    {"maximizable", &WindowConfig::maximizable, true},
    {"minimizable", &WindowConfig::minimizable, true},
    {"closable", &WindowConfig::closable, true},
    {"fullscreen", &WindowConfig::fullscreen, false},
    {"focus", &WindowConfig::focus, true},
    {"focusable", &WindowConfig::focusable, true},
    {"transparent", &WindowConfig::transparent, false},
    {"maximized", &WindowConfig::maximized, false},
    {"visible", &WindowConfig::visible, true},
    {"decorations", &WindowConfig::decorations, true},
    {"alwaysOnBottom", &WindowConfig::always_on_bottom, false},
    {"alwaysOnTop", &WindowConfig::always_on_top, false},
    {"visibleOnAllWorkspaces", &WindowConfig::visible_on_all_workspaces, false},
    {"contentProtected", &WindowConfig::content_protected, false},
    {"skipTaskbar", &WindowConfig::skip_taskbar, false},
    {"shadow", &WindowConfig::shadow, true},
    // Off on purpose: files dropped on the window must reach the page's own drop zone.
    {"dragDropEnabled", &WindowConfig::drag_drop_enabled, false},
    {"incognito", &WindowConfig::incognito, false},
    {"zoomHotkeysEnabled", &WindowConfig::zoom_hotkeys_enabled, false},
    {"browserExtensionsEnabled", &WindowConfig::browser_extensions_enabled, false},
    {"useHttpsScheme", &WindowConfig::use_https_scheme, false},
    {"javascriptDisabled", &WindowConfig::javascript_disabled, false},
    {"allowLinkPreview", &WindowConfig::allow_link_preview, true},
    {"disableInputAccessoryView", &WindowConfig::disable_input_accessory_view, false},
    {"generalAutofillEnabled", &WindowConfig::general_autofill_enabled, true},
    {"hiddenTitle", &WindowConfig::hidden_title, false},
    {"acceptFirstMouse", &WindowConfig::accept_first_mouse, false},
};

// A pointer to member, as in FlagCase, would fit optionals of one type only; a predicate hides
// what each optional holds.
struct UnsetCase {
    std::string_view key;
    std::function<bool(const WindowConfig&)> is_set;
};

// The question is whether a value is present, not what it is: a key set to zero or to an empty
// text would still fail.
const UnsetCase kUnsetWindowKeys[] = {
    {"x", [](const WindowConfig& w) { return w.x.has_value(); }},
    {"y", [](const WindowConfig& w) { return w.y.has_value(); }},
    {"minWidth", [](const WindowConfig& w) { return w.min_width.has_value(); }},
    {"minHeight", [](const WindowConfig& w) { return w.min_height.has_value(); }},
    {"maxWidth", [](const WindowConfig& w) { return w.max_width.has_value(); }},
    {"maxHeight", [](const WindowConfig& w) { return w.max_height.has_value(); }},
    {"theme", [](const WindowConfig& w) { return w.theme.has_value(); }},
    {"devtools", [](const WindowConfig& w) { return w.devtools.has_value(); }},
    {"backgroundThrottling", [](const WindowConfig& w) { return w.background_throttling.has_value(); }},
    {"backgroundColor", [](const WindowConfig& w) { return w.background_color.has_value(); }},
    {"preventOverflow", [](const WindowConfig& w) { return w.prevent_overflow.has_value(); }},
    {"windowEffects", [](const WindowConfig& w) { return w.window_effects.has_value(); }},
    {"trafficLightPosition", [](const WindowConfig& w) { return w.traffic_light_position.has_value(); }},
    {"userAgent", [](const WindowConfig& w) { return w.user_agent.has_value(); }},
    {"windowClassname", [](const WindowConfig& w) { return w.window_classname.has_value(); }},
    {"tabbingIdentifier", [](const WindowConfig& w) { return w.tabbing_identifier.has_value(); }},
    {"additionalBrowserArgs", [](const WindowConfig& w) { return w.additional_browser_args.has_value(); }},
    {"parent", [](const WindowConfig& w) { return w.parent.has_value(); }},
    {"proxyUrl", [](const WindowConfig& w) { return w.proxy_url.has_value(); }},
    {"dataDirectory", [](const WindowConfig& w) { return w.data_directory.has_value(); }},
    {"dataStoreIdentifier", [](const WindowConfig& w) { return w.data_store_identifier.has_value(); }},
    {"activityName", [](const WindowConfig& w) { return w.activity_name.has_value(); }},
    {"createdByActivityName", [](const WindowConfig& w) { return w.created_by_activity_name.has_value(); }},
    {"requestedBySceneIdentifier", [](const WindowConfig& w) { return w.requested_by_scene_identifier.has_value(); }},
};

TEST(MainWindow, IsTheOneEntryWithItsPageTitleAndSize) {
    const WindowConfig& window = main_window();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "brambleton");
    EXPECT_EQ(window.width, 800.0);
    EXPECT_EQ(window.height, 600.0);
    EXPECT_EQ(window.scroll_bar_style, ScrollBarStyle::default_style);
    EXPECT_EQ(window.title_bar_style, TitleBarStyle::visible);
}

TEST(MainWindow, HoldsEveryFlagOfItsEntry) {
    const WindowConfig& window = main_window();
    // EXPECT rather than ASSERT, so one run reports every flag that differs.
    for (const auto& [key, field, expected] : kWindowFlags) EXPECT_EQ(window.*field, expected) << key;
}

TEST(MainWindow, LeavesTheOptionalKeysUnset) {
    const WindowConfig& window = main_window();
    for (const auto& [key, is_set] : kUnsetWindowKeys) EXPECT_FALSE(is_set(window)) << key;
}

TEST(AppContext, PointsAtThePageAndListsTheIconsInOrder) {
    const AppConfig& config = shipped_context().config;
    EXPECT_EQ(config.frontend_dist, "../src");
    EXPECT_EQ(config.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
    // The icon list names files of the native project; a stale entry would break packaging later.
    for (const std::string& icon : config.icons)
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(ICONS_DIR).parent_path() / icon)) << icon;
}

TEST(AppContext, SetsNoContentSecurityPolicyAndNoAppIcon) {
    EXPECT_FALSE(shipped_context().config.content_security_policy.has_value());
    EXPECT_FALSE(shipped_context().app_icon.has_value());
}

TEST(AppContext, GivesPagesTheShellInterfaceAndThenTheOpeners) {
    ASSERT_TRUE(shipped_context().config.with_global_script);
    const auto& scripts = shipped_context().global_scripts;
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find("window.__SHELL__"), std::string_view::npos);
    EXPECT_EQ(scripts[0].find("shell.opener"), std::string_view::npos) << "the opener's script came first";
    // The opener's part extends the object the first script made, so it must come second.
    for (const std::string_view call : {"shell.core.group('opener')", "openPath", "openUrl", "revealItemInDir"})
        EXPECT_NE(scripts[1].find(call), std::string_view::npos) << call;
}

TEST(AppContext, HoldsThePermissionAuthority) {
    // The entries are keyed by command, so this number has to be changed when the shipped
    // permissions gain or lose an allowed command.
    EXPECT_EQ(shipped_context().permissions->resolved.allowed.size(), 94u);
    EXPECT_FALSE(shipped_context().permissions->manifests.empty());
}

TEST(PageTable, HoldsTheIndexPageOnly) {
    const auto table = shipped_context().page_table;
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].path, "/index.html");
    // Comparing addresses shows that the lookup returns the table's own entry and not a copy.
    EXPECT_EQ(find_asset(table, "/index.html"), &table[0]);
    // Paths match exactly: no missing slash, shortened ending, other case, trailing slash or bare
    // root is taken for the page.
    for (const std::string_view miss : {"index.html", "/index.htm", "/Index.html", "/index.html/", "/", ""})
        EXPECT_EQ(find_asset(table, miss), nullptr) << miss;
}

TEST(FontStore, ServesEveryFileOfTheFontFolderAsIs) {
    const std::filesystem::path fonts = std::filesystem::path(FRONTEND_DIR) / "fonts";
    std::set<std::string> on_disk;
    // Subfolders are not entered. The leading "/fonts/" gives each name the form of a stored path,
    // and a set makes the order of the directory listing irrelevant.
    for (const auto& entry : std::filesystem::directory_iterator(fonts))
        if (entry.is_regular_file()) on_disk.insert("/fonts/" + entry.path().filename().string());

    std::set<std::string> stored;
    for (const EmbeddedAsset& font : shipped_context().font_store) {
        stored.insert(std::string(font.path));
        EXPECT_EQ(font.original_size, font.stored.size()) << font.path;
        // EXPECT_TRUE on a comparison keeps a mismatch from printing whole binary files. The
        // stored path starts with a slash, so it can be appended to FRONTEND_DIR directly.
        EXPECT_TRUE(as_text(font.stored) == read_file(std::string(FRONTEND_DIR) + std::string(font.path)))
            << font.path << " differs from the file";
    }
    EXPECT_EQ(stored, on_disk);
    EXPECT_EQ(find_asset(shipped_context().page_table, "/fonts/fonts.css"), nullptr) << "fonts belong to their own store";
}

TEST(AppContext, IsBuiltAgainAlikeAndReportsItsBuildTime) {
    const auto start = std::chrono::steady_clock::now();
    const AppContext again = build_app_context(generated::page_table).value();
    // The time is recorded and printed but held to no limit, so a slow machine cannot fail the
    // test.
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty("context_build_microseconds", std::to_string(elapsed.count()));
    std::cout << "[ figures  ] app context built in " << elapsed.count() << " us\n";

    // A second build must not depend on anything the first one left behind.
    const auto names = [](const AppContext& built) {
        // Collects the command names in the container's own order; the grants behind each command
        // are not compared.
        std::vector<std::string> allowed;
        for (const auto& [command, grants] : built.permissions->resolved.allowed) allowed.push_back(command);
        return allowed;
    };
    EXPECT_EQ(names(again), names(shipped_context()));
    EXPECT_EQ(again.package.version, shipped_context().package.version);
    // Equal addresses, not just equal contents: both contexts refer to the same page table and the
    // same icon pixels, so building again copies neither.
    EXPECT_EQ(again.page_table.data(), shipped_context().page_table.data());
    EXPECT_EQ(again.default_window_icon.pixels.data(), shipped_context().default_window_icon.pixels.data());
}

}  // namespace
}  // namespace brambleton
