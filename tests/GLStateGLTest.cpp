// The state cache against a real context: each call reaches OpenGL only on a change,
// which shows when the state is changed behind the cache's back and the cache does not
// send it again.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "GLState.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

using TColor = std::array<float, 4>;

// Neither an OpenGL default nor a value the tests send, so reading it back proves that the cache
// sent nothing since it was written.
const TColor junk{0.9f, 0.1f, 0.9f, 0.3f};

class StateCacheTest : public OffscreenContextTest {
protected:
    // Reads four floats back from the context. The face must be GL_FRONT or GL_BACK, as OpenGL
    // does not answer this query for both at once.
    static TColor Material(GLenum face, GLenum name)
    {
        TColor c{};
        glGetMaterialfv(face, name, c.data());
        return c;
    }
    // Overwrites all that SetMaterialColors sends, without the cache learning of it. The shininess
    // of 50 differs from each one the tests send (0, 5, 10, 20 and 30), so it marks an unsent
    // value in the same way as the junk colour.
    static void SetJunkMaterial(GLenum face)
    {
        for (GLenum name : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR})
            glMaterialfv(face, name, junk.data());
        glMateriali(face, GL_SHININESS, 50);
    }
    static float Shininess(GLenum face)
    {
        float s = 0;
        glGetMaterialfv(face, GL_SHININESS, &s);
        return s;
    }
    // OpenGL answers this query with two values, the front mode first and the back mode second, so
    // a single GLint would be overrun.
    static std::array<GLint, 2> PolygonModes()
    {
        std::array<GLint, 2> modes{};
        glGetIntegerv(GL_POLYGON_MODE, modes.data());
        return modes;
    }
    static GLint Integer(GLenum name)
    {
        GLint v = 0;
        glGetIntegerv(name, &v);
        return v;
    }

    // A fresh cache believes every capability off; OpenGL starts with dithering on.
    static void MatchFreshCache() { glDisable(GL_DITHER); }

    TGLStateCache cache;
};

// The four colours differ from one another, so a colour sent under the wrong name would fail the
// comparison. They also differ from the values a material reset restores.
const TVector emission{0.1f, 0.2f, 0.3f, 1};
const TVector ambient{0.2f, 0.3f, 0.4f, 1};
const TVector diffuse{0.3f, 0.4f, 0.5f, 1};
const TVector specular{0.4f, 0.5f, 0.6f, 1};

} // namespace

