#include "startup.hpp"

#include <string>
#include <utility>

#include "command_groups.hpp"

namespace brambleton {

std::vector<GroupRegistration> program_groups(std::function<OpenerLauncher()> launcher) {
    return {opener_registration(/*link_click_script=*/true, std::move(launcher))};
}

Result<void> run_shell_with(const StartupSeams& seams, CommandDispatcher dispatcher) {
    HostBuilder builder = make_host_builder();
    for (GroupRegistration& group : program_groups(seams.opener_launcher)) register_group(builder, std::move(group));
    set_dispatcher(builder, std::move(dispatcher));

    // The context is built only once the builder is complete, on a thread with a large stack.
    const std::string thread_name(kContextThreadName);
    std::optional<Result<AppContext>> context;
    const auto ran = seams.run_on_named_thread(thread_name, seams.context_stack_size, [&] {
        context.emplace(seams.build_context(generated::page_table));
    });
    // A failure on the context's own thread is the thread's; any other, that it could not start.
    if (!ran.ok() && ran.error().thread != thread_name)
        return fail("unable to create thread with 8MiB stack: " + ran.error().message);
    if (!ran.ok() || !context || !context->ok()) {
        // The thread's own report, then the start-up's word on it.
        Error failure = !ran.ok() ? ran.error() : context ? context->error() : Error("the context thread returned no context");
        failure.afterword = "the generated app context failed during creation";
        return fail(std::move(failure));
    }
    return seams.run_host(std::move(builder), std::move(*context).value());
}

}  // namespace brambleton
