/*
 * Walks the text one sequence at a time: the lead byte decides the length and the range of the
 * second byte, and the first sequence that does not fit ends the walk. An empty text is valid.
 */
#include "utf8.hpp"

#include <cstddef>

namespace brambleton {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Where char is signed, a byte from 0x80 up would be negative and pass for ASCII without
        // the cast.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The ranges of well-formed sequences exclude overlong forms, surrogates and values
        // past U+10FFFF by bounding the second byte.
        std::size_t length = 0;
        // E0 80 80 fails, for example, as E0 raises the lower bound to 0xA0.
        unsigned char second_low = 0x80, second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) length = 2;
        else if (lead == 0xE0) length = 3, second_low = 0xA0;
        else if (lead == 0xED) length = 3, second_high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
        else if (lead == 0xF0) length = 4, second_low = 0x90;
        else if (lead == 0xF4) length = 4, second_high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
        else return false;
        // Must come before the bytes behind the lead are read.
        if (text.size() - i < length) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < second_low || second > second_high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace brambleton
