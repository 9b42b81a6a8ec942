/*
 * Sends OpenGL state changes for one context and keeps a belief about what OpenGL holds, so that a
 * request matching the belief can be dropped. A change goes three ways: into the belief members,
 * out as a gl call, and, while a display list is being recorded, into the current TGLSwitchRecord.
 * ReplayList later takes such a record as beliefs without sending anything, and PopAttrib rolls
 * back beliefs and record together with OpenGL's own attribute stack. Forgotten values are marked
 * by a cleared known bit or flag, or by a value that real state does not take. CompareWithGL
 * checks the beliefs against the context. Pushes and pops, and the begin and end of recordings,
 * have to pair up in nested order.
 */
#include "GLState.h"

#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/StoreChanged.h"

namespace vornek {

namespace {

// Indexed directly by TGLState, so the order has to follow the enum entry for entry. stFog is 7,
// for example, and capabilities[7] is GL_FOG.
const GLenum capabilities[] = {
    GL_ALPHA_TEST,      GL_AUTO_NORMAL,     GL_BLEND,          GL_COLOR_MATERIAL,     GL_CULL_FACE,
    GL_DEPTH_TEST,      GL_DITHER,          GL_FOG,            GL_LIGHTING,           GL_LINE_SMOOTH,
    GL_LINE_STIPPLE,    GL_LOGIC_OP,        GL_NORMALIZE,      GL_POINT_SMOOTH,       GL_POLYGON_SMOOTH,
    GL_POLYGON_STIPPLE, GL_SCISSOR_TEST,    GL_STENCIL_TEST,   GL_TEXTURE_1D,         GL_TEXTURE_2D,
    GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_GEN_S,    GL_TEXTURE_GEN_T,      GL_TEXTURE_GEN_R,
    GL_TEXTURE_GEN_Q,   GL_POLYGON_OFFSET_FILL, GL_LIGHT0,     GL_LIGHT1,             GL_LIGHT2,
    GL_LIGHT3,          GL_LIGHT4,          GL_LIGHT5,         GL_LIGHT6,             GL_LIGHT7,
    GL_VERTEX_PROGRAM_ARB, GL_OCCLUSION_TEST_HP,
};
// Catches an entry added to just one of the two lists. Two swapped entries would still pass, so
// check the order by hand when editing either.
static_assert(sizeof(capabilities) / sizeof(capabilities[0]) == GLStateCount, "one capability per index");

// The shift is done in 64 bits because there are more than 32 indices: stLight5 is 32 and
// stOcclusionTest is 36.
constexpr uint64_t StateBit(TGLState state) { return uint64_t(1) << state; }

constexpr uint64_t allLights = StateBit(stLight0) | StateBit(stLight1) | StateBit(stLight2) | StateBit(stLight3) |
                               StateBit(stLight4) | StateBit(stLight5) | StateBit(stLight6) | StateBit(stLight7);

// Which cached capabilities each attribute group saves, as OpenGL defines the groups
// (GL_ENABLE_BIT saves them all).
struct TAttribGroup {
    // Tested against the mask with a plain and, so a combined mask may select several groups at
    // once.
    GLbitfield bit;
    uint64_t states;
};
// PopAttrib restores beliefs by this table. A cached capability missing from its group here would
// keep the value from inside the bracket while OpenGL goes back to the older one, and later
// requests would be dropped wrongly.
const TAttribGroup attribGroups[] = {
    {GL_ENABLE_BIT, ~uint64_t(0)},
    {GL_COLOR_BUFFER_BIT, StateBit(stAlphaTest) | StateBit(stBlend) | StateBit(stDither) | StateBit(stLogicOp)},
    {GL_LIGHTING_BIT, StateBit(stLighting) | StateBit(stColorMaterial) | allLights},
    {GL_POLYGON_BIT, StateBit(stCullFace) | StateBit(stPolygonSmooth) | StateBit(stPolygonStipple) |
                         StateBit(stPolygonOffsetFill)},
    {GL_DEPTH_BUFFER_BIT, StateBit(stDepthTest)},
    {GL_FOG_BIT, StateBit(stFog)},
    {GL_LINE_BIT, StateBit(stLineSmooth) | StateBit(stLineStipple)},
    {GL_POINT_BIT, StateBit(stPointSmooth)},
    {GL_SCISSOR_BIT, StateBit(stScissorTest)},
    {GL_STENCIL_BUFFER_BIT, StateBit(stStencilTest)},
    {GL_TEXTURE_BIT, PerUnitStateBits},
    {GL_TRANSFORM_BIT, StateBit(stNormalize)},
    {GL_EVAL_BIT, StateBit(stAutoNormal)},
};

// Joins the capability sets of the groups named in mask. GL_FOG_BIT | GL_POINT_BIT gives bits 7
// and 13; a mask naming no group of the table gives 0, so PopAttrib then leaves the enable beliefs
// as they are.
uint64_t StatesSavedBy(GLbitfield mask)
{
    uint64_t states = 0;
    for (const TAttribGroup& group : attribGroups)
        if (mask & group.bit)
            states |= group.states;
    return states;
}

// Indexed by cEmission, cAmbient, cDiffuse and cSpecular, so the order must stay that of the enum
// in TGLStateCache.
const GLenum materialColorNames[] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};

// The initial material of an OpenGL context; ResetMaterialColors sends these values.
const TVector defaultAmbient{0.2f, 0.2f, 0.2f, 1};
const TVector defaultDiffuse{0.8f, 0.8f, 0.8f, 1};
const TVector blackOpaque{0, 0, 0, 1};

const TMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// glLoadMatrixf reads 16 consecutive floats from the pointer to the first row, so the rows must
// lie next to each other in memory.
void LoadTextureMatrix(const TMatrix& matrix)
{
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix[0].data());
    // The matrix mode is left at GL_MODELVIEW whatever it was before, so later matrix calls act on
    // the modelview matrix. A caller working in another mode has to select it again.
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

GLenum GLStateCapability(TGLState state) { return capabilities[state]; }

bool IsPerUnitState(TGLState state) { return (PerUnitStateBits & StateBit(state)) != 0; }

TGLState TextureTargetState(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D:
        return stTexture1D;
    case GL_TEXTURE_CUBE_MAP:
        return stTextureCubeMap;
    case GL_TEXTURE_RECTANGLE_NV:
        return stTextureRect;
    default:
        // The three other targets are handled above, so whatever arrives here has to be
        // GL_TEXTURE_2D.
        VORNEK_ASSERT_MSG(target == GL_TEXTURE_2D, "Not a texture target");
        return stTexture2D;
    }
}

