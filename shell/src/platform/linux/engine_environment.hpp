#pragma once
// Switches that GTK and the web engine read from the environment. They are set in this process
// before GTK and the engine start, so the engine's own processes inherit them; a program the
// opener starts must get the environment the user started the app with, so every name set here is
// remembered and left out of that program's environment.

#include <gio/gio.h>

#include "gobject_ref.hpp"

namespace brambleton::gtk {

// Sets `name` unless the user has set it already (their own setting stands), and remembers it.
void set_engine_switch(const char* name, const char* value);
// Removes a switch set here again, once what read it has started.
void clear_engine_switch(const char* name);

// This process's environment without the switches set here, for a program started by argv.
StrvPtr environment_for_started_programs();
// The same for a program the desktop starts through a launch context.
void leave_engine_switches_out(GAppLaunchContext* context);

}  // namespace brambleton::gtk
