// The rendering context that wraps one OpenGL context, the program-wide context manager,
// and the handles through which scene objects own OpenGL names, so that those names
// follow their context (moved to a sharing context or deleted when it is released).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "GLExtensions.h"
#include "Framework/PixelFormat.h"
#include "Framework/SysUtils.h"
#include "Framework/WindowTracking.h"

namespace vornek {

class TGLContext;
class TGLContextHandle;
class TGLContextManager;

class EGLContext : public Exception {
public:
    using Exception::Exception;
};

class EOpenGLError : public Exception {
public:
    using Exception::Exception;
};

enum TGLAntiAliasing : uint8_t { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };

// Buffer kind of a context, combined as a bit set.
enum TGLContextFlag : uint8_t { cfDoubleBuffered = 1 << 0, cfStereo = 1 << 1 };
using TGLContextFlags = uint8_t;

// What the chosen pixel format turned out to be.
enum TGLContextAcceleration : uint8_t { accUnknown, accHardware, accSoftware };

// Makes a new, not yet created context of one platform class.
using TGLContextClass = std::unique_ptr<TGLContext> (*)();

// The context made current last, or none; one for the whole process.
TGLContext* CurrentContext();
// What the current context's implementation offers (its Extensions); nothing at all while
// no context is current.
const TGLExtensionFlags& CurrentGLExtensions();
// Appends a context class; the manager's NewContext uses the first one. The platform
// backend registers its class once at program start.
void RegisterContextClass(TGLContextClass contextClass);

// Raises EOpenGLError with the GLU text of the first pending OpenGL error, after draining
// the others (at most 7 more reads).
void CheckOpenGLError();
// Drops pending OpenGL errors (at most 7 reads).
void ClearOpenGLError();

// Keeps the list of live contexts (under its lock) and makes new ones.
class TGLContextManager : public TObject {
public:
    TGLContextManager() = default;
    TGLContextManager(const TGLContextManager&) = delete;
    TGLContextManager& operator=(const TGLContextManager&) = delete;

    // An instance of the first registered context class with its Manager set, or none
    // when no class is registered.
    std::unique_ptr<TGLContext> NewContext();

    // Called by the context's constructor and destructor; raise "Invalid context
    // registration" for a context already listed or not listed.
    void RegisterContext(TGLContext* context);
    void UnregisterContext(TGLContext* context);
    // A copy of the list of live contexts, oldest first.
    std::vector<TGLContext*> Contexts() const;

    // At program end: marks the manager terminated and frees it (ContextManager becomes
    // none) once no context is registered any more.
    void Terminate();
    bool Terminated() const { return terminated_; }

private:
    mutable std::mutex lock_;
    std::vector<TGLContext*> contexts_;
    bool terminated_ = false;
};

// The program-wide manager, none after termination.
TGLContextManager* ContextManager();

class TGLStateCache;

// One OpenGL rendering context: requested buffer format, creation on a window or off
// screen, nested activation, list sharing and release. Owns the bookkeeping of the
// handles whose names live in it; the platform subclass owns the OpenGL context itself.
class TGLContext : public TObject {
public:
    TGLContext();
    ~TGLContext() override;
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;

    // Requested format; the setters raise "Cannot alter an active context" while active.
    int ColorBitCount() const { return colorBitCount_; }
    void SetColorBitCount(int value);
    int AlphaBitCount() const { return alphaBitCount_; }
    void SetAlphaBitCount(int value);
    int DepthBitCount() const { return depthBitCount_; }
    void SetDepthBitCount(int value);
    int StencilBitCount() const { return stencilBitCount_; }
    void SetStencilBitCount(int value);
    int AccumBitCount() const { return accumBitCount_; }
    void SetAccumBitCount(int value);
    int AuxBufferCount() const { return auxBufferCount_; }
    void SetAuxBufferCount(int value);
    TGLAntiAliasing AntiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TGLContextFlags ContextFlags() const { return contextFlags_; }
    void SetContextFlags(TGLContextFlags value);