// Relies on stLight0 to stLight7 being consecutive in the enum: light 3 gives 27 + 3 = 30, which
// is stLight3.
TGLState GLLightState(int i)
{
    VORNEK_ASSERT_MSG(i >= 0 && i < 8, "Light number out of range");
    return static_cast<TGLState>(stLight0 + i);
}

// Every capability is known (off) at creation, as in a fresh context.
TGLStateCache::TGLStateCache() { known_.fill(~uint64_t(0)); }

// Sends without comparing, since Enable and Disable have already found that the setting differs or
// is unknown. The unit must have gone through UnitOf, which puts context-wide capabilities in
// entry 0.
void TGLStateCache::Switch(TGLState state, int unit, bool on)
{
    const uint64_t bit = Bit(state);
    if (on)
        enabled_[unit] |= bit;
    else
        enabled_[unit] &= ~bit;
    known_[unit] |= bit;
    if (on)
        glEnable(capabilities[state]);
    else
        glDisable(capabilities[state]);
    // Has to follow the update of enabled_, because NoteState copies the new value from there.
    NoteState(state, unit);
}

void TGLStateCache::SetBlendFunc(GLenum source, GLenum destination)
{
    // The flag is tested as well because ResetState clears just the flag and leaves the old
    // factors in place; without it a stale pair could suppress a needed call.
    if (blendKnown_ && blendSource_ == source && blendDestination_ == destination)
        return;
    glBlendFunc(source, destination);
    SetBlendFuncBelief(source, destination);
}

