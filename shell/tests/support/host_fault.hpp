#pragma once

namespace brambleton {

// Puts the process in a state in which the host's run call fails before any window exists.
void break_host_run();

// Sets a callback of the event loop, through the backend's own guard, to fail a moment after the
// loop starts: a failure that is no request's.
void fail_inside_event_loop();

}  // namespace brambleton
