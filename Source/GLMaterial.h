// Colours, the lighting colours of one face side, materials with their apply/unapply
// protocol, the hooks through which a material borrows a named library material, and
// the abstract material shader that can ask for several passes over the same geometry.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/EnumSet.h"
#include "Base/VectorTypes.h"
#include "GLColor.h"
#include "GLMaterialOwner.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "Framework/Classes.h"

namespace vornek {

class TGLTexture;
class TGLTextureEx;
class TGLShader;
class TGLVirtualHandle;
class TGLAbstractLibMaterial;
class TGLAbstractMaterialLibrary;

// 0 … 128, as OpenGL's GL_SHININESS takes it.
using TShininess = uint8_t;

enum TPolygonMode : uint8_t { pmFill, pmLines, pmPoints };

// GL_FILL, GL_LINE or GL_POINT.
GLenum GLPolygonMode(TPolygonMode mode);

// The lighting colours, shininess and polygon mode of one face side.
class TGLFaceProperties : public TGLUpdateAbleObject {
public:
    explicit TGLFaceProperties(TPersistent* owner);
    ~TGLFaceProperties() override;

    void Assign(const TPersistent* source) override;

    TGLColor* Ambient() const { return ambient_.get(); }
    TGLColor* Diffuse() const { return diffuse_.get(); }
    TGLColor* Emission() const { return emission_.get(); }
    TGLColor* Specular() const { return specular_.get(); }
    // Copy the four components of value, then signal once.
    void SetAmbient(const TGLColor* value) { CopyColor(*ambient_, value); }
    void SetDiffuse(const TGLColor* value) { CopyColor(*diffuse_, value); }
    void SetEmission(const TGLColor* value) { CopyColor(*emission_, value); }
    void SetSpecular(const TGLColor* value) { CopyColor(*specular_, value); }

    TShininess Shininess() const { return shininess_; }
    // Values above 128 are stored as 128.
    void SetShininess(int value);
    TPolygonMode PolygonMode() const { return polygonMode_; }
    void SetPolygonMode(TPolygonMode value);

    // Sends the colours for face (GL_FRONT or GL_BACK) as lit material colours.
    void Apply(TRenderContextInfo& rci, GLenum face);
    // Sends the diffuse colour as the current colour, for unlit drawing.
    void ApplyNoLighting(TRenderContextInfo& rci, GLenum face);

private:
    void CopyColor(TGLColor& target, const TGLColor* value);