// The unclamped value is what gets stored. A request for 1.5 followed by one for 1.0 is therefore
// sent twice, though OpenGL holds 1 after both.
void TGLStateCache::SetAlphaFunc(GLenum func, GLclampf reference)
{
    // The reference is compared as a number: OpenGL clamps it, callers pass it unclamped.
    if (alphaKnown_ && alphaFunc_ == func && alphaReference_ == reference)
        return;
    glAlphaFunc(func, reference);
    SetAlphaFuncBelief(func, reference);
}

// Copies the beliefs that an attribute group can restore. The texture matrix flag is not among
// them, as the attribute stack does not save matrices. mask and record keep their defaults here;
// PushAttrib fills them in.
TGLStateCache::TBeliefs TGLStateCache::Beliefs() const
{
    TBeliefs b;
    b.enabled = enabled_;
    b.known = known_;
    b.materialColors = materialColors_;
    b.shininess = shininess_;
    b.textures = textures_;
    b.polygonModes = polygonModes_;
    b.frontFaceCCW = frontFaceCCW_;
    b.blendSource = blendSource_;
    b.blendDestination = blendDestination_;
    b.alphaFunc = alphaFunc_;
    b.alphaReference = alphaReference_;
    b.blendKnown = blendKnown_;
    b.alphaKnown = alphaKnown_;
    return b;
}

// The whole set of beliefs is copied whatever the mask says; PopAttrib uses the stored mask to
// pick the parts that come back. While a list is recorded, the record so far is saved too, so that
// the pop can undo what the bracket adds to it.
void TGLStateCache::PushAttrib(GLbitfield mask)
{
    glPushAttrib(mask);
    attribStack_.push_back(Beliefs());
    attribStack_.back().mask = mask;
    if (recording_)
        attribStack_.back().record = *recording_;
}

void TGLStateCache::PopAttrib()
{
    VORNEK_ASSERT_MSG(!attribStack_.empty(), "PopAttrib without PushAttrib");
    glPopAttrib();
    // A copy, because pop_back destroys the stack entry while its values are still needed below.
    const TBeliefs saved = attribStack_.back();
    attribStack_.pop_back();
    // Only what the groups saved comes back; a belief about anything else stays current.
    const uint64_t states = StatesSavedBy(saved.mask);
    // Bits inside states come from the saved copy, the others stay. With GL_FOG_BIT, fog and
    // blending both switched on inside the bracket end as fog off again and blending still on. The
    // known bits are restored likewise, so a setting unknown at the push is unknown again, even if
    // the bracket learned it.
    for (int u = 0; u < TextureUnitCount; ++u) {
        enabled_[u] = (enabled_[u] & ~states) | (saved.enabled[u] & states);
        known_[u] = (known_[u] & ~states) | (saved.known[u] & states);
    }
    if (saved.mask & GL_COLOR_BUFFER_BIT) {
        blendSource_ = saved.blendSource;
        blendDestination_ = saved.blendDestination;
        blendKnown_ = saved.blendKnown;
        alphaFunc_ = saved.alphaFunc;
        alphaReference_ = saved.alphaReference;
        alphaKnown_ = saved.alphaKnown;
    }
    if (saved.mask & GL_LIGHTING_BIT) {
        materialColors_ = saved.materialColors;
        shininess_ = saved.shininess;
    }
    if (saved.mask & GL_POLYGON_BIT) {
        polygonModes_ = saved.polygonModes;
        frontFaceCCW_ = saved.frontFaceCCW;
    }
    if (saved.mask & GL_TEXTURE_BIT)
        textures_ = saved.textures;
    // A recorded list pops as well: what it switched inside the bracket does not outlast it.
    if (recording_) {
        TGLSwitchRecord& r = *recording_;
        const TGLSwitchRecord& before = saved.record;
        // A switch recorded before the push gets its earlier value back, and one first made inside
        // the bracket loses its bit in r.states, so a replay leaves that belief alone. forgetAll
        // and the texture matrix entries are not rolled back.
        for (int u = 0; u < TextureUnitCount; ++u) {
            r.states[u] = (r.states[u] & ~states) | (before.states[u] & states);
            r.values[u] = (r.values[u] & ~states) | (before.values[u] & states);
        }
        if (saved.mask & GL_COLOR_BUFFER_BIT) {
            r.blend = before.blend;
            r.blendSource = before.blendSource;
            r.blendDestination = before.blendDestination;
            r.alpha = before.alpha;
            r.alphaFunc = before.alphaFunc;
            r.alphaReference = before.alphaReference;
        }
        if (saved.mask & GL_LIGHTING_BIT) {
            r.materials = before.materials;
            r.materialColors = before.materialColors;
            r.shininess = before.shininess;
        }
        if (saved.mask & GL_POLYGON_BIT) {
            r.polygonModes = before.polygonModes;
            r.polygonModeValues = before.polygonModeValues;
            r.frontFace = before.frontFace;
            r.frontFaceCCW = before.frontFaceCCW;
        }
        if (saved.mask & GL_TEXTURE_BIT) {
            r.textures = before.textures;
            r.textureNames = before.textureNames;
        }
    }
}

