#pragma once

namespace brambleton {

// Puts the process in a state in which the host's run call fails before any window exists.
void break_host_run();

}  // namespace brambleton
