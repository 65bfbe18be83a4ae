#pragma once
// What the program configures on the desktop host's builder, and what every host builds from it
// (the page scripts, the group table, the core of a running host). What each platform backend
// supplies is in backend.hpp.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "app_origin.hpp"
#include "backend.hpp"
#include "bridge.hpp"
#include "fatal_failure.hpp"
#include "saved_copies.hpp"
#include "scheme_requests.hpp"

namespace brambleton {

// What a group's handler is started with, inside the host's run call: the app's context and the
// host's windows as its backend reports them.
struct GroupStart {
    const AppContext& context;
    const WindowPlatform& windows;
};

// A command group, declared in one place: its name (the <group> of "plugin:<group>|..."), the
// commands its handler serves, how to start that handler, whether its calls may block (they are
// then answered on a worker, off the event loop) and the page scripts only it needs. Its commands
// are permitted by its manifest in permissions.json and granted in the capabilities; a test holds
// the registration, the manifest and the grant together.
struct GroupRegistration {
    std::string name;
    std::vector<std::string_view> commands;
    std::function<GroupHandler(const GroupStart&)> start;
    bool leaves_event_loop = false;
    std::vector<std::string_view> page_scripts;  // added to every page the host loads
};

struct HostBuilder {
    std::vector<GroupRegistration> groups;
    CommandDispatcher dispatcher;
};

// A builder with the host's defaults: no group, and a dispatcher that handles no command.
HostBuilder make_host_builder();
void register_group(HostBuilder& builder, GroupRegistration group);
void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher);

// The host's built-in groups, one for each "core:<group>" manifest of the permission table, with
// the commands this shell serves of it (the app, path, window and web-view groups; of the others
// none, and a permitted call of theirs answers that it is not supported).
std::vector<GroupRegistration> built_in_registrations();

// What every host's pages get, in order: the global scripts, the hand-over of downloads to the
// shell, then the scripts of the registered groups.
std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const GroupRegistration> registered);

// The groups a host runs: the built-in ones and the registered ones, which take the place of a
// built-in group of the same name.
GroupTable start_groups(const GroupStart& start, std::span<const GroupRegistration> registered);

// The part of a running host that is the same on every platform: the app's context, the routes of
// the bridge, the scripts every page gets, where downloads go and the requests of the app's scheme
// under way. A backend's host is this plus its engine's state. It stays where it was built: the
// groups refer into it.
struct HostCore {
    AppContext context;
    GroupTable groups;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;  // in the order every page gets them
    DownloadPlatform download_platform;
    WindowPlatform window_platform;
    SavedCopies saved_copies;  // what this run stored, by the ids the pages were given
    OpenerLauncher opener;     // the system's, to show stored copies in their folder
    // The first failure raised inside the event loop's callbacks, which ends the loop: the one home
    // of such a failure, on every platform.
    HeldFailure held_failure;
    SchemeRequests scheme_requests;  // the last member: its workers read the others

    BridgeRoutes routes() const { return {groups, dispatcher}; }
    AppOriginServer origin_server() { return {context, routes(), download_platform, saved_copies, opener}; }
};

// What a backend reports to the core of its host: its windows, its Downloads folder, how to reach
// its event loop from another thread, and the system's opener (which shows stored copies).
struct HostPlatform {
    WindowPlatform windows;
    DownloadPlatform download_platform;
    PostToEventLoop post_to_event_loop;
    OpenerLauncher opener;
};

// The window labelled `label` is closing: what its page handed over is stored and its requests
// answered, before its web view goes.
void answer_requests_of_closing_window(HostCore& host, std::string_view label);

// What the player sees of an error that ends the app is its message, not the app's windows
// behind it: every window hidden, and the error handed on.
Error with_windows_hidden(const HostCore& host, Error failure);

// Fills the host's core from what the program configured and what the backend reports.
void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform);

}  // namespace brambleton