TEST_F(StateCacheTest, SwitchesReachOpenGLOnlyOnAChange)
{
    // Pairs each cache state with the OpenGL capability it must stand for. A state added to
    // TGLState needs a row here to be covered.
    const struct {
        TGLState state;
        GLenum capability;
    } states[] = {
        {stAlphaTest, GL_ALPHA_TEST},       {stAutoNormal, GL_AUTO_NORMAL},
        {stBlend, GL_BLEND},                {stColorMaterial, GL_COLOR_MATERIAL},
        {stCullFace, GL_CULL_FACE},         {stDepthTest, GL_DEPTH_TEST},
        {stDither, GL_DITHER},              {stFog, GL_FOG},
        {stLighting, GL_LIGHTING},          {stLineSmooth, GL_LINE_SMOOTH},
        {stLineStipple, GL_LINE_STIPPLE},   {stLogicOp, GL_LOGIC_OP},
        {stNormalize, GL_NORMALIZE},        {stPointSmooth, GL_POINT_SMOOTH},
        {stPolygonSmooth, GL_POLYGON_SMOOTH}, {stPolygonStipple, GL_POLYGON_STIPPLE},
        {stScissorTest, GL_SCISSOR_TEST},   {stStencilTest, GL_STENCIL_TEST},
        {stTexture1D, GL_TEXTURE_1D},       {stTexture2D, GL_TEXTURE_2D},
        {stTextureCubeMap, GL_TEXTURE_CUBE_MAP}, {stTextureRect, GL_TEXTURE_RECTANGLE_NV},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.state);
        EXPECT_EQ(GLStateCapability(s.state), s.capability);
        // Starts from a known off state. GL_DITHER, for one, is on in a new context, and the check
        // after Enable could then pass without any call having been made.
        glDisable(s.capability);

        cache.Enable(s.state);
        EXPECT_TRUE(cache.IsEnabled(s.state));
        EXPECT_TRUE(glIsEnabled(s.capability));
        // Switched off behind the cache, which still holds the state as enabled. The second Enable
        // is therefore dropped and the capability stays off.
        glDisable(s.capability);
        cache.Enable(s.state);
        EXPECT_FALSE(glIsEnabled(s.capability));

        // Brings OpenGL back in line with the cache, so that the Disable below is a real change.
        // The same trick then runs the other way round: a second Disable is dropped and the
        // capability stays on.
        glEnable(s.capability);
        cache.Disable(s.state);
        EXPECT_FALSE(cache.IsEnabled(s.state));
        EXPECT_FALSE(glIsEnabled(s.capability));
        glEnable(s.capability);
        cache.Disable(s.state);
        EXPECT_TRUE(glIsEnabled(s.capability));
        // The cache already holds the state as disabled, so this leaves both sides agreeing before
        // the next row.
        glDisable(s.capability);
        // Checked inside the loop so that the trace names the state whose capability the context
        // rejected.
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(StateCacheTest, PolygonModeComparesPerFace)
{
    cache.SetPolygonMode(GL_FRONT, GL_LINE);
    // The back face keeps GL_FILL, the initial mode, since only the front was asked for.
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_LINE, GL_FILL}));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The front entry still says GL_LINE from the first call, so this one is dropped and the fill
    // set directly stays in place.
    cache.SetPolygonMode(GL_FRONT, GL_LINE);
    EXPECT_EQ(PolygonModes()[0], GL_FILL);

    // Only the front entry matches: both faces are set.
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_LINE, GL_LINE}));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The call for both faces stored GL_LINE in the back entry too. This call for the back alone
    // matches it and is dropped, as is the one before it.
    cache.SetPolygonMode(GL_BACK, GL_LINE);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_FILL, GL_FILL}));

    // GL_LEFT names no polygon face, so the modes must stay as they are.
    cache.SetPolygonMode(GL_LEFT, GL_POINT);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_FILL, GL_FILL}));

    cache.ResetPolygonMode();
    // The same call was dropped a few lines above. It takes effect now because the reset made the
    // cache forget that the back was set to GL_LINE.
    cache.SetPolygonMode(GL_BACK, GL_LINE);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_FILL, GL_LINE}));
}

TEST_F(StateCacheTest, MaterialColoursAreComparedByBitsAndOnlyDiffuseAlphaCounts)
{
    // One row changes one component of one colour between two otherwise equal calls, and says
    // whether that colour must be sent again.
    struct TCase {
        const char* what;
        GLenum changed;  // the colour altered in the second call
        int component;
        float value;
        bool sent;
    };
    const TCase cases[] = {
        {"emission alpha", GL_EMISSION, 3, 0.5f, false},
        {"ambient alpha", GL_AMBIENT, 3, 0.5f, false},
        {"specular alpha", GL_SPECULAR, 3, 0.5f, false},
        {"diffuse alpha", GL_DIFFUSE, 3, 0.5f, true},
        {"ambient red", GL_AMBIENT, 0, 0.7f, true},
        {"specular blue", GL_SPECULAR, 2, 0.7f, true},
        // Equal as numbers, different as bits.
        {"emission zero sign", GL_EMISSION, 0, -0.0f, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The red of the emission starts at plain zero, so that the last row changes only its sign
        // bit: 0.0f and -0.0f compare equal as floats, but a comparison of bits sees a change.
        TVector e{0, 0.2f, 0.3f, 1}, a = ambient, d = diffuse, s = specular;
        // Clears what the previous row left in the cache, so that the first call sends its colours
        // whichever row ran before.
        cache.ResetMaterialColors();
        cache.SetMaterialColors(GL_FRONT, e, a, d, s, 10);
        EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), d);
        EXPECT_EQ(Shininess(GL_FRONT), 10);
        SetJunkMaterial(GL_FRONT);

        // A reference into the arguments themselves: writing through it alters the second call,
        // and the same variable then serves as the expected colour.
        TVector& target = c.changed == GL_EMISSION ? e : c.changed == GL_AMBIENT ? a : c.changed == GL_DIFFUSE ? d : s;
        target[c.component] = c.value;
        cache.SetMaterialColors(GL_FRONT, e, a, d, s, 10);
        for (GLenum name : {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR}) {
            SCOPED_TRACE(name);
            // The colours are compared one by one, so the three unchanged ones keep the junk even
            // when the fourth is sent. Alpha counts for diffuse alone, because fixed-function
            // lighting takes the alpha of a lit vertex from the diffuse material.
            const bool expectSent = c.sent && name == c.changed;
            EXPECT_EQ(Material(GL_FRONT, name), expectSent ? target : junk);
        }
        // Both calls pass 10, so the shininess is not sent again and the junk 50 stays.
        EXPECT_EQ(Shininess(GL_FRONT), 50);
    }

    // A new shininess is sent on its own; the back face is a separate entry.
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 20);
    EXPECT_EQ(Shininess(GL_FRONT), 20);
    SetJunkMaterial(GL_BACK);
    // These are the values just sent for the front. They still go out for the back, which would
    // not happen if the two faces shared one entry.
    cache.SetMaterialColors(GL_BACK, emission, ambient, diffuse, specular, 20);
    EXPECT_EQ(Material(GL_BACK, GL_SPECULAR), specular);
    EXPECT_EQ(Shininess(GL_BACK), 20);
}

