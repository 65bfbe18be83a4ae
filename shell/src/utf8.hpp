#pragma once

#include <string_view>

namespace brambleton {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view text);

}  // namespace brambleton
