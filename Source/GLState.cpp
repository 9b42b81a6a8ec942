#include "GLState.h"

#include <GL/glext.h>

#include <cstring>

#include "Base/StoreChanged.h"

namespace vornek {

namespace {

const GLenum capabilities[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,          GL_COLOR_MATERIAL,     GL_CULL_FACE,
    GL_DEPTH_TEST,      GL_DITHER,          GL_FOG,            GL_LIGHTING,           GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,    GL_LOGIC_OP,        GL_NORMALIZE,      GL_POINT_SMOOTH,       GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,    GL_STENCIL_TEST,   GL_TEXTURE_1D,         GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_NV,
};
static_assert(sizeof(capabilities) / sizeof(capabilities[0]) == stTextureRect + 1, "one capability per index");

const GLenum materialColorNames[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};

const TVector defaultAmbient{0.2f, 0.2f, 0.2f, 1};
const TVector defaultDiffuse{0.8f, 0.8f, 0.8f, 1};
const TVector blackOpaque{0, 0, 0, 1};

const TMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void LoadTextureMatrix(const TMatrix& matrix)
{
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix[0].data());
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

GLenum GLStateCapability(TGLState state) { return capabilities[state]; }

TGLStateCache::TGLStateCache() = default;

void TGLStateCache::Enable(TGLState state)
{
    if (IsKnown(state) && IsEnabled(state))
        return;
    enabled_ |= Bit(state);
    known_ |= Bit(state);
    glEnable(capabilities[state]);
}

void TGLStateCache::Disable(TGLState state)
{
    if (IsKnown(state) && !IsEnabled(state))
        return;
    enabled_ &= ~Bit(state);
    known_ |= Bit(state);
    glDisable(capabilities[state]);
}

void TGLStateCache::SetPolygonMode(GLenum face, GLenum mode)
{
    switch (face) {
    case GL_FRONT:
    case GL_BACK: {
        GLenum& entry = polygonModes_[FaceIndex(face)];
        if (!StoreChanged(entry, mode))
            return;
        break;
    }
    case GL_FRONT_AND_BACK:
        if (polygonModes_[0] == mode && polygonModes_[1] == mode)
            return;
        polygonModes_ = {mode, mode};
        break;
    default:
        return;
    }
    glPolygonMode(face, mode);
}

int TGLStateCache::FaceIndex(GLenum face)
{
    VORNEK_ASSERT_MSG(face == GL_FRONT || face == GL_BACK, "Face must be GL_FRONT or GL_BACK");
    return face == GL_FRONT ? 0 : 1;
}

void TGLStateCache::SetMaterialColor(int faceIndex, GLenum face, int c, const TVector& color, size_t compared)
{
    TVector& stored = materialColors_[faceIndex][c];
    // Bitwise, as the cache compares colours, without a library call per colour.
    uint32_t a[4], b[4];
    std::memcpy(a, stored.data(), sizeof(a));
    std::memcpy(b, color.data(), sizeof(b));
    uint32_t differ = (a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]);
    if (compared > 3)
        differ |= a[3] ^ b[3];
    if (differ == 0)
        return;
    stored = color;
    glMaterialfv(face, materialColorNames[c], color.data());
}

void TGLStateCache::SetMaterialColors(GLenum face, const TVector& emission, const TVector& ambient,
                                      const TVector& diffuse, const TVector& specular, int shininess)
{
    const int f = FaceIndex(face);
    if (StoreChanged(shininess_[f], shininess))
        glMateriali(face, GL_SHININESS, shininess);
    SetMaterialColor(f, face, cEmission, emission, 3);
    SetMaterialColor(f, face, cAmbient, ambient, 3);
    SetMaterialColor(f, face, cDiffuse, diffuse, 4);
    SetMaterialColor(f, face, cSpecular, specular, 3);
}

void TGLStateCache::SetMaterialAlpha(GLenum face, float alpha)
{
    TVector& diffuse = materialColors_[FaceIndex(face)][cDiffuse];
    if (StoreChanged(diffuse[W], alpha))
        glMaterialfv(face, GL_DIFFUSE, diffuse.data());
}

void TGLStateCache::ResetMaterialColors()
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, defaultAmbient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, defaultDiffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, blackOpaque.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, blackOpaque.data());
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    ForgetMaterialColors();
    shininess_ = {0, 0};
}

void TGLStateCache::ForgetMaterialColors()
{
    // No real colour has this bit pattern, so every colour is sent next time.
    std::memset(materialColors_.data(), 0x7F, sizeof(materialColors_));
}

void TGLStateCache::BindTexture(int unit, GLenum target, GLuint name)
{
    VORNEK_ASSERT_MSG(unit >= 0 && unit < TextureUnitCount, "Texture unit out of range");
    int& entry = textures_[unit];
    if (entry == static_cast<int>(name))
        return;
    glBindTexture(target, name);
    entry = static_cast<int>(name);
}

void TGLStateCache::ResetTextureBindings() { textures_.fill(-1); }

void TGLStateCache::SetTextureMatrix(const TMatrix& matrix)
{
    textureMatrixIsIdentity_ = false;
    LoadTextureMatrix(matrix);
}

void TGLStateCache::ResetTextureMatrix()
{
    if (textureMatrixIsIdentity_)
        return;
    LoadTextureMatrix(identity);
    textureMatrixIsIdentity_ = true;
}

void TGLStateCache::InvertFrontFace()
{
    frontFaceCCW_ = !frontFaceCCW_;
    glFrontFace(frontFaceCCW_ ? GL_CCW : GL_CW);
}

void TGLStateCache::ResetFrontFace()
{
    glFrontFace(GL_CCW);
    frontFaceCCW_ = true;
}

void TGLStateCache::ResetPolygonMode() { polygonModes_ = {0, 0}; }

void TGLStateCache::ResetCache()
{
    ResetPolygonMode();
    ResetMaterialColors();
    ResetTextureBindings();
    ResetFrontFace();
}

void TGLStateCache::Learn(TGLState state) const
{
    if (glIsEnabled(capabilities[state]))
        enabled_ |= Bit(state);
    else
        enabled_ &= ~Bit(state);
    known_ |= Bit(state);
}

void TGLStateCache::ResetState()
{
    known_ = 0;
    ForgetMaterialColors();
    // Shininess lies in [0, 128]: any real value differs from this one.
    shininess_ = {-1, -1};
    ResetTextureBindings();
    ResetPolygonMode();
    textureMatrixIsIdentity_ = false;
}

} // namespace vornek
