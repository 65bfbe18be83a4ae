#pragma once
// The program's own part of the shell: start-up, the command dispatcher and its one command.

#include <optional>
#include <string>
#include <string_view>

#include "bridge_call.hpp"

namespace brambleton {

// The greeting for `name`, inserted unchanged.
std::string greet(std::string_view name);

// The program's command dispatcher: the reply for a command it handles, nothing for any other
// name (the checkpoint then answers with the not-found text).
std::optional<Reply> dispatch_command(BridgeCall call);

// Starts the app and runs its event loop; ends the process when the window closes.
[[noreturn]] void run_shell();

}  // namespace brambleton
