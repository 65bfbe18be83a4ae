/*
 * Reports failures to stderr and the log under the current thread's name, then either ends the
 * process or lets the caller go on. run_reporting_failure turns an exception into a report and
 * false, so none leaves the job's thread.
 */
#include "failure.hpp"

#include <cstdio>
#include <string>

#include "app_log.hpp"
#include "process_end.hpp"

namespace brambleton {
namespace {
thread_local std::string thread_name = "main";
}

void set_current_thread_name(std::string_view name) { thread_name = name; }
std::string_view current_thread_name() { return thread_name; }

void report_failure(std::string_view message, std::source_location where) {
    // Built whole and written in one call, so reports from several threads do not mix.
    std::string report = "thread '" + thread_name + "' failed at " + where.file_name() + ":" +
                         std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
                         std::string(message) + "\n";
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    log_line("failure on thread '" + thread_name + "' at " + where.file_name() + ":" + std::to_string(where.line()) +
             ": " + std::string(message));
}

void fail_fatally(std::string_view message, std::source_location where) {
    report_failure(message, where);
    end_process(kFatalExitCode);
}

void fail_app_setup(std::string_view error, std::source_location where) {
    fail_fatally("Failed to setup app: " + std::string(error), where);
}

}  // namespace brambleton

namespace brambleton {

bool run_reporting_failure(const std::function<void()>& job) {
    try {
        job();
        return true;
    } catch (const LocatedError& error) {
        // Uses the place the error carries, not this one.
        report_failure(error.what(), error.where());
    } catch (const std::exception& error) {
        report_failure(error.what());
    } catch (...) {
        report_failure("unknown failure");
    }
    return false;
}

void NamedThreadJob::run() {
    // Set before the job runs, so its failures are reported under this name. Read succeeded only
    // after the thread has finished.
    set_current_thread_name(name);
    succeeded = run_reporting_failure(*job);
}

}  // namespace brambleton
