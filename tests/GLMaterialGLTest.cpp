/*
 * Applies materials to an off-screen OpenGL context through a state cache and reads the result
 * back from the driver. The fixture first fills the material state with sentinel values, which
 * separates what a material sends from what it leaves alone. A test sets the starting state
 * through the cache and the pass record rci, calls Apply, and in most cases Unapply, whose true
 * result asks the caller to draw again. The later tests add a library material with a two-pass
 * shader and follow the shader's resources from one context to another.
 */
#include <gtest/gtest.h>


#include <memory>

#include "GLContext.h"
#include "GLMaterial.h"
#include "GLState.h"
#include "GLTexture.h"
#include "XOpenGL.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

// Differs from every colour the tests give a material or expect from one, so reading it back means
// nothing was sent.
const TVector kSentinel{0.5f, 0.25f, 0.125f, 0.75f};

// The face must be GL_FRONT or GL_BACK, since glGetMaterialfv does not accept both at once.
TVector MaterialColor(GLenum face, GLenum pname)
{
    TVector v{};
    glGetMaterialfv(face, pname, v.data());
    return v;
}

TVector CurrentColor()
{
    TVector v{};
    glGetFloatv(GL_CURRENT_COLOR, v.data());
    return v;
}

// For names with one value only. GL_POLYGON_MODE returns two, front then back, so the tests read
// it into an array.
GLint Integer(GLenum pname)
{
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

float Float(GLenum pname)
{
    GLfloat v = 0;
    glGetFloatv(pname, &v);
    return v;
}

// Asks the driver and not the cache, so a cache that has drifted from the real state is noticed.
bool On(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// A render pass on a fresh off-screen context whose material state the cache no longer
// knows and that holds sentinel colours, so that whatever a material sends shows.
class MaterialGL : public OffscreenContextTest {
protected:
    void SetUp() override
    {
        OffscreenContextTest::SetUp();
        rci.StateCache = &cache;
        Scramble();
    }

    void Scramble()
    {
        // The GL calls below bypass the cache. Without the reset it could still hold an earlier
        // material's colours and skip sending them again.
        cache.ResetCache();
        for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION})
            glMaterialfv(GL_FRONT_AND_BACK, name, kSentinel.data());
        // Line mode serves as the sentinel for polygon modes: the tests expect GL_FILL or GL_POINT
        // from a material.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glColor4f(0, 0, 0, 0);
    }

    // Switching through the cache keeps cache and driver in step; a plain glEnable would leave the
    // cache with the old value.
    void SetCached(TGLState state, bool on)
    {
        if (on)
            cache.Enable(state);
        else
            cache.Disable(state);
    }

    TGLStateCache cache;
    TRenderContextInfo rci;
};

} // namespace

TEST_F(MaterialGL, FreshLitMaterialSendsDefaultsAndBackOnlyWithoutPassCulling)
{
    for (bool passCulling : {true, false}) {
        // Needed in each round, because the first one leaves its colours both in the driver and in
        // the cache.
        Scramble();
        // Each switch starts opposite to what a fresh material should leave, so the changes show:
        // blending and alpha test on, culling off. Lighting is on because the front's material
        // colours are only sent when lit.
        cache.Enable(stLighting);
        cache.Enable(stBlend);
        cache.Enable(stAlphaTest);
        cache.Disable(stCullFace);
        // A fresh material follows the pass's culling default. With culling on, back faces are not
        // drawn, so the back colours stay unsent.
        rci.BufferFaceCulling = passCulling;
        TGLMaterial material(nullptr);
        material.Apply(rci);
        EXPECT_EQ(MaterialColor(GL_FRONT, GL_AMBIENT), (TVector{0.2f, 0.2f, 0.2f, 1}));
        EXPECT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), (TVector{0.8f, 0.8f, 0.8f, 1}));
        EXPECT_EQ(MaterialColor(GL_FRONT, GL_EMISSION), (TVector{0, 0, 0, 1}));
        EXPECT_EQ(MaterialColor(GL_FRONT, GL_SPECULAR), (TVector{0, 0, 0, 1}));
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], GL_FILL);
        EXPECT_FALSE(On(GL_BLEND));
        EXPECT_FALSE(On(GL_ALPHA_TEST));
        EXPECT_EQ(On(GL_CULL_FACE), passCulling);
        const TVector back = MaterialColor(GL_BACK, GL_DIFFUSE);
        EXPECT_EQ(back, passCulling ? kSentinel : (TVector{0.8f, 0.8f, 0.8f, 1})) << passCulling;
        EXPECT_FALSE(material.Unapply(rci));
    }
}

