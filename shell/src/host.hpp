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
#include "backend.hpp"
#include "bridge.hpp"
#include "core_services.hpp"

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

// The command groups every host offers: the app and path services, the platform's window and
// web-view services, the groups this shell serves nothing of, and the registered services (started
// here, and taking the place of a built-in group of the same name).
ServiceTable start_services(const AppContext& context, std::span<const ServiceRegistration> services,
                            ServiceHandler window, ServiceHandler webview);

}  // namespace brambleton
