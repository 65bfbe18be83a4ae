// The program on its platform: run_shell with the backend's functions, and the one place a fatal
// failure ends the process. Only the executables link this file; the core, its tests and the fuzz
// targets never call into a backend.
#include <cstdlib>

#include "backend.hpp"
#include "lib.hpp"
#include "run_shell.hpp"
#include "startup.hpp"
#include "window_plan.hpp"

namespace brambleton {

void end_with_failure(const Error& failure) {
    write_failure_report(failure);
    show_fatal_failure(app_title(generated::app_config()), notice_for_player(failure));
    end_process(kFatalExitCode);
}

StartupSeams platform_seams() {
    return StartupSeams{
        .context_stack_size = kContextThreadStackSize,
        .build_context = build_app_context,
        .run_on_named_thread = run_on_named_thread,
        .run_host = run_host,
        .opener_launcher = platform_opener_launcher,
    };
}

// The process ends here, whatever way the app went: with 0 once its last window has closed.
void run_shell() {
    const Result<void> ran = run_shell_with(platform_seams(), dispatch_command);
    if (ran.ok()) end_process(EXIT_SUCCESS);
    end_with_failure(ran.error());
}

}  // namespace brambleton
