// The OpenGL state cache of one scene buffer: enable flags (per texture unit where OpenGL
// keeps them per unit), blend and alpha functions, material colours, polygon modes, texture
// bindings, the texture matrix and the front-face winding, each sent to OpenGL only when it
// differs from what was sent last.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
    stTextureRect,
    // Kept per texture unit like the four texture targets above.
    stTextureGenS,
    stTextureGenT,
    stTextureGenR,
    stTextureGenQ,
    stPolygonOffsetFill,
    stLight0,
    stLight1,
    stLight2,
    stLight3,
    stLight4,
    stLight5,
    stLight6,
    stLight7,
    stVertexProgram,
    stOcclusionTest
};
constexpr int GLStateCount = stOcclusionTest + 1;

// The capabilities OpenGL keeps once per texture unit, one bit per index.
constexpr uint64_t PerUnitStateBits = (uint64_t(1) << stTexture1D) | (uint64_t(1) << stTexture2D) |
                                      (uint64_t(1) << stTextureCubeMap) | (uint64_t(1) << stTextureRect) |
                                      (uint64_t(1) << stTextureGenS) | (uint64_t(1) << stTextureGenT) |
                                      (uint64_t(1) << stTextureGenR) | (uint64_t(1) << stTextureGenQ);

// The OpenGL capability behind a cache index.
GLenum GLStateCapability(TGLState state);
// Whether OpenGL keeps the capability once per texture unit (texture targets and
// texture-coordinate generation); the others live once per context.
bool IsPerUnitState(TGLState state);
// The capability of a texture target (1D, 2D, cube map, rectangle).
TGLState TextureTargetState(GLenum target);
// The light capability of light number i (0..7).
TGLState GLLightState(int i);

// What a display list switches, as the state cache saw it while the list compiled: which
// beliefs the compile changed by sending a call, and their values at its end. Replaying the
// list leaves OpenGL with exactly those values, whatever the state before.
class TGLSwitchRecord {
public:
    // Whether the compile sent nothing through the cache.
    bool Empty() const;

private:
    friend class TGLStateCache;
    static constexpr int Units = 8;
    std::array<uint64_t, Units> states{}, values{};
    bool forgetAll = false, blend = false, alpha = false, frontFace = false, textureMatrix = false;
    GLenum blendSource = 0, blendDestination = 0, alphaFunc = 0;
    GLclampf alphaReference = 0;
    bool frontFaceCCW = true, textureMatrixIsIdentity = true;
    uint8_t textures = 0, polygonModes = 0;
    uint16_t materials = 0;
    std::array<int, Units> textureNames{};
    std::array<GLenum, 2> polygonModeValues{};
    std::array<std::array<TVector, 4>, 2> materialColors{};
    std::array<int, 2> shininess{};
};

// Sends OpenGL state of one context and remembers what it sent, so that repeated requests
// cost nothing. Its beliefs stay true while every switch of the cached kinds goes through
// it; code that switches OpenGL directly is followed by ResetState, attribute-stack brackets
// go through PushAttrib/PopAttrib so that the cache pops its beliefs with OpenGL, and display
// lists are compiled inside BeginRecording/EndRecording and followed at each call by
// ReplayList. One per scene buffer, made afresh with each context the buffer creates.
class TGLStateCache : public TObject {
public:
    static constexpr int TextureUnitCount = 8;

    TGLStateCache();
    TGLStateCache(const TGLStateCache&) = delete;
    TGLStateCache& operator=(const TGLStateCache&) = delete;

