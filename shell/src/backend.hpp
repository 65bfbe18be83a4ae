#pragma once
// Everything a platform backend supplies, and nothing else. The core holds the logic; a backend
// adapts its toolkit and web engine to it through these calls (one source folder each under
// platform/).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "core_services.hpp"
#include "process_end.hpp"  // end_process, which the core's failure reports need too
#include "result.hpp"

namespace brambleton {

// What the program hands the host: the services it registered and its command dispatcher.
struct ServiceRegistration {
    std::string name;                                             // the <service> of "plugin:<service>|..."
    std::function<ServiceHandler(const AppContext&)> start;       // run inside the host's run call
    std::vector<std::string_view> page_scripts;                   // added to every page the host loads
};

struct HostBuilder {
    std::vector<ServiceRegistration> services;
    CommandDispatcher dispatcher;
};

// Builds the application and runs its event loop on the calling thread. On success the process
// ends from the loop; the call returns only when building fails, with the error's text.
std::string run_host(HostBuilder builder, AppContext context);

// The system's ways of opening URLs and files.
OpenerLauncher platform_opener_launcher();

enum class ThreadOutcome { finished, failed };

// Runs `job` on a new thread with the given name (at most 32 ASCII characters) and stack size,
// and waits for it. A job that throws has failed; its report has been written on that thread
// (a backend runs it through NamedThreadJob, failure.hpp). Fails with the system's reason when
// the thread cannot be created.
Result<ThreadOutcome> run_on_named_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& job);

}  // namespace brambleton