// Looks at the flags and masks, not at the values: switching something off also sets its bit in
// states. A list whose switches all lay inside an attribute bracket that saved them can count as
// empty, since PopAttrib takes them out of the record.
bool TGLSwitchRecord::Empty() const
{
    for (uint64_t s : states)
        if (s != 0)
            return false;
    return !forgetAll && !blend && !alpha && !frontFace && !textureMatrix && textures == 0 && polygonModes == 0 &&
           materials == 0;
}

// Discards what record held and makes it the target of the Note methods. The cache keeps a pointer
// to it, so it must stay alive and in place until the matching EndRecording.
void TGLStateCache::BeginRecording(TGLSwitchRecord& record)
{
    record = TGLSwitchRecord();
    // The outermost recording pushes a null pointer, which EndRecording puts back to stop
    // recording.
    outerRecordings_.push_back(recording_);
    recording_ = &record;
}

void TGLStateCache::EndRecording(TGLSwitchRecord& record)
{
    // Recordings must end innermost first, each with the record it began with.
    VORNEK_ASSERT_MSG(recording_ == &record && !outerRecordings_.empty(), "EndRecording without BeginRecording");
    recording_ = outerRecordings_.back();
    outerRecordings_.pop_back();
    // The list runs inside the outer one: the outer list switches what it switches.
    if (recording_)
        ReplayList(record);
}

// Takes a list's final values as beliefs and, while another list is recorded, notes them there
// too. That is how the effects of a nested list reach the outer record.
void TGLStateCache::ReplayList(const TGLSwitchRecord& r)
{
    // Must come first: the rest of the record was noted after the list's own reset, so resetting
    // later would wipe out those values.
    if (r.forgetAll)
        ResetState();
    for (int u = 0; u < TextureUnitCount; ++u) {
        // Takes the value bits for the capabilities the list switched and leaves the others. These
        // become known even if they had been forgotten, since the list sets them whatever came
        // before.
        enabled_[u] = (enabled_[u] & ~r.states[u]) | (r.values[u] & r.states[u]);
        known_[u] |= r.states[u];
        // Visits the set bits from the lowest up; bits & (bits - 1) clears the one just handled.
        // For 0x84 the lowest bit is 2 (stBlend), leaving 0x80, then 7 (stFog), leaving 0, which
        // ends the loop.
        for (uint64_t bits = r.states[u]; bits != 0; bits &= bits - 1)
            NoteState(static_cast<TGLState>(__builtin_ctzll(bits)), u);
        if (r.textures & (1u << u)) {
            textures_[u] = r.textureNames[u];
            if (recording_) {
                recording_->textures |= uint8_t(1u << u);
                recording_->textureNames[u] = r.textureNames[u];
            }
        }
    }
    if (r.blend)
        SetBlendFuncBelief(r.blendSource, r.blendDestination);
    if (r.alpha)
        SetAlphaFuncBelief(r.alphaFunc, r.alphaReference);
    for (int f = 0; f < 2; ++f) {
        for (int c = 0; c < 5; ++c) {
            // Five bits per face, four colours and then the shininess, as NoteMaterial sets them.
            // The diffuse colour of the back face is 1 * 5 + 2, bit 7.
            if (!(r.materials & (1u << (f * 5 + c))))
                continue;
            if (c == 4)
                shininess_[f] = r.shininess[f];
            else
                materialColors_[f][c] = r.materialColors[f][c];
            NoteMaterial(f, c);
        }
        if (r.polygonModes & (1u << f)) {
            polygonModes_[f] = r.polygonModeValues[f];
            NotePolygonMode(f);
        }
    }
    if (r.frontFace) {
        frontFaceCCW_ = r.frontFaceCCW;
        NoteFrontFace();
    }
    if (r.textureMatrix) {
        textureMatrixIsIdentity_ = r.textureMatrixIsIdentity;
        NoteTextureMatrix();
    }
}

