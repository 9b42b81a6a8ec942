/*
 * Tracks which OpenGL context is current and ties the names made in a context to it until they are
 * deleted or handed on. Contexts enter the manager's list on construction and leave it on
 * destruction; the manager frees itself once termination has been announced and that list is
 * empty. A context must be created before it is activated, and fully deactivated before another
 * one is, so code that briefly needs a different context suspends the current one first.
 * Allocating a handle puts it in the current context's owned list, and releasing a context empties
 * that list while the context is still active, because deleting names takes OpenGL calls.
 */
#include "GLContext.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <utility>

#include "Base/ScopeGuards.h"
#include "GLState.h"

namespace vornek {

namespace {

// Changed only by the outermost Activate and Deactivate; nested calls just check it.
TGLContext* currentContext = nullptr;
// Set to null just before the manager deletes itself, which is how later context constructors and
// destructors know to skip registration.
TGLContextManager* contextManager = nullptr;

std::vector<TGLContextClass>& ContextClasses()
{
    // A function-local static is built on first use, so a class can be registered during static
    // initialisation of another source without depending on the order in which sources are
    // initialised.
    static std::vector<TGLContextClass> classes;
    return classes;
}

// The manager lives from program start to program end.
struct TManagerLifetime {
    TManagerLifetime()
    {
        contextManager = new TGLContextManager;
    }
    // With contexts still alive here, Terminate only marks the manager, and the last
    // UnregisterContext frees it.
    ~TManagerLifetime()
    {
        if (contextManager)
            contextManager->Terminate();
    }
} managerLifetime;

template <class T>
bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T>
void Remove(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

} // namespace

TSuspendedContext::TSuspendedContext(TGLContext* exceptThis)
{
    // Unwinds every nesting level, since another context can only be activated when none is
    // current. A context activated 3 times gets 3 Deactivate calls, of which only the last reaches
    // the platform.
    TGLContext* current = CurrentContext();
    if (!current || current == exceptThis)
        return;
    context_ = current;
    depth_ = context_->ActivationCount();
    while (context_->IsActive())
        context_->Deactivate();
}

void TSuspendedContext::Resume()
{
    TGLContext* context = context_;
    // Cleared before reactivating, so that a second Resume or the destructor does nothing, even
    // when an Activate below throws.
    context_ = nullptr;
    for (int i = 0; context && i < depth_; ++i)
        context->Activate();
}

TSuspendedContext::~TSuspendedContext()
{
    // Only reached with a context still suspended while an exception is on its way out;
    // the original exception is kept.
    try {
        Resume();
    } catch (...) {
    }
}

TGLContext* CurrentContext() { return currentContext; }

const TGLExtensionFlags& CurrentGLExtensions()
{
    // Results are returned by reference, so the empty set has to outlive the call.
    static const TGLExtensionFlags none;
    return currentContext ? currentContext->Extensions() : none;
}

TGLContextManager* ContextManager() { return contextManager; }

void RegisterContextClass(TGLContextClass contextClass) { ContextClasses().push_back(contextClass); }

void ClearOpenGLError()
{
    // The bound matters: without a current context glGetError may report an error on every call,
    // and an open-ended loop would never finish.
    for (int i = 0; i < 7 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void CheckOpenGLError()
{
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR)
        return;
    try {
        ClearOpenGLError();
    } catch (...) {
    }
    // The first error is the one reported. GLU answers null for a code it does not know, and then
    // the number itself is the message: 0x1234 gives "OpenGL error 0x1234".
    const GLubyte* text = gluErrorString(code);
    throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : Format("OpenGL error 0x%X", code));
}

// --- TGLContextManager

std::unique_ptr<TGLContext> TGLContextManager::NewContext()
{
    const auto& classes = ContextClasses();
    if (classes.empty())
        return nullptr;
    std::unique_ptr<TGLContext> context = classes.front()();
    // The constructor has already registered the context; only this assignment sets its Manager,
    // so a context constructed directly has none.
    context->manager_ = this;
    return context;
}

void TGLContextManager::RegisterContext(TGLContext* context)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (Contains(contexts_, context))
        throw EGLContext("Invalid context registration");
    contexts_.push_back(context);
}

void TGLContextManager::UnregisterContext(TGLContext* context)
{
    // The decision is made under the lock but acted on after it: deleting the manager inside the
    // block would destroy the mutex before the guard unlocks it.
    bool lastAfterTermination = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!Contains(contexts_, context))
            throw EGLContext("Invalid context registration");
        Remove(contexts_, context);
        lastAfterTermination = terminated_ && contexts_.empty();
    }
    // A context that outlived the program end was the last thing keeping the manager.
    if (lastAfterTermination && contextManager == this) {
        contextManager = nullptr;
        delete this;
    }
}

