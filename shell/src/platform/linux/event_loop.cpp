// Reaching the event loop from other threads: GLib's main loop takes jobs from any thread.
#include <functional>
#include <memory>

#include "linux_host.hpp"

namespace brambleton::gtk {

PostToEventLoop post_to_event_loop(LinuxHost& host) {
    using Job = std::function<void()>;
    return [&host](Job job) {
        // The loop owns the job until it has run it. A failure must not unwind into GLib: it ends
        // the loop instead, like any other failure inside it.
        auto posted = std::make_unique<Job>([&host, job = std::move(job)] {
            if (auto ran = catching_failure(job); !ran.ok()) fail_from_loop(ran.error());
        });
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<Job*>(data))();
                return G_SOURCE_REMOVE;
            },
            posted.release(), [](gpointer data) { std::unique_ptr<Job>{static_cast<Job*>(data)}.reset(); });
    };
}

}  // namespace brambleton::gtk
