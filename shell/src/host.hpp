#pragma once
// The seam between the program and the desktop host: what the program configures on a builder,
// and the calls each platform backend provides.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "bridge.hpp"
#include "core_services.hpp"

namespace brambleton {

struct ServiceRegistration {
    std::string name;                                             // the <service> of "plugin:<service>|..."
    std::function<ServiceHandler(const AppContext&)> start;       // run inside the host's run call
    std::vector<std::string_view> page_scripts;                   // added to every page the host loads
};

struct HostBuilder {
    std::vector<ServiceRegistration> services;
    CommandDispatcher dispatcher;
};

// A builder with the host's defaults: no service, and a dispatcher that handles no command.
HostBuilder make_host_builder();
void register_service(HostBuilder& builder, ServiceRegistration service);
void set_dispatcher(HostBuilder& builder, CommandDispatcher dispatcher);

// The opener service; `link_click_script` adds the script that hands web links to the system.
ServiceRegistration opener_registration(bool link_click_script);

// What every host's pages get, in order: the global scripts, the hand-over of downloads to the
// shell, then the scripts of the registered services.
std::vector<std::string_view> scripts_for_pages(const AppContext& context, std::span<const ServiceRegistration> services);

// The command groups every host offers: the app and path services, the platform's window and
// web-view services, the groups this shell serves nothing of, and the registered services (started
// here, and taking the place of a built-in group of the same name).
ServiceTable start_services(const AppContext& context, std::span<const ServiceRegistration> services,
                            ServiceHandler window, ServiceHandler webview);

// --- provided by each platform backend ---

// Builds the application and runs its event loop on the calling thread. On success the process
// ends from the loop; the call returns only when building fails, with the error's text.
std::string run_host(HostBuilder builder, AppContext context);

// The system's ways of opening URLs and files.
OpenerLauncher platform_opener_launcher();

enum class ThreadOutcome { finished, failed, not_created };
struct ThreadResult {
    ThreadOutcome outcome = ThreadOutcome::not_created;
    std::string os_error;  // when not created
};

// What a backend's named thread runs: the job, under the thread's name in failure reports.
struct NamedThreadJob {
    std::string name;
    const std::function<void()>* job = nullptr;
    bool succeeded = false;

    // Called first thing on the new thread; a job that throws is reported there and has failed.
    void run();
};

// Runs `job` on a new thread with the given name (at most 32 ASCII characters) and stack size,
// and waits for it. A job that throws has failed; its report has been written on that thread.
ThreadResult run_on_named_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& job);

}  // namespace brambleton
