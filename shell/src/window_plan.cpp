// The one place that reads a window entry of the configuration. Keys this program does not offer
// are named in docs/configuration.md with the reason; they are read nowhere.
#include "window_plan.hpp"

#include <algorithm>

#include "page_colour.hpp"

namespace brambleton {
namespace {

SizeLimits size_limits(const WindowConfig& config) {
    SizeLimits limits;
    limits.min = {config.min_width.value_or(0), config.min_height.value_or(0)};
    if (config.max_width) limits.max.width = *config.max_width;
    if (config.max_height) limits.max.height = *config.max_height;
    // A maximum below the minimum cannot be met: the window keeps its minimum.
    limits.max = {std::max(limits.max.width, limits.min.width), std::max(limits.max.height, limits.min.height)};
    return limits;
}

LogicalSize within(LogicalSize size, const SizeLimits& limits) {
    return {std::clamp(size.width, limits.min.width, limits.max.width),
            std::clamp(size.height, limits.min.height, limits.max.height)};
}

StackingLayer stacking_layer(const WindowConfig& config) {
    // Asked for both, the window stays where the user can see it.
    if (config.always_on_top) return StackingLayer::above_others;
    if (config.always_on_bottom) return StackingLayer::below_others;
    return StackingLayer::normal;
}

Placement placement(const WindowConfig& config) {
    if (config.x && config.y) return Placement::at_position;
    return config.center ? Placement::centred : Placement::system_chooses;
}

}  // namespace

WindowPlan plan_window(const WindowConfig& config, std::string_view page_html) {
    WindowPlan plan;
    plan.label = config.label;
    plan.page_path = "/" + config.url;
    plan.title = config.title;
    plan.limits = size_limits(config);
    plan.client_size = within({config.width, config.height}, plan.limits);
    plan.placement = placement(config);
    if (plan.placement == Placement::at_position) plan.position = {*config.x, *config.y};
    plan.resizable = config.resizable;
    // A window whose size is fixed cannot be maximised either, on any platform.
    plan.maximizable = config.maximizable && config.resizable;
    plan.minimizable = config.minimizable;
    plan.closable = config.closable;
    plan.decorated = config.decorations;
    plan.layer = stacking_layer(config);
    plan.in_taskbar = !config.skip_taskbar;
    plan.focusable = config.focusable;
    plan.on_every_workspace = config.visible_on_all_workspaces;
    plan.content_protected = config.content_protected;
    plan.visible = config.visible;
    plan.focused = config.focus && config.focusable;
    plan.maximized = config.maximized;
    plan.fullscreen = config.fullscreen;

    plan.web_view.javascript = !config.javascript_disabled;
    plan.web_view.devtools = config.devtools.value_or(false);
    plan.web_view.user_agent = config.user_agent;
    plan.web_view.zoom_hotkeys = config.zoom_hotkeys_enabled;
    // The window's own drop handling taking files from the page leaves them with nobody here.
    plan.web_view.file_drops = config.drag_drop_enabled ? FileDrops::refused : FileDrops::to_page;
    // The window is opaque (transparent windows are not offered), and so is what it shows first.
    if (auto colour = initial_background(config, page_html)) {
        colour->a = 255;
        plan.web_view.first_colour = colour;
    }
    return plan;
}

Result<std::vector<WindowPlan>> plan_start_windows(const AppContext& context) {
    std::vector<WindowPlan> plans;
    for (const WindowConfig& config : context.config.windows) {
        if (!config.create) continue;
        const EmbeddedAsset* const page = find_asset(context.page_table, "/" + config.url);
        if (page == nullptr) return fail("the page \"" + config.url + "\" is not in the embedded page table");
        // A page that does not decompress fails when it is served; the window still opens.
        const std::string html = brotli_decompress(page->stored, page->original_size).value_or("");
        plans.push_back(plan_window(config, html));
    }
    return plans;
}

std::string app_title(const AppConfig& config) {
    return config.windows.empty() ? config.product_name : config.windows.front().title;
}

}  // namespace brambleton