TEST_F(MaterialGL, UnlitFrontIsTheCurrentColourWithItsAlpha)
{
    cache.Disable(stLighting);
    TGLMaterial material(nullptr);
    material.FrontProperties()->Diffuse()->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    // The polygon mode has to be applied even though the unlit path sends no front material
    // colours.
    material.FrontProperties()->SetPolygonMode(pmPoints);
    material.Apply(rci);
    EXPECT_EQ(CurrentColor(), (TVector{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), kSentinel) << "no material colours without lighting";
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_POINT);
}

TEST_F(MaterialGL, BlendingModesSetBlendAndAlphaState)
{
    // The columns src to alphaRef hold the driver's state after Apply, the two After columns the
    // state after Unapply. Before each run the state is GL_ONE, GL_ONE and GL_NEVER with 0.25, so
    // a row that repeats these values says they were not touched. The two alpha test modes end
    // with GL_GREATER and 0, a fixed state and not the one found before.
    const struct {
        TBlendingMode mode;
        bool blend, alphaTest;
        GLint src, dst;
        GLint alphaFunc;
        float alphaRef;
        GLint alphaFuncAfter;
        float alphaRefAfter;
    } cases[] = {
        {bmOpaque, false, false, GL_ONE, GL_ONE, GL_NEVER, 0.25f, GL_NEVER, 0.25f},
        {bmTransparency, true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_NEVER, 0.25f, GL_NEVER, 0.25f},
        {bmAdditive, true, true, GL_SRC_ALPHA, GL_ONE, GL_NEVER, 0.25f, GL_NEVER, 0.25f},
        {bmAlphaTest50, false, true, GL_ONE, GL_ONE, GL_GEQUAL, 0.5f, GL_GREATER, 0},
        {bmAlphaTest100, false, true, GL_ONE, GL_ONE, GL_GEQUAL, 1.0f, GL_GREATER, 0},
        {bmModulate, true, true, GL_DST_COLOR, GL_ZERO, GL_NEVER, 0.25f, GL_NEVER, 0.25f},
    };
    for (const auto& c : cases) {
        // Running each mode from both starting states shows that Apply sets the switches itself
        // and does not rely on how it finds them.
        for (bool before : {false, true}) {
            SetCached(stBlend, before);
            SetCached(stAlphaTest, before);
            cache.SetBlendFunc(GL_ONE, GL_ONE);
            cache.SetAlphaFunc(GL_NEVER, 0.25f);
            TGLMaterial material(nullptr);
            material.SetBlendingMode(c.mode);
            material.Apply(rci);
            const int mode = c.mode;
            EXPECT_EQ(On(GL_BLEND), c.blend) << mode << " from " << before;
            EXPECT_EQ(On(GL_ALPHA_TEST), c.alphaTest) << mode << " from " << before;
            // The cache must agree with the driver, or a later switch through it could be skipped
            // as already done.
            EXPECT_EQ(cache.IsEnabled(stBlend), c.blend) << mode;
            EXPECT_EQ(Integer(GL_BLEND_SRC), c.src) << mode;
            EXPECT_EQ(Integer(GL_BLEND_DST), c.dst) << mode;
            EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), c.alphaFunc) << mode;
            EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), c.alphaRef) << mode;
            EXPECT_FALSE(material.Unapply(rci));
            EXPECT_EQ(Integer(GL_ALPHA_TEST_FUNC), c.alphaFuncAfter) << mode;
            EXPECT_FLOAT_EQ(Float(GL_ALPHA_TEST_REF), c.alphaRefAfter) << mode;
            EXPECT_EQ(On(GL_BLEND), c.blend) << "blending is not restored";
        }
    }
}

TEST_F(MaterialGL, IgnoreBlendingLeavesBlendStateAlone)
{
    cache.Disable(stBlend);
    cache.Disable(stAlphaTest);
    glBlendFunc(GL_ONE, GL_ONE);
    // Without this flag, bmTransparency would turn on both blending and the alpha test and change
    // the blend function.
    rci.IgnoreBlending = true;
    TGLMaterial material(nullptr);
    material.SetBlendingMode(bmTransparency);
    material.Apply(rci);
    EXPECT_FALSE(On(GL_BLEND));
    EXPECT_FALSE(On(GL_ALPHA_TEST));
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
}

