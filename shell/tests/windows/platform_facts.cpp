/*
 * Gives tests the Windows answers: of these paths the absolute ones have both a drive and a
 * separator after it, and half the largest size is too big for a stack.
 */
#include "../support/platform_facts.hpp"

#include <limits>

namespace brambleton {

std::vector<std::pair<std::string_view, bool>> platform_absolute_path_cases() {
    return {{"C:\\saves\\Key.sav", true}, {"C:/", true}, {"/a", false}, {"C:saves", false}};
}

std::vector<std::size_t> platform_unreservable_stack_sizes() { return {std::numeric_limits<std::size_t>::max() / 2}; }

}  // namespace brambleton
