#include "startup.hpp"

#include <string>
#include <utility>
#include <variant>

namespace brambleton {

std::vector<GroupRegistration> program_groups(std::function<OpenerLauncher()> launcher) {
    return {opener_registration(/*link_click_script=*/true, std::move(launcher))};
}

FatalFailure run_shell_with(const StartupSeams& seams, CommandDispatcher dispatcher) {
    HostBuilder builder = make_host_builder();
    for (GroupRegistration& group : program_groups(seams.opener_launcher)) register_group(builder, std::move(group));
    set_dispatcher(builder, std::move(dispatcher));

    // The context is built only once the builder is complete, on a thread with a large stack.
    const std::string thread_name(kContextThreadName);
    std::optional<AppContext> context;
    const auto ran = seams.run_on_named_thread(thread_name, seams.context_stack_size, [&] {
        context.emplace(seams.build_context(generated::page_table));
    });
    if (!ran.ok()) return fatal_failure("unable to create thread with 8MiB stack: " + ran.error());
    if (const std::optional<FatalFailure>& failed = ran.value(); failed || !context) {
        // The thread's own report, then the start-up's word on it.
        FatalFailure failure = failed ? *failed : fatal_failure("the context thread returned no context");
        failure.afterword = "the generated app context failed during creation";
        return failure;
    }

    HostFailure ended = seams.run_host(std::move(builder), std::move(*context));
    if (auto* not_built = std::get_if<HostNotBuilt>(&ended))
        return fatal_failure("error while running the application: " + not_built->error);
    return std::get<FatalFailure>(std::move(ended));
}

}  // namespace brambleton
