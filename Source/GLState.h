// The OpenGL state cache of one scene buffer: enable flags, material colours, polygon
// modes, texture bindings, the texture matrix and the front-face winding, each sent to
// OpenGL only when it differs from what was sent last.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>

#include "Base/VectorTypes.h"
#include "Framework/SysUtils.h"

namespace vornek {

// The capabilities the cache keeps, by the index callers pass.
enum TGLState : uint8_t {
    stAlphaTest,
    stAutoNormal,
    stBlend,
    stColorMaterial,
    stCullFace,
    stDepthTest,
    stDither,
    stFog,
    stLighting,
    stLineSmooth,
    stLineStipple,
    stLogicOp,
    stNormalize,
    stPointSmooth,
    stPolygonSmooth,
    stPolygonStipple,
    stScissorTest,
    stStencilTest,
    stTexture1D,
    stTexture2D,
    stTextureCubeMap,
    stTextureRect
};

// The OpenGL capability behind a cache index.
GLenum GLStateCapability(TGLState state);

// Remembers what a scene buffer last told OpenGL (enables, material colours, textures,
// polygon modes) and sends only what changes; objects set state through it while they render.
class TGLStateCache : public TObject {
public:
    static constexpr int TextureUnitCount = 8;

    TGLStateCache();
    TGLStateCache(const TGLStateCache&) = delete;
    TGLStateCache& operator=(const TGLStateCache&) = delete;

    // What the cache believes; a capability it has forgotten (ResetState) is asked of OpenGL
    // in the current context once and known again.
    bool IsEnabled(TGLState state) const
    {
        if (!IsKnown(state))
            Learn(state);
        return (enabled_ & Bit(state)) != 0;
    }
    void Enable(TGLState state);
    void Disable(TGLState state);

    // face is GL_FRONT, GL_BACK or GL_FRONT_AND_BACK; other faces are ignored.
    void SetPolygonMode(GLenum face, GLenum mode);
    // face is GL_FRONT or GL_BACK. Emission, ambient and specular are compared without
    // their alpha (lighting takes it from the diffuse colour); all by their bits.
    void SetMaterialColors(GLenum face, const TVector& emission, const TVector& ambient, const TVector& diffuse,
                           const TVector& specular, int shininess);
    // Replaces the alpha of the face's diffuse colour.
    void SetMaterialAlpha(GLenum face, float alpha);
    // Sends OpenGL's default material and forgets the cached colours, so that the next
    // SetMaterialColors sends every colour.
    void ResetMaterialColors();
    // Compares with the unit's entry only; the caller has selected the unit.
    void BindTexture(int unit, GLenum target, GLuint name);
    void ResetTextureBindings();
    void SetTextureMatrix(const TMatrix& matrix);
    void ResetTextureMatrix();
    void InvertFrontFace();
    void ResetFrontFace();
    void ResetPolygonMode();
    // Polygon modes, material colours, texture bindings and winding back to a known state.
    // The enabled set is kept: it stays valid while every switch goes through the cache.
    void ResetCache();
    // Tells the cache that code it does not control has called OpenGL: it forgets everything
    // it believes (enabled set, colours, bindings, polygon modes, texture matrix), so that the
    // next request of each kind is sent and the next question about a capability is asked of
    // OpenGL. Calls no OpenGL itself.
    void ResetState();
    // Whether the cache knows the capability's setting (false after ResetState until the next
    // Enable or Disable of it).
    bool IsKnown(TGLState state) const { return (known_ & Bit(state)) != 0; }

private:
    enum { cEmission, cAmbient, cDiffuse, cSpecular };
    static uint32_t Bit(TGLState state) { return uint32_t(1) << state; }
    static int FaceIndex(GLenum face);
    // Stores and sends colour c of face when it differs in the first `compared` components.
    void SetMaterialColor(int faceIndex, GLenum face, int c, const TVector& color, size_t compared);
    void ForgetMaterialColors();
    // Reads the capability's setting from OpenGL into the belief.
    void Learn(TGLState state) const;

    std::array<std::array<TVector, 4>, 2> materialColors_{};
    std::array<int, 2> shininess_{};
    // Mutable for IsEnabled, which learns a forgotten setting.
    mutable uint32_t enabled_ = 0;
    mutable uint32_t known_ = ~uint32_t(0);
    std::array<int, TextureUnitCount> textures_{};
    std::array<GLenum, 2> polygonModes_{};
    bool frontFaceCCW_ = true;
    bool textureMatrixIsIdentity_ = true;
};

} // namespace vornek
