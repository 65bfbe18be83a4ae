// A test build of the app that provokes one fatal start-up path, named by its first argument:
//   thread   the context thread cannot be created (an impossible stack size)
//   context  the context builder fails (a version that does not parse)
//   window   the configured window cannot be created (its page is not embedded)
//   host     the host's run call fails (the process is put in a state the host cannot run in)
// Any other argument runs the app unchanged.
#include <exception>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "backend.hpp"
#include "fatal_failure.hpp"
#include "lib.hpp"
#include "run_shell.hpp"
#include "startup.hpp"
#include "support/host_fault.hpp"

int main(int argc, char** argv) {
    using namespace brambleton;
    const std::string_view fault = argc > 1 ? argv[1] : "";
    StartupSeams seams = platform_seams();
    if (fault == "thread") seams.context_stack_size = std::numeric_limits<std::size_t>::max() / 2;
    if (fault == "context")
        seams.build_context = [](std::span<const EmbeddedAsset>) -> Result<AppContext> {
            return fail("the package version \"0.1\" is not a semantic version");
        };
    if (fault == "window")
        seams.build_context = [](std::span<const EmbeddedAsset> table) -> Result<AppContext> {
            AppContext context = build_app_context(table).value();
            context.config.windows.at(0).url = "missing.html";
            return context;
        };
    if (fault == "host") break_host_run();
    try {
        const Result<void> ran = run_shell_with(seams, dispatch_command);
        if (ran.ok()) end_process(EXIT_SUCCESS);
        end_with_failure(ran.error());
    } catch (...) {
        end_with_failure(caught_failure(std::current_exception()));
    }
}