// The part of SetBlendFunc that calls no OpenGL, kept apart so that ReplayList can use it after
// the list has already made the call.
void TGLStateCache::SetBlendFuncBelief(GLenum source, GLenum destination)
{
    blendSource_ = source;
    blendDestination_ = destination;
    blendKnown_ = true;
    if (recording_) {
        recording_->blend = true;
        recording_->blendSource = source;
        recording_->blendDestination = destination;
    }
}

void TGLStateCache::SetAlphaFuncBelief(GLenum func, GLclampf reference)
{
    alphaFunc_ = func;
    alphaReference_ = reference;
    alphaKnown_ = true;
    if (recording_) {
        recording_->alpha = true;
        recording_->alphaFunc = func;
        recording_->alphaReference = reference;
    }
}

// Copies the value from polygonModes_, so the belief must be updated before this is called. The
// same order holds for the other Note methods.
void TGLStateCache::NotePolygonMode(int f)
{
    if (recording_) {
        recording_->polygonModes |= uint8_t(1u << f);
        recording_->polygonModeValues[f] = polygonModes_[f];
    }
}

void TGLStateCache::NoteFrontFace()
{
    if (recording_) {
        recording_->frontFace = true;
        recording_->frontFaceCCW = frontFaceCCW_;
    }
}

void TGLStateCache::NoteTextureMatrix()
{
    if (recording_) {
        recording_->textureMatrix = true;
        recording_->textureMatrixIsIdentity = textureMatrixIsIdentity_;
    }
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
        // Skipped when both faces already match. If just one differs, a single call still sets
        // both.
        if (polygonModes_[0] == mode && polygonModes_[1] == mode)
            return;
        polygonModes_ = {mode, mode};
        break;
    default:
        return;
    }
    glPolygonMode(face, mode);
    // GL_FRONT notes entry 0, GL_BACK entry 1, and GL_FRONT_AND_BACK passes both tests and notes
    // the two.
    if (face != GL_BACK)
        NotePolygonMode(0);
    if (face != GL_FRONT)
        NotePolygonMode(1);
}

int TGLStateCache::FaceIndex(GLenum face)
{
    VORNEK_ASSERT_MSG(face == GL_FRONT || face == GL_BACK, "Face must be GL_FRONT or GL_BACK");
    return face == GL_FRONT ? 0 : 1;
}

