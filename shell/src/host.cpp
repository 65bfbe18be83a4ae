/*
 * Builds the core of a running host from the program's builder and the backend's platform.
 * assemble_host is where the parts meet: it stores the windows and the context, gathers the page
 * scripts, starts the groups, and then takes over the remaining platform parts. Groups come from
 * the built-in registrations and the builder's own, keyed by name in one table.
 */
#include "host.hpp"

#include "command_groups.hpp"
#include "page_scripts.hpp"
#include "permission_settings.hpp"
#include "window_groups.hpp"

namespace brambleton {

HostBuilder make_host_builder() {
    // This default keeps the dispatcher callable for a program that sets none; calling an empty
    // std::function would throw.
    return HostBuilder{.groups = {}, .dispatcher = [](BridgeCall) -> std::optional<Reply> { return std::nullopt; }};
}

void register_group(HostBuilder& builder, GroupRegistration group) { builder.groups.push_back(std::move(group)); }

void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher) { builder.dispatcher = std::move(dispatcher); }

std::vector<GroupRegistration> built_in_registrations() {
    std::vector<GroupRegistration> served{app_registration(), path_registration(), window_registration(), webview_registration()};
    std::vector<GroupRegistration> registrations;
    for (const std::string_view group : built_in_groups()) {
        // The result follows the order of built_in_groups, and a name without a served
        // registration gets one that answers as unsupported.
        const auto found = std::ranges::find(served, group, &GroupRegistration::name);
        registrations.push_back(found != served.end() ? std::move(*found) : unsupported_registration(group));
    }
    return registrations;
}

std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const GroupRegistration> registered) {
    std::vector<std::string_view> scripts = context.global_scripts;
    scripts.push_back(generated::download_handover_script);
    for (const GroupRegistration& group : registered)
        scripts.insert(scripts.end(), group.page_scripts.begin(), group.page_scripts.end());
    // Only views are collected, so the script texts must outlive their use by the host, though the
    // registrations need not.
    return scripts;
}

GroupTable start_groups(const GroupStart& start, std::span<const GroupRegistration> registered) {
    GroupTable table;
    for (const GroupRegistration& group : built_in_registrations())
        table.insert_or_assign(group.name, RunningGroup{group.start(start), group.leaves_event_loop});
    // This loop runs second so that insert_or_assign replaces a built-in entry of the same name.
    // The replaced group's start function has been called by then all the same.
    for (const GroupRegistration& group : registered)
        table.insert_or_assign(group.name, RunningGroup{group.start(start), group.leaves_event_loop});
    return table;
}

void answer_requests_of_closing_window(HostCore& host, std::string_view label) {
    host.scheme_requests.finish_window(label, host.download_platform);
}

Error with_windows_hidden(const HostCore& host, Error failure) {
    for (const std::string& label : host.window_platform.labels()) host.window_platform.hide(label);
    return failure;
}

void assemble_host(HostCore& host, AppContext context, HostBuilder builder, HostPlatform platform) {
    // The windows and the context are moved in before start_groups runs, because GroupStart refers
    // to these members of `host` and not to the parameters.
    host.window_platform = std::move(platform.windows);
    host.context = std::move(context);
    host.dispatcher = std::move(builder.dispatcher);
    host.page_scripts = scripts_for_pages(host.context, builder.groups);
    host.groups = start_groups({host.context, host.window_platform}, builder.groups);
    host.download_platform = std::move(platform.download_platform);
    host.opener = std::move(platform.opener);
    host.scheme_requests.set_event_loop(std::move(platform.post_to_event_loop));
}

}  // namespace brambleton
