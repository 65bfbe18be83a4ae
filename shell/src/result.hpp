#pragma once
// What a call that can fail returns: its value, or the Error that says what failed and where
// (std::expected only arrives with C++23). A failure is written `return fail("why");`, which
// records the caller's source position and thread, or `return fail(error);` to hand one on; a
// success `return value;` (or `return {};` where there is no value). Protocol refusals are not
// errors: they are the replies and responses the protocol sends.

#include <concepts>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace brambleton {

// What the player is shown of an error that ends the app: a dialog or message box with a headline
// and the detail.
struct FailureNotice {
    std::string headline;
    std::string detail;
};

// The name errors give the calling thread ("main" until a thread names itself).
const std::string& current_thread_name();

// The one error value of the program: what failed, where and on which thread it arose, and, for
// an error that ends the app, what the player is told and a last line for the report. Made one way
// only, by its constructor, which records the thread.
struct Error {
    explicit Error(std::string what, std::source_location at = std::source_location::current())
        : message(std::move(what)), where(at), thread(current_thread_name()) {}

    std::string message;
    std::source_location where;
    std::string thread;                   // the name of the thread it arose on
    std::string afterword;                // a last line of the report, after the located message
    std::optional<FailureNotice> notice;  // the player's text; by default a headline and the message
};

// An error on its way into a Result of whatever value type the function returns.
struct [[nodiscard]] Failure {
    Error error;
};

inline Failure fail(Error error) { return {std::move(error)}; }
inline Failure fail(std::string message, std::source_location where = std::source_location::current()) {
    return {Error(std::move(message), where)};
}

template <typename T>
class [[nodiscard]] Result {
public:
    template <typename U = T>
        requires std::constructible_from<T, U&&> && (!std::same_as<std::remove_cvref_t<U>, Result>) &&
                 (!std::same_as<std::remove_cvref_t<U>, Failure>)
    Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    // Asking a failed result for its value, or a successful one for its error, throws.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// A call that has nothing to return but can fail.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.error)) {}

    bool ok() const { return !error_.has_value(); }
    const Error& error() const { return error_.value(); }

private:
    std::optional<Error> error_;
};

}  // namespace brambleton
