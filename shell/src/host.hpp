#pragma once
// What the program configures on the desktop host's builder, and what every host builds from it
// (the page scripts, the service table). What each platform backend supplies is in backend.hpp.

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
#include "window_services.hpp"

namespace brambleton {

// A builder with the host's defaults: no service, and a dispatcher that handles no command.
HostBuilder make_host_builder();
void register_service(HostBuilder& builder, ServiceRegistration service);
void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher);

// The opener service; `link_click_script` adds the script that hands web links to the system.
ServiceRegistration opener_registration(bool link_click_script);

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
// the bridge, the scripts every page gets and where downloads go. A backend's host is this plus
// its engine's state. It stays where it was built: the services refer into it.
struct HostCore {
    AppContext context;
    ServiceTable services;
    CommandDispatcher dispatcher;
    std::vector<std::string_view> page_scripts;  // in the order every page gets them
    DownloadPlatform downloads;

    BridgeRoutes routes() const { return {services, dispatcher}; }
    AppOriginServer origin_server() const { return {context, routes(), downloads}; }
};

// Fills the host's core from what the program configured and what the backend reports of its
// windows and its Downloads folder.
void assemble_host(HostCore& host, AppContext context, HostBuilder builder, WindowPlatform windows,
                   DownloadPlatform downloads);

}  // namespace brambleton
