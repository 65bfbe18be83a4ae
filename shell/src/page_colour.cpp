/*
 * Finds a page's first colour by searching its text, with no HTML or CSS parser. The search
 * narrows in steps: the first style element, the declarations of its body rule, a background
 * declaration, then the first # colour in it that can be read. The steps hand on views into the
 * caller's HTML and copy nothing, and a step that finds nothing ends the search without a colour.
 * A configured colour skips the search altogether.
 */
#include "page_colour.hpp"

#include <cctype>
#include <charconv>

namespace brambleton {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n";

// The declarations of the first rule whose selector is exactly `body`.
std::optional<std::string_view> body_rule(std::string_view css) {
    // Every opening brace is tried in turn, and the text between it and the previous brace or
    // semicolon is taken as its selector. In "p{x}body {y}" the second brace is at 9 and the one
    // before it at 3, so the selector is "body " and, once trimmed, matches; the result is "y". A
    // list such as "html, body" does not match.
    for (std::size_t open = css.find('{'); open != std::string_view::npos; open = css.find('{', open + 1)) {
        // A brace at index 0 has nothing before it, and open - 1 would wrap around.
        const std::size_t before = open == 0 ? std::string_view::npos : css.find_last_of("{};", open - 1);
        const std::size_t selector_start = before == std::string_view::npos ? 0 : before + 1;
        std::string_view selector = css.substr(selector_start, open - selector_start);
        // For a selector of nothing but whitespace the search gives npos; the min turns that into
        // the whole length, so the view becomes empty instead of being cut past its end.
        selector.remove_prefix(std::min(selector.find_first_not_of(kWhitespace), selector.size()));
        selector.remove_suffix(selector.size() - std::min(selector.find_last_not_of(kWhitespace) + 1, selector.size()));
        if (selector != "body") continue;
        const std::size_t close = css.find('}', open);
        if (close == std::string_view::npos) return std::nullopt;
        return css.substr(open + 1, close - open - 1);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> hex_byte(std::string_view digits) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops quietly at the first character that is no hex digit, so the end is compared
    // too. Callers pass two digits, which keeps the value within 255.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// "#rgb" or "#rrggbb" at the start of `text`.
std::optional<Color> hex_colour(std::string_view text) {
    // The text must start with '#', which is stepped over unread. The whole run of digits is
    // counted first, so a colour of eight digits is passed over, not read as its first six.
    std::size_t length = 1;
    while (length < text.size() && std::isxdigit(static_cast<unsigned char>(text[length]))) ++length;
    const std::string_view digits = text.substr(1, length - 1);
    if (digits.size() == 6) {
        const auto r = hex_byte(digits.substr(0, 2)), g = hex_byte(digits.substr(2, 2)), b = hex_byte(digits.substr(4, 2));
        if (r && g && b) return Color{*r, *g, *b, 255};
    } else if (digits.size() == 3) {
        // In the short form each digit stands for a pair: "#1af" reads as 11, aa, ff, which is 17,
        // 170, 255.
        const auto doubled = [&](std::size_t i) { return hex_byte(std::string{digits[i], digits[i]}); };
        const auto r = doubled(0), g = doubled(1), b = doubled(2);
        if (r && g && b) return Color{*r, *g, *b, 255};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Color> page_base_colour(std::string_view html) {
    const std::size_t tag = html.find("<style");
    const std::size_t style_start = tag == std::string_view::npos ? tag : html.find('>', tag);
    if (style_start == std::string_view::npos) return std::nullopt;
    const std::size_t style_end = html.find("</style>", style_start);
    // Without a closing tag the rest of the document counts as style text.
    const auto rule = body_rule(html.substr(style_start + 1, style_end == std::string_view::npos
                                                                 ? html.npos
                                                                 : style_end - style_start - 1));
    if (!rule) return std::nullopt;
    // The background declaration (not background-image or the like), up to its end.
    for (std::size_t at = rule->find("background"); at != std::string_view::npos;
         at = rule->find("background", at + 1)) {
        std::string_view rest = rule->substr(at + std::string_view("background").size());
        const std::size_t colon = rest.find_first_not_of(kWhitespace);
        // Seven characters are compared because "-color:" is that long; "background-image:" fails
        // both tests and the search moves on to the next "background".
        if (colon == std::string_view::npos || (rest[colon] != ':' && rest.substr(colon, 7) != "-color:")) continue;
        // Cut at the semicolon, so that a colour of a later declaration is never taken for the
        // background's.
        rest = rest.substr(0, rest.find(';'));
        for (std::size_t hash = rest.find('#'); hash != std::string_view::npos; hash = rest.find('#', hash + 1))
            if (const auto colour = hex_colour(rest.substr(hash))) return colour;
    }
    return std::nullopt;
}

std::optional<Color> initial_background(const WindowConfig& config, std::string_view page_html) {
    if (config.background_color) return config.background_color;
    return page_base_colour(page_html);
}

}  // namespace brambleton
