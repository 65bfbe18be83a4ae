/*
 * Names the thread, runs the job and keeps its outcome in `ran`, ending the process if even that
 * throws.
 */
#include "named_thread_job.hpp"

namespace brambleton {

void NamedThreadJob::run() noexcept {
    try {
        set_current_thread_name(name);
        ran = catching_failure(*job);
    } catch (...) {
        end_without_report("a failure on a thread of its own could not be recorded");
    }
}

}  // namespace brambleton
