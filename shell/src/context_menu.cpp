/*
 * Walks the engine's menu once and collects the positions to keep, adding a separator only when a
 * later kept item proves it is needed.
 */
#include "context_menu.hpp"

#include <algorithm>

namespace brambleton {

std::vector<std::size_t> kept_menu_items(std::span<const MenuItem> items, const MenuRequest& request) {
    const auto keeps = [&](const MenuItem& item) {
        // Unnamed items go first, or an empty inspect_item would match them.
        if (item.name.empty()) return false;
        if (request.developer_tools && item.name == request.inspect_item) return true;
        return request.in_editable_field && std::ranges::find(request.editing_items, item.name) != request.editing_items.end();
    };
    std::vector<std::size_t> kept;
    bool separator_due = false;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (items[at].separator) {
            // Separators before the first kept item are forgotten. Cut, separator, Back,
            // separator, Paste keeps 0, 3 and 4.
            separator_due = !kept.empty();
            continue;
        }
        if (!keeps(items[at])) continue;
        if (separator_due) {
            // The last separator seen since the previous kept item stands for them all.
            for (std::size_t back = at; back-- > kept.back();)
                if (items[back].separator) {
                    kept.push_back(back);
                    break;
                }
            separator_due = false;
        }
        kept.push_back(at);
    }
    return kept;
}

}  // namespace brambleton
