#include "fatal_failure.hpp"

#include <cstdio>

#include "app_log.hpp"

namespace brambleton {
namespace {
thread_local std::string thread_name = "main";
}

FailureNotice FatalFailure::notice_for_player() const {
    return notice ? *notice : FailureNotice{std::string(kStartFailedHeadline), message};
}

FatalFailure fatal_failure(std::string message, std::source_location where) {
    return FatalFailure{.message = std::move(message), .where = where, .thread = thread_name, .afterword = {}, .notice = {}};
}

FatalFailure setup_failure(std::string_view error, std::optional<FailureNotice> notice, std::source_location where) {
    FatalFailure failure = fatal_failure("Failed to setup app: " + std::string(error), where);
    failure.notice = notice ? std::move(notice) : FailureNotice{std::string(kStartFailedHeadline), std::string(error)};
    return failure;
}

FatalFailure caught_failure(std::exception_ptr caught, std::source_location where) {
    try {
        std::rethrow_exception(caught);
    } catch (const LocatedError& error) {
        if (error.failure()) return *error.failure();
        return fatal_failure(error.what(), error.where());
    } catch (const std::exception& error) {
        return fatal_failure(error.what(), where);
    } catch (...) {
        return fatal_failure("unknown failure", where);
    }
}

Result<void, FatalFailure> catching_failure(const std::function<void()>& work, std::source_location where) {
    try {
        work();
        return {};
    } catch (...) {
        return fail(caught_failure(std::current_exception(), where));
    }
}

void set_current_thread_name(std::string_view name) { thread_name = name; }

std::string failure_report(const FatalFailure& failure) {
    std::string report = "thread '" + failure.thread + "' failed at " + failure.where.file_name() + ":" +
                         std::to_string(failure.where.line()) + ":" + std::to_string(failure.where.column()) + ":\n" +
                         failure.message + "\n";
    if (!failure.afterword.empty()) report += failure.afterword + "\n";
    return report;
}

void write_failure_report(const FatalFailure& failure) {
    const std::string report = failure_report(failure);
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    log_line("failure on thread '" + failure.thread + "' at " + failure.where.file_name() + ":" +
             std::to_string(failure.where.line()) + ": " + failure.message);
}

}  // namespace brambleton