    TGLContextManager* Manager() const { return manager_; }
    int ActivationCount() const { return activationCount_; }
    // Contexts sharing lists and textures with this one, itself included once created.
    const std::vector<TGLContext*>& ShareGroup() const { return shareGroup_; }
    const std::vector<TGLContextHandle*>& OwnedHandles() const { return ownedHandles_; }
    TGLContextAcceleration Acceleration() const { return acceleration_; }
    // What this context's implementation offers; filled by the platform when the context is
    // first activated, and the same for the context's whole life.
    const TGLExtensionFlags& Extensions() const { return extensions_; }
    TGLExtensionFlags& Extensions() { return extensions_; }
    // What the renderers believe this context's switches to be: one cache per context, made
    // with it, so that the beliefs about one context never reach another.
    TGLStateCache& StateCache() const { return *stateCache_; }

    bool IsActive() const { return activationCount_ > 0; }
    void SetActive(bool active);
    // Nested: only the outermost pair reaches the platform.
    void Activate();
    void Deactivate();

    void CreateOnDevice(TWindowHandle device);
    void CreateOffscreen(int width, int height);
    void ShareListsWith(TGLContext* other);
    // Destroys the OpenGL context; names of transferable handles move to another member
    // of the share group, the others are deleted. The object can be created again.
    void Release();

    virtual bool IsCreated() const = 0;
    virtual void SwapFrame() = 0;
    virtual TWindowHandle OutputDevice() const = 0;

    // The pixel formats a window must be created with for this context to be made on it,
    // most wanted first; empty when the platform needs none.
    virtual TPixelFormatChain PixelFormatChain() const { return {}; }
    // Swap interval (0: no wait for the vertical retrace), 0 where the platform has none.
    virtual int SwapInterval() { return 0; }
    // Answers whether the platform took the interval.
    virtual bool SetSwapInterval(int /*interval*/) { return false; }

protected:
    virtual void PlatformActivate() = 0;
    virtual void PlatformDeactivate() = 0;
    virtual void PlatformCreate(TWindowHandle device) = 0;
    virtual void PlatformCreateOffscreen(int width, int height) = 0;
    virtual void PlatformShareLists(TGLContext* other) = 0;
    virtual void PlatformRelease() = 0;

    void SetAcceleration(TGLContextAcceleration value) { acceleration_ = value; }
    // Raises "Cannot alter an active context" while active.
    void CheckNotActive() const;
    // For the destructors of subclasses, which still know IsCreated: releases the
    // context if it is created; a failure cannot be reported from a destructor.
    void ReleaseBeforeDestruction() noexcept;

private:
    friend class TGLContextManager;
    friend class TGLContextHandle;

    void SetBitCount(int& field, int value);
    bool SharesWith(const TGLContext* other) const;
    // Gives every other member of the share group a copy of this context's list.
    void PropagateShareGroup();

    int colorBitCount_ = 32;
    int alphaBitCount_ = 0;
    int depthBitCount_ = 0;
    int stencilBitCount_ = 0;
    int accumBitCount_ = 0;
    int auxBufferCount_ = 0;
    TGLAntiAliasing antiAliasing_ = aaDefault;
    TGLContextFlags contextFlags_ = 0;
    TGLContextManager* manager_ = nullptr;
    int activationCount_ = 0;
    std::vector<TGLContext*> shareGroup_;
    std::vector<TGLContextHandle*> ownedHandles_;
    TGLContextAcceleration acceleration_ = accUnknown;
    TGLExtensionFlags extensions_;
    std::unique_ptr<TGLStateCache> stateCache_;
};

// Takes the current context out of the way (unless it is exceptThis) while another one is
// activated for a moment, and puts it back with its nesting depth on Resume or destruction.
class TSuspendedContext {
public:
    explicit TSuspendedContext(TGLContext* exceptThis);
    ~TSuspendedContext();
    TSuspendedContext(const TSuspendedContext&) = delete;
    TSuspendedContext& operator=(const TSuspendedContext&) = delete;
    void Resume();

private:
    TGLContext* context_ = nullptr;
    int depth_ = 0;
};

// An OpenGL name owned by an object, living in the context that was current when it was
// allocated. The destructor of each concrete handle discards the name. Handles move (the
// name and its context go to the new handle, the old one is left empty) but do not copy.
class TGLContextHandle : public TObject {
public:
    TGLContextHandle() = default;
    ~TGLContextHandle() override;
    TGLContextHandle(const TGLContextHandle&) = delete;
    TGLContextHandle& operator=(const TGLContextHandle&) = delete;