    std::unique_ptr<TGLColor> ambient_;
    std::unique_ptr<TGLColor> diffuse_;
    std::unique_ptr<TGLColor> emission_;
    std::unique_ptr<TGLColor> specular_;
    TShininess shininess_ = 0;
    TPolygonMode polygonMode_ = pmFill;
};

enum TBlendingMode : uint8_t {
    bmOpaque,
    bmTransparency,
    bmAdditive,
    bmAlphaTest50,
    bmAlphaTest100,
    bmModulate
};

enum TMaterialOption : uint8_t { moIgnoreFog, moNoLighting };

// A set of TMaterialOption: bit 0 moIgnoreFog, bit 1 moNoLighting.
using TMaterialOptions = TEnumSet<TMaterialOption, uint8_t>;

enum TFaceCulling : uint8_t { fcBufferDefault, fcCull, fcNoCull };

// What an object looks like: both face sides, blending, face culling, fog and lighting
// switches and a texture, or, with MaterialLibrary and LibMaterialName set to a name the
// library holds, the library material of that name instead of all of these.
//
// Use: Apply(rci), draw, and while Unapply(rci) answers true, draw again and call
// Unapply again.
//
// It hears its texture and extra units as their owner, and its library material as one of
// that one's users.
class TGLMaterial : public TGLUpdateAbleObject,
                    public TGLTextureOwner,
                    public TGLTextureUnitsOwner,
                    public ILibMaterialUser {
public:
    // An owner known only as a persistent object is not told of changes.
    explicit TGLMaterial(TPersistent* owner) : TGLMaterial(owner, nullptr) {}
    // The owner's static type decides whether it is told as a TGLMaterialOwner.
    template <class Owner>
    explicit TGLMaterial(Owner* owner) : TGLMaterial(owner, OwnerInterface<TGLMaterialOwner>(owner))
    {
    }
    TGLMaterial(TPersistent* owner, TGLMaterialOwner* materialOwner);
    ~TGLMaterial() override;

    void Assign(const TPersistent* source) override;
    // The material owner (a scene object, a library material that signals its users)
    // hears MaterialChanged with this material as sender. Other owners are not told.
    void SignalChange(TObject* Sender) override;
    // A texture was switched on or off, or the library indirection changed: the material
    // owner hears MaterialTexMapChanged.
    void SignalTexMapChange();

    // Switching the texture or its coordinate source changes the texture mapping.
    void TextureSwitched(TGLTexture* sender) override;
    void TextureCoordinateSourceChanged(TGLTexture* sender) override;
    void TextureUnitsChanged(TObject* sender) override { SignalChange(sender); }
    void TextureUnitSwitched() override { SignalTexMapChange(); }

    // The library material in use changed: a plain change, a texture-mapping change, or
    // it is going away (the indirection falls back to this material's own settings and
    // the library is forgotten).
    void LibMaterialChanged(TGLAbstractLibMaterial* sender) override;
    void LibMaterialTexMapChanged(TGLAbstractLibMaterial* sender) override;
    void LibMaterialDestroyed(TGLAbstractLibMaterial* sender) override;

    void Apply(TRenderContextInfo& rci);
    // True asks the caller to draw the geometry again and call Unapply again.
    bool Unapply(TRenderContextInfo& rci);
    // Makes the texture's OpenGL texture ready; call outside display-list recording.
    void PrepareTextures();
    void DiscardHandles();
    // Whether objects with this material must be drawn after the opaque ones.
    bool IsBlended() const;
    // After streaming: the extra texture units recompute their texture matrices.
    void Loaded();

    TGLFaceProperties* FrontProperties() const { return front_.get(); }
    void SetFrontProperties(const TGLFaceProperties* value);
    // Created on first access.
    TGLFaceProperties* BackProperties();
    void SetBackProperties(const TGLFaceProperties* value);
    bool HasBackProperties() const { return back_ != nullptr; }

    TBlendingMode BlendingMode() const { return blendingMode_; }
    void SetBlendingMode(TBlendingMode value);
    TMaterialOptions MaterialOptions() const { return options_; }
    void SetMaterialOptions(TMaterialOptions value);
    TFaceCulling FaceCulling() const { return faceCulling_; }
    void SetFaceCulling(TFaceCulling value);

    // Created on first access.
    TGLTexture* Texture();
    // None frees the texture; otherwise the texture takes the value's settings.
    void SetTexture(const TGLTexture* value);
    bool HasTexture() const { return texture_ != nullptr; }

    // Extra texture units; created on first access.
    TGLTextureEx* TextureEx();
    // The units (created if needed) take copies of the value's; none empties them.
    void SetTextureEx(const TGLTextureEx* value);
    bool HasTextureEx() const { return textureEx_ != nullptr; }

    TGLAbstractMaterialLibrary* MaterialLibrary() const { return library_; }
    // Not owned; the library clears it when it is destroyed.
    void SetMaterialLibrary(TGLAbstractMaterialLibrary* value);
    const std::string& LibMaterialName() const { return libMaterialName_; }
    // Resolves the name in MaterialLibrary; a name the library does not hold leaves the
    // material's own settings in use.
    void SetLibMaterialName(const std::string& value);
    // The library material used instead of this material's settings, or none.
    TGLAbstractLibMaterial* LibMaterial() const { return libMaterial_; }

private:
    friend class TGLAbstractLibMaterial;
    friend class TGLAbstractMaterialLibrary;

    // Library bookkeeping without resolving the name.
    void AttachLibrary(TGLAbstractMaterialLibrary* value);
    void DetachLibrary();
    void ApplyFaceCulling(TRenderContextInfo& rci);
    void ApplyBlending(TRenderContextInfo& rci);
    // Called by a library that is going away.
    void LibraryDestroyed();

    // Not owned: the owner as a material owner, or none.
    TGLMaterialOwner* materialOwner_;
    std::unique_ptr<TGLFaceProperties> front_;
    std::unique_ptr<TGLFaceProperties> back_;
    std::unique_ptr<TGLTexture> texture_;
    std::unique_ptr<TGLTextureEx> textureEx_;
    TBlendingMode blendingMode_ = bmOpaque;
    TMaterialOptions options_;
    TFaceCulling faceCulling_ = fcBufferDefault;
    TGLAbstractMaterialLibrary* library_ = nullptr;
    std::string libMaterialName_;
    TGLAbstractLibMaterial* libMaterial_ = nullptr;
};

// The part of a library material that materials and shaders rely on: it owns a
// material, keeps the list of objects that depend on it (held as ILibMaterialUser, not
// owned), may carry a shader, and applies itself in their place. The material library
// derives its named materials from it. It is a user of other library materials itself
// (a second texture): their news reach its own users.
class TGLAbstractLibMaterial : public TCollectionItem, public TGLMaterialOwner, public ILibMaterialUser {
public:
    TGLAbstractLibMaterial();
    // Leaves the shader and detaches every material that uses it: those fall back to
    // their own settings and lose their library.
    ~TGLAbstractLibMaterial() override;

