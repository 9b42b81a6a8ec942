/*
 * Decides whether a requested picture size can be drawn and read back on this machine. The limits
 * come from a throwaway off-screen context and the system's memory size, and the requested size is
 * then compared with them. A refusal travels as EUsage, which RenderSizeFits turns into a line on
 * standard error and a false result.
 */
#include "support/RenderLimits.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "GLContext.h"
#include "support/TerminalText.h"

namespace vornek {

TRenderLimits QueryRenderLimits()
{
    TRenderLimits limits;
    TGLContextManager* manager = ContextManager();
    std::unique_ptr<TGLContext> context = manager ? manager->NewContext() : nullptr;
    if (!context)
        throw Exception("no OpenGL context class is installed");
    // One pixel is enough, because the maxima belong to the implementation and not to the surface.
    // The context must be current before any gl call below.
    context->CreateOffscreen(1, 1);
    context->Activate();
    // Starting from zero means a query that fails leaves 0, which CheckRenderSize takes as no
    // known limit.
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // An implementation without renderbuffers reports an error for the second query.
    while (glGetError() != GL_NO_ERROR) { }
    context->Deactivate();
    context->Release();
    limits.viewportWidth = viewport[0];
    limits.viewportHeight = viewport[1];
    limits.renderbuffer = renderbuffer;
    // A quarter of the physical memory: the tool, the driver's own buffers and the rest of
    // the machine keep the other three.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // With 8 GiB of memory this gives 2 GiB. If sysconf cannot tell, the budget is 1 GiB.
    limits.readBackBytes =
        pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 4 : uint64_t(1) << 30;
    return limits;
}

void CheckRenderSize(const char* option, const TPixelSize& size, const TRenderLimits& limits)
{
    const std::string asked =
        std::string(option) + " " + std::to_string(size.width) + "x" + std::to_string(size.height);
    // Width and height have separate viewport limits, while the renderbuffer limit below applies
    // to both sides.
    if ((limits.viewportWidth > 0 && size.width > limits.viewportWidth) ||
        (limits.viewportHeight > 0 && size.height > limits.viewportHeight))
        throw EUsage(asked + " is larger than the largest view OpenGL can draw here (" +
                     std::to_string(limits.viewportWidth) + "x" + std::to_string(limits.viewportHeight) + ")");
    if (limits.renderbuffer > 0 && (size.width > limits.renderbuffer || size.height > limits.renderbuffer))
        throw EUsage(asked + " is larger than the largest OpenGL render buffer here (" +
                     std::to_string(limits.renderbuffer) + "x" + std::to_string(limits.renderbuffer) + ")");
    // The RGBA frame as the driver reads it back and the RGB copy for the picture file.
    const uint64_t bytes = uint64_t(size.width) * uint64_t(size.height) * 7;
    // Four bytes for RGBA plus three for RGB make 7 per pixel: 1920x1080 takes 14515200 bytes,
    // shown as 13 MiB since the shift rounds down. The 64-bit product keeps large sizes from
    // overflowing int.
    if (bytes > limits.readBackBytes)
        throw EUsage(asked + " needs " + std::to_string(bytes >> 20) + " MiB to read back, more than the " +
                     std::to_string(limits.readBackBytes >> 20) + " MiB this machine can spare");
}

bool RenderSizeFits(const char* tool, const char* option, const TPixelSize& size)
{
    TRenderLimits limits;
    try {
        limits = QueryRenderLimits();
    } catch (const std::exception&) {
        // Without limits there is nothing to compare, so the size is let through.
        return true;
    }
    try {
        CheckRenderSize(option, size, limits);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "%s: %s\n", tool, TerminalText(e.Message()).c_str());
        return false;
    }
    return true;
}

} // namespace vornek
