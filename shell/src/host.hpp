#pragma once
// What the program configures on the desktop host's builder, and what every host builds from it
// (the page scripts, the group table, the core of a running host). What each platform backend
// supplies is in backend.hpp.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "backend.hpp"
#include "bridge.hpp"
#include "command_groups.hpp"
#include "download_store.hpp"
#include "scheme_requests.hpp"
#include "window_groups.hpp"

namespace brambleton {

// A command group as the program registers it, in one place: its name, how to start its handler,
// whether its calls may block, and what its pages get. Its commands are permitted by its manifest
// in permissions.json; its page-side interface is in shell/page-scripts/ (a test holds the three
// together).
struct GroupRegistration {
    std::string name;                                        // the <group> of "plugin:<group>|..."
    std::function<CommandGroup(const AppContext&)> start;    // run inside the host's run call
    std::vector<std::string_view> page_scripts;              // added to every page the host loads
    // Its calls may block (they start programs, wait for the system): answered on a worker, off
    // the event loop.
    bool leaves_event_loop = false;
};

struct HostBuilder {
    std::vector<GroupRegistration> groups;
    CommandDispatcher dispatcher;
};

// A builder with the host's defaults: no group, and a dispatcher that handles no command.
HostBuilder make_host_builder();
void register_group(HostBuilder& builder, GroupRegistration group);
void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher);

// The opener group, opening through `launcher` (the platform's, in the program); `link_click_script`
// adds the script that hands web links to the system.
GroupRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher);

// What every host's pages get, in order: the global scripts, the hand-over of downloads to the
// shell, then the scripts of the registered groups.
std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const GroupRegistration> groups);

// The command groups every host offers: every built-in group of the permission table (the app and
// path groups, the platform's window and web-view groups, and the groups this shell serves
// nothing of), and the registered groups (started here, and taking the place of a built-in group
// of the same name).
GroupTable start_groups(const AppContext& context, std::span<const GroupRegistration> groups,
                            CommandGroup window, CommandGroup webview);

// The part of a running host that is the same on every platform: the app's context, the routes of
// the bridge, the scripts every page gets, where downloads go and the requests of the app's scheme
// under way. A backend's host is this plus its engine's state. It stays where it was built: the
// groups refer into it.
struct HostCore {
    AppContext context;
    GroupTable groups;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;  // in the order every page gets them
    DownloadPlatform downloads;
    WindowPlatform window_platform;
    SavedCopies saved_copies;  // what this run stored, by the ids the pages were given
    OpenerLauncher opener;     // the system's, to show stored copies in their folder
    // The first error raised inside the event loop's callbacks, which ends the loop.
    HeldFailure held_failure;
    SchemeRequests scheme_requests;  // the last member: its workers read the others

    BridgeRoutes routes() const { return {groups, dispatcher}; }
    AppOriginServer origin_server() { return {context, routes(), downloads, saved_copies, opener}; }
};

// What a backend reports to the core of its host: its windows, its Downloads folder, how to reach
// its event loop from another thread, and the system's opener (which shows stored copies).
struct HostPlatform {
    WindowPlatform windows;
    DownloadPlatform downloads;
    PostToEventLoop post_to_event_loop;
    OpenerLauncher opener;
};

// The window labelled `label` is closing, `remaining` windows stay open: what its page handed over
// is stored and its requests answered before its web view goes. Whether it was the last, whose
// end ends the event loop.
bool close_window(HostCore& host, std::string_view label, std::size_t remaining);

// What the player sees of an error that ends the app is its message, not the app's windows
// behind it: every window hidden, and the error handed on.
Error with_windows_hidden(const HostCore& host, Error failure);

// Fills the host's core from what the program configured and what the backend reports.
void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform);

}  // namespace brambleton
