#pragma once
// What a backend's named thread runs: the job, under the thread's name in failure reports, with
// whatever it throws caught on that thread and handed back to the thread that waits for it.

#include <functional>
#include <string>

#include "fatal_failure.hpp"

namespace brambleton {

struct NamedThreadJob {
    std::string name;
    const std::function<void()>* job = nullptr;
    Result<void> ran;  // fails with what the job threw, if it did

    // Called first thing on the new thread; nothing escapes it.
    void run() noexcept;
};

}  // namespace brambleton
