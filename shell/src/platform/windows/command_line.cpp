/*
 * Quotes each argument and joins them with spaces into one command line; separately,
 * percent-encodes the characters that could split an unquoted URL.
 */
#include "command_line.hpp"

namespace brambleton::win32 {

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    // Backslashes are literal except before a quote, where they and the quote need escaping.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // Two backslashes before a quote become five, then the quote; before a letter they stay
        // two.
        quoted.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(character);
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring command_line(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (const std::wstring& argument : arguments) {
        // Even an empty argument yields a pair of quotes, so the line is empty only before the
        // first.
        if (!line.empty()) line.push_back(L' ');
        line += quote_argument(argument);
    }
    return line;
}

std::wstring url_for_system_handler(std::wstring_view url) {
    std::wstring encoded;
    for (const wchar_t character : url) {
        if (character <= L' ' || character == L'"' || character == 0x7F) {
            constexpr wchar_t kHex[] = L"0123456789ABCDEF";
            // Two digits suffice, since no character here exceeds 0x7F: a space becomes %20.
            encoded += {L'%', kHex[(character >> 4) & 0xF], kHex[character & 0xF]};
        } else {
            encoded.push_back(character);
        }
    }
    return encoded;
}

}  // namespace brambleton::win32
