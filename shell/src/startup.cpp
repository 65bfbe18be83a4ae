#include "startup.hpp"

#include <cstdio>
#include <optional>

#include "backend.hpp"
#include "failure.hpp"
#include "host.hpp"

namespace brambleton {

void run_shell_with(const StartupSeams& seams, CommandDispatcher dispatcher) {
    HostBuilder builder = make_host_builder();
    register_service(builder, opener_registration(/*link_click_script=*/true));
    set_dispatcher(builder, std::move(dispatcher));

    // The context is built only once the builder is complete, on a thread with a large stack.
    const std::string thread_name(kContextThreadName);
    std::optional<AppContext> context;
    const Result<ThreadOutcome> ran = run_on_named_thread(thread_name, seams.context_stack_size, [&] {
        context.emplace(seams.build_context(generated::page_table));
    });
    if (!ran.ok()) fail_fatally("unable to create thread with 8MiB stack: " + ran.error());
    if (ran.value() == ThreadOutcome::failed || !context) {
        std::fputs("the generated app context failed during creation\n", stderr);
        end_process(kFatalExitCode);
    }

    const std::string error = run_host(std::move(builder), std::move(*context));
    fail_fatally("error while running the application: " + error);
}

}  // namespace brambleton
