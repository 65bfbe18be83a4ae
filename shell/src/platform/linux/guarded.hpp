#pragma once
// Every function the toolkit or the engine calls back goes through `guarded`: a failure must not
// unwind into their C code. A request's own failure is its answer (app_scheme.cpp); anything else
// that fails inside the event loop ends it, as every failure inside the loop does: held, then the
// app ends with its report (fail_from_loop).

#include <exception>
#include <type_traits>

#include "fatal_failure.hpp"

namespace brambleton::gtk {

// Ends the event loop with `failure`, which run_host then returns; the first one raised stands.
void fail_from_loop(Error failure) noexcept;

template <auto Callback>
struct Guarded;

template <typename Result, typename... Arguments, Result (*Callback)(Arguments...)>
struct Guarded<Callback> {
    static Result call(Arguments... arguments) noexcept {
        try {
            return Callback(arguments...);
        } catch (...) {
            try {
                fail_from_loop(caught_failure(std::current_exception()));
            } catch (...) {
                end_without_report("a failure inside the event loop could not be recorded");
            }
            if constexpr (!std::is_void_v<Result>) return Result{};
        }
    }
};

// `Callback` as the toolkit calls it: with the same parameters, never throwing.
template <auto Callback>
inline constexpr auto guarded = &Guarded<Callback>::call;

}  // namespace brambleton::gtk
