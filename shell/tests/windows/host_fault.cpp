// How the fault build makes the host's run fail on Windows: the main thread is already in the
// multi-threaded COM apartment, where the web view cannot live.
#include <objbase.h>

#include "../support/host_fault.hpp"

namespace brambleton {

void break_host_run() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

}  // namespace brambleton
