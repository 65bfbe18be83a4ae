#pragma once
// How an error ends the app: it travels as a value up to the one place that reports it and shows
// it to the player (the program's run_shell). Code that cannot return it (a toolkit's callback)
// throws a LocatedError instead, which is caught and turned back into the value where its thread
// or its event loop hands it on; an exception a library throws is turned into one the same way.

#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "result.hpp"

namespace brambleton {

inline constexpr int kFatalExitCode = 101;

// The headline when nothing more particular can be said.
inline constexpr std::string_view kStartFailedHeadline = "⚠️ 앱을 시작하지 못했어요";

// What the player is told of `error`: its own notice, else kStartFailedHeadline and the message.
FailureNotice notice_for_player(const Error& error);

// The host could not set up the app (its window, its web view): "Failed to setup app: " and the
// error; the player is told the error, or `notice` where there is more to say.
Error setup_failure(std::string_view error, std::optional<FailureNotice> notice = std::nullopt,
                    std::source_location where = std::source_location::current());

// The host could not run the app at all (no apartment, no toolkit): "error while running the
// application: " and the error.
Error run_failure(std::string_view error, std::source_location where = std::source_location::current());

// The exception form of an Error, for code that cannot return one.
class LocatedError : public std::runtime_error {
public:
    explicit LocatedError(Error error) : std::runtime_error(error.message), error_(std::move(error)) {}
    const Error& error() const { return error_; }

private:
    Error error_;
};

// Runs `work`; what it throws comes back as the error it stands for.
Result<void> catching_failure(const std::function<void()>& work, std::source_location where = std::source_location::current());

// The error a caught exception stands for, on the calling thread: a LocatedError's own, any
// other exception's text at `where` (where it was caught).
Error caught_failure(std::exception_ptr caught, std::source_location where = std::source_location::current());

// Names the calling thread in its errors.
void set_current_thread_name(std::string_view name);

// The first error raised inside an event loop's callbacks, held until the loop can end with it:
// it must not unwind into the toolkit's code, which called the callback. Later ones are dropped.
class HeldFailure {
public:
    // Whether this was the first.
    bool hold(Error error);
    std::optional<Error> take() { return std::exchange(held_, std::nullopt); }
    bool holds() const { return held_.has_value(); }

private:
    std::optional<Error> held_;
};

// Ends the process with kFatalExitCode at once, having said `what` on standard error: for a failure
// that could not even be recorded (no memory left to say more), rather than std::terminate.
[[noreturn]] void end_without_report(std::string_view what) noexcept;

// The report: on standard error "thread '<name>' failed at <file>:<line>:<column>:", the message
// and the afterword, each on a line of its own; in the log one line with the same facts.
std::string failure_report(const Error& failure);
void write_failure_report(const Error& failure);

}  // namespace brambleton
