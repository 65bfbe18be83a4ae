#pragma once
// The program on its platform: start-up with the backend's functions in its seams, and the one
// place the process ends (run_shell.cpp). Only the executables link it; the core, its tests and
// the fuzz targets never call into a backend.

#include "fatal_failure.hpp"

namespace brambleton {

struct StartupSeams;

// Starts the app and runs its event loop; ends the process once the last window has closed, or
// with the error that stops the app.
[[noreturn]] void run_shell();

// The start-up's seams with the platform's own functions.
StartupSeams platform_seams();

// The one way an error ends the process: its report on standard error and in the log, then the
// player shown it, then exit code 101.
[[noreturn]] void end_with_failure(const Error& failure);

}  // namespace brambleton
