#pragma once
// The one way a fatal failure leaves the process: a report on standard error naming the thread,
// the source position and the message, then exit code 101.

#include <source_location>
#include <string_view>

namespace brambleton {

inline constexpr int kFatalExitCode = 101;

// The name failure reports give the current thread ("main" until a thread names itself).
void set_current_thread_name(std::string_view name);
std::string_view current_thread_name();

void report_failure(std::string_view message, std::source_location where = std::source_location::current());

// Writes a report and ends the process at once with exit code 101.
[[noreturn]] void fail_fatally(std::string_view message, std::source_location where = std::source_location::current());

// The host could not set up the app (its configured window, its web view): "Failed to setup app: "
// and the error, then exit code 101.
[[noreturn]] void fail_app_setup(std::string_view error, std::source_location where = std::source_location::current());

}  // namespace brambleton

#include <functional>
#include <stdexcept>
#include <string>

namespace brambleton {

// An error that remembers where it was raised, so its report can point there.
class LocatedError : public std::runtime_error {
public:
    explicit LocatedError(const std::string& message, std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}
    const std::source_location& where() const { return where_; }

private:
    std::source_location where_;
};

// Runs `job`; if it throws, writes the failure report of the current thread and returns false.
bool run_reporting_failure(const std::function<void()>& job);

// What a backend's named thread runs: the job, under the thread's name in failure reports.
struct NamedThreadJob {
    std::string name;
    const std::function<void()>* job = nullptr;
    bool succeeded = false;

    // Called first thing on the new thread; a job that throws is reported there and has failed.
    void run();
};

}  // namespace brambleton
