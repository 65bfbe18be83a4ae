#pragma once
// What a page's response tells the engine to fetch at once: the style sheets and fonts that the
// page would otherwise ask for one after the other (page, then its style sheet's import, then
// each font once text needs it), so that its last paint is not held back by that chain.

#include <span>
#include <string>

#include "embedded_assets.hpp"

namespace brambleton {

// A Link header value preloading every style sheet and woff2 font of `assets`, in their order;
// empty when there is none.
std::string preload_links(std::span<const EmbeddedAsset> assets);

}  // namespace brambleton
