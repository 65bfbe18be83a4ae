/*
 * Builds one Link header value from the assets, picking them by file extension alone.
 */
#include "preload.hpp"

namespace brambleton {

std::string preload_links(std::span<const EmbeddedAsset> assets) {
    std::string links;
    for (const EmbeddedAsset& asset : assets) {
        std::string_view kind;
        if (asset.path.ends_with(".css")) kind = "as=style";
        else if (asset.path.ends_with(".woff2")) kind = "as=font; type=\"font/woff2\"; crossorigin";  // fonts are fetched in CORS mode
        else continue;
        // Tested on the text, not the index, so skipped assets leave no stray comma.
        if (!links.empty()) links += ", ";
        links.append("<").append(asset.path).append(">; rel=preload; ").append(kind);
    }
    return links;
}

}  // namespace brambleton
