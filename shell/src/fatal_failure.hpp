#pragma once
// A failure that ends the app, as a value on its way to the one place that reports it and shows
// it to the player (the program's run_shell): its message, where and on which thread it arose,
// and what the player is told. Code that cannot return it (a toolkit's callback, the context
// builder on its thread) throws a LocatedError instead, which is caught and turned back into the
// value where its thread or its event loop hands it on.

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

// What the player is shown of a fatal failure: a dialog or message box with a headline and the detail.
struct FailureNotice {
    std::string headline;
    std::string detail;
};

// The headline when nothing more particular can be said.
inline constexpr std::string_view kStartFailedHeadline = "⚠️ 앱을 시작하지 못했어요";

struct FatalFailure {
    std::string message;
    std::source_location where;
    std::string thread;                   // the name of the thread it arose on
    std::string afterword;                // a last line of the report, after the located message
    std::optional<FailureNotice> notice;  // the player's text; by default kStartFailedHeadline and the message

    FailureNotice notice_for_player() const;
};

// A failure of `message` at `where`, on the calling thread.
FatalFailure fatal_failure(std::string message, std::source_location where = std::source_location::current());

// The host could not set up the app (its window, its web view): "Failed to setup app: " and the
// error; the player is told the error, or `notice` where there is more to say.
FatalFailure setup_failure(std::string_view error, std::optional<FailureNotice> notice = std::nullopt,
                           std::source_location where = std::source_location::current());

// The exception form of a FatalFailure, for code that cannot return one.
class LocatedError : public std::runtime_error {
public:
    explicit LocatedError(const std::string& message, std::source_location where = std::source_location::current())
        : std::runtime_error(message), where_(where) {}
    explicit LocatedError(FatalFailure failure)
        : std::runtime_error(failure.message), where_(failure.where), failure_(std::move(failure)) {}
    const std::source_location& where() const { return where_; }
    // The failure as raised, when it was raised as one.
    const std::optional<FatalFailure>& failure() const { return failure_; }

private:
    std::source_location where_;
    std::optional<FatalFailure> failure_;
};

// Runs `work`; what it throws comes back as the failure it stands for.
Result<void, FatalFailure> catching_failure(const std::function<void()>& work,
                                            std::source_location where = std::source_location::current());

// The failure a caught exception stands for, on the calling thread: a LocatedError's own, any
// other exception's text at `where` (where it was caught).
FatalFailure caught_failure(std::exception_ptr caught, std::source_location where = std::source_location::current());

// The name failures give the calling thread ("main" until a thread names itself).
void set_current_thread_name(std::string_view name);

// The report: on standard error "thread '<name>' failed at <file>:<line>:<column>:", the message
// and the afterword, each on a line of its own; in the log one line with the same facts.
std::string failure_report(const FatalFailure& failure);
void write_failure_report(const FatalFailure& failure);

}  // namespace brambleton
