#pragma once
// The program's own commands: its dispatcher and its one command, greet. How the program starts
// and ends on its platform is run_shell.hpp.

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

}  // namespace brambleton
