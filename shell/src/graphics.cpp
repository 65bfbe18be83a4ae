/*
 * Decides from the render nodes and the GL renderer's name whether pages are composited as the
 * engine likes or with compositing and GPU buffers both off. choose_compositing goes through its
 * checks in order, and the first that applies gives the reason. needs_gl_renderer tells beforehand
 * whether a renderer name is still lacking that could change the outcome.
 */
#include "graphics.hpp"

#include <algorithm>
#include <array>

#include "ascii.hpp"

namespace brambleton {
namespace {

bool has_hardware_render_node(const GraphicsFacts& facts) {
    return std::ranges::any_of(facts.render_nodes, [](const RenderNode& node) {
        // A driver the system does not name is an empty string, which is not on the list, so a
        // usable node of that kind counts as hardware.
        return node.usable && !is_software_kernel_driver(node.kernel_driver);
    });
}

}  // namespace

bool is_software_kernel_driver(std::string_view driver) {
    // vgem and vkms are virtual devices for buffer sharing and mode setting; they draw nothing.
    constexpr std::array<std::string_view, 2> kVirtual = {"vgem", "vkms"};
    return std::ranges::find(kVirtual, ascii_lowercase(driver)) != kVirtual.end();
}

bool is_software_gl_renderer(std::string_view renderer) {
    constexpr std::array<std::string_view, 6> kSoftware = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "microsoft basic render driver"};
    const std::string name = ascii_lowercase(renderer);
    // The name may hold more than the rasteriser, so a part is enough: "llvmpipe (256 bits)"
    // matches "llvmpipe".
    return std::ranges::any_of(kSoftware, [&](std::string_view software) { return name.find(software) != std::string::npos; });
}

bool needs_gl_renderer(const GraphicsFacts& facts) {
    return !facts.software_gl_forced && has_hardware_render_node(facts) && !facts.gl_renderer;
}

CompositingChoice choose_compositing(const GraphicsFacts& facts) {
    // Where no GPU draws, neither compositing nor GPU buffers have anything to gain.
    const auto software = [](std::string_view reason) { return CompositingChoice{Compositing::off, false, reason}; };
    if (facts.software_gl_forced) return software("software GL was asked for");
    if (facts.render_nodes.empty()) return software("no GPU render node");
    if (!std::ranges::any_of(facts.render_nodes, &RenderNode::usable))
        return software("no render node this process may open");
    if (!has_hardware_render_node(facts)) return software("only render nodes without a GPU");
    // A renderer name that is absent does not switch compositing off: one usable "i915" node alone
    // gives engine_default.
    if (facts.gl_renderer && is_software_gl_renderer(*facts.gl_renderer)) return software("GL renders in software");
    return {Compositing::engine_default, true, "a GPU is usable"};
}

}  // namespace brambleton
