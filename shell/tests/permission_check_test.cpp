/*
 * Checks how a page's call is judged: whether needs_check wants it looked up at all, which grants
 * resolve_access finds for it, how a refusal reads, and which URLs the opener's scope lets
 * through. Access is tested against two tables. The hand-built one isolates single rules, such as
 * a denial beating a grant, while the built one shows what the program's own settings really
 * grant.
 */
#include <gtest/gtest.h>

#include "permission_check.hpp"
#include "permission_settings.hpp"

namespace brambleton {
namespace {

using enum CallerContext;

// Built on first use and then shared by the tests, which only read it. Being static, it also keeps
// the scope pointer taken from it valid.
const PermissionAuthority& built_authority() {
    static const PermissionAuthority built = build_permission_authority().value();
    return built;
}

struct NeedsCheckCase {
    std::string_view command;
    CallerContext context;
    // Whether the app's own commands have permissions too; without them a local page calls such
    // commands unchecked.
    bool app_permissions;
    bool checked;
};

BridgeCall call_of(std::string_view command, std::string_view window, std::string_view webview, CallerContext context) {
    return make_bridge_call(std::string(command), Json::object(), std::string(window), std::string(webview), context);
}

// The prefix must be exactly "plugin:", so "plugin" and "Plugin:window|title" are treated like the
// app's own commands. Those are checked when the caller is remote or app_permissions is set. The
// channel fetch stays unchecked in all three of its rows.
constexpr NeedsCheckCase kNeedsCheckCases[] = {
    {"greet", local, false, false},
    {"greet", remote, false, true},
    {"greet", local, true, true},
    {"plugin:window|title", local, false, true},
    {"plugin:window|title", remote, false, true},
    {"plugin:", local, false, true},
    {"plugin", local, false, false},
    {"Plugin:window|title", local, false, false},
    {"__fetch_channel_data", local, false, false},
    {"__fetch_channel_data", remote, false, false},
    {"__fetch_channel_data", local, true, false},
};

TEST(NeedsCheck, FollowsCommandKindAndOrigin) {
    for (const auto& [command, context, app_permissions, checked] : kNeedsCheckCases) {
        PermissionAuthority authority;
        // Nothing but this flag is set, so the answer cannot depend on any grant in the table.
        authority.resolved.app_permissions = app_permissions;
        EXPECT_EQ(needs_check(authority, call_of(command, "main", "main", context)), checked)
            << command << (context == local ? " local" : " remote") << " app_permissions=" << app_permissions;
    }
}


// With the default empty list of web views, such a grant can admit a call by its window label
// alone.
Grant local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    return {local, std::move(windows), std::move(webviews), std::nullopt};
}

// Each entry serves one rule. The app name grant lists a window and a web view, either of which is
// enough. The print grant has no window patterns, so only the web view can satisfy it. Close is
// open to every window but denied to main, and the denial of title concerns remote pages only.
PermissionAuthority hand_built_authority() {
    PermissionAuthority authority;
    authority.resolved.allowed = {
        {"greet", {{remote, {"*"}, {}, std::nullopt}}},
        {"plugin:app|name", {local_grant({"main"}, {"side"})}},
        {"plugin:app|version", {local_grant({"main"}), local_grant({"ma*"}), local_grant({"other"})}},
        {"plugin:webview|print", {local_grant({}, {"preview-*"})}},
        {"plugin:window|close", {local_grant({"*"})}},
        {"plugin:window|title", {local_grant({"main"})}},
    };
    authority.resolved.denied = {
        {"plugin:window|close", {local_grant({"main"})}},
        {"plugin:window|title", {{remote, {"*"}, {}, std::nullopt}}},
    };
    return authority;
}

struct AccessCase {
    std::string_view command;
    std::string_view window;
    std::string_view webview;
    CallerContext context;
    std::optional<std::size_t> grants;  // how many grants admit the call; nothing when refused
};

// The count shows that matching does not stop at the first grant: version called from "main" fits
// both "main" and "ma*", hence 2, while "mine" fits none of the three patterns.
constexpr AccessCase kAccessCases[] = {
    {"plugin:window|title", "main", "main", local, 1},
    {"plugin:window|title", "main", "main", remote, std::nullopt},      // denied for remote pages
    {"plugin:window|title", "main2", "main", local, std::nullopt},     // other window
    {"plugin:window|title", "Main", "main", local, std::nullopt},
    {"plugin:window|titles", "main", "main", local, std::nullopt},     // absent
    {"plugin:window|close", "main", "main", local, std::nullopt},      // denial wins over the allowing grant
    {"plugin:window|close", "editor", "editor", local, 1},             // the denial does not cover this window
    {"plugin:app|version", "main", "main", local, 2},                  // every admitting grant travels
    {"plugin:app|version", "other", "x", local, 1},
    {"plugin:app|version", "mine", "x", local, std::nullopt},
    {"plugin:app|name", "main", "elsewhere", local, 1},                // the window admits it
    {"plugin:app|name", "popup", "side", local, 1},                    // the web view admits it
    {"plugin:app|name", "popup", "other", local, std::nullopt},
    {"plugin:webview|print", "main", "preview-1", local, 1},
    {"plugin:webview|print", "main", "main", local, std::nullopt},
    {"greet", "main", "main", remote, 1},
    {"greet", "main", "main", local, std::nullopt},                    // a remote grant admits remote pages only
};

TEST(ResolveAccess, DecidesByContextLabelsAndDenials) {
    const PermissionAuthority authority = hand_built_authority();
    for (const auto& [command, window, webview, context, grants] : kAccessCases) {
        const auto access = resolve_access(authority, call_of(command, window, webview, context));
        // This has to be an ASSERT, since the size is read from the result just below. A failing
        // row therefore ends the test, and the rows after it are not played.
        ASSERT_EQ(access.has_value(), grants.has_value())
            << command << " from " << window << "/" << webview << (context == local ? " local" : " remote");
        if (grants) EXPECT_EQ(access->size(), *grants) << command << " from " << window;
    }
}

// Only the presence of a count matters for these rows: the test using them does not compare the
// number. A misspelt command, an unknown group and an ungranted one are refused alike.
constexpr AccessCase kBuiltTableCases[] = {
    {"plugin:window|title", "main", "main", local, 1},
    {"plugin:opener|open_url", "main", "main", local, 1},
    {"plugin:window|set_title", "main", "main", local, std::nullopt},
    {"plugin:window|close", "main", "main", local, std::nullopt},
    {"plugin:webview|create_webview_window", "main", "main", local, std::nullopt},
    {"plugin:opener|open_path", "main", "main", local, std::nullopt},
    {"plugin:window|titel", "main", "main", local, std::nullopt},
    {"plugin:nosuch|thing", "main", "main", local, std::nullopt},
    {"plugin:window|title", "settings", "settings", local, std::nullopt},
    {"greet", "main", "main", remote, std::nullopt},
};

TEST(ResolveAccess, AdmitsTheMainWindowsOwnPageToItsDefaultSets) {
    for (const auto& [command, window, webview, context, grants] : kBuiltTableCases) {
        EXPECT_EQ(resolve_access(built_authority(), call_of(command, window, webview, context)).has_value(), grants.has_value())
            << command << " from " << window << (context == local ? " local" : " remote");
    }
}

// Walks the allowed table itself, so a newly granted command is covered without a new row.
TEST(ResolveAccess, RefusesEveryCommandToRemotePages) {
    for (const auto& [command, grants] : built_authority().resolved.allowed) {
        // The local call must succeed first, which shows that the refusal below comes from the
        // remote context alone. It also means that a command granted only to some window other
        // than main would fail here.
        EXPECT_TRUE(resolve_access(built_authority(), call_of(command, "main", "main", local)).has_value()) << command;
        EXPECT_FALSE(resolve_access(built_authority(), call_of(command, "main", "main", remote)).has_value()) << command;
    }
}

// The name goes in untouched: the trailing space of "greet " leaves two spaces in the text.
TEST(RefusalText, CarriesTheWholeName) {
    EXPECT_EQ(refusal_text("plugin:window|set_title"), "Command plugin:window|set_title not allowed by ACL");
    EXPECT_EQ(refusal_text("greet"), "Command greet not allowed by ACL");
    EXPECT_EQ(refusal_text("greet "), "Command greet  not allowed by ACL");
}

// An empty refusal means the URL is admitted; otherwise it holds the exact message expected.
struct OpenerCase {
    std::string_view url;
    std::optional<std::string_view> program;
    std::optional<std::string_view> refusal;
};

// A program given as an empty string still counts as given, so that message ends in "with " and
// nothing more. The URL is matched as it stands, so an upper-case scheme or a leading space is
// enough to have it refused.
constexpr OpenerCase kOpenerCases[] = {
    {"https://example.com/save?x=1", std::nullopt, std::nullopt},
    {"https://example.com", "firefox", std::nullopt},
    {"http://example.com", std::nullopt, std::nullopt},
    {"mailto:someone@example.com", std::nullopt, std::nullopt},
    {"tel:+82-2-123-4567", std::nullopt, std::nullopt},
    {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
    {"file:///etc/passwd", "gedit", "Not allowed to open url file:///etc/passwd with gedit"},
    {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
    {"ftp://example.com", "", "Not allowed to open url ftp://example.com with "},
    {"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
    {" https://example.com", std::nullopt, "Not allowed to open url  https://example.com"},
    {"", std::nullopt, "Not allowed to open url "},
};

TEST(OpenerScope, AdmitsTheFourUrlPatternsOnly) {
    const Scope* scope = global_scope(built_authority(), "opener");
    // The scope is dereferenced in every row, so a missing one has to stop the test here.
    ASSERT_NE(scope, nullptr);
    for (const auto& [url, program, refusal] : kOpenerCases) {
        const auto result = check_opener_url(*scope, url, program);
        EXPECT_EQ(result.ok(), !refusal.has_value()) << url;
        if (!result.ok() && refusal) EXPECT_EQ(result.error().message, *refusal) << url;
    }
}

TEST(OpenerScope, HonoursDenialsAndSkipsEntriesWithoutAUrlPattern) {
    const Scope scope{
        .allow = {Json::parse(R"({"url": "https://*"})"), Json::parse(R"({"path": "*"})"), Json::parse(R"("*")"),
                  Json::parse(R"({"url": 5})")},
        .deny = {Json::parse(R"({"url": "https://bad.example/*"})")},
    };
    EXPECT_TRUE(check_opener_url(scope, "https://good.example/", std::nullopt).ok());
    // Three separate grounds for refusal: a denial that overrides a matching allow entry, a URL
    // that no allow pattern covers, and an empty scope, which admits nothing.
    const std::pair<Scope, std::string_view> refused[] = {
        {scope, "https://bad.example/x"},
        {scope, "http://good.example/"},
        {Scope{}, "https://good.example/"},
    };
    for (const auto& [in_scope, url] : refused) {
        const Result<void> checked = check_opener_url(in_scope, url, std::nullopt);
        ASSERT_FALSE(checked.ok()) << url;
        EXPECT_EQ(checked.error().message, "Not allowed to open url " + std::string(url));
    }
}

}  // namespace
}  // namespace brambleton