TEST_F(StateCacheTest, MaterialAlphaReplacesTheStoredDiffuseAlpha)
{
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 0);
    cache.SetMaterialAlpha(GL_FRONT, 0.5f);
    // SetMaterialAlpha gets only an alpha, so the red, green and blue it sends come from the
    // diffuse colour stored by the call before.
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), (TColor{diffuse[0], diffuse[1], diffuse[2], 0.5f}));

    glMaterialfv(GL_FRONT, GL_DIFFUSE, junk.data());
    cache.SetMaterialAlpha(GL_FRONT, 0.5f);
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), junk);

    // The alpha is part of the cached diffuse colour from now on.
    cache.SetMaterialColors(GL_FRONT, emission, ambient, {diffuse[0], diffuse[1], diffuse[2], 0.5f}, specular, 0);
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), junk);
}

TEST_F(StateCacheTest, AfterAMaterialResetEveryColourIsSentAgain)
{
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 30);
    cache.SetMaterialColors(GL_BACK, emission, ambient, diffuse, specular, 30);
    SetJunkMaterial(GL_FRONT);
    SetJunkMaterial(GL_BACK);

    // Writes OpenGL's initial material values to both faces, over the junk, instead of only
    // marking the entries as unknown.
    cache.ResetMaterialColors();
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        EXPECT_EQ(Material(face, GL_AMBIENT), (TColor{0.2f, 0.2f, 0.2f, 1}));
        EXPECT_EQ(Material(face, GL_DIFFUSE), (TColor{0.8f, 0.8f, 0.8f, 1}));
        EXPECT_EQ(Material(face, GL_SPECULAR), (TColor{0, 0, 0, 1}));
        EXPECT_EQ(Material(face, GL_EMISSION), (TColor{0, 0, 0, 1}));
        EXPECT_EQ(Shininess(face), 0);
    }

    SetJunkMaterial(GL_FRONT);
    SetJunkMaterial(GL_BACK);
    // The same colours as before the reset. Had the old entries survived, these calls would match
    // them and the junk would remain.
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 30);
    cache.SetMaterialColors(GL_BACK, emission, ambient, diffuse, specular, 30);
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        EXPECT_EQ(Material(face, GL_EMISSION), emission);
        EXPECT_EQ(Material(face, GL_AMBIENT), ambient);
        EXPECT_EQ(Material(face, GL_DIFFUSE), diffuse);
        EXPECT_EQ(Material(face, GL_SPECULAR), specular);
        EXPECT_EQ(Shininess(face), 30);
    }
}

