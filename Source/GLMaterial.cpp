/*
 * Holds material settings and sends them to OpenGL through the state cache, either from a
 * material's own fields or from the library material it refers to. A material passes changes to
 * its owner, and a library material passes them to all its users. Drawing pairs Apply with
 * Unapply: Apply may switch lighting and fog off and count that in the render context, and Unapply
 * uses the counts to switch them on again. Links between materials, library materials and
 * libraries are unowned pointers, so their destructors tell the other side. A shader makes its
 * resources at the first enabled Apply and frees them on a change.
 */
#include "GLMaterial.h"

#include <algorithm>

#include "Base/StoreChanged.h"
#include "GLContext.h"
#include "GLState.h"
#include "GLTexture.h"

namespace vornek {

GLenum GLPolygonMode(TPolygonMode mode)
{
    switch (mode) {
    case pmFill:
        return GL_FILL;
    case pmLines:
        return GL_LINE;
    case pmPoints:
        return GL_POINT;
    }
    // Reached only by a value outside the enum.
    VORNEK_ASSERT(false);
}

TGLFaceProperties::TGLFaceProperties(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      ambient_(std::make_unique<TGLColor>(this, TVector{0.2f, 0.2f, 0.2f, 1})),
      diffuse_(std::make_unique<TGLColor>(this, TVector{0.8f, 0.8f, 0.8f, 1})),
      emission_(std::make_unique<TGLColor>(this)),
      specular_(std::make_unique<TGLColor>(this))
{
}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::Assign(const TPersistent* source)
{
    // The colours are set directly and one signal follows at the end, so listeners see the
    // finished set rather than a half-copied one.
    if (auto* other = dynamic_cast<const TGLFaceProperties*>(source)) {
        ambient_->SetDirectColor(other->ambient_->Color());
        diffuse_->SetDirectColor(other->diffuse_->Color());
        specular_->SetDirectColor(other->specular_->Color());
        shininess_ = other->shininess_;
        polygonMode_ = other->polygonMode_;
        emission_->SetDirectColor(other->emission_->Color());
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLFaceProperties::CopyColor(TGLColor& target, const TGLColor* value)
{
    // A null value keeps the colour, yet the signal goes out either way.
    if (value)
        target.SetDirectColor(value->Color());
    SignalChange(this);
}

void TGLFaceProperties::SetShininess(int value)
{
    // Clamp before narrowing: a plain cast to eight bits would turn 300 into 44 and -5 into 251,
    // where clamping gives 128 and 0.
    const auto clamped = static_cast<TShininess>(std::clamp(value, 0, 128));
    if (StoreChanged(shininess_, clamped))
        SignalChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode value)
{
    if (StoreChanged(polygonMode_, value))
        SignalChange(this);
}

void TGLFaceProperties::Apply(TRenderContextInfo& rci, GLenum face)
{
    rci.StateCache->SetMaterialColors(face, emission_->Color(), ambient_->Color(), diffuse_->Color(),
                                      specular_->Color(), shininess_);
    rci.StateCache->SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

void TGLFaceProperties::ApplyNoLighting(TRenderContextInfo& rci, GLenum face)
{
    // With lighting off OpenGL ignores material colours and draws with the current colour. That
    // colour has no sides, so face matters only for the polygon mode.
    glColor4fv(diffuse_->AsAddress());
    rci.StateCache->SetPolygonMode(face, GLPolygonMode(polygonMode_));
}

// The front side exists from the start and is used unchecked elsewhere; back side, texture and
// extra units stay null until something asks for them.
TGLMaterial::TGLMaterial(TPersistent* owner, TGLMaterialOwner* materialOwner)
    : TGLUpdateAbleObject(owner), materialOwner_(materialOwner), front_(std::make_unique<TGLFaceProperties>(this))
{
}

TGLMaterial::~TGLMaterial()
{
    // Both lists hold plain pointers to this material, so it must leave them before it goes.
    if (libMaterial_)
        libMaterial_->RemoveUser(this);
    DetachLibrary();
}

void TGLMaterial::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TGLMaterial*>(source);
    if (!other) {
        TGLUpdateAbleObject::Assign(source);
        return;
    }
    // A part the source lacks is dropped here too, so no old back side or texture survives the
    // copy. The extra units differ: they are emptied but stay allocated.
    if (other->back_)
        BackProperties()->Assign(other->back_.get());
    else
        back_.reset();
    front_->Assign(other->front_.get());
    blendingMode_ = other->blendingMode_;
    options_ = other->options_;
    if (other->texture_)
        Texture()->Assign(other->texture_.get());
    else
        texture_.reset();
    faceCulling_ = other->faceCulling_;
    // The library goes first because the name is resolved in whichever library is attached at that
    // moment.
    AttachLibrary(other->library_);
    SetLibMaterialName(other->libMaterialName_);
    if (other->textureEx_)
        TextureEx()->Assign(other->textureEx_.get());
    else if (textureEx_)
        textureEx_->Clear();
    SignalChange(this);
}

void TGLMaterial::SignalChange(TObject* Sender)
{
    (void)Sender;
    if (materialOwner_)
        materialOwner_->MaterialChanged(this);
}

void TGLMaterial::SignalTexMapChange()
{
    if (materialOwner_)
        materialOwner_->MaterialTexMapChanged();
}

void TGLMaterial::TextureSwitched(TGLTexture* sender)
{
    (void)sender;
    SignalTexMapChange();
}

void TGLMaterial::TextureCoordinateSourceChanged(TGLTexture* sender)
{
    (void)sender;
    SignalTexMapChange();
}

// If the owner is itself a library material, this goes on to its users, so news climbs a whole
// chain of references.
void TGLMaterial::LibMaterialChanged(TGLAbstractLibMaterial* sender) { SignalChange(sender); }

void TGLMaterial::LibMaterialTexMapChanged(TGLAbstractLibMaterial* sender)
{
    (void)sender;
    SignalTexMapChange();
}

void TGLMaterial::Apply(TRenderContextInfo& rci)
{
    // Nothing of this material's own is applied in this case. Unapply makes the same choice, so
    // the library link must not change between the two calls.
    if (libMaterial_) {
        libMaterial_->Apply(rci);
        return;
    }
    TGLStateCache& cache = *rci.StateCache;
    // Only a switch-off that happens here is counted; if lighting is already off, the counter
    // stays as it is.
    if (options_.Contains(moNoLighting) && cache.IsEnabled(stLighting)) {
        cache.Disable(stLighting);
        ++rci.LightingDisabledCount;
    }
    // Asked again after the option above, so a moNoLighting material takes the unlit path.
    if (cache.IsEnabled(stLighting))
        front_->Apply(rci, GL_FRONT);
    else
        front_->ApplyNoLighting(rci, GL_FRONT);
    ApplyFaceCulling(rci);
    // A caller that sets IgnoreBlending keeps its own blend and alpha-test state.
    if (!rci.IgnoreBlending)
        ApplyBlending(rci);
    if (options_.Contains(moIgnoreFog) && cache.IsEnabled(stFog)) {
        cache.Disable(stFog);
        ++rci.FogDisabledCount;
    }
    // Extra units apply beside the texture; one that takes unit 0 replaces it.
    const bool unit0Taken = textureEx_ && textureEx_->IsUnitEnabled(0);
    if (texture_ && !unit0Taken)
        texture_->Apply(rci);
    if (textureEx_ && textureEx_->Count() > 0)
        textureEx_->Apply(rci);
}

// Sets culling as the material or the buffer asks, and sends the back side only when culling ends
// up off, since culled faces need no colours. The cache is touched only where the state differs
// from the one wanted.
void TGLMaterial::ApplyFaceCulling(TRenderContextInfo& rci)
{
    TGLStateCache& cache = *rci.StateCache;
    const bool culling = cache.IsEnabled(stCullFace);
    bool back = false;
    switch (faceCulling_) {
    case fcBufferDefault:
        if (rci.BufferFaceCulling) {
            if (!culling)
                cache.Enable(stCullFace);
        } else {
            if (culling)
                cache.Disable(stCullFace);
            back = true;
        }
        break;
    case fcCull:
        if (!culling)
            cache.Enable(stCullFace);
        break;
    case fcNoCull:
        if (culling)
            cache.Disable(stCullFace);
        back = true;
        break;
    default:
        VORNEK_ASSERT(false);
    }
    // Creates a default back side if there is none, so drawing alone can make HasBackProperties
    // true.
    if (back)
        BackProperties()->Apply(rci, GL_BACK);
}

void TGLMaterial::ApplyBlending(TRenderContextInfo& rci)
{
    TGLStateCache& cache = *rci.StateCache;
    // Each mode sets both switches, so neither is inherited from the material drawn before.
    const auto set = [&cache](bool blend, bool alphaTest) {
        if (blend)
            cache.Enable(stBlend);
        else
            cache.Disable(stBlend);
        if (alphaTest)
            cache.Enable(stAlphaTest);
        else
            cache.Disable(stAlphaTest);
    };
    switch (blendingMode_) {
    case bmOpaque:
        set(false, false);
        break;
    // With alpha 0.25 the result is a quarter of the new colour plus three quarters of what is
    // already there.
    case bmTransparency:
        set(true, true);
        rci.StateCache->SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    // The colour already there is kept whole: alpha 0.5 adds half of the new colour on top of it.
    case bmAdditive:
        set(true, true);
        rci.StateCache->SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    // Alpha 0.5 passes and 0.49 is dropped. Blending is off, so what passes is drawn fully opaque.
    case bmAlphaTest50:
        set(false, true);
        rci.StateCache->SetAlphaFunc(GL_GEQUAL, 0.5f);
        break;
    case bmAlphaTest100:
        set(false, true);
        rci.StateCache->SetAlphaFunc(GL_GEQUAL, 1.0f);
        break;
    // Multiplies the two colours: 0.5 drawn over 0.4 leaves 0.2.
    case bmModulate:
        set(true, true);
        rci.StateCache->SetBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    default:
        VORNEK_ASSERT(false);
    }
}

bool TGLMaterial::Unapply(TRenderContextInfo& rci)
{
    if (libMaterial_)
        return libMaterial_->Unapply(rci);
    // The blended modes switch the alpha test on without setting a function. Putting back "greater
    // than 0" makes them drop only fully transparent fragments instead of keeping the 0.5 or 1.0
    // threshold.
    if (blendingMode_ == bmAlphaTest50 || blendingMode_ == bmAlphaTest100)
        rci.StateCache->SetAlphaFunc(GL_GREATER, 0);
    // A counter of 1 falls to 0 and the state comes back on; 2 falls to 1 and it stays off; at 0
    // nothing happens.
    const auto restore = [&rci](int32_t& counter, TGLState state) {
        if (counter > 0 && --counter == 0)
            rci.StateCache->Enable(state);
    };
    if (options_.Contains(moNoLighting))
        restore(rci.LightingDisabledCount, stLighting);
    if (options_.Contains(moIgnoreFog))
        restore(rci.FogDisabledCount, stFog);
    if (textureEx_)
        textureEx_->Unapply(rci);
    // Same unit 0 test as in Apply, so a texture that an extra unit replaced is not undone.
    if (texture_ && !texture_->Disabled() && !(textureEx_ && textureEx_->IsUnitEnabled(0)))
        texture_->Unapply(rci);
    // A material's own settings need a single pass; only the library branch can ask for more.
    return false;
}

void TGLMaterial::PrepareTextures()
{
    // Called for its effect of making the texture ready; the handle itself is not needed here.
    // Only this material's own texture is prepared, not that of a library material.
    if (texture_ && !texture_->Disabled())
        texture_->GetTextureHandle();
}

void TGLMaterial::DiscardHandles()
{
    if (texture_)
        texture_->DiscardHandles();
}

// Follows library references to the last material, which ends because SetLibMaterialName checks
// for cycles. The alpha-test modes count as opaque: they keep or drop a fragment whole, so the
// drawing order does not matter.
bool TGLMaterial::IsBlended() const
{
    if (libMaterial_)
        return libMaterial_->Material()->IsBlended();
    switch (blendingMode_) {
    case bmTransparency:
    case bmAdditive:
    case bmModulate:
        return true;
    default:
        return false;
    }
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties* value)
{
    front_->Assign(value);
    SignalChange(this);
}

TGLFaceProperties* TGLMaterial::BackProperties()
{
    if (!back_)
        back_ = std::make_unique<TGLFaceProperties>(this);
    return back_.get();
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties* value)
{
    BackProperties()->Assign(value);
    SignalChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode value)
{
    if (StoreChanged(blendingMode_, value))
        SignalChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value)
{
    if (StoreChanged(options_, value))
        SignalChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value)
{
    if (StoreChanged(faceCulling_, value))
        SignalChange(this);
}

TGLTexture* TGLMaterial::Texture()
{
    if (!texture_)
        texture_ = std::make_unique<TGLTexture>(this);
    return texture_.get();
}

void TGLMaterial::SetTexture(const TGLTexture* value)
{
    if (value)
        Texture()->Assign(value);
    else
        texture_.reset();
}

TGLTextureEx* TGLMaterial::TextureEx()
{
    if (!textureEx_)
        textureEx_ = std::make_unique<TGLTextureEx>(this);
    return textureEx_.get();
}

void TGLMaterial::SetTextureEx(const TGLTextureEx* value)
{
    if (value)
        TextureEx()->Assign(value);
    else if (textureEx_)
        textureEx_->Clear();
}

void TGLMaterial::Loaded()
{
    if (textureEx_)
        textureEx_->Loaded();
}

void TGLMaterial::SetMaterialLibrary(TGLAbstractMaterialLibrary* value)
{
    AttachLibrary(value);
    // The name is unchanged but may now mean something else: one that the old library did not hold
    // takes effect once the new library has it.
    SetLibMaterialName(libMaterialName_);
}

void TGLMaterial::AttachLibrary(TGLAbstractMaterialLibrary* value)
{
    // Returning early keeps this material in the library's list just once.
    if (value == library_)
        return;
    DetachLibrary();
    library_ = value;
    if (library_)
        library_->referrers_.push_back(this);
}

// Leaves libMaterial_ as it is, so a caller that lives on must resolve the name again or clear the
// pointer.
void TGLMaterial::DetachLibrary()
{
    if (!library_)
        return;
    auto& list = library_->referrers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    library_ = nullptr;
}

void TGLMaterial::SetLibMaterialName(const std::string& value)
{
    TGLAbstractLibMaterial* found = library_ ? library_->FindLibMaterial(value) : nullptr;
    // Follow the chain of library materials the found one leads to. Reaching this
    // material again would make Apply recurse forever, as would a chain that does not end.
    TGLAbstractLibMaterial* link = found;
    // Two kinds of cycle are caught. One that leads back here trips the first assertion; one among
    // other materials never meets this one, so the link is still set after 16 steps and trips the
    // second. A chain of 16 library materials passes, while one of 17 fails even without a cycle.
    for (int step = 0; link && step < 16; ++step) {
        const TGLMaterial* m = link->Material();
        VORNEK_ASSERT_MSG(m != this, "Error: Cyclic material reference detected!");
        link = m->library_ ? m->library_->FindLibMaterial(m->libMaterialName_) : nullptr;
    }
    VORNEK_ASSERT_MSG(!link, "Error: Cyclic material reference detected!");
    // Stored only after the checks, and also when nothing was found, so that a library attached
    // later can still resolve it.
    libMaterialName_ = value;
    // Registering again for the same target would trip the duplicate assertion in AddUser.
    if (found != libMaterial_) {
        if (libMaterial_)
            libMaterial_->RemoveUser(this);
        libMaterial_ = found;
        if (libMaterial_)
            libMaterial_->AddUser(this);
        SignalTexMapChange();
    }
}

void TGLMaterial::LibMaterialDestroyed(TGLAbstractLibMaterial* sender)
{
    (void)sender;
    // No RemoveUser is needed, because the sender emptied its list before calling.
    libMaterial_ = nullptr;
    libMaterialName_.clear();
    DetachLibrary();
}

void TGLMaterial::LibraryDestroyed()
{
    // The name is kept, so another library can resolve it later.
    library_ = nullptr;
    libMaterial_ = nullptr;
}

// Passing itself makes this object the owner its material reports to, which is how edits to that
// material reach the users.
TGLAbstractLibMaterial::TGLAbstractLibMaterial() : material_(std::make_unique<TGLMaterial>(this)) {}

TGLAbstractLibMaterial::~TGLAbstractLibMaterial()
{
    // Goes first, while the users are still listed, so they hear that the shader is gone before
    // they are detached.
    SetShader(nullptr);
    // Detaching changes the users list, so work from a copy.
    const std::vector<ILibMaterialUser*> users = users_;
    users_.clear();
    for (ILibMaterialUser* user : users)
        user->LibMaterialDestroyed(this);
}

void TGLAbstractLibMaterial::SetShader(TGLShader* value)
{
    if (value == shader_)
        return;
    if (shader_)
        shader_->RemoveUser(this);
    shader_ = value;
    if (shader_)
        shader_->AddUser(this);
    SignalUsers();
}

void TGLAbstractLibMaterial::AddUser(ILibMaterialUser* user)
{
    // A duplicate would be told twice about each change, and a single RemoveUser would erase both
    // entries.
    VORNEK_ASSERT(std::find(users_.begin(), users_.end(), user) == users_.end());
    users_.push_back(user);
}

void TGLAbstractLibMaterial::RemoveUser(ILibMaterialUser* user)
{
    users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

// Calls visit for each user unless a walk is already running. The flag stops endless signalling
// when a user's reaction leads back here, and both kinds of signal share it: a texture-mapping
// signal raised during a plain change is dropped as well.
template <class Visit>
void TGLAbstractLibMaterial::ForEachUserGuarded(Visit visit)
{
    if (signalling_)
        return;
    signalling_ = true;
    try {
        // A user may leave the list while it is told, so walk a copy.
        const std::vector<ILibMaterialUser*> users = users_;
        // A user removed during the walk is still called from the copy, so it must stay alive
        // until the walk ends.
        for (ILibMaterialUser* user : users)
            visit(user);
    } catch (...) {
        // Without this reset, one failing user would silence all later signals of this material.
        signalling_ = false;
        throw;
    }
    signalling_ = false;
}

void TGLAbstractLibMaterial::SignalUsers()
{
    ForEachUserGuarded([this](ILibMaterialUser* user) { user->LibMaterialChanged(this); });
}

void TGLAbstractLibMaterial::SignalUsersTexMapChange()
{
    ForEachUserGuarded([this](ILibMaterialUser* user) { user->LibMaterialTexMapChanged(this); });
}

TGLAbstractMaterialLibrary::~TGLAbstractMaterialLibrary()
{
    const std::vector<TGLMaterial*> referrers = referrers_;
    referrers_.clear();
    for (TGLMaterial* m : referrers)
        m->LibraryDestroyed();
}

TGLShader::TGLShader(TComponent* owner) : TGLUpdateAbleComponent(owner), handle_(std::make_unique<TGLVirtualHandle>())
{
    // The handle stands for no OpenGL object: any non-zero name marks the resources as made and
    // ties them to a context.
    handle_->OnGenerate = [](TObject*, GLuint& name) { name = 1; };
    // Covers the case where the handle is deleted from outside the shader. The name is zeroed last
    // because FinishShading does nothing once it reads 0.
    handle_->OnDelete = [this](TObject*, GLuint& name) {
        // The handle is being deleted already; only the resources go here.
        FinishShading(false);
        name = 0;
    };
}

TGLShader::~TGLShader()
{
    handle_->Discard();
    StopShader();
    // Clearing a user's shader removes it from the list.
    while (!users_.empty())
        users_.back()->SetShader(nullptr);
}

void TGLShader::Apply(TRenderContextInfo& rci, TGLAbstractLibMaterial* sender)
{
    VORNEK_ASSERT_MSG(!active_, "Unbalanced shader application.");
    if (enabled_) {
        // Zero means the resources were never made or have been freed since, so they are made now.
        if (handle_->Handle() == 0)
            StartShader();
        ApplyShading(rci, sender);
    }
    // Set for a disabled shader too, so the pairing checks hold whether or not it is enabled.
    active_ = true;
}

bool TGLShader::Unapply(TRenderContextInfo& rci)
{
    VORNEK_ASSERT_MSG(active_, "Unbalanced shader application.");
    if (!enabled_) {
        active_ = false;
        return false;
    }
    // Stays active while more passes are wanted: with two passes the first call returns true and
    // the second returns false and ends the application.
    const bool again = UnapplyShading(rci);
    if (!again)
        active_ = false;
    return again;
}

void TGLShader::SetEnabled(bool value)
{
    // Unapply has to take the same enabled or disabled path as the Apply before it.
    VORNEK_ASSERT_MSG(!active_, "Shader is active.");
    if (StoreChanged(enabled_, value))
        SignalChange(this);
}

void TGLShader::SignalChange(TObject* Sender)
{
    (void)Sender;
    // Walks the live list, so a user must not register or leave while it is being signalled.
    for (auto it = users_.rbegin(); it != users_.rend(); ++it)
        (*it)->SignalUsers();
    // The next enabled Apply finds no handle and builds the resources again with the new settings.
    StopShader();
}

void TGLShader::AddUser(TGLAbstractLibMaterial* user)
{
    // Adding a user twice is quietly ignored here, unlike in a library material's AddUser.
    if (std::find(users_.begin(), users_.end(), user) == users_.end())
        users_.push_back(user);
}

void TGLShader::RemoveUser(TGLAbstractLibMaterial* user)
{
    users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

void TGLShader::StartShader()
{
    // The handle comes first, since it records the context the resources belong to. The flag comes
    // last: if InitializeShading throws, FinalizeShading will not run for resources that were
    // never completed.
    handle_->Allocate();
    InitializeShading();
    initialized_ = true;
}

void TGLShader::StopShader() { FinishShading(true); }

void TGLShader::FinishShading(bool discardHandle)
{
    // Makes repeated calls harmless, so StopShader may be called at any time.
    if (handle_->Handle() == 0 || !initialized_)
        return;
    // The resources live in the handle's context: make it current for the finalisation,
    // with another current context out of the way until it is done.
    TGLContext* context = handle_->RenderingContext();
    const bool activated = context && !context->IsActive();
    // Cleared before any clean-up: discarding the handle below runs its delete callback, which
    // calls this method again and must find nothing left to do.
    initialized_ = false;
    if (activated) {
        TSuspendedContext previous(context);
        context->Activate();
        try {
            FinalizeShading();
        } catch (...) {
            // A failed finalisation must not leave this context current either.
            context->Deactivate();
            throw;
        }
        context->Deactivate();
        previous.Resume();
    } else {
        FinalizeShading();
    }
    if (discardHandle)
        handle_->Discard();
}

} // namespace vornek
