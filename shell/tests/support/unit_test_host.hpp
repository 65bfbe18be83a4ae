#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host.hpp"

namespace brambleton {

inline constexpr std::string_view kUnitTestHostError = "no window system in unit tests";

// What the unit tests' opener was asked to open, in order.
std::vector<std::string>& opened_by_unit_test_opener();

}  // namespace brambleton