TEST_F(StateCacheTest, TextureBindingsAreComparedPerUnit)
{
    std::array<GLuint, 2> names{};
    glGenTextures(2, names.data());

    // The cache entry belongs to the unit and holds just the texture name. The direct unbind that
    // follows goes unnoticed, so the repeated call is dropped and the binding stays at 0.
    cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(names[0]));
    glBindTexture(GL_TEXTURE_2D, 0);
    cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    // Another target with the same name counts as bound already.
    cache.BindTexture(0, GL_TEXTURE_CUBE_MAP, names[0]);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_CUBE_MAP), 0);
    // Unit 1 has its own entry; the unit itself is the caller's to select.
    cache.BindTexture(1, GL_TEXTURE_2D, names[1]);
    // Unit 0 is still the active one, so the bind meant for unit 1 lands there. A caller must
    // select the unit with glActiveTexture before it calls BindTexture.
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(names[1]));

    cache.ResetTextureBindings();
    // The entry of unit 0 held this very name before the reset, so the call gets through only
    // because the entry was forgotten.
    cache.BindTexture(0, GL_TEXTURE_2D, names[0]);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(names[0]));
    cache.ResetTextureBindings();
    // A forgotten entry must not look like a bound 0. If it did while names[0] was still bound,
    // this call would be dropped and the texture would stay.
    cache.BindTexture(0, GL_TEXTURE_2D, 0);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);

    ExpectRaises<EAssertionFailed>([&] { cache.BindTexture(8, GL_TEXTURE_2D, 1); }, "Texture unit out of range");
    glDeleteTextures(2, names.data());
}

TEST_F(StateCacheTest, TextureMatrixIsLoadedAndResetOnce)
{
    // Unequal scales and a translation in the last row make the matrix differ from its transpose,
    // so a load in the wrong order would show.
    const TMatrix scale{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0.5f, 0, 0, 1}}};
    auto textureMatrix = [] {
        TMatrix m{};
        glGetFloatv(GL_TEXTURE_MATRIX, m[0].data());
        return m;
    };
    const TMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    cache.SetTextureMatrix(scale);
    EXPECT_EQ(textureMatrix(), scale);
    // The cache has to switch to the texture matrix to load it, and must switch back. Otherwise
    // the caller's next matrix call would change the texture matrix instead of the model view.
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    cache.ResetTextureMatrix();
    EXPECT_EQ(textureMatrix(), identity);
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);

    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(scale[0].data());
    glMatrixMode(GL_MODELVIEW);
    // The cache already takes the matrix to be the identity after its own reset, so it sends
    // nothing and the directly loaded scale stays.
    cache.ResetTextureMatrix();
    EXPECT_EQ(textureMatrix(), scale);
}

TEST_F(StateCacheTest, FrontFaceInvertsAndResets)
{
    cache.InvertFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    cache.InvertFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    // Leaves the winding at GL_CW, so that the reset has something to undo.
    cache.InvertFrontFace();
    cache.ResetFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    // The reset always reaches OpenGL.
    glFrontFace(GL_CW);
    cache.ResetFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    // After a reset the next inversion starts from GL_CCW, whatever was set before it.
    cache.InvertFrontFace();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
}

TEST_F(StateCacheTest, ResetCacheForgetsEverythingButTheSwitches)
{
    std::array<GLuint, 1> name{};
    glGenTextures(1, name.data());
    cache.Enable(stBlend);
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 5);
    cache.BindTexture(0, GL_TEXTURE_2D, name[0]);
    cache.InvertFrontFace();

    // Puts OpenGL out of step with the polygon mode, texture binding and blend switch that the
    // cache remembers.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    cache.ResetCache();
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), (TColor{0.8f, 0.8f, 0.8f, 1}));

    // The same calls as before the reset. The first three reach OpenGL because their entries were
    // forgotten.
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    cache.BindTexture(0, GL_TEXTURE_2D, name[0]);
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 5);
    cache.Enable(stBlend);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_LINE, GL_LINE}));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(name[0]));
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), diffuse);
    // The cache still holds stBlend as enabled, so the repeated Enable was dropped. After foreign
    // code has changed a switch, ResetCache does not bring the two sides back together.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glDeleteTextures(1, name.data());
}

// The material entries are kept per face, so GL_FRONT_AND_BACK is refused with EAssertionFailed by
// both calls. SetPolygonMode, in contrast, accepts it.
TEST_F(StateCacheTest, MaterialCallsNeedASingleFace)
{
    ExpectRaises<EAssertionFailed>(
        [&] { cache.SetMaterialColors(GL_FRONT_AND_BACK, emission, ambient, diffuse, specular, 0); },
        "Face must be GL_FRONT or GL_BACK");
    ExpectRaises<EAssertionFailed>([&] { cache.SetMaterialAlpha(GL_FRONT_AND_BACK, 1); },
                                   "Face must be GL_FRONT or GL_BACK");
}

