#include "named_thread_job.hpp"

namespace brambleton {

void NamedThreadJob::run() {
    set_current_thread_name(name);
    if (auto ran = catching_failure(*job); !ran.ok()) failure = ran.error();
}

}  // namespace brambleton
