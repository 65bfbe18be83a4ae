/*
 * Turns what went wrong, given as a text or as a caught exception, into an Error value, and writes
 * such values out as reports. catching_failure passes whatever its job throws to caught_failure,
 * which picks the Error; setup_failure and run_failure build theirs from a text behind a fixed
 * prefix. write_failure_report sends the full report to standard error first and a one-line form
 * to the log after it. The thread's name is thread_local, so naming one thread leaves the others
 * at "main".
 */
#include "fatal_failure.hpp"

#include <cstdio>
#include <cstdlib>

#include "app_log.hpp"

namespace brambleton {
namespace {
thread_local std::string thread_name = "main";
}

const std::string& current_thread_name() { return thread_name; }

void set_current_thread_name(std::string_view name) { thread_name = name; }

FailureNotice notice_for_player(const Error& error) {
    return error.notice ? *error.notice : FailureNotice{std::string(kStartFailedHeadline), error.message};
}

Error setup_failure(std::string_view error, std::optional<FailureNotice> notice, std::source_location where) {
    Error failure = Error("Failed to setup app: " + std::string(error), where);
    // The player's text goes without the "Failed to setup app: " prefix, which only the report's
    // message carries.
    failure.notice = notice ? std::move(notice) : FailureNotice{std::string(kStartFailedHeadline), std::string(error)};
    return failure;
}

Error run_failure(std::string_view error, std::source_location where) {
    return Error("error while running the application: " + std::string(error), where);
}

Error caught_failure(std::exception_ptr caught, std::source_location where) {
    try {
        std::rethrow_exception(caught);
    } catch (const LocatedError& error) {
        // LocatedError is itself a std::exception, so this handler has to stand before the next
        // one, which would replace the error's own position with `where`.
        return error.error();
    } catch (const std::exception& error) {
        return Error(error.what(), where);
    } catch (...) {
        return Error("unknown failure", where);
    }
}

Result<void> catching_failure(const std::function<void()>& work, std::source_location where) {
    try {
        work();
        return {};
    } catch (...) {
        return fail(caught_failure(std::current_exception(), where));
    }
}

bool HeldFailure::hold(Error error) {
    // While one error is held the later ones are refused; once take() has emptied the slot, the
    // next call stores again and returns true.
    if (held_) return false;
    held_ = std::move(error);
    return true;
}

void end_without_report(std::string_view what) noexcept {
    std::fwrite(what.data(), 1, what.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // _Exit runs no destructors and no atexit handlers, and need not flush streams, hence the
    // explicit flush before it.
    std::_Exit(kFatalExitCode);
}

std::string failure_report(const Error& failure) {
    std::string report = "thread '" + failure.thread + "' failed at " + failure.where.file_name() + ":" +
                         std::to_string(failure.where.line()) + ":" + std::to_string(failure.where.column()) + ":\n" +
                         failure.message + "\n";
    if (!failure.afterword.empty()) report += failure.afterword + "\n";
    return report;
}

void write_failure_report(const Error& failure) {
    const std::string report = failure_report(failure);
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    log_line("failure on thread '" + failure.thread + "' at " + failure.where.file_name() + ":" +
             std::to_string(failure.where.line()) + ": " + failure.message);
}

}  // namespace brambleton
