// How the fault build makes the host fail on Linux: no display to open; a timer of GLib's loop,
// guarded as every callback of the backend is, that throws.
#include <cstdlib>
#include <stdexcept>

#include <glib.h>

#include "../support/host_fault.hpp"
#include "guarded.hpp"

namespace brambleton {
namespace {

gboolean fail_now(gpointer) { throw std::runtime_error("a callback of the event loop failed on purpose"); }

}  // namespace

void break_host_run() {
    setenv("DISPLAY", "", 1);
    unsetenv("WAYLAND_DISPLAY");
}

void fail_inside_event_loop() { g_timeout_add(500, gtk::guarded<fail_now>, nullptr); }

}  // namespace brambleton
