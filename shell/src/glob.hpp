#pragma once
// The window patterns of the permission table and the opener's URL scope.

#include <string_view>

namespace brambleton {

// "*" matches any run of characters (the empty run too); every other character matches itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace brambleton