// Differences are gathered by exclusive or: a component with equal bits gives 0, so differ stays 0
// when all compared components match. As bits are compared, 0.0 and -0.0 count as different and
// cause a send.
void TGLStateCache::SetMaterialColor(int faceIndex, GLenum face, int c, const TVector& color, size_t compared)
{
    TVector& stored = materialColors_[faceIndex][c];
    // Bitwise, as the cache compares colours, without a library call per colour.
    uint32_t a[4], b[4];
    std::memcpy(a, stored.data(), sizeof(a));
    std::memcpy(b, color.data(), sizeof(b));
    uint32_t differ = (a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]);
    // With compared at 3, a change of alpha alone is ignored: an emission of (0, 0, 0, 1) followed
    // by (0, 0, 0, 0.5) sends nothing, and the stored alpha stays 1.
    if (compared > 3)
        differ |= a[3] ^ b[3];
    if (differ == 0)
        return;
    stored = color;
    glMaterialfv(face, materialColorNames[c], color.data());
    NoteMaterial(faceIndex, c);
}

// Compares the shininess and the four colours separately, so a material differing from the last
// one in a single colour costs one call.
void TGLStateCache::SetMaterialColors(GLenum face, const TVector& emission, const TVector& ambient,
                                      const TVector& diffuse, const TVector& specular, int shininess)
{
    const int f = FaceIndex(face);
    if (StoreChanged(shininess_[f], shininess)) {
        glMateriali(face, GL_SHININESS, shininess);
        NoteMaterial(f, 4);
    }
    SetMaterialColor(f, face, cEmission, emission, 3);
    SetMaterialColor(f, face, cAmbient, ambient, 3);
    SetMaterialColor(f, face, cDiffuse, diffuse, 4);
    SetMaterialColor(f, face, cSpecular, specular, 3);
}

void TGLStateCache::SetMaterialAlpha(GLenum face, float alpha)
{
    TVector& diffuse = materialColors_[FaceIndex(face)][cDiffuse];
    if (StoreChanged(diffuse[W], alpha)) {
        glMaterialfv(face, GL_DIFFUSE, diffuse.data());
        NoteMaterial(FaceIndex(face), cDiffuse);
    }
}

// Sends the defaults unconditionally. Afterwards the shininess is known to be 0, while the colours
// count as forgotten.
void TGLStateCache::ResetMaterialColors()
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, defaultAmbient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, defaultDiffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, blackOpaque.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, blackOpaque.data());
    glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    ForgetMaterialColors();
    shininess_ = {0, 0};
    // Runs after the beliefs are changed, so the record receives the forgotten colour pattern as
    // well. A replay of the list then also makes the next SetMaterialColors send its colours.
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 5; ++c)
            NoteMaterial(f, c);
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
    // An entry of -1, left by ResetTextureBindings, matches no ordinary name, so even a request
    // for texture 0 is sent after a reset.
    if (entry == static_cast<int>(name))
        return;
    glBindTexture(target, name);
    entry = static_cast<int>(name);
    NoteTexture(unit);
}

void TGLStateCache::NoteTexture(int unit)
{
    if (recording_) {
        recording_->textures |= uint8_t(1u << unit);
        recording_->textureNames[unit] = textures_[unit];
    }
}

// Unbinds nothing in OpenGL; it marks the bindings as unknown, also in a running record, so that
// the next BindTexture on a unit is sent.
void TGLStateCache::ResetTextureBindings()
{
    textures_.fill(-1);
    for (int u = 0; u < TextureUnitCount; ++u)
        NoteTexture(u);
}

// Sent each time, as the cache remembers just whether the matrix is the identity and not its
// values. Passing an identity matrix here still clears the flag, so the next ResetTextureMatrix
// sends one more load.
void TGLStateCache::SetTextureMatrix(const TMatrix& matrix)
{
    textureMatrixIsIdentity_ = false;
    LoadTextureMatrix(matrix);
    NoteTextureMatrix();
}

void TGLStateCache::ResetTextureMatrix()
{
    if (textureMatrixIsIdentity_)
        return;
    LoadTextureMatrix(identity);
    textureMatrixIsIdentity_ = true;
    NoteTextureMatrix();
}

// Toggles from the believed winding, not from a query, so a direct glFrontFace outside the cache
// would turn this into the wrong direction.
void TGLStateCache::InvertFrontFace()
{
    frontFaceCCW_ = !frontFaceCCW_;
    glFrontFace(frontFaceCCW_ ? GL_CCW : GL_CW);
    NoteFrontFace();
}

