#include "host.hpp"

#include "permission_settings.hpp"

namespace brambleton {

HostBuilder make_host_builder() {
    return HostBuilder{.groups = {}, .dispatcher = [](BridgeCall) -> std::optional<Reply> { return std::nullopt; }};
}

void register_group(HostBuilder& builder, GroupRegistration group) {
    builder.groups.push_back(std::move(group));
}

void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher) { builder.dispatcher = std::move(dispatcher); }

GroupRegistration opener_registration(bool link_click_script, std::function<OpenerLauncher()> launcher) {
    GroupRegistration registration{
        .name = "opener",
        .start = [launcher = std::move(launcher)](const AppContext& context) { return opener_group(context, launcher()); },
        .page_scripts = {},
        .leaves_event_loop = true,
    };
    if (link_click_script) registration.page_scripts.push_back(generated::opener_link_click_script);
    return registration;
}

std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const GroupRegistration> groups) {
    std::vector<std::string_view> scripts = context.global_scripts;
    scripts.push_back(generated::download_handover_script);
    for (const GroupRegistration& group : groups)
        scripts.insert(scripts.end(), group.page_scripts.begin(), group.page_scripts.end());
    return scripts;
}

GroupTable start_groups(const AppContext& context, std::span<const GroupRegistration> groups,
                            CommandGroup window, CommandGroup webview) {
    GroupTable table;
    // The built-in groups answer on the spot: they read what the host knows.
    for (const std::string_view group : built_in_groups()) table.emplace(group, RunningGroup{unsupported_group()});
    table.insert_or_assign("app", RunningGroup{app_group(context)});
    table.insert_or_assign("path", RunningGroup{path_group()});
    table.insert_or_assign("window", RunningGroup{std::move(window)});
    table.insert_or_assign("webview", RunningGroup{std::move(webview)});
    for (const GroupRegistration& group : groups)
        table.insert_or_assign(group.name, RunningGroup{group.start(context), group.leaves_event_loop});
    return table;
}

bool close_window(HostCore& host, std::string_view label, std::size_t remaining) {
    host.scheme_requests.finish_window(label, host.downloads);
    return remaining == 0;
}

Error with_windows_hidden(const HostCore& host, Error failure) {
    for (const std::string& label : host.window_platform.labels()) host.window_platform.hide(label);
    return failure;
}

void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform) {
    WindowPlatform& windows = platform.windows;
    host.window_platform = windows;
    host.context = std::move(context);
    host.dispatcher = std::move(builder.dispatcher);
    host.page_scripts = scripts_for_pages(host.context, builder.groups);
    // The window group gets its copy before the web-view group takes the original: the order in
    // which a call's arguments are evaluated is the compiler's choice.
    CommandGroup window = window_group(windows);
    host.groups = start_groups(host.context, builder.groups, std::move(window), webview_group(std::move(windows)));
    host.downloads = std::move(platform.downloads);
    host.opener = std::move(platform.opener);
    host.scheme_requests.set_event_loop(std::move(platform.post_to_event_loop));
}

}  // namespace brambleton