TEST_F(MaterialGL, FaceCullingTableDecidesCullingAndBackColours)
{
    // The state before never decides the outcome. fcBufferDefault takes the pass's default: row 1
    // finds culling on, has a default of off, and ends with culling off and the back sent. fcCull
    // and fcNoCull override the default. In all rows the back is sent exactly when culling ends up
    // off.
    const struct {
        TFaceCulling culling;
        bool cullingBefore, passDefault;
        bool cullingAfter, backSent;
    } cases[] = {
        {fcBufferDefault, true, true, true, false},  {fcBufferDefault, true, false, false, true},
        {fcBufferDefault, false, true, true, false}, {fcBufferDefault, false, false, false, true},
        {fcCull, true, false, true, false},          {fcCull, false, false, true, false},
        {fcNoCull, true, true, false, true},         {fcNoCull, false, true, false, true},
    };
    const TVector backDiffuse{0.9f, 0.1f, 0.2f, 1};
    for (bool lit : {true, false}) {
        for (const auto& c : cases) {
            Scramble();
            SetCached(stLighting, lit);
            SetCached(stCullFace, c.cullingBefore);
            rci.BufferFaceCulling = c.passDefault;
            TGLMaterial material(nullptr);
            material.SetFaceCulling(c.culling);
            material.BackProperties()->Diffuse()->SetColor(backDiffuse);
            material.BackProperties()->SetPolygonMode(pmPoints);
            material.Apply(rci);
            // The loop variable is a reference into the array, so the pointer difference is the
            // row number.
            const int row = static_cast<int>(&c - cases);
            EXPECT_EQ(On(GL_CULL_FACE), c.cullingAfter) << "row " << row;
            // The back is always sent as lit material colours.
            EXPECT_EQ(MaterialColor(GL_BACK, GL_DIFFUSE), c.backSent ? backDiffuse : kSentinel)
                << "row " << row << " lit " << lit;
            GLint modes[2] = {};
            glGetIntegerv(GL_POLYGON_MODE, modes);
            // A back that is not sent keeps the line mode set by Scramble.
            EXPECT_EQ(modes[1], c.backSent ? GL_POINT : GL_LINE) << "row " << row;
        }
    }
}

TEST_F(MaterialGL, LightingAndFogSwitchesCountInThePass)
{
    struct Switch {
        TMaterialOption option;
        TGLState state;
        GLenum cap;
        // A pointer to member lets the same rows run against either counter of the pass record.
        int32_t TRenderContextInfo::*counter;
    };
    const Switch switches[] = {
        {moNoLighting, stLighting, GL_LIGHTING, &TRenderContextInfo::LightingDisabledCount},
        {moIgnoreFog, stFog, GL_FOG, &TRenderContextInfo::FogDisabledCount},
    };
    // Apply adds to the count only when it finds the state on, as in the first row, 0 to 1.
    // Unapply takes one off a positive count and switches the state on again when that reaches 0.
    // So 2 drops to 1 with the state still off, and a count already at 0 neither goes negative nor
    // switches anything on.
    const struct {
        bool onBefore;
        int32_t countBefore;
        int32_t countDuring;
        bool onAfter;
        int32_t countAfter;
    } cases[] = {
        {true, 0, 1, true, 0},
        {false, 0, 0, false, 0},
        {false, 2, 2, false, 1},
        // A material that found the switch off still gives back a count it did not take.
        {false, 1, 1, true, 0},
    };
    for (const Switch& s : switches) {
        for (const auto& c : cases) {
            SetCached(s.state, c.onBefore);
            rci.*s.counter = c.countBefore;
            TGLMaterial material(nullptr);
            material.SetMaterialOptions(TMaterialOptions{s.option});
            material.Apply(rci);
            EXPECT_FALSE(On(s.cap)) << s.cap;
            EXPECT_EQ(rci.*s.counter, c.countDuring) << s.cap;
            material.Unapply(rci);
            EXPECT_EQ(On(s.cap), c.onAfter) << s.cap << " from " << c.countBefore;
            EXPECT_EQ(rci.*s.counter, c.countAfter) << s.cap;
        }
    }
}

