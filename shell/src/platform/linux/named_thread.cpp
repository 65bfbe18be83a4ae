// Threads with a name and a chosen stack size, on POSIX threads.
#include <pthread.h>

#include <cstring>
#include <string>

#include "backend.hpp"
#include "named_thread_job.hpp"

namespace brambleton {
namespace {

void* thread_main(void* argument) {
    auto& work = *static_cast<NamedThreadJob*>(argument);
    // The OS keeps at most 15 characters of a thread's name; reports carry the whole name.
    pthread_setname_np(pthread_self(), work.name.substr(0, 15).c_str());
    work.run();
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() { pthread_attr_init(&attributes_); }
    ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_{};
};

// The system's reason for an error number, with the number, as the Windows backend keeps its codes.
std::string system_reason(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

}  // namespace

Result<void> run_on_named_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& job) {
    ThreadAttributes attributes;
    if (const int error = pthread_attr_setstacksize(attributes.get(), stack_size)) return fail(system_reason(error));
    NamedThreadJob work{std::string(name), &job, {}};
    pthread_t thread{};
    if (const int error = pthread_create(&thread, attributes.get(), thread_main, &work))
        return fail(system_reason(error));
    pthread_join(thread, nullptr);
    return work.ran;
}

}  // namespace brambleton