    virtual void Apply(TRenderContextInfo& rci) = 0;
    // True asks the caller to draw again.
    virtual bool Unapply(TRenderContextInfo& rci) = 0;

    TGLMaterial* Material() const { return material_.get(); }
    // The owned material's changes reach every material that uses this one.
    void MaterialChanged(TObject*) override { SignalUsers(); }
    void MaterialTexMapChanged() override { SignalUsersTexMapChange(); }
    // The owned material takes the value's settings.
    void SetMaterial(const TGLMaterial* value) { material_->Assign(value); }

    TGLShader* Shader() const { return shader_; }
    // Moves this library material from the old shader's users to the new one's, then
    // signals the users.
    void SetShader(TGLShader* value);

    // Users are materials, library materials and any other object that implements the
    // interface. Adding one twice fails an assertion.
    void AddUser(ILibMaterialUser* user);
    void RemoveUser(ILibMaterialUser* user);
    const std::vector<ILibMaterialUser*>& Users() const { return users_; }
    // Every user hears LibMaterialChanged; re-entry while signalling does nothing.
    void SignalUsers();
    // Every user hears LibMaterialTexMapChanged.
    void SignalUsersTexMapChange();

    // As a user of another library material: the news pass on to this one's users.
    void LibMaterialChanged(TGLAbstractLibMaterial*) override { SignalUsers(); }
    void LibMaterialTexMapChanged(TGLAbstractLibMaterial*) override { SignalUsersTexMapChange(); }

private:
    template <class Visit>
    void ForEachUserGuarded(Visit visit);

    std::vector<ILibMaterialUser*> users_;
    std::unique_ptr<TGLMaterial> material_;
    TGLShader* shader_ = nullptr;
    bool signalling_ = false;
};

// The lookup materials use to resolve LibMaterialName. Materials that refer to a library
// lose that reference when the library is destroyed.
class TGLAbstractMaterialLibrary : public TGLCadenceAbleComponent {
public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    ~TGLAbstractMaterialLibrary() override;

    // The library material of that name (exact, case-sensitive), or none.
    virtual TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const = 0;

private:
    friend class TGLMaterial;
    std::vector<TGLMaterial*> referrers_;
};

// Base of material shaders. A library material applies its shader after its material;
// the shader may ask for more passes by answering true from UnapplyShading. OpenGL
// resources are made lazily in InitializeShading at the first Apply in a context and
// freed in FinalizeShading whenever the shader changes or its context goes away.
//
// A derived shader that frees resources in FinalizeShading calls StopShader in its own
// destructor, since the base destructor can no longer reach the override.
class TGLShader : public TGLUpdateAbleComponent {
public:
    explicit TGLShader(TComponent* owner);
    ~TGLShader() override;

    // Fails an assertion "Unbalanced shader application." while already active.
    void Apply(TRenderContextInfo& rci, TGLAbstractLibMaterial* sender);
    // True asks for one more pass. Fails an assertion "Unbalanced shader application."
    // when not active.
    bool Unapply(TRenderContextInfo& rci);

    bool Enabled() const { return enabled_; }
    // Fails an assertion "Shader is active." during the passes.
    void SetEnabled(bool value);
    bool Active() const { return active_; }
    bool Initialized() const { return initialized_; }

    // Every user signals its own users (last registered first), then the shader's
    // resources are freed.
    void SignalChange(TObject* Sender) override;

    void AddUser(TGLAbstractLibMaterial* user);
    void RemoveUser(TGLAbstractLibMaterial* user);
    const std::vector<TGLAbstractLibMaterial*>& Users() const { return users_; }

    // Frees the shader's resources in their context, if they were made.
    void StopShader();

protected:
    virtual void ApplyShading(TRenderContextInfo& rci, TGLAbstractLibMaterial* sender) = 0;
    virtual bool UnapplyShading(TRenderContextInfo& rci) = 0;
    virtual void InitializeShading() {}
    virtual void FinalizeShading() {}

private:
    void StartShader();
    void FinishShading(bool discardHandle);

    bool enabled_ = true;
    bool initialized_ = false;
    bool active_ = false;
    std::vector<TGLAbstractLibMaterial*> users_;
    std::unique_ptr<TGLVirtualHandle> handle_;
};

} // namespace vornek
