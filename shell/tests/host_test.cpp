#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_groups.hpp"
#include "host.hpp"
#include "page_scripts.hpp"
#include "permission_settings.hpp"
#include "shipped_app.hpp"
#include "startup.hpp"

namespace brambleton {
namespace {

Reply answer(const GroupTable& groups, std::string_view group, std::string_view command) {
    const BridgeCall call = make_bridge_call(group_command_name(group, command), Json::object(), "main", "main",
                                             CallerContext::local);
    return groups.at(std::string(group)).handler(command, call, {});
}

// A window platform with one window, "main", and nothing it can do.
WindowPlatform one_window() {
    return WindowPlatform{
        .labels = [] { return std::vector<std::string>{"main"}; },
        .facts = [](std::string_view label) -> std::optional<WindowFacts> {
            if (label != "main") return std::nullopt;
            return WindowFacts{};
        },
        .toggle_maximize = [](std::string_view) {},
        .hide = [](std::string_view) {},
        .prefers_dark_theme = [] { return false; },
    };
}

// The groups the program runs, registered as it registers them, the opener launching nothing.
std::vector<GroupRegistration> registered_groups() {
    return program_groups([] {
        const auto nothing = [](const auto&...) -> Result<void> { return {}; };
        return OpenerLauncher{.open_url = nothing, .open_path = nothing, .reveal_items = nothing};
    });
}

TEST(HostPieces, PagesGetTheGlobalScriptsThenTheDownloadHandOverThenTheGroupsScripts) {
    const std::vector<GroupRegistration> groups{
        opener_registration(true, [] { return OpenerLauncher{}; }),
        {.name = "quiet"},
        {.name = "extra", .page_scripts = {"one();", "two();"}},
    };
    std::vector<std::string_view> expected = shipped_context().global_scripts;
    expected.insert(expected.end(), {generated::download_handover_script, generated::opener_link_click_script,
                                     "one();", "two();"});
    EXPECT_EQ(scripts_for_pages(shipped_context(), groups), expected);
    EXPECT_EQ(scripts_for_pages(shipped_context(), {}).back(), generated::download_handover_script);
    EXPECT_NE(generated::download_handover_script.find("/__download"), std::string_view::npos);
}

TEST(HostPieces, EveryBuiltInGroupIsServedAndARegisteredGroupTakesItsNamesPlace) {
    const auto answering = [](std::string which) {
        return [which](const GroupStart&) -> GroupHandler {
            return [which](std::string_view command, const BridgeCall&, std::span<const Grant>) {
                return Reply::success(which + " " + std::string(command));
            };
        };
    };
    const std::vector<GroupRegistration> registered{
        {.name = "image", .commands = {"new"}, .start = answering("own image")},
        {.name = "clipboard", .commands = {"read"}, .start = answering("clipboard")},
    };
    const WindowPlatform windows = one_window();
    const GroupTable table = start_groups({shipped_context(), windows}, registered);

    std::vector<std::string> groups;
    for (const auto& [name, handler] : table) groups.push_back(name);
    EXPECT_EQ(groups, (std::vector<std::string>{"app", "clipboard", "event", "image", "menu", "path", "resources",
                                                "tray", "webview", "window"}));
    EXPECT_EQ(answer(table, "window", "get_all_windows").value, Json({"main"}));
    EXPECT_EQ(answer(table, "image", "new").value, "own image new");
    EXPECT_EQ(answer(table, "app", "name").value, shipped_context().package.name);
    EXPECT_EQ(answer(table, "menu", "new").value, unsupported_text("plugin:menu|new"));
}

// A group is declared in one place, its registration, which lists the commands its handler
// serves; its manifest in the permission table lists what pages may be granted, and the main
// window's capability grants it. They must agree: every served command is in the manifest, every
// other command of the manifest is answered as not supported (and no served one is), and every
// group has a grant, or a group would be served without leave or granted without being served.
TEST(HostPieces, EveryGroupServesWhatItsRegistrationListsAndItsManifestHoldsAndIsGranted) {
    const WindowPlatform windows = one_window();
    std::vector<GroupRegistration> registrations = built_in_registrations();
    for (GroupRegistration& group : registered_groups()) registrations.push_back(std::move(group));
    const auto& allowed = shipped_context().permissions->resolved.allowed;
    for (const GroupRegistration& group : registrations) {
        const auto manifest = std::ranges::find_if(settings::manifest_settings(), [&](const settings::ManifestSetting& m) {
            return m.key == group.name || m.key == "core:" + group.name;
        });
        ASSERT_NE(manifest, settings::manifest_settings().end()) << group.name << ": no manifest";
        const GroupHandler handler = group.start({shipped_context(), windows});
        for (const std::string_view command : manifest->commands) {
            const bool served = std::ranges::find(group.commands, command) != group.commands.end();
            const BridgeCall call = make_bridge_call(group_command_name(group.name, command), Json::object(), "main",
                                                     "main", CallerContext::local);
            const Reply reply = handler(command, call, {});
            const bool unsupported = !reply.ok && reply.value == unsupported_text(call.command);
            EXPECT_NE(served, unsupported) << call.command << (served ? ": listed, but not served" : ": not answered as not supported");
        }
        for (const std::string_view command : group.commands)
            EXPECT_NE(std::ranges::find(manifest->commands, command), manifest->commands.end())
                << group.name << "|" << command << ": served, but in no manifest";
        const std::string prefix = group_command_name(group.name, "");
        const bool granted = std::ranges::any_of(allowed, [&](const auto& entry) {
            return entry.first.starts_with(prefix) &&
                   std::ranges::any_of(entry.second, [](const Grant& grant) { return grant.window_patterns == std::vector<std::string>{"main"}; });
        });
        EXPECT_TRUE(granted) << group.name << ": no grant for the main window";
    }
}

// The groups a page can reach: the built-in ones the shell's script lists, and each one a script of
// its own adds as `shell.<group> = `. Read as text, as a page would get them.
std::set<std::string> page_interfaces(std::span<const std::string_view> scripts) {
    std::set<std::string> groups;
    for (const std::string_view script : scripts) {
        const std::string text(script);
        std::smatch list;
        if (std::regex_search(text, list, std::regex(R"(const BUILT_IN_GROUPS = \[([^\]]*)\])"))) {
            const std::string entries = list[1];
            const std::regex quoted("'([a-z]+)'");
            for (std::sregex_iterator it(entries.begin(), entries.end(), quoted), end; it != end; ++it)
                groups.insert((*it)[1]);
        }
        const std::regex added(R"(shell\.([a-z]+) = )");
        for (std::sregex_iterator it(text.begin(), text.end(), added), end; it != end; ++it) groups.insert((*it)[1]);
    }
    return groups;
}

// What does not line up between the groups the host serves, their manifests in the permission
// table ("core:<group>" for the built-in ones) and the interfaces pages get: each entry names the
// group and what it lacks.
std::vector<std::string> group_mismatches(const std::set<std::string>& served, const std::set<std::string>& manifests,
                                          const std::set<std::string>& interfaces) {
    std::vector<std::string> mismatches;
    const auto lacking = [&](const std::set<std::string>& having, const std::set<std::string>& other, std::string_view what) {
        for (const std::string& group : having)
            if (!other.contains(group)) mismatches.push_back(group + ": no " + std::string(what));
    };
    lacking(served, manifests, "manifest");
    lacking(served, interfaces, "page interface");
    lacking(manifests, served, "served group");
    lacking(interfaces, served, "served group");
    return mismatches;
}

// A group's registration, its manifest and its interface for pages must name the same groups, or
// a group is unreachable, ungranted or served without leave.
TEST(HostPieces, EveryServedGroupHasAManifestAndAPageInterfaceAndTheOtherWayRound) {
    const WindowPlatform windows = one_window();
    const std::vector<GroupRegistration> registered = registered_groups();
    std::set<std::string> served;
    for (const auto& [name, group] : start_groups({shipped_context(), windows}, registered)) served.insert(name);
    std::set<std::string> manifests;
    for (const settings::ManifestSetting& manifest : settings::manifest_settings()) {
        if (manifest.commands.empty()) continue;  // a set of other manifests' permissions ("core"), not a group
        std::string_view key = manifest.key;
        if (key.starts_with("core:")) key.remove_prefix(5);
        manifests.emplace(key);
    }
    const std::set<std::string> interfaces = page_interfaces(scripts_for_pages(shipped_context(), registered));

    EXPECT_EQ(group_mismatches(served, manifests, interfaces), std::vector<std::string>{});
    // The check itself: a group registered without its manifest or interface, and a manifest or
    // an interface without its group, are each seen.
    std::set<std::string> more_served = served;
    more_served.insert("clipboard");
    EXPECT_EQ(group_mismatches(more_served, manifests, interfaces),
              (std::vector<std::string>{"clipboard: no manifest", "clipboard: no page interface"}));
    std::set<std::string> more_manifests = manifests;
    more_manifests.insert("clipboard");
    EXPECT_EQ(group_mismatches(served, more_manifests, interfaces), std::vector<std::string>{"clipboard: no served group"});
    std::set<std::string> fewer_interfaces = interfaces;
    fewer_interfaces.erase("opener");
    EXPECT_EQ(group_mismatches(served, manifests, fewer_interfaces), std::vector<std::string>{"opener: no page interface"});
}

// The groups whose calls may block are answered off the event loop: the opener, which starts
// programs, and no built-in group, which only reads what the host knows.
TEST(HostPieces, WhichGroupsLeaveTheEventLoopIsDeclaredWhereTheyAreRegistered) {
    const WindowPlatform windows = one_window();
    std::vector<std::string> leaving;
    for (const auto& [name, group] : start_groups({shipped_context(), windows}, registered_groups()))
        if (group.leaves_event_loop) leaving.push_back(name);
    EXPECT_EQ(leaving, std::vector<std::string>{"opener"});
}

TEST(HostPieces, TheAssembledHostAnswersBothWindowGroupsFromTheBackendsFacts) {
    WindowFacts main_window;
    main_window.title = "brambleton";
    main_window.webview_size = {800, 600};
    const WindowPlatform windows{
        .labels = [] { return std::vector<std::string>{"main"}; },
        .facts = [&](std::string_view label) -> std::optional<WindowFacts> {
            if (label != "main") return std::nullopt;
            return main_window;
        },
        .toggle_maximize = [](std::string_view) {},
        .hide = [](std::string_view) {},
        .prefers_dark_theme = [] { return false; },
    };
    HostCore host;
    assemble_host(host, build_app_context(generated::page_table).value(), make_host_builder(),
                  HostPlatform{windows, DownloadPlatform{}, PostToEventLoop{}, OpenerLauncher{}});
    EXPECT_EQ(answer(host.groups, "window", "title").value, "brambleton");
    EXPECT_EQ(answer(host.groups, "window", "get_all_windows").value, Json({"main"}));
    EXPECT_EQ(answer(host.groups, "webview", "webview_size").value, Json({{"width", 800}, {"height", 600}}));
}

// An error that ends the app is shown over no window of the app's: each is hidden first, and the
// error is handed on as it was.
TEST(HostPieces, AnErrorThatEndsTheAppHidesEveryWindowFirst) {
    std::vector<std::string> hidden;
    WindowPlatform windows{
        .labels = [] { return std::vector<std::string>{"main", "second"}; },
        .facts = [](std::string_view) -> std::optional<WindowFacts> { return std::nullopt; },
        .toggle_maximize = [](std::string_view) {},
        .hide = [&](std::string_view label) { hidden.emplace_back(label); },
        .prefers_dark_theme = [] { return false; },
    };
    HostCore host;
    assemble_host(host, build_app_context(generated::page_table).value(), make_host_builder(),
                  HostPlatform{std::move(windows), DownloadPlatform{}, PostToEventLoop{}});
    const Error shown = with_windows_hidden(host, Error("the runtime went away"));
    EXPECT_EQ(hidden, (std::vector<std::string>{"main", "second"}));
    EXPECT_EQ(shown.message, "the runtime went away");
}

}  // namespace
}  // namespace brambleton