// After ResetState every request reaches OpenGL once more, so state changed by foreign
// code is put right; ResetState itself leaves that foreign state alone.
TEST_F(StateCacheTest, ResetStateForgetsEveryBeliefWithoutCallingOpenGL)
{
    cache.Disable(stBlend);
    cache.Enable(stDepthTest);
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 20);
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    cache.BindTexture(0, GL_TEXTURE_2D, texture);
    cache.ResetTextureMatrix();

    // Foreign code changes all of it behind the cache's back.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    SetJunkMaterial(GL_FRONT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindTexture(GL_TEXTURE_2D, 0);
    const float skew[16] = {1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(skew);
    glMatrixMode(GL_MODELVIEW);

    cache.ResetState();
    EXPECT_FALSE(cache.IsKnown(stBlend));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Material(GL_FRONT, GL_DIFFUSE), junk);
    EXPECT_EQ(PolygonModes()[0], GL_LINE);

    cache.Disable(stBlend);
    cache.Enable(stDepthTest);
    cache.SetMaterialColors(GL_FRONT, emission, ambient, diffuse, specular, 20);
    cache.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    cache.BindTexture(0, GL_TEXTURE_2D, texture);
    cache.ResetTextureMatrix();

    EXPECT_TRUE(cache.IsKnown(stBlend));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (const auto& [name, color] : {std::pair{GL_EMISSION, emission}, std::pair{GL_AMBIENT, ambient},
                                      std::pair{GL_DIFFUSE, diffuse}, std::pair{GL_SPECULAR, specular}})
        EXPECT_EQ(Material(GL_FRONT, name), (TColor{color[0], color[1], color[2], color[3]})) << name;
    EXPECT_EQ(Shininess(GL_FRONT), 20);
    EXPECT_EQ(PolygonModes(), (std::array<GLint, 2>{GL_FILL, GL_FILL}));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    float textureMatrix[16] = {};
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    EXPECT_EQ(textureMatrix[4], 0);
    glDeleteTextures(1, &texture);
    EXPECT_NO_GL_ERROR();
}

// Code that decides by what the cache believes (enable only when not enabled) gets the
// truth after foreign code: a forgotten capability is asked of OpenGL.
TEST_F(StateCacheTest, AForgottenCapabilityIsAskedOfOpenGL)
{
    for (bool foreignSetting : {true, false}) {
        SCOPED_TRACE(foreignSetting);
        cache.Enable(stCullFace);
        cache.Disable(stFog);
        foreignSetting ? glEnable(GL_FOG) : glDisable(GL_FOG);
        foreignSetting ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        cache.ResetState();
        EXPECT_EQ(cache.IsEnabled(stFog), foreignSetting);
        EXPECT_TRUE(cache.IsKnown(stFog));
        if (!cache.IsEnabled(stCullFace))
            cache.Enable(stCullFace);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        // Known again: a switch behind its back goes unseen as before.
        glDisable(GL_CULL_FACE);
        EXPECT_TRUE(cache.IsEnabled(stCullFace));
        glEnable(GL_CULL_FACE);
    }
    EXPECT_NO_GL_ERROR();
}

// Texture targets and coordinate generation live once per texture unit: a switch on one
// unit says nothing about another, and a unit passed with a per-context capability is ignored.
TEST_F(StateCacheTest, PerUnitCapabilitiesAreCachedPerUnit)
{
    MatchFreshCache();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    ASSERT_GE(units, 2);
    for (TGLState state : {stTexture2D, stTextureGenS}) {
        SCOPED_TRACE(GLStateCapability(state));
        const GLenum capability = GLStateCapability(state);
        cache.Enable(state, 0);
        glActiveTexture(GL_TEXTURE1);
        // Unit 0 being on must not make the cache skip unit 1.
        cache.Enable(state, 1);
        EXPECT_TRUE(glIsEnabled(capability));
        // Switched behind the cache's back on unit 1: the cache skips, so OpenGL keeps it off.
        glDisable(capability);
        cache.Enable(state, 1);
        EXPECT_FALSE(glIsEnabled(capability));
        glEnable(capability);
        cache.Disable(state, 1);
        EXPECT_FALSE(glIsEnabled(capability));
        glActiveTexture(GL_TEXTURE0);
        EXPECT_TRUE(glIsEnabled(capability));
        EXPECT_TRUE(cache.IsEnabled(state, 0));
        EXPECT_FALSE(cache.IsEnabled(state, 1));
        cache.Disable(state, 0);
        EXPECT_FALSE(glIsEnabled(capability));
    }
    cache.Enable(stFog, 3);
    EXPECT_TRUE(cache.IsEnabled(stFog));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_EQ(cache.CompareWithGL(), "");
    EXPECT_NO_GL_ERROR();
}

