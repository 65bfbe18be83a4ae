#pragma once
// The colour a page paints first: what an empty window shows until the page has drawn, so that
// opening the app never flashes a light window before a dark page.

#include <optional>
#include <string_view>

#include "app_config.hpp"

namespace brambleton {

// The first colour of the background of the page's body rule (a #rgb or #rrggbb colour, also the
// first stop of a gradient); nothing when the page does not give one.
std::optional<Color> page_base_colour(std::string_view html);

// What the window shows before its page has painted: the configured colour, else the page's own.
std::optional<Color> initial_background(const WindowConfig& config, std::string_view page_html);

}  // namespace brambleton
