// What this machine says about its GPU, gathered for the compositing decision: the DRM render
// nodes, their kernel drivers, whether the user asked the GL library for software, and, only when
// those leave it open, the name GL gives its renderer.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "linux_host.hpp"

namespace brambleton::gtk {
namespace {

bool can_open_for_drawing(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string kernel_driver_of(std::string_view node_name) {
    std::error_code error;
    const auto driver =
        std::filesystem::read_symlink(std::filesystem::path("/sys/class/drm") / node_name / "device" / "driver", error);
    return error ? std::string() : driver.filename().string();
}

std::vector<RenderNode> render_nodes() {
    std::vector<RenderNode> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) continue;
        nodes.push_back({entry.path().string(), can_open_for_drawing(entry.path()), kernel_driver_of(name)});
    }
    return nodes;
}

// Mesa's own switch for software rendering, set by the user for every GL program.
bool software_gl_forced() {
    const char* value = g_getenv("LIBGL_ALWAYS_SOFTWARE");
    return value && *value && std::string_view(value) != "0" && g_ascii_strcasecmp(value, "false") != 0;
}

// The renderer of a GL ES context on the default device, made without a window. Costs a few tens
// of milliseconds, so it is asked only on machines with a GPU render node.
std::optional<std::string> gl_renderer() {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return std::nullopt;
    const EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
    std::optional<std::string> renderer;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    if (eglBindAPI(EGL_OPENGL_ES_API)) {
        const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context != EGL_NO_CONTEXT) {
            if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
                if (const auto* name = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(name);
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            eglDestroyContext(display, context);
        }
    }
    eglTerminate(display);
    return renderer;
}

}  // namespace

GraphicsFacts gather_graphics_facts() {
    GraphicsFacts facts{.render_nodes = render_nodes(), .software_gl_forced = software_gl_forced(), .gl_renderer = {}};
    if (needs_gl_renderer(facts)) facts.gl_renderer = gl_renderer();
    return facts;
}

}  // namespace brambleton::gtk
