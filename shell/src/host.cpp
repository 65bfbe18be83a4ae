#include "host.hpp"

#include "failure.hpp"

namespace brambleton {

HostBuilder make_host_builder() {
    return HostBuilder{.services = {}, .dispatcher = [](BridgeCall) -> std::optional<Reply> { return std::nullopt; }};
}

void register_service(HostBuilder& builder, ServiceRegistration service) {
    builder.services.push_back(std::move(service));
}

void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher) { builder.dispatcher = std::move(dispatcher); }

ServiceRegistration opener_registration(bool link_click_script) {
    ServiceRegistration registration{
        .name = "opener",
        .start = [](const AppContext& context) { return opener_service(context, platform_opener_launcher()); },
        .page_scripts = {},
    };
    if (link_click_script) registration.page_scripts.push_back(generated::opener_link_click_script);
    return registration;
}

void NamedThreadJob::run() {
    set_current_thread_name(name);
    succeeded = run_reporting_failure(*job);
}

}  // namespace brambleton