// Blend and alpha functions are sent only when the pair changes; the alpha reference is
// compared as given, and ResetState makes the next request reach OpenGL.
TEST_F(StateCacheTest, BlendAndAlphaFunctionsReachOpenGLOnlyOnAChange)
{
    MatchFreshCache();
    const struct {
        GLenum source, destination;
        bool sent;
    } blends[] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
        {GL_SRC_ALPHA, GL_ONE, true},
        {GL_DST_COLOR, GL_ONE, true},
        {GL_DST_COLOR, GL_ONE, false},
        {GL_ONE, GL_ZERO, true},
    };
    for (const auto& b : blends) {
        SCOPED_TRACE(std::to_string(b.source) + " " + std::to_string(b.destination));
        // A planted pair shows whether the request reached OpenGL.
        glBlendFunc(GL_ZERO, GL_ZERO);
        cache.SetBlendFunc(b.source, b.destination);
        EXPECT_EQ(Integer(GL_BLEND_SRC), b.sent ? static_cast<GLint>(b.source) : GL_ZERO);
        EXPECT_EQ(Integer(GL_BLEND_DST), b.sent ? static_cast<GLint>(b.destination) : GL_ZERO);
        glBlendFunc(b.source, b.destination);
    }
    const struct {
        GLenum func;
        float reference;
        bool sent;
    } alphas[] = {
        {GL_GEQUAL, 0.5f, true}, {GL_GEQUAL, 0.5f, false}, {GL_GEQUAL, 1.0f, true},
        {GL_GREATER, 1.0f, true}, {GL_GREATER, 0, true},   {GL_GREATER, 0, false},
    };
    for (const auto& a : alphas) {
        SCOPED_TRACE(std::to_string(a.func) + " " + std::to_string(a.reference));
        glAlphaFunc(GL_NEVER, 0.25f);
        cache.SetAlphaFunc(a.func, a.reference);
        EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), a.sent ? static_cast<GLint>(a.func) : GL_NEVER);
        glAlphaFunc(a.func, a.reference);
    }
    glBlendFunc(GL_ZERO, GL_ZERO);
    glAlphaFunc(GL_NEVER, 0.25f);
    cache.ResetState();
    cache.SetBlendFunc(GL_ONE, GL_ZERO);
    cache.SetAlphaFunc(GL_GREATER, 0);
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), GL_GREATER);
    EXPECT_EQ(cache.CompareWithGL(), "");
}

// An attribute bracket gives back, to OpenGL and to the cache alike, the groups its mask
// names, whether the bracket switched them directly or through the cache; beliefs about
// groups the mask leaves out stay as the bracket left them.
TEST_F(StateCacheTest, AttributeBracketsPopTheBeliefsOfTheSavedGroups)
{
    const struct {
        GLbitfield mask;
        bool blendEnabledAfter;
        GLenum blendSourceAfter;
        bool lightingAfter;
    } cases[] = {
        {GL_ENABLE_BIT, true, GL_ONE, true},
        {GL_COLOR_BUFFER_BIT, true, GL_SRC_ALPHA, false},
        {GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT, true, GL_SRC_ALPHA, true},
        {GL_CURRENT_BIT, false, GL_ONE, false},
    };
    MatchFreshCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        cache.Enable(stBlend);
        cache.Enable(stLighting);
        cache.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        cache.PushAttrib(c.mask);
        cache.Disable(stBlend);
        glDisable(GL_LIGHTING);
        // Inside the bracket a direct switch of a saved group is legal and not reported.
        EXPECT_EQ(cache.CompareWithGL().empty(), (c.mask & GL_ENABLE_BIT) != 0) << cache.CompareWithGL();
        cache.ResetState();
        cache.SetBlendFunc(GL_ONE, GL_ONE);
        cache.PopAttrib();
        // Right after the pop the cache agrees with OpenGL for everything it knows.
        EXPECT_EQ(cache.CompareWithGL(), "");
        EXPECT_EQ(glIsEnabled(GL_BLEND) != GL_FALSE, c.blendEnabledAfter);
        EXPECT_EQ(Integer(GL_BLEND_SRC), static_cast<GLint>(c.blendSourceAfter));
        EXPECT_EQ(cache.IsEnabled(stLighting), c.lightingAfter);
        EXPECT_EQ(cache.IsEnabled(stBlend), c.blendEnabledAfter);
    }
    ExpectRaises<EAssertionFailed>([&] { cache.PopAttrib(); }, "PopAttrib without PushAttrib");
    EXPECT_NO_GL_ERROR();
}

