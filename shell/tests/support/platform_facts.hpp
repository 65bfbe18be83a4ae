#pragma once
// What the core's tests expect that is the platform's own rule, not the program's.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace brambleton {

// Path texts with whether the platform counts them as absolute.
std::vector<std::pair<std::string_view, bool>> platform_absolute_path_cases();

// Stack sizes with which the platform cannot create a thread (Windows rounds small reservations up).
std::vector<std::size_t> platform_unreservable_stack_sizes();

}  // namespace brambleton
