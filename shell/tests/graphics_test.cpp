// Whether the window composites with GL and keeps the engine's GPU-buffer renderer: the decision
// over the facts a machine can report.
#include <gtest/gtest.h>

#include "graphics.hpp"

namespace brambleton {
namespace {

// Gives each node the same path, so cases differ only in the driver's name and in whether this
// process may open the node.
RenderNode node(std::string driver, bool usable = true) {
    return {.path = "/dev/dri/renderD128", .usable = usable, .kernel_driver = std::move(driver)};
}

// One machine's facts with the two answers they must lead to: the chosen mode, and whether GL
// still has to be asked.
struct CompositingCase {
    std::string_view label;
    GraphicsFacts facts;
    Compositing expected;
    bool asks_gl;  // whether GL must be asked for its renderer before deciding
};

// A row sets just the facts it needs. A GPU counts only if the same node is both usable and real:
// a usable vgem beside a closed amdgpu gives off, while adding a usable nvidia-drm to such a pair
// gives engine_default. "VKMS" checks that driver names compare without regard to case, and the
// empty name that an unknown driver is not taken for a virtual one.
const CompositingCase kCases[] = {
    {"no render node at all (a virtual machine, Xvfb in CI)", {}, Compositing::off, false},
    {"a render node this process may not open", {.render_nodes = {node("i915", false)}}, Compositing::off, false},
    {"only a virtual GEM device", {.render_nodes = {node("vgem")}}, Compositing::off, false},
    {"only a virtual mode-setting device", {.render_nodes = {node("VKMS")}}, Compositing::off, false},
    {"software GL forced despite a GPU", {.render_nodes = {node("amdgpu")}, .software_gl_forced = true},
     Compositing::off, false},
    {"a GPU whose renderer was not asked yet", {.render_nodes = {node("i915")}}, Compositing::engine_default, true},
    {"a GPU with its own renderer", {.render_nodes = {node("i915")}, .gl_renderer = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
     Compositing::engine_default, false},
    {"a render node whose driver is unknown, hardware renderer",
     {.render_nodes = {node("")}, .gl_renderer = "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"},
     Compositing::engine_default, false},
    {"a render node but llvmpipe draws (virtio without 3D)",
     {.render_nodes = {node("virtio_gpu")}, .gl_renderer = "llvmpipe (LLVM 15.0.6, 256 bits)"}, Compositing::off, false},
    {"softpipe", {.render_nodes = {node("virtio_gpu")}, .gl_renderer = "softpipe"}, Compositing::off, false},
    {"the classic software rasteriser", {.render_nodes = {node("nouveau")}, .gl_renderer = "Software Rasterizer"},
     Compositing::off, false},
    {"a vgem beside a GPU that may not be opened, then a usable GPU",
     {.render_nodes = {node("vgem"), node("i915", false), node("nvidia-drm")}, .gl_renderer = "NVIDIA GeForce GTX 1650/PCIe/SSE2"},
     Compositing::engine_default, false},
    {"a usable vgem beside an unusable GPU", {.render_nodes = {node("vgem"), node("amdgpu", false)}}, Compositing::off,
     false},
};

TEST(CompositingChoice, FollowsWhatTheSystemReports) {
    for (const CompositingCase& test : kCases) {
        const CompositingChoice choice = choose_compositing(test.facts);
        EXPECT_EQ(choice.mode, test.expected) << test.label << " (" << choice.reason << ")";
        // The GPU-buffer renderer goes with compositing: kept wherever a GPU draws, off elsewhere.
        EXPECT_EQ(choice.gpu_buffer_renderer, test.expected == Compositing::engine_default) << test.label;
        EXPECT_FALSE(choice.reason.empty()) << test.label;
        // Asked of the same facts on its own, as it must hold before any renderer is known. It is
        // true in one row, the usable i915 with no renderer name; a missing GPU or forced software
        // GL settles the matter without asking.
        EXPECT_EQ(needs_gl_renderer(test.facts), test.asks_gl) << test.label;
    }
}

TEST(CompositingChoice, NamesSoftwareRenderersWhateverTheirCase) {
    // The name may stand anywhere in the string, as in "Mesa softpipe", and in any case.
    for (const std::string_view renderer : {"llvmpipe (LLVM 15.0.6, 256 bits)", "LLVMPIPE", "Mesa softpipe",
                                            "Google SwiftShader", "Microsoft Basic Render Driver", "swrast"})
        EXPECT_TRUE(is_software_gl_renderer(renderer)) << renderer;
    // These must stay hardware: virgl passes drawing on to a real GPU, and an empty name is no
    // evidence of software drawing.
    for (const std::string_view renderer : {"Mesa Intel(R) Xe Graphics (TGL GT2)", "virgl (AMD Radeon)", "Apple M1",
                                            "NV167", ""})
        EXPECT_FALSE(is_software_gl_renderer(renderer)) << renderer;
}

}  // namespace
}  // namespace brambleton
