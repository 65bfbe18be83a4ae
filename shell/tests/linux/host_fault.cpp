// How the fault build makes the host's run fail on Linux: no display to open.
#include <cstdlib>

#include "../support/host_fault.hpp"

namespace brambleton {

void break_host_run() {
    setenv("DISPLAY", "", 1);
    unsetenv("WAYLAND_DISPLAY");
}

}  // namespace brambleton