void TGLStateCache::ResetFrontFace()
{
    glFrontFace(GL_CCW);
    frontFaceCCW_ = true;
    NoteFrontFace();
}

// 0 is not an OpenGL polygon mode and stands for unknown here: the next SetPolygonMode differs
// from it and is sent. OpenGL's own mode is left as it is.
void TGLStateCache::ResetPolygonMode()
{
    polygonModes_ = {0, 0};
    NotePolygonMode(0);
    NotePolygonMode(1);
}

// Leaves the winding and the shininess known, at counterclockwise and 0. Polygon modes, colours
// and bindings are marked unknown, so the next request for them is sent.
void TGLStateCache::ResetCache()
{
    ResetPolygonMode();
    ResetMaterialColors();
    ResetTextureBindings();
    ResetFrontFace();
}

// Fills in a belief from IsEnabled, which is const, hence the mutable members. It makes no note in
// a recording, because a query switches nothing that a replay would have to repeat. For a per-unit
// capability glIsEnabled answers for the active unit.
void TGLStateCache::Learn(TGLState state, int unit) const
{
    if (glIsEnabled(capabilities[state]))
        enabled_[unit] |= Bit(state);
    else
        enabled_[unit] &= ~Bit(state);
    known_[unit] |= Bit(state);
}

void TGLStateCache::ResetState()
{
    // Whatever a recorded list switched before this point is forgotten with the rest.
    if (recording_) {
        *recording_ = TGLSwitchRecord();
        // Set after the record is cleared and before the resets below add their notes; clearing
        // later would lose both. On replay this flag makes ReplayList call ResetState itself.
        recording_->forgetAll = true;
    }
    // The bits in enabled_ may stay stale: IsEnabled, Enable and Disable consult known_ as well,
    // so an old value is not taken for a current one.
    known_.fill(0);
    blendKnown_ = false;
    alphaKnown_ = false;
    ForgetMaterialColors();
    // Shininess lies in [0, 128]: any real value differs from this one.
    shininess_ = {-1, -1};
    ResetTextureBindings();
    ResetPolygonMode();
    // False here means that the matrix may be anything, which makes the next ResetTextureMatrix
    // load the identity.
    textureMatrixIsIdentity_ = false;
}

namespace {

// Unit 0 gets no suffix, since context-wide values are reported with unit 0 too.
std::string Describe(const char* what, long believed, long actual, int unit)
{
    std::string text = std::string(what) + ": cache holds " + std::to_string(believed) + ", OpenGL has " +
                       std::to_string(actual);
    if (unit > 0)
        text += " (texture unit " + std::to_string(unit) + ")";
    return text;
}

} // namespace