TEST_F(MaterialGL, SecondApplyOfTheSameColoursSendsNothing)
{
    // The material colours compared below are only sent for the front while lighting is on.
    cache.Enable(stLighting);
    TGLMaterial material(nullptr);
    material.FrontProperties()->Diffuse()->SetColor(0.3f, 0.6f, 0.9f, 1);
    material.FrontProperties()->SetShininess(64);
    material.Apply(rci);
    material.Unapply(rci);
    ASSERT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), (TVector{0.3f, 0.6f, 0.9f, 1}));
    GLfloat shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, 64);

    // Changed behind the cache's back: an unchanged material does not send again.
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kSentinel.data());
    material.Apply(rci);
    material.Unapply(rci);
    EXPECT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), kSentinel);

    // Changing one component sends the whole colour again: red and blue replace the sentinel along
    // with the new green.
    material.FrontProperties()->Diffuse()->SetGreen(0.5f);
    material.Apply(rci);
    EXPECT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), (TVector{0.3f, 0.5f, 0.9f, 1}));
}

TEST_F(MaterialGL, TextureIsSwitchedBoundAndRoutedToTheMainUnit)
{
    TGLMaterial material(nullptr);
    TGLTexture* texture = material.Texture();

    cache.Enable(stTexture2D);
    // Reset before each Apply that is checked, so that mtcmMain afterwards can only come from that
    // Apply.
    SetTexCoordRouting(mtcmNull);
    material.Apply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_2D)) << "a disabled texture switches texturing off";
    EXPECT_EQ(MapTexCoordMode(), mtcmMain);
    material.Unapply(rci);

    texture->SetTextureMode(tmModulate);
    texture->SetDisabled(false);
    // Creates the texture object ahead of drawing, so the name is known before Apply binds it.
    material.PrepareTextures();
    const GLuint name = texture->Handle().Handle();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "preparing leaves the binding as it was";

    SetTexCoordRouting(mtcmNull);
    material.Apply(rci);
    EXPECT_TRUE(On(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(envMode, GL_MODULATE);
    EXPECT_EQ(MapTexCoordMode(), mtcmMain);
    material.Unapply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_2D));

    // Discarding deletes the texture in the driver, zeroes the handle and marks both image and
    // parameters as pending, since a new texture object would need the two again.
    material.DiscardHandles();
    EXPECT_EQ(texture->Handle().Handle(), 0u);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(texture->PendingChanges(), tchImage | tchParameters);
    // The routing is set by a free function and is not part of the fixture, so it is put back here
    // and does not carry over into later tests.
    SetTexCoordRouting(mtcmNull);
}

namespace {

// A library material that combines its material with its shader the way the render
// passes expect: shader after the material, and the material stays applied while the
// shader asks for more passes.
class TShadedLibMaterial : public TGLAbstractLibMaterial {
public:
    void Apply(TRenderContextInfo& rci) override
    {
        Material()->Apply(rci);
        if (Shader())
            Shader()->Apply(rci, this);
    }
    bool Unapply(TRenderContextInfo& rci) override
    {
        // While the shader wants another pass, the material's own Unapply is not reached; it runs
        // once, after the last pass.
        if (Shader() && Shader()->Unapply(rci))
            return true;
        Material()->Unapply(rci);
        return false;
    }
};

class TOneLibrary : public TGLAbstractMaterialLibrary {
public:
    TOneLibrary() : TGLAbstractMaterialLibrary(nullptr) {}
    TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const override
    {
        // The lookup is const but has to return a mutable pointer. The cast is valid because the
        // library object itself is not declared const. The material is a member, so the pointer
        // lasts as long as the library, and any other name gives null.
        return name == "shaded" ? const_cast<TShadedLibMaterial*>(&libMaterial) : nullptr;
    }
    TShadedLibMaterial libMaterial;
};

// Draws every application twice and records its life cycle.
class TTwoPassShader : public TGLShader {
public:
    TTwoPassShader() : TGLShader(nullptr) {}
    // Stopping has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's FinalizeShading.
    ~TTwoPassShader() override { StopShader(); }
    int initialized = 0;
    int finalized = 0;
    int passes = 0;
    TGLContext* finalizedIn = nullptr;

protected:
    void InitializeShading() override { ++initialized; }
    void FinalizeShading() override
    {
        ++finalized;
        // Records which context was current during finalising, for the test that works with two
        // contexts.
        finalizedIn = CurrentContext();
    }
    void ApplyShading(TRenderContextInfo&, TGLAbstractLibMaterial* sender) override
    {
        EXPECT_NE(sender, nullptr);
        // Counting starts again with each application, so a shader that is used repeatedly asks
        // for two passes each time.
        passes = 0;
    }
    // The first call makes passes 1 and returns true, the second makes it 2 and returns false,
    // which gives two draws.
    bool UnapplyShading(TRenderContextInfo&) override { return ++passes < 2; }
};

// The caller's side of the protocol: draw, and draw again while Unapply asks for it.
int RenderPasses(TGLMaterial& material, TRenderContextInfo& rci)
{
    // The loop draws before it asks, so a material without a shader, whose first Unapply returns
    // false, still counts one draw.
    int draws = 0;
    material.Apply(rci);
    do
        ++draws;
    while (material.Unapply(rci));
    return draws;
}

} // namespace

