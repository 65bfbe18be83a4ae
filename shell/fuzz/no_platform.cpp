// What a platform backend supplies, for the fuzz targets: the start-up code shares the core
// library with what they drive, so these let it link. A fuzz target never starts a host, a thread
// or the system's opener, nor ends the process, so reaching any of them is a finding.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "backend.hpp"
#include "failure.hpp"
#include "host.hpp"

namespace brambleton {

std::string run_host(HostBuilder, AppContext) { __builtin_trap(); }
OpenerLauncher platform_opener_launcher() { __builtin_trap(); }
Result<ThreadOutcome> run_on_named_thread(std::string_view, std::size_t, const std::function<void()>&) { __builtin_trap(); }
void end_process(int) { __builtin_trap(); }

}  // namespace brambleton
