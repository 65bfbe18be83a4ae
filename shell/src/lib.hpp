#pragma once
// The program's own part of the shell: start-up, the command dispatcher and its one command. The
// dispatcher and greet are plain core code (lib.cpp); run_shell and the fatal end bind the
// program to its platform's backend (run_shell.cpp), which only the executables link.

#include <optional>
#include <string>
#include <string_view>

#include "bridge_call.hpp"
#include "fatal_failure.hpp"

namespace brambleton {

struct StartupSeams;

// The greeting for `name`, inserted unchanged.
std::string greet(std::string_view name);

// The program's command dispatcher: the reply for a command it handles, nothing for any other
// name (the checkpoint then answers with the not-found text).
std::optional<Reply> dispatch_command(BridgeCall call);

// Starts the app and runs its event loop; ends the process when the window closes.
[[noreturn]] void run_shell();

// The start-up's seams with the platform's own functions.
StartupSeams platform_seams();

// The one way a fatal failure ends the process: its report on standard error and in the log, then
// the player shown it, then exit code 101.
[[noreturn]] void end_with_failure(const Error& failure);

}  // namespace brambleton