TEST_F(MaterialGL, ShaderThatAsksForTwoPassesIsDrawnTwice)
{
    // Library and shader are declared before the material that uses them, so they are destroyed
    // after it.
    TOneLibrary library;
    TTwoPassShader shader;
    library.libMaterial.SetShader(&shader);
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("shaded");
    library.libMaterial.Material()->FrontProperties()->Diffuse()->SetColor(0.1f, 0.2f, 0.4f, 1);
    // The material's own colour differs from the library's, so the colour read back tells which of
    // the two was applied.
    material.FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
    cache.Enable(stLighting);

    EXPECT_EQ(RenderPasses(material, rci), 2);
    EXPECT_EQ(MaterialColor(GL_FRONT, GL_DIFFUSE), (TVector{0.1f, 0.2f, 0.4f, 1})) << "the library material drew";
    EXPECT_EQ(RenderPasses(material, rci), 2);
    EXPECT_EQ(shader.initialized, 1) << "initialised once per context";
    EXPECT_FALSE(shader.Active());

    // Disabling finalises the shader's resources at once, without waiting for the next draw.
    shader.SetEnabled(false);
    EXPECT_EQ(shader.finalized, 1);
    EXPECT_FALSE(shader.Initialized());
    EXPECT_EQ(RenderPasses(material, rci), 1) << "a disabled shader is skipped";
    EXPECT_EQ(shader.initialized, 1);

    // Enabling must not bring the old resources back: the next drawing finds them initialised a
    // second time, with no further finalising.
    shader.SetEnabled(true);
    EXPECT_EQ(RenderPasses(material, rci), 2);
    EXPECT_EQ(shader.initialized, 2) << "initialised again after the change";
    EXPECT_EQ(shader.finalized, 1);
}

TEST(ShaderContextGL, ResourcesAreFinalizedInTheirOwnContext)
{
    auto own = NewOffscreenContext(8, 8, true);
    auto other = NewOffscreenContext(8, 8, true);
    TGLStateCache cache;
    TRenderContextInfo rci;
    rci.StateCache = &cache;
    TTwoPassShader shader;
    TShadedLibMaterial sender;

    own->Activate();
    shader.Apply(rci, &sender);
    while (shader.Unapply(rci)) {
    }
    // Leaving the context does not finalise anything; the shader stays initialised and tied to
    // this context.
    own->Deactivate();
    ASSERT_TRUE(shader.Initialized());

    // The second activation nests inside the first. Finalising has to switch to the shader's own
    // context and then restore both the current context and its count of 2.
    other->Activate();
    other->Activate();
    shader.SetEnabled(false);
    EXPECT_EQ(shader.finalized, 1);
    EXPECT_EQ(shader.finalizedIn, own.get());
    EXPECT_EQ(CurrentContext(), other.get()) << "the current context is put back";
    EXPECT_EQ(other->ActivationCount(), 2);
    // One call for each activation above, so that no context is current before the next part.
    other->Deactivate();
    other->Deactivate();

    // Releasing the context the resources live in finalises them too.
    shader.SetEnabled(true);
    own->Activate();
    shader.Apply(rci, &sender);
    while (shader.Unapply(rci)) {
    }
    own->Deactivate();
    // The count goes from 1 to 2 without any call on the shader, so releasing the context has to
    // reach the shaders that hold resources in it.
    own->Release();
    EXPECT_EQ(shader.finalized, 2);
    EXPECT_FALSE(shader.Initialized());
    EXPECT_EQ(CurrentContext(), nullptr);
}