std::string TGLStateCache::CompareWithGL() const
{
    // An error already pending is reported first; otherwise the checks after the queries below
    // would take it for their own.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        return "OpenGL error " + std::to_string(error);
    // Inside an open attribute bracket the groups it saved may be switched directly (the pop
    // puts them right), so they are not compared.
    GLbitfield open = 0;
    for (const TBeliefs& saved : attribStack_)
        open |= saved.mask;
    // With GL_ENABLE_BIT in an open bracket this becomes 0 and no capability is compared.
    const uint64_t compared = ~StatesSavedBy(open);
    GLint active = GL_TEXTURE0, units = 1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // Bounded by the cache's eight entries and by what the context offers: a context with 4 units
    // has units 0 to 3 checked, one with 32 has 0 to 7.
    units = std::max(1, std::min<GLint>(units, TextureUnitCount));
    std::string mismatch;
    // A mismatch ends the loops through their conditions instead of a return, so that the caller's
    // active unit is put back below in either case.
    for (int u = 0; u < units && mismatch.empty(); ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        for (int i = 0; i < GLStateCount && mismatch.empty(); ++i) {
            const auto state = static_cast<TGLState>(i);
            if ((u > 0 && !IsPerUnitState(state)) || !(known_[u] & Bit(state) & compared))
                continue;
            const bool actual = glIsEnabled(capabilities[state]) != GL_FALSE;
            // A capability this context lacks cannot be on; the query only raised an error.
            if (glGetError() == GL_INVALID_ENUM)
                continue;
            const bool believed = (enabled_[u] & Bit(state)) != 0;
            if (actual != believed)
                mismatch = Describe(("capability " + std::to_string(capabilities[state])).c_str(), believed, actual, u);
        }
        if (!mismatch.empty() || textures_[u] < 0 || (open & GL_TEXTURE_BIT))
            continue;
        // The cache keeps one name per unit whatever the target: one of the targets must hold it.
        bool bound = false;
        GLint name = 0;
        for (GLenum binding : {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_CUBE_MAP,
                               GL_TEXTURE_BINDING_RECTANGLE_NV}) {
            GLint n = 0;
            glGetIntegerv(binding, &n);
            // Reading the error also clears it, so a target the context does not support is passed
            // over and does not show up in the final error check.
            if (glGetError() != GL_NO_ERROR)
                continue;
            // Kept for the message alone: on a mismatch the 2D binding is the one reported as
            // OpenGL's.
            if (binding == GL_TEXTURE_BINDING_2D)
                name = n;
            bound = bound || n == textures_[u];
        }
        if (!bound)
            mismatch = Describe("bound texture", textures_[u], name, u);
    }
    glActiveTexture(static_cast<GLenum>(active));
    if (!mismatch.empty())
        return mismatch;
    GLint values[2] = {0, 0};
    const bool colorBufferOpen = (open & GL_COLOR_BUFFER_BIT) != 0;
    if (blendKnown_ && !colorBufferOpen) {
        glGetIntegerv(GL_BLEND_SRC, &values[0]);
        glGetIntegerv(GL_BLEND_DST, &values[1]);
        if (GLenum(values[0]) != blendSource_)
            return Describe("blend source factor", long(blendSource_), values[0], 0);
        if (GLenum(values[1]) != blendDestination_)
            return Describe("blend destination factor", long(blendDestination_), values[1], 0);
    }
    if (alphaKnown_ && !colorBufferOpen) {
        GLfloat reference = 0;
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &values[0]);
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        if (GLenum(values[0]) != alphaFunc_)
            return Describe("alpha function", long(alphaFunc_), values[0], 0);
        // OpenGL stores the reference clamped to [0, 1], so the belief is clamped the same way
        // before comparing; 1.5 is checked as 1.
        const float clamped = std::max(0.0f, std::min(1.0f, alphaReference_));
        // Leaves room for a reference kept at reduced precision: 0.5 read back as 128/255, about
        // 0.502, differs by 0.002 and passes, the limit being about 0.0039.
        if (std::abs(reference - clamped) > 1.0f / 256)
            return "alpha reference: cache holds " + std::to_string(clamped) + ", OpenGL has " +
                   std::to_string(reference);
    }
    const bool polygonOpen = (open & GL_POLYGON_BIT) != 0;
    if (!polygonOpen && (polygonModes_[0] != 0 || polygonModes_[1] != 0)) {
        // This query writes two values, front then back, which is why the whole array is passed.
        glGetIntegerv(GL_POLYGON_MODE, values);
        for (int f = 0; f < 2; ++f)
            if (polygonModes_[f] != 0 && GLenum(values[f]) != polygonModes_[f])
                return Describe(f == 0 ? "front polygon mode" : "back polygon mode", long(polygonModes_[f]),
                                values[f], 0);
    }
    glGetIntegerv(GL_FRONT_FACE, &values[0]);
    const GLenum frontFace = frontFaceCCW_ ? GL_CCW : GL_CW;
    if (!polygonOpen && GLenum(values[0]) != frontFace)
        return Describe("front face", long(frontFace), values[0], 0);
    // Picks up an error raised by the queries after the unit loop, so an empty result also means
    // that these went through.
    const GLenum late = glGetError();
    return late == GL_NO_ERROR ? std::string() : "OpenGL error " + std::to_string(late);
}

} // namespace vornek
