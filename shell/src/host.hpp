#pragma once
// What the program configures on the desktop host's builder, and what every host builds from it
// (the page scripts, the service table, the core of a running host). What each platform backend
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
#include "core_services.hpp"
#include "downloads.hpp"
#include "scheme_requests.hpp"
#include "window_services.hpp"

namespace brambleton {

// What the program hands the host: the services it registered and its command dispatcher.
struct ServiceRegistration {
    std::string name;                                             // the <service> of "plugin:<service>|..."
    std::function<ServiceHandler(const AppContext&)> start;       // run inside the host's run call
    std::vector<std::string_view> page_scripts;                   // added to every page the host loads
};

struct HostBuilder {
    std::vector<ServiceRegistration> services;
    CommandDispatcher dispatcher;
};

// A builder with the host's defaults: no service, and a dispatcher that handles no command.
HostBuilder make_host_builder();
void register_service(HostBuilder& builder, ServiceRegistration service);
void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher);

// The opener service, opening through `launcher` (the platform's, in the program); `link_click_script`
// adds the script that hands web links to the system.
ServiceRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher);

// What every host's pages get, in order: the global scripts, the hand-over of downloads to the
// shell, then the scripts of the registered services.
std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const ServiceRegistration> services);

// The command groups every host offers: every built-in group of the permission table (the app and
// path services, the platform's window and web-view services, and the groups this shell serves
// nothing of), and the registered services (started here, and taking the place of a built-in group
// of the same name).
ServiceTable start_services(const AppContext& context, std::span<const ServiceRegistration> services,
                            ServiceHandler window, ServiceHandler webview);

// The part of a running host that is the same on every platform: the app's context, the routes of
// the bridge, the scripts every page gets, where downloads go and the requests of the app's scheme
// under way. A backend's host is this plus its engine's state. It stays where it was built: the
// services refer into it.
struct HostCore {
    AppContext context;
    ServiceTable services;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;  // in the order every page gets them
    DownloadPlatform downloads;
    SchemeRequests scheme_requests;  // the last member: its workers read the others

    BridgeRoutes routes() const { return {services, dispatcher}; }
    AppOriginServer origin_server() const { return {context, routes(), downloads}; }
    // A request of the app's scheme, answered through `responder` now or later (scheme_requests.hpp).
    void serve(OriginRequest request, Responder responder) {
        scheme_requests.serve(origin_server(), std::move(request), std::move(responder));
    }
};

// What a backend reports to the core of its host: its windows, its Downloads folder, and how to
// reach its event loop from another thread.
struct HostPlatform {
    WindowPlatform windows;
    DownloadPlatform downloads;
    PostToEventLoop post_to_event_loop;
};

// Fills the host's core from what the program configured and what the backend reports.
void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform);

}  // namespace brambleton
