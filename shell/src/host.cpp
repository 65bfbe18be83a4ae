#include "host.hpp"

#include "permission_settings.hpp"

namespace brambleton {

HostBuilder make_host_builder() {
    return HostBuilder{.services = {}, .dispatcher = [](BridgeCall) -> std::optional<Reply> { return std::nullopt; }};
}

void register_service(HostBuilder& builder, ServiceRegistration service) {
    builder.services.push_back(std::move(service));
}

void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher) { builder.dispatcher = std::move(dispatcher); }

ServiceRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher) {
    ServiceRegistration registration{
        .name = "opener",
        .start = [launcher = std::move(launcher)](const AppContext& context) { return opener_service(context, launcher()); },
        .page_scripts = {},
    };
    if (link_click_script) registration.page_scripts.push_back(generated::opener_link_click_script);
    return registration;
}

std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const ServiceRegistration> services) {
    std::vector<std::string_view> scripts = context.global_scripts;
    scripts.push_back(generated::download_handover_script);
    for (const ServiceRegistration& service : services)
        scripts.insert(scripts.end(), service.page_scripts.begin(), service.page_scripts.end());
    return scripts;
}

ServiceTable start_services(const AppContext& context, std::span<const ServiceRegistration> services,
                            ServiceHandler window, ServiceHandler webview) {
    ServiceTable table;
    for (const std::string_view group : built_in_groups()) table.emplace(group, unsupported_service());
    table.insert_or_assign("app", app_service(context));
    table.insert_or_assign("path", path_service());
    table.insert_or_assign("window", std::move(window));
    table.insert_or_assign("webview", std::move(webview));
    for (const ServiceRegistration& service : services) table.insert_or_assign(service.name, service.start(context));
    return table;
}

void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform) {
    WindowPlatform& windows = platform.windows;
    host.context = std::move(context);
    host.dispatcher = std::move(builder.dispatcher);
    host.page_scripts = scripts_for_pages(host.context, builder.services);
    // The window group gets its copy before the web-view group takes the original: the order in
    // which a call's arguments are evaluated is the compiler's choice.
    ServiceHandler window = window_service(windows);
    host.services = start_services(host.context, builder.services, std::move(window), webview_service(std::move(windows)));
    host.downloads = std::move(platform.downloads);
    host.scheme_requests.set_event_loop(std::move(platform.post_to_event_loop));
}

}  // namespace brambleton