    // What the cache believes; a capability it has forgotten (ResetState) is asked of OpenGL
    // in the current context once and known again. unit matters only for per-unit
    // capabilities, and for those the caller has selected that unit (glActiveTexture).
    bool IsEnabled(TGLState state, int unit = 0) const
    {
        const int u = UnitOf(state, unit);
        if (!(known_[u] & Bit(state)))
            Learn(state, u);
        return (enabled_[u] & Bit(state)) != 0;
    }
    // Per-unit capabilities are switched on the given unit, which the caller has selected.
    // A request for what the cache knows to be set already costs two bit tests, here.
    void Enable(TGLState state, int unit = 0)
    {
        const int u = UnitOf(state, unit);
        if (!(known_[u] & enabled_[u] & Bit(state)))
            Switch(state, u, true);
    }
    void Disable(TGLState state, int unit = 0)
    {
        const int u = UnitOf(state, unit);
        if (!(known_[u] & ~enabled_[u] & Bit(state)))
            Switch(state, u, false);
    }
    void SetEnabled(TGLState state, bool on, int unit = 0) { on ? Enable(state, unit) : Disable(state, unit); }
    // glBlendFunc and glAlphaFunc, sent only when the pair differs from the last one sent.
    void SetBlendFunc(GLenum source, GLenum destination);
    void SetAlphaFunc(GLenum func, GLclampf reference);
    // glPushAttrib/glPopAttrib that also push and pop the beliefs of the groups the mask
    // names (enables, blend and alpha functions, material colours, polygon modes, winding,
    // texture bindings), so that what the bracket switched, directly or through the cache,
    // is known again after it. PopAttrib without PushAttrib fails an assertion.
    void PushAttrib(GLbitfield mask);
    void PopAttrib();
    // Around the compile of a display list: what the cache sends meanwhile goes into record
    // (after what it held), so that ReplayList can tell the cache what a glCallList of that
    // list did. Recordings nest; a replay while recording is recorded as well.
    void BeginRecording(TGLSwitchRecord& record);
    void EndRecording(TGLSwitchRecord& record);
    // After glCallList of a recorded list: takes the recorded values as beliefs. Calls no OpenGL.
    void ReplayList(const TGLSwitchRecord& record);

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
    bool IsKnown(TGLState state, int unit = 0) const { return (known_[UnitOf(state, unit)] & Bit(state)) != 0; }
    // Compares every belief the cache holds with what OpenGL reports (selecting each texture
    // unit for its per-unit capabilities and bindings, then unit 0 again) and reads
    // glGetError. Returns an empty string when all agree, otherwise a description of the
    // first disagreement. What an open PushAttrib bracket saved is left out: inside it, those
    // groups may be switched directly. For debugging: it queries OpenGL many times.
    std::string CompareWithGL() const;

private:
    enum { cEmission, cAmbient, cDiffuse, cSpecular };
    static constexpr uint64_t Bit(TGLState state) { return uint64_t(1) << state; }
    // The entry a capability lives in: the unit for per-unit ones, 0 for the others.
    static int UnitOf(TGLState state, int unit)
    {
        if (!(PerUnitStateBits & Bit(state)))
            return 0;
        VORNEK_ASSERT_MSG(unit >= 0 && unit < TextureUnitCount, "Texture unit out of range");
        return unit;
    }
    // Sends the switch the fast paths found necessary and takes it as the belief.
    void Switch(TGLState state, int unit, bool on);
    static int FaceIndex(GLenum face);
    // Stores and sends colour c of face when it differs in the first `compared` components.
    void SetMaterialColor(int faceIndex, GLenum face, int c, const TVector& color, size_t compared);
    void ForgetMaterialColors();
    // Reads the capability's setting on the unit from OpenGL into the belief.
    void Learn(TGLState state, int unit) const;

    // Everything PushAttrib may have to give back, with the mask that says what it does.
    struct TBeliefs {
        GLbitfield mask = 0;
        std::array<uint64_t, TextureUnitCount> enabled{};
        std::array<uint64_t, TextureUnitCount> known{};
        std::array<std::array<TVector, 4>, 2> materialColors{};
        std::array<int, 2> shininess{};
        std::array<int, TextureUnitCount> textures{};
        std::array<GLenum, 2> polygonModes{};
        bool frontFaceCCW = true;
        GLenum blendSource = 0, blendDestination = 0, alphaFunc = 0;
        GLclampf alphaReference = 0;
        bool blendKnown = false, alphaKnown = false;
        // The recording as it stood at the push, when one ran.
        TGLSwitchRecord record;
    };
    TBeliefs Beliefs() const;
    // Notes in the current recording, if any, what was just sent.
    void NoteState(TGLState state, int unit)
    {
        if (recording_) {
            recording_->states[unit] |= Bit(state);
            recording_->values[unit] = (recording_->values[unit] & ~Bit(state)) | (enabled_[unit] & Bit(state));
        }
    }
    void SetBlendFuncBelief(GLenum source, GLenum destination);
    void SetAlphaFuncBelief(GLenum func, GLclampf reference);
    void NotePolygonMode(int faceIndex);
    void NoteFrontFace();
    void NoteTextureMatrix();
    void NoteTexture(int unit);
    // colour 0..3 as cEmission..cSpecular, 4 for the shininess.
    void NoteMaterial(int faceIndex, int colour)
    {
        if (recording_) {
            recording_->materials |= uint16_t(1u << (faceIndex * 5 + colour));
            if (colour == 4)
                recording_->shininess[faceIndex] = shininess_[faceIndex];
            else
                recording_->materialColors[faceIndex][colour] = materialColors_[faceIndex][colour];
        }
    }

    std::array<std::array<TVector, 4>, 2> materialColors_{};
    std::array<int, 2> shininess_{};
    // Per unit; capabilities that are not per unit live in unit 0's entry. Mutable for
    // IsEnabled, which learns a forgotten setting.
    mutable std::array<uint64_t, TextureUnitCount> enabled_{};
    mutable std::array<uint64_t, TextureUnitCount> known_{};
    std::array<int, TextureUnitCount> textures_{};
    std::array<GLenum, 2> polygonModes_{};
    bool frontFaceCCW_ = true;
    bool textureMatrixIsIdentity_ = true;
    // OpenGL's initial functions, known at creation like the enabled set.
    GLenum blendSource_ = GL_ONE, blendDestination_ = GL_ZERO;
    GLenum alphaFunc_ = GL_ALWAYS;
    GLclampf alphaReference_ = 0;
    bool blendKnown_ = true, alphaKnown_ = true;
    std::vector<TBeliefs> attribStack_;
    TGLSwitchRecord* recording_ = nullptr;
    std::vector<TGLSwitchRecord*> outerRecordings_;
};

} // namespace vornek