// The comparison the debug check makes finds a switch made behind the cache's back, on any
// unit, a stale function, and a pending OpenGL error.
TEST_F(StateCacheTest, CompareWithGLFindsWhatWasSwitchedBehindItsBack)
{
    const struct {
        const char* what;
        void (*plant)();
        void (*undo)();
        const char* expected;
    } cases[] = {
        {"capability", [] { glEnable(GL_FOG); }, [] { glDisable(GL_FOG); }, "capability 2912"},
        {"unit 1",
         [] {
             glActiveTexture(GL_TEXTURE1);
             glEnable(GL_TEXTURE_2D);
             glActiveTexture(GL_TEXTURE0);
         },
         [] {
             glActiveTexture(GL_TEXTURE1);
             glDisable(GL_TEXTURE_2D);
             glActiveTexture(GL_TEXTURE0);
         },
         "texture unit 1"},
        {"blend", [] { glBlendFunc(GL_ZERO, GL_ONE); }, [] { glBlendFunc(GL_ONE, GL_ZERO); }, "blend source"},
        {"error", [] { glEnable(0xFFFF); }, [] {}, "OpenGL error 1280"},
    };
    MatchFreshCache();
    cache.SetBlendFunc(GL_ONE, GL_ZERO);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cache.CompareWithGL(), "");
        c.plant();
        EXPECT_NE(cache.CompareWithGL().find(c.expected), std::string::npos) << cache.CompareWithGL();
        c.undo();
    }
    EXPECT_EQ(cache.CompareWithGL(), "");
}

// A display list compiles with the cache's beliefs of that moment, and may be called from
// another state later: the record of what the compile sent tells the cache what each call
// leaves behind, also through a bracket inside the list and a list called from a list.
TEST_F(StateCacheTest, ARecordedListTellsTheCacheWhatEachCallLeaves)
{
    MatchFreshCache();
    const GLuint lists = glGenLists(2);
    TGLSwitchRecord inner, outer;
    cache.BeginRecording(inner);
    glNewList(lists, GL_COMPILE);
    cache.Enable(stBlend);
    cache.SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glActiveTexture(GL_TEXTURE1);
    cache.Enable(stTexture2D, 1);
    glActiveTexture(GL_TEXTURE0);
    cache.PushAttrib(GL_ENABLE_BIT);
    cache.Enable(stFog);
    cache.PopAttrib();
    glEndList();
    cache.EndRecording(inner);
    EXPECT_FALSE(inner.Empty());

    cache.BeginRecording(outer);
    glNewList(lists + 1, GL_COMPILE);
    glCallList(lists);
    cache.ReplayList(inner);
    cache.Disable(stLighting);
    glEndList();
    cache.EndRecording(outer);

    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay);
        // Another state before the call: what the list did not record must stay believed.
        cache.Disable(stBlend);
        glActiveTexture(GL_TEXTURE1);
        cache.Disable(stTexture2D, 1);
        glActiveTexture(GL_TEXTURE0);
        cache.SetBlendFunc(GL_ONE, GL_ZERO);
        cache.Enable(stLighting);
        cache.Enable(stCullFace);
        glCallList(lists + 1);
        if (replay) {
            cache.ReplayList(outer);
            EXPECT_EQ(cache.CompareWithGL(), "");
            EXPECT_TRUE(cache.IsEnabled(stBlend));
            EXPECT_TRUE(cache.IsEnabled(stTexture2D, 1));
            EXPECT_FALSE(cache.IsEnabled(stFog));
            // Skipped at the compile (already off then), so not in the list: the call leaves
            // it as it was, and so does the cache.
            EXPECT_TRUE(cache.IsEnabled(stLighting));
            EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
            EXPECT_TRUE(cache.IsEnabled(stCullFace));
        } else {
            EXPECT_NE(cache.CompareWithGL(), "");
        }
    }
    glDeleteLists(lists, 2);
    EXPECT_NO_GL_ERROR();
}
