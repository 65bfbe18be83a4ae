// A test build of the app that provokes one failure, named by its first argument:
//   thread   the context thread cannot be created (an impossible stack size)
//   context  the context builder fails (a version that does not parse)
//   window   the configured window cannot be created (its page is not embedded)
//   host     the host's run call fails (the process is put in a state the host cannot run in)
//   loop     a callback of the event loop fails, outside any request, once the window is up
//   handlers the command "fail" fails in the dispatcher, on the event loop, and the opener's
//            open_url fails on the worker its calls leave the loop for: failures of one request
//            each, which the app answers and outlives
// Any other argument runs the app unchanged.
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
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
    if (fault == "loop") fail_inside_event_loop();
    CommandDispatcher dispatcher = dispatch_command;
    if (fault == "handlers") {
        dispatcher = [](BridgeCall call) -> std::optional<Reply> {
            if (call.command == "fail") throw std::runtime_error("the dispatcher failed on purpose");
            return dispatch_command(std::move(call));
        };
        seams.opener_launcher = [] {
            OpenerLauncher launcher = platform_opener_launcher();
            launcher.open_url = [](const std::string&, const std::optional<std::string>&) -> Result<void> {
                throw std::runtime_error("the opener failed on purpose");
            };
            return launcher;
        };
    }
    try {
        const Result<void> ran = run_shell_with(seams, std::move(dispatcher));
        if (ran.ok()) end_process(EXIT_SUCCESS);
        end_with_failure(ran.error());
    } catch (...) {
        end_with_failure(caught_failure(std::current_exception()));
    }
}