std::vector<TGLContext*> TGLContextManager::Contexts() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return contexts_;
}

void TGLContextManager::Terminate()
{
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        terminated_ = true;
        empty = contexts_.empty();
    }
    // Nothing may touch a member after the delete, and as in UnregisterContext the lock is already
    // released by now.
    if (empty && contextManager == this) {
        contextManager = nullptr;
        delete this;
    }
}

// --- TGLContext

TGLContext::TGLContext() : stateCache_(std::make_unique<TGLStateCache>())
{
    if (contextManager)
        contextManager->RegisterContext(this);
}

TGLContext::~TGLContext()
{
    if (!contextManager)
        return;
    try {
        // After termination this call may delete the manager, so contextManager must not be used
        // again here.
        contextManager->UnregisterContext(this);
    } catch (const EGLContext&) {
        // Only a test that unregistered by hand gets here; nothing is left to undo.
    }
}

// Has to run from a subclass destructor: by the time the base destructor runs, IsCreated and the
// platform methods of the subclass can no longer be called.
void TGLContext::ReleaseBeforeDestruction() noexcept
{
    try {
        if (IsCreated())
            Release();
    } catch (...) {
    }
}

void TGLContext::CheckNotActive() const
{
    if (IsActive())
        throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetBitCount(int& field, int value)
{
    CheckNotActive();
    field = value;
}

void TGLContext::SetColorBitCount(int value) { SetBitCount(colorBitCount_, value); }
void TGLContext::SetAlphaBitCount(int value) { SetBitCount(alphaBitCount_, value); }
void TGLContext::SetDepthBitCount(int value) { SetBitCount(depthBitCount_, value); }
void TGLContext::SetStencilBitCount(int value) { SetBitCount(stencilBitCount_, value); }
void TGLContext::SetAccumBitCount(int value) { SetBitCount(accumBitCount_, value); }
void TGLContext::SetAuxBufferCount(int value) { SetBitCount(auxBufferCount_, value); }

void TGLContext::SetAntiAliasing(TGLAntiAliasing value)
{
    CheckNotActive();
    antiAliasing_ = value;
}

void TGLContext::SetContextFlags(TGLContextFlags value)
{
    CheckNotActive();
    contextFlags_ = value;
}

void TGLContext::SetActive(bool active)
{
    // Switching off undoes all nested activations, so a count of 3 takes three rounds; switching
    // on an already active context adds no level.
    while (IsActive() != active) {
        if (active)
            Activate();
        else
            Deactivate();
    }
}

void TGLContext::Activate()
{
    if (activationCount_ == 0) {
        if (!IsCreated())
            throw EGLContext("Context not created");
        VORNEK_ASSERT_MSG(currentContext == nullptr, "Another context is active");
        PlatformActivate();
        currentContext = this;
    } else {
        VORNEK_ASSERT_MSG(currentContext == this, "Context is not the current one");
    }
    // Counted last, so a failed PlatformActivate leaves the context inactive and no context
    // recorded as current.
    ++activationCount_;
}

void TGLContext::Deactivate()
{
    VORNEK_ASSERT_MSG(currentContext == this, "Context is not the current one");
    if (activationCount_ <= 0)
        throw EGLContext("Unbalanced context activations");
    if (activationCount_ == 1) {
        if (!IsCreated())
            throw EGLContext("Context not created");
        // If this throws, the context stays current with a count of 1, and the deactivation can be
        // tried again.
        PlatformDeactivate();
        currentContext = nullptr;
    }
    --activationCount_;
}

void TGLContext::CreateOnDevice(TWindowHandle device)
{
    if (IsCreated())
        throw EGLContext("Context already created");
    // Reset before the platform call, so that a value the platform sets through SetAcceleration
    // during creation is kept.
    acceleration_ = accUnknown;
    PlatformCreate(device);
    // A context joins its own share group only after creation succeeded; SharesWith(this) is
    // therefore true for a created context.
    shareGroup_.push_back(this);
}

void TGLContext::CreateOffscreen(int width, int height)
{
    if (IsCreated())
        throw EGLContext("Context already created");
    acceleration_ = accUnknown;
    PlatformCreateOffscreen(width, height);
    shareGroup_.push_back(this);
}

bool TGLContext::SharesWith(const TGLContext* other) const { return Contains(shareGroup_, other); }

void TGLContext::PropagateShareGroup()
{
    for (TGLContext* member : shareGroup_)
        if (member != this)
            member->shareGroup_ = shareGroup_;
}

void TGLContext::ShareListsWith(TGLContext* other)
{
    VORNEK_ASSERT_MSG(other != nullptr, "No context to share with");
    if (!IsCreated() || !other->IsCreated())
        throw EGLContext("Context not created");
    if (SharesWith(other))
        return;
    // Done before any list changes, so a platform failure leaves both groups as they were. If this
    // group is {A} and the other {B, C}, the loop below makes it {A, B, C}, and propagation gives
    // B and C the same list.
    PlatformShareLists(other);
    // The other context may already share with others: the two groups become one.
    for (TGLContext* member : other->shareGroup_)
        if (!SharesWith(member))
            shareGroup_.push_back(member);
    PropagateShareGroup();
}

void TGLContext::Release()
{
    // When this context is itself current it is not suspended; the Activate below then just adds a
    // level, and SetActive(false) later removes them all.
    TSuspendedContext previous(this);
    Activate();
    try {
        // Any other member will do as heir, since sharing contexts see the same lists and
        // textures; the first one found is taken.
        TGLContext* heir = nullptr;
        for (TGLContext* member : shareGroup_)
            if (member != this) {
                heir = member;
                break;
            }
        while (!ownedHandles_.empty()) {
            TGLContextHandle* handle = ownedHandles_.back();
            // Taken off the list before it is handled, so the loop always advances, even past a
            // handle whose deletion throws and ends this release.
            ownedHandles_.pop_back();
            if (heir && handle->Transferable()) {
                heir->ownedHandles_.push_back(handle);
                handle->renderingContext_ = heir;
            } else {
                handle->DeleteAndEmpty();
            }
        }
        // The order counts: this context leaves the list first, the remaining members then receive
        // the shortened list, and only after that is the own copy cleared. Clearing first would
        // give nobody the update.
        Remove(shareGroup_, this);
        PropagateShareGroup();
        shareGroup_.clear();
        SetActive(false);
        PlatformRelease();
    } catch (...) {
        // Leave nothing active that the previous context would collide with.
        if (IsActive() && currentContext == this) {
            try {
                SetActive(false);
            } catch (...) {
            }
        }
        throw;
    }
    // Called explicitly so that a failure to reactivate reaches the caller; the destructor would
    // swallow it.
    previous.Resume();
    acceleration_ = accUnknown;
}

// --- handles

TGLContextHandle::~TGLContextHandle()
{
    // A concrete handle discards its name; only a failed discard leaves one here.
    if (renderingContext_)
        Remove(renderingContext_->ownedHandles_, this);
}

TGLContextHandle::TGLContextHandle(TGLContextHandle&& other) noexcept : TObject() { TakeFrom(other); }

// A defaulted move assignment in a derived handle assigns this base part before its own members,
// so the old name is still deleted with the old OnDelete of a virtual handle.
TGLContextHandle& TGLContextHandle::operator=(TGLContextHandle&& other) noexcept
{
    if (this != &other) {
        DiscardBeforeDestruction();
        TakeFrom(other);
    }
    return *this;
}

void TGLContextHandle::TakeFrom(TGLContextHandle& other) noexcept
{
    renderingContext_ = other.renderingContext_;
    handle_ = other.handle_;
    other.renderingContext_ = nullptr;
    other.handle_ = 0;
    // The owned list holds raw pointers, so the entry is swapped in place; left alone, it would
    // point to the emptied and perhaps soon destroyed source.
    if (renderingContext_)
        std::replace(renderingContext_->ownedHandles_.begin(), renderingContext_->ownedHandles_.end(), &other,
                     this);
}

void TGLContextHandle::Allocate()
{
    VORNEK_ASSERT_MSG(handle_ == 0, "Handle already allocated");
    VORNEK_ASSERT_MSG(currentContext != nullptr, "No current context");
    const GLuint name = GenerateName();
    if (name == 0)
        return;
    handle_ = name;
    renderingContext_ = currentContext;
    renderingContext_->ownedHandles_.push_back(this);
}

void TGLContextHandle::DeleteAndEmpty()
{
    // Set up before DeleteName so that it also runs when that throws, yet empties the handle only
    // afterwards, because DeleteName still reads Handle().
    TScopeExit emptyOnExit([this] {
        Remove(renderingContext_->ownedHandles_, this);
        handle_ = 0;
        renderingContext_ = nullptr;
    });
    DeleteName();
}

void TGLContextHandle::Discard()
{
    if (handle_ == 0)
        return;
    TGLContext* own = renderingContext_;
    TGLContext* current = currentContext;
    if (current && (current == own || current->SharesWith(own))) {
        DeleteAndEmpty();
        return;
    }
    // Activating the owner requires that no other context is current. Should that activation
    // throw, the destructor of previous restores the suspended one.
    TSuspendedContext previous(own);
    own->Activate();
    try {
        DeleteAndEmpty();
    } catch (...) {
        // The owner must be inactive before the exception leaves, because unwinding then
        // reactivates the suspended context.
        own->Deactivate();
        throw;
    }
    own->Deactivate();
    previous.Resume();
}

void TGLContextHandle::DiscardBeforeDestruction() noexcept
{
    try {
        Discard();
    } catch (...) {
    }
}

// Each concrete destructor does this itself, since DeleteName of the derived class is out of reach
// once the base destructor runs.
TGLListHandle::~TGLListHandle() { DiscardBeforeDestruction(); }

GLuint TGLListHandle::GenerateName() { return glGenLists(1); }

void TGLListHandle::DeleteName()
{
    // Errors left by earlier calls are dropped first, so that the check below reports only this
    // deletion.
    ClearOpenGLError();
    glDeleteLists(Handle(), 1);
    CheckOpenGLError();
}

TGLTextureHandle::~TGLTextureHandle() { DiscardBeforeDestruction(); }

GLuint TGLTextureHandle::GenerateName()
{
    // Stays 0 if OpenGL refuses to generate a name, which Allocate takes as leaving the handle
    // empty.
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteName()
{
    glGetError();
    const GLuint name = Handle();
    if (glIsTexture(name))
        glDeleteTextures(1, &name);
    CheckOpenGLError();
}

// A samples-passed query (CurrentGLExtensions().ARB_occlusion_query, core since 1.5), which counts like the
// NV query; the linked library offers its core entry points.
TGLOcclusionQueryHandle::~TGLOcclusionQueryHandle() { DiscardBeforeDestruction(); }

TGLOcclusionQueryHandle::TGLOcclusionQueryHandle(TGLOcclusionQueryHandle&& other) noexcept
    : TGLContextHandle(std::move(other)), active_(std::exchange(other.active_, false))
{
}

TGLOcclusionQueryHandle& TGLOcclusionQueryHandle::operator=(TGLOcclusionQueryHandle&& other) noexcept
{
    if (this != &other) {
        TGLContextHandle::operator=(std::move(other));
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

GLuint TGLOcclusionQueryHandle::GenerateName()
{
    GLuint name = 0;
    glGenQueries(1, &name);
    return name;
}

void TGLOcclusionQueryHandle::DeleteName()
{
    ClearOpenGLError();
    const GLuint name = Handle();
    glDeleteQueries(1, &name);
    CheckOpenGLError();
}

void TGLOcclusionQueryHandle::BeginQuery()
{
    VORNEK_ASSERT_MSG(Handle() != 0, "Query has no name");
    // OpenGL runs one samples-passed query at a time, so the previous one must be ended before
    // this.
    glBeginQuery(GL_SAMPLES_PASSED, Handle());
    active_ = true;
}

void TGLOcclusionQueryHandle::EndQuery()
{
    active_ = false;
    VORNEK_ASSERT_MSG(Handle() != 0, "Query has no name");
    // Takes a target and no name: it ends whichever samples-passed query is running in the current
    // context.
    glEndQuery(GL_SAMPLES_PASSED);
}

GLuint TGLOcclusionQueryHandle::PixelCount()
{
    VORNEK_ASSERT_MSG(Handle() != 0, "Query has no name");
    GLuint result = 0;
    // Blocks until the result is ready, so asking right after EndQuery can stall the caller.
    glGetQueryObjectuiv(Handle(), GL_QUERY_RESULT, &result);
    return result;
}

TGLVirtualHandle::~TGLVirtualHandle() { DiscardBeforeDestruction(); }

GLuint TGLVirtualHandle::GenerateName()
{
    GLuint name = 0;
    if (OnGenerate)
        OnGenerate(this, name);
    return name;
}

void TGLVirtualHandle::DeleteName()
{
    // Without the event no deletion takes place, but DeleteAndEmpty still empties the handle.
    if (!OnDelete)
        return;
    ClearOpenGLError();
    // The event receives a copy by reference, so changing it does not alter the handle.
    GLuint name = Handle();
    OnDelete(this, name);
    CheckOpenGLError();
}

} // namespace vornek