    TGLContext* RenderingContext() const { return renderingContext_; }
    GLuint Handle() const { return handle_; }
    // Whether a release may hand the name to another member of the share group.
    virtual bool Transferable() const { return true; }

    // Generates a name in the current context; a zero result leaves the handle empty.
    void Allocate();
    // Deletes the name in its own context (activated for the purpose when it neither is
    // current nor shares with the current one) and empties the handle.
    void Discard();

protected:
    // For the concrete handles' moves: the context's list of its handles names the new one.
    TGLContextHandle(TGLContextHandle&& other) noexcept;
    // Discards this handle's own name first.
    TGLContextHandle& operator=(TGLContextHandle&& other) noexcept;

    virtual GLuint GenerateName() = 0;
    // Deletes Handle() in the current context.
    virtual void DeleteName() = 0;
    // For the destructors of concrete handles; a failure cannot be reported from there.
    void DiscardBeforeDestruction() noexcept;

private:
    friend class TGLContext;
    // DeleteName, leaving the handle empty whether or not it raised.
    void DeleteAndEmpty();
    // Takes other's name and context; this handle holds none.
    void TakeFrom(TGLContextHandle& other) noexcept;

    TGLContext* renderingContext_ = nullptr;
    GLuint handle_ = 0;
};

// The name of one display list.
class TGLListHandle : public TGLContextHandle {
public:
    TGLListHandle() = default;
    ~TGLListHandle() override;
    TGLListHandle(TGLListHandle&&) noexcept = default;
    TGLListHandle& operator=(TGLListHandle&&) noexcept = default;

protected:
    GLuint GenerateName() override;
    void DeleteName() override;
};

// The name of one texture object.
class TGLTextureHandle : public TGLContextHandle {
public:
    TGLTextureHandle() = default;
    ~TGLTextureHandle() override;
    TGLTextureHandle(TGLTextureHandle&&) noexcept = default;
    TGLTextureHandle& operator=(TGLTextureHandle&&) noexcept = default;

protected:
    GLuint GenerateName() override;
    void DeleteName() override;
};

// A samples-passed query; its name is never handed to another context.
class TGLOcclusionQueryHandle : public TGLContextHandle {
public:
    TGLOcclusionQueryHandle() = default;
    ~TGLOcclusionQueryHandle() override;
    TGLOcclusionQueryHandle(TGLOcclusionQueryHandle&& other) noexcept;
    TGLOcclusionQueryHandle& operator=(TGLOcclusionQueryHandle&& other) noexcept;
    bool Transferable() const override { return false; }

    bool Active() const { return active_; }
    void BeginQuery();
    void EndQuery();
    // Samples that passed the depth test between BeginQuery and EndQuery; waits for them.
    GLuint PixelCount();

protected:
    GLuint GenerateName() override;
    void DeleteName() override;

private:
    bool active_ = false;
};

// A handle whose name is made and deleted by its events.
class TGLVirtualHandle : public TGLContextHandle {
public:
    using TGLVirtualHandleEvent = std::function<void(TObject* Sender, GLuint& handle)>;

    TGLVirtualHandle() = default;
    ~TGLVirtualHandle() override;
    // The events move with the name, so that the name is deleted the way it was made.
    TGLVirtualHandle(TGLVirtualHandle&&) noexcept = default;
    TGLVirtualHandle& operator=(TGLVirtualHandle&&) noexcept = default;

    // Gives the new name; without it the name is 0.
    TGLVirtualHandleEvent OnGenerate;
    TGLVirtualHandleEvent OnDelete;

protected:
    GLuint GenerateName() override;
    void DeleteName() override;
};

} // namespace vornek
