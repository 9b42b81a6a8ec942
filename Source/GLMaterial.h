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

// A platform colour: 0x00BBGGRR, or, when negative, a system colour whose index is the
// low byte.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// The platform's colour for a system colour index (0x00BBGGRR; 0 for an unknown index).
TColor GetSysColor(int index);

// RGBA floats of a platform colour; system colours are looked up first.
TVector WinColorToVector(TColor color, float alpha = 1.0f);

// An RGBA colour setting. Streamed as the 16-byte binary property "Color" (red, green,
// blue, alpha as little-endian floats).
class TGLColor : public TGLUpdateAbleObject {
public:
    // Starts as (0, 0, 0, 1).
    explicit TGLColor(TPersistent* owner);
    TGLColor(TPersistent* owner, const TVector& defaultColor);

    // From another colour: the four components, then a signal.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // A scene-object owner is marked structure-changed before the owner is signalled.
    void SignalChange(TObject* Sender) override;

    float Red() const { return color_[0]; }
    float Green() const { return color_[1]; }
    float Blue() const { return color_[2]; }
    float Alpha() const { return color_[3]; }
    // Each stores and signals only when the value differs.
    void SetRed(float v) { SetComponent(0, v); }
    void SetGreen(float v) { SetComponent(1, v); }
    void SetBlue(float v) { SetComponent(2, v); }
    void SetAlpha(float v) { SetComponent(3, v); }

    const TVector& Color() const { return color_; }
    // Store and signal, without comparing.
    void SetColor(const TVector& value);
    void SetColor(float red, float green, float blue, float alpha = 1.0f);
    // Store without a signal, for owners that signal once themselves.
    void SetDirectColor(const TVector& value) { color_ = value; }
    // Valid while the colour lives; handed to OpenGL vector calls.
    const float* AsAddress() const { return color_.data(); }

private:
    void SetComponent(int index, float value);

    TVector color_;
};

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
class TGLMaterial : public TGLUpdateAbleObject {
public:
    explicit TGLMaterial(TPersistent* owner);
    ~TGLMaterial() override;

    void Assign(const TPersistent* source) override;
    // A scene-object owner is signalled with this material as sender; a library-material
    // owner signals its users. Other owners are not told.
    void SignalChange(TObject* Sender) override;
    // A texture was switched on or off, or the library indirection changed.
    void SignalTexMapChange();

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
    // Called by a library material that is going away.
    void LibMaterialDestroyed();
    // Called by a library that is going away.
    void LibraryDestroyed();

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
// material, keeps the list of objects that depend on it, may carry a shader, and applies
// itself in their place. The material library derives its named materials from it.
class TGLAbstractLibMaterial : public TCollectionItem, public TGLMaterialOwner {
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

    // Users are materials, library materials and other updatable objects or components.
    // Adding one twice fails an assertion.
    void AddUser(TPersistent* user);
    void RemoveUser(TPersistent* user);
    const std::vector<TPersistent*>& Users() const { return users_; }
    // Every user hears of a change; re-entry while signalling does nothing.
    void SignalUsers();
    // Every user hears of a texture-mapping change.
    void SignalUsersTexMapChange();

private:
    template <class Visit>
    void ForEachUserGuarded(Visit visit);

    std::vector<TPersistent*> users_;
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
