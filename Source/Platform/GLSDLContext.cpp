#include "Platform/GLSDLContext.h"

#include <SDL2/SDL.h>

#include <GL/glext.h>

#include <cstring>
#include <string>

#include "GLExtensions.h"
#include "Platform/Platform.h"
#include "Platform/SDLWindow.h"

namespace vornek {

namespace {

// SDL's current window and context, put back on scope exit.
class TSDLCurrent {
public:
    TSDLCurrent() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~TSDLCurrent() { SDL_GL_MakeCurrent(context_ ? window_ : nullptr, context_); }
    TSDLCurrent(const TSDLCurrent&) = delete;
    TSDLCurrent& operator=(const TSDLCurrent&) = delete;
    // The context is going away: nothing is to be current afterwards.
    void Forget(SDL_GLContext context)
    {
        if (context_ == context)
            context_ = nullptr;
    }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

// The hidden context every other one is created sharing names with. Made when the first
// context is, it stays for the rest of the process (holding one reference on SDL's video
// subsystem): with its window SDL keeps the OpenGL driver loaded, instead of unloading and
// reloading it whenever the last context goes.
struct TRootContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
} root;

// Context attributes of every context made here: whatever compatibility profile the
// driver gives for a 2.1 request, created through the window's own pixel format.
void SetContextAttributes(bool shareWithCurrent)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWithCurrent ? 1 : 0);
}

void EnsureRoot()
{
    // A full SDL shutdown took the root's window and context with it.
    if (root.context && !SDL_WasInit(SDL_INIT_VIDEO))
        root = TRootContext{};
    if (root.context)
        return;
    if (!StartWindowlessVideo())
        throw EOSError(SDL_GetError());
    // With the pixel-format attributes as they are, which are those of the window about
    // to get a context: on drivers that keep one chosen format, the two then agree.
    SetContextAttributes(false);
    std::string error;
    {
        TSDLCurrent previous;
        root.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        root.context = root.window ? SDL_GL_CreateContext(root.window) : nullptr;
        if (!root.context)
            error = SDL_GetError();
    }
    if (!root.context) {
        if (root.window)
            SDL_DestroyWindow(root.window);
        root = TRootContext{};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw EOSError(error);
    }
}

// Reads what the implementation of the context just made current offers into flags.
void ReadContextExtensions(TGLExtensionFlags& flags)
{
    ReadGLExtensionFlags(flags);
    flags.PlatformPixelFormat = true;
    flags.PlatformMultisample = SDL_GL_ExtensionSupported("GL_ARB_multisample") == SDL_TRUE;
    // The core entry points are what the linked library offers; the older extension's
    // names are not among them.
    flags.PlatformOffscreenBuffer = flags.ARB_framebuffer_object || flags.MajorVersion >= 3;
    flags.PlatformSwapControl = SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
    ClearOpenGLError();
}

bool IsSoftwareRenderer()
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}

// Releases every context on a window that is about to be destroyed, newest first.
void ReleaseContextsOnWindow(TWindowHandle window)
{
    if (!ContextManager())
        return;
    std::vector<TGLContext*> contexts = ContextManager()->Contexts();
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
        auto* context = dynamic_cast<TGLSDLContext*>(*it);
        if (context && context->IsCreated() && !context->IsOffscreen() && context->OutputDevice() == window)
            context->Release();
    }
}

std::unique_ptr<TGLContext> NewSDLContext() { return std::make_unique<TGLSDLContext>(); }

class TSDLGLLibraryLoader : public TGLLibraryLoader {
public:
    bool Load() override { return StartWindowlessVideo() && SDL_GL_LoadLibrary(nullptr) == 0; }

    void Unload() override
    {
        // A video shutdown since has unloaded the library already.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_GL_UnloadLibrary();
    }

    void* ProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }
};

} // namespace

void RegisterSDLContextClass() { RegisterContextClass(&NewSDLContext); }

TGLLibraryLoader& SDLGLLibraryLoader()
{
    static TSDLGLLibraryLoader loader;
    return loader;
}

TGLSDLContext::TGLSDLContext() = default;

TGLSDLContext::~TGLSDLContext() { ReleaseBeforeDestruction(); }

void TGLSDLContext::SetIsolated(bool value)
{
    CheckNotActive();
    isolated_ = value;
}

TPixelFormatChain TGLSDLContext::PixelFormatChain() const
{
    TPixelFormatRequest request;
    request.colorBits = ColorBitCount();
    request.alphaBits = AlphaBitCount();
    request.depthBits = DepthBitCount();
    request.stencilBits = StencilBitCount();
    request.accumBits = AccumBitCount();
    request.auxBuffers = AuxBufferCount();
    request.doubleBuffered = (ContextFlags() & cfDoubleBuffered) != 0;
    request.stereo = (ContextFlags() & cfStereo) != 0;
    request.requireAccelerated = true;
    switch (AntiAliasing()) {
    case aaDefault:
        request.samples = -1;
        break;
    case aaNone:
        request.samples = 0;
        break;
    case aa2x:
    case aa2xHQ:
        request.samples = 2;
        break;
    case aa4x:
    case aa4xHQ:
        request.samples = 4;
        break;
    }

    TPixelFormatChain chain{request};
    request.samples = -1;
    if (DepthBitCount() >= 32) {
        request.depthBits = 24;
        chain.push_back(request);
    }
    if (DepthBitCount() >= 24) {
        request.depthBits = 16;
        chain.push_back(request);
    }
    if (ColorBitCount() >= 24) {
        request.colorBits = 16;
        chain.push_back(request);
    }
    request.colorBits = ColorBitCount();
    request.depthBits = DepthBitCount();
    request.requireAccelerated = false;
    chain.push_back(request);
    return chain;
}

