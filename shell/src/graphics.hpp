#pragma once
// Whether the GL that the web engine would draw with runs in software on this machine, decided
// from what the system reports. Compositing a page with GL pays off on a GPU; on a software
// rasteriser (llvmpipe and the like) it costs the start-up more than a second and tens of MiB, so
// there the window draws its page without it, and without the engine's renderer that hands frames
// over in GPU buffers (DMA-BUF): with no GPU nothing is ever shared with one, and setting that
// renderer up still costs the start tens of milliseconds and some MiB.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brambleton {

// A DRM render node, the device file through which a program reaches a GPU for drawing.
struct RenderNode {
    std::string path;           // "/dev/dri/renderD128"
    bool usable = false;        // this process may open it for reading and writing
    std::string kernel_driver;  // "i915", "amdgpu", "vgem", ...; empty when the system does not say
};

struct GraphicsFacts {
    std::vector<RenderNode> render_nodes;
    bool software_gl_forced = false;         // the user told the GL library to draw in software
    std::optional<std::string> gl_renderer;  // what GL names as its renderer, when it was asked
};

enum class Compositing { engine_default, off };

struct CompositingChoice {
    Compositing mode = Compositing::engine_default;
    bool gpu_buffer_renderer = true;  // false: the engine is told not to set up its DMA-BUF renderer
    std::string_view reason;
};

// Kernel drivers that give a render node with no GPU behind it.
bool is_software_kernel_driver(std::string_view driver);
// GL renderers that rasterise on the CPU.
bool is_software_gl_renderer(std::string_view renderer);

// Whether GL is asked for its renderer: only when the render nodes alone cannot tell.
bool needs_gl_renderer(const GraphicsFacts& facts);

CompositingChoice choose_compositing(const GraphicsFacts& facts);

}  // namespace brambleton