void TGLSDLContext::SwapFrame()
{
    if (!offscreen_ && window_ && (ContextFlags() & cfDoubleBuffered))
        SDL_GL_SwapWindow(SDLWindowOf(window_));
}

int TGLSDLContext::SwapInterval()
{
    Activate();
    const int interval = SDL_GL_GetSwapInterval();
    Deactivate();
    return interval;
}

bool TGLSDLContext::SetSwapInterval(int interval)
{
    Activate();
    const bool taken = SDL_GL_SetSwapInterval(interval) == 0;
    Deactivate();
    return taken;
}

void TGLSDLContext::PlatformActivate()
{
    const int result = SDL_GL_MakeCurrent(SDLWindowOf(window_), static_cast<SDL_GLContext>(glContext_));
    if (result != 0)
        throw EGLContext(Format("Context activation failed: %X, %s", static_cast<unsigned>(result), SDL_GetError()));
    if (framebuffer_)
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && Extensions().ARB_multisample &&
        Extensions().NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLSDLContext::PlatformDeactivate()
{
    if (SDL_GL_MakeCurrent(SDLWindowOf(window_), nullptr) != 0)
        throw Exception("Context deactivation failed");
}

void TGLSDLContext::CreateGLContext()
{
    if (!isolated_)
        SDL_GL_MakeCurrent(root.window, root.context);
    SetContextAttributes(!isolated_);
    glContext_ = SDL_GL_CreateContext(SDLWindowOf(window_));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!glContext_)
        return;
    // The new context is current now: what it offers is read once, for its whole life.
    ReadContextExtensions(Extensions());
    SetAcceleration(IsSoftwareRenderer() ? accSoftware : accHardware);
}

bool TGLSDLContext::AnotherContextOnWindow() const
{
    if (!ContextManager())
        return false;
    for (TGLContext* c : ContextManager()->Contexts()) {
        auto* other = dynamic_cast<TGLSDLContext*>(c);
        if (other && other != this && other->IsCreated() && !other->offscreen_ && other->window_ == window_)
            return true;
    }
    return false;
}

void TGLSDLContext::PlatformCreate(TWindowHandle device)
{
    if (!device)
        throw EOSError("Invalid window handle");
    EnsureRoot();
    {
        TSDLCurrent previous;
        window_ = device;
        offscreen_ = false;
        CreateGLContext();
        if (!glContext_) {
            window_ = nullptr;
            throw EOSError(SDL_GetError());
        }
    }
    // One entry per window releases all contexts on it; made only once creation succeeded.
    if (!AnotherContextOnWindow())
        TrackWindow(window_, [window = window_] { ReleaseContextsOnWindow(window); });
}

void TGLSDLContext::PlatformCreateOffscreen(int width, int height)
{
    EnsureRoot();
    TSDLCurrent previous;
    // Drawing goes to the framebuffer object; the window only carries the context.
    window_ = WindowHandleOf(SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN));
    if (!window_)
        throw Exception("Unable to create off-screen buffer.");
    offscreen_ = true;
    try {
        CreateGLContext();
        if (!glContext_)
            throw Exception("Unable to create off-screen buffer.");
        if (!Extensions().PlatformOffscreenBuffer)
            throw Exception("Framebuffer object support required.");
        CreateFramebuffer(width, height);
    } catch (...) {
        DestroyGLContext();
        throw;
    }
}

void TGLSDLContext::CreateFramebuffer(int width, int height)
{
    ClearOpenGLError();
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    glGenRenderbuffers(1, &depthStencilBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilBuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool failed = glGetError() != GL_NO_ERROR;
    ClearOpenGLError();
    if (status == GL_FRAMEBUFFER_UNSUPPORTED)
        throw Exception("Format not supported for off-screen rendering.");
    if (failed || status != GL_FRAMEBUFFER_COMPLETE)
        throw Exception("Unable to create off-screen buffer.");
    // A new context takes its first viewport from the window, not from the buffer.
    glViewport(0, 0, width, height);
}

void TGLSDLContext::DestroyGLContext()
{
    if (glContext_) {
        auto* context = static_cast<SDL_GLContext>(glContext_);
        if (framebuffer_ || colorBuffer_ || depthStencilBuffer_) {
            // Renderbuffers are shared through the root: delete them in this context.
            TSDLCurrent previous;
            previous.Forget(context);
            SDL_GL_MakeCurrent(SDLWindowOf(window_), context);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &colorBuffer_);
            glDeleteRenderbuffers(1, &depthStencilBuffer_);
            ClearOpenGLError();
        }
        SDL_GL_DeleteContext(context);
    }
    if (offscreen_ && window_)
        SDL_DestroyWindow(SDLWindowOf(window_));
    glContext_ = nullptr;
    window_ = nullptr;
    offscreen_ = false;
    framebuffer_ = colorBuffer_ = depthStencilBuffer_ = 0;
}

void TGLSDLContext::PlatformShareLists(TGLContext* other)
{
    auto* sdlOther = dynamic_cast<TGLSDLContext*>(other);
    // Names are shared through the root from creation on; an isolated context has none
    // to share.
    if (!sdlOther || isolated_ || sdlOther->isolated_)
        throw Exception("Incompatible contexts");
}

void TGLSDLContext::PlatformRelease()
{
    if (!offscreen_ && !AnotherContextOnWindow())
        UntrackWindow(window_);
    DestroyGLContext();
}

} // namespace vornek
