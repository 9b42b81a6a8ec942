/*
 * Checks the cel shader against a real OpenGL context in two ways. The scene tests render a lit
 * sphere whose library material carries the shader, then read the middle pixel row back and judge
 * its colours. The pass tests call Apply and then Unapply until it answers false, looking at the
 * OpenGL state between the calls. The last test feeds accepted and rejected texts to the program
 * loader.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ARBProgram.h"
#include "Base/ScopeGuards.h"
#include "GLCelShader.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int FrameSize = 96;

// The default ramp's intensities.
std::set<int> RampLevels()
{
    std::set<int> levels{150, 230, 255};
    // The graded part of the ramp is 2 * i + 50 for texels 51 to 75, which gives the even values
    // from 152 to 200.
    for (int v = 152; v <= 200; v += 2)
        levels.insert(v);
    return levels;
}

// Rounds to the nearest byte, so a channel read back as 0.902 counts as 230.
int Byte(float channel) { return static_cast<int>(std::lround(channel * 255)); }

bool NearRampLevel(int value)
{
    // One step either way is allowed for rounding on the way through the frame buffer: 149 and 151
    // both pass as 150.
    for (int level : RampLevels())
        if (std::abs(value - level) <= 1)
            return true;
    return false;
}

// A sphere that sends its geometry on every draw. Through a display list this driver draws
// the slice at the sphere's seam as back faces in line mode, which would put an outline
// across the middle.
class TDirectSphere : public TGLSphere {
public:
    explicit TDirectSphere(TComponent* owner) : TGLSphere(owner) { SetStyleFlag(sfDrawDirect, true); }
};

// A white sphere of radius 1 at the origin, lit from the camera, drawn with a library
// material that carries the cel shader.
class CelSphereScene : public LitSceneTest {
protected:
    CelSphereScene() : LitSceneTest(FrameSize, FrameSize, 12) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        sphere = &scene->ObjectRoot()->AddNewChild<TDirectSphere>();
        sphere->SetRadius(1);
        sphere->SetSlices(48);
        sphere->SetStacks(48);
        UseLibMaterial(library.Materials()->Add());
        shader.Loaded();
    }
    // Also used to swap in another material. The sphere refers to its material by library and
    // name, so both are set again after the material has its name.
    void UseLibMaterial(TGLLibMaterial* material)
    {
        libMaterial = material;
        libMaterial->SetName("cel");
        libMaterial->Material()->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
        libMaterial->SetShader(&shader);
        sphere->Material()->SetMaterialLibrary(&library);
        sphere->Material()->SetLibMaterialName("cel");
    }
    // Renders a frame and answers the middle row.
    std::vector<TVector> RenderMiddleRow()
    {
        viewer->Render();
        std::vector<TVector> row(FrameSize);
        // Asked for after the frame, because a test may have destroyed the context before it and
        // rendering then makes a new one.
        TGLContext* context = viewer->Buffer()->RenderingContext();
        context->Activate();
        // Four floats per pixel go straight into the TVector elements, starting at the left edge
        // of row 48.
        glReadPixels(0, FrameSize / 2, FrameSize, 1, GL_RGBA, GL_FLOAT, row.data());
        // Errors belong to the current context, so they are checked before it is deactivated.
        EXPECT_NO_GL_ERROR();
        context->Deactivate();
        return row;
    }
    // The rightmost pixel of the row that differs from the background.
    static int Silhouette(const std::vector<TVector>& row, const TVector& background)
    {
        // Walks inwards from the right edge to the middle and compares red and green only. The
        // margin of 0.02 is about 5 byte steps. If nothing differs the answer is -1, so callers
        // must check the result before using it as an index.
        for (int x = FrameSize - 1; x >= FrameSize / 2; --x)
            if (std::fabs(row[x][0] - background[0]) > 0.02f || std::fabs(row[x][1] - background[1]) > 0.02f)
                return x;
        return -1;
    }

    TGLMaterialLibrary library{nullptr};
    TGLCelShader shader{nullptr};
    TDirectSphere* sphere = nullptr;
    TGLLibMaterial* libMaterial = nullptr;
};

TEST_F(CelSphereScene, ShadingShowsOnlyTheRampLevelsFallingOffToTheRim)
{
    // Outlines are on by default; the empty set leaves only the shading, so no outline pixels get
    // among the ramp levels.
    shader.SetCelShaderOptions({});
    const std::vector<TVector> row = RenderMiddleRow();
    const int rim = Silhouette(row, {0, 0, 0, 1});
    ASSERT_GT(rim, FrameSize / 2 + 10) << "the sphere fills a good part of the view";

    std::set<int> seen;
    // Above any byte value, so the first pixel passes the falling check.
    int previous = 256;
    for (int x = FrameSize / 2; x <= rim; ++x) {
        SCOPED_TRACE(x);
        const int r = Byte(row[x][0]);
        EXPECT_TRUE(NearRampLevel(r)) << r;
        EXPECT_EQ(Byte(row[x][1]), r);
        EXPECT_EQ(Byte(row[x][2]), r);
        // The extra 1 is the same rounding allowance as in NearRampLevel.
        EXPECT_LE(r, previous + 1) << "brightness only falls towards the rim";
        previous = r;
        seen.insert(r);
    }
    // Only the three flat levels must appear. The graded steps from 152 to 200 cover narrow bands
    // that may fall between pixels, so they are allowed but not demanded.
    for (int level : {255, 230, 150})
        EXPECT_TRUE(seen.count(level)) << "level " << level;

    // Plain lighting darkens the rim far below the ramp's lowest level.
    shader.SetEnabled(false);
    const std::vector<TVector> plain = RenderMiddleRow();
    // With the ramp this same pixel was at least 149, so a value under 120 shows that the ramp no
    // longer takes part.
    EXPECT_LT(Byte(plain[rim][0]), 120);
}

TEST_F(CelSphereScene, DisabledShaderDrawsTheMaterialAlone)
{
    shader.SetEnabled(false);
    const std::vector<TVector> disabled = RenderMiddleRow();
    EXPECT_EQ(shader.VertexProgram(), 0u) << "a disabled shader compiles nothing";
    // Taking the shader off the material gives the reference frame. The pixels must match exactly,
    // since a disabled shader may not change any state that affects drawing.
    libMaterial->SetShader(nullptr);
    const std::vector<TVector> without = RenderMiddleRow();
    for (int x = 0; x < FrameSize; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(disabled[x][c], without[x][c]) << "x " << x << " channel " << c;
}

TEST_F(CelSphereScene, OutlinePassDrawsTheSilhouetteInTheOutlineColour)
{
    // Against white both the grey rim, about 150 of 255, and a dark or red outline stand out.
    viewer->Buffer()->SetBackgroundColor(clWhite);
    shader.SetCelShaderOptions({});
    // Measured without outlines, so that the position marks the sphere's own edge for all cases
    // below.
    const int rim = Silhouette(RenderMiddleRow(), {1, 1, 1, 1});
    ASSERT_GT(rim, FrameSize / 2);

    struct TCase {
        const char* name;
        TGLCelShaderOptions options;
        TVector colour;
        std::function<bool(const TVector&)> expect;
    };
    // Each predicate judges one pixel just outside the rim. The limits are wide because smoothed
    // lines blend with the white background.
    const std::vector<TCase> cases = {
        {"no outlines", {}, {0, 0, 0, 1}, [](const TVector& c) { return c[0] > 0.98f && c[2] > 0.98f; }},
        {"black", {csoOutlines}, {0, 0, 0, 1}, [](const TVector& c) { return c[0] < 0.35f && c[2] < 0.35f; }},
        {"red", {csoOutlines}, {1, 0, 0, 1}, [](const TVector& c) { return c[0] > 0.65f && c[2] < 0.35f; }},
    };
    // A line lies centred on the edge it follows, so a width of 6 reaches about 3 pixels past the
    // rim.
    shader.SetOutlineWidth(6);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        shader.SetCelShaderOptions(c.options);
        TGLColor colour(nullptr, c.colour);
        shader.SetOutlineColor(&colour);
        const std::vector<TVector> row = RenderMiddleRow();
        // Two pixels out is inside that outline but off the sphere. The index stays within the row
        // only while the rim is at most at pixel 93.
        const TVector outside = row[rim + 2];
        EXPECT_TRUE(c.expect(outside)) << outside[0] << " " << outside[1] << " " << outside[2];
        EXPECT_EQ(Byte(row[FrameSize / 2][0]), 255) << "the middle keeps its shading";
    }
}

TEST_F(CelSphereScene, TexturedOptionKeepsTheMaterialTextureAndTheStateCacheTrue)
{
    // New pixels are black: only the green bytes are set.
    TBitmap green(4, 1, pf24bit);
    // Each pixel takes three bytes with green in the middle, so the green of pixel 2 is byte 7.
    for (int x = 0; x < 4; ++x)
        green.ScanLine(0)[3 * x + 1] = 255;
    // The shader is detached before Clear removes the material. After Clear the old pointer must
    // not be used until UseLibMaterial has replaced it.
    libMaterial->SetShader(nullptr);
    library.Materials()->Clear();
    UseLibMaterial(library.AddTextureMaterial("cel", &green));

    struct TCase {
        TGLCelShaderOptions options;
        bool textureShows;
    };
    // The same shader between frames: each change must compile the other program.
    for (const TCase& c : {TCase{{}, false}, TCase{{csoTextured}, true}, TCase{{}, false}}) {
        SCOPED_TRACE(c.textureShows ? "textured" : "plain");
        shader.SetCelShaderOptions(c.options);
        const TVector middle = RenderMiddleRow()[FrameSize / 2];
        if (c.textureShows) {
            EXPECT_LT(middle[0], 0.1f);
            EXPECT_GT(middle[1], 0.9f);
        } else {
            EXPECT_GT(middle[0], 0.9f) << "the ramp takes unit 0 and the texture is not seen";
            EXPECT_GT(middle[1], 0.9f);
        }
        TGLContext* context = viewer->Buffer()->RenderingContext();
        context->Activate();
        // Compares the driver's answer with the cache's, whichever it is. A cache that is out of
        // step would later skip an enable or disable that is needed. The context must be current
        // for glIsEnabled to answer.
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, viewer->Buffer()->StateCache()->IsEnabled(stTexture2D))
            << "the cache knows whether 2D texturing is on after the frame";
        context->Deactivate();
    }
}

TEST_F(CelSphereScene, RampIsWrittenAgainWhenTheShadeTextureIsSentAgain)
{
    shader.SetCelShaderOptions({});
    // The first frame shows the ramp's brightest level, which proves the ramp was in place before
    // its names are taken away.
    ASSERT_EQ(Byte(RenderMiddleRow()[FrameSize / 2][0]), 255);

    struct TCase {
        const char* name;
        std::function<void()> loseNames;
    };
    const std::vector<TCase> cases = {
        {"shade texture discarded", [&] { shader.ShadeTexture()->DiscardHandles(); }},
        {"context recreated", [&] { viewer->Buffer()->DestroyRC(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.loseNames();
        // White in the middle needs the top texels of the ramp, so the image must have reached the
        // newly made texture.
        EXPECT_EQ(Byte(RenderMiddleRow()[FrameSize / 2][0]), 255);
        EXPECT_NE(shader.VertexProgram(), 0u);
    }
}

// The shader applied by hand on an off-screen context, without a scene.
class CelShaderPass : public OffscreenContextTest {
protected:
    void SetUp() override
    {
        OffscreenContextTest::SetUp();
        // The shader switches state through this cache, which belongs to the fixture and therefore
        // outlives each test's shader.
        rci.StateCache = &cache;
        cache.ResetCache();
        // Lighting is on beforehand so that the tests can see the shader turn it off and the final
        // pop bring it back.
        cache.Enable(stLighting);
    }
    static GLint Integer(GLenum name)
    {
        // Some queries write more than one value, so there is room for four; only the first is
        // answered.
        GLint v[4] = {};
        glGetIntegerv(name, v);
        return v[0];
    }
    static bool On(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

    TGLStateCache cache;
    TRenderContextInfo rci;
};

TEST_F(CelShaderPass, OutlinesAskForOneMorePassAndEverythingIsPoppedAfterTheLast)
{
    struct TCase {
        const char* name;
        TGLCelShaderOptions options;
        int passes;
    };
    for (const TCase& c : {TCase{"outlines", {csoOutlines}, 2}, TCase{"shading only", {}, 1}}) {
        SCOPED_TRACE(c.name);
        // A new shader for each row, so no compiled program or option carries over from the row
        // before.
        TGLCelShader shader(nullptr);
        shader.SetCelShaderOptions(c.options);
        shader.SetOutlineWidth(4);
        shader.OutlineColor()->SetColor(0.25f, 0.5f, 0.75f, 1);
        shader.Apply(rci, nullptr);
        EXPECT_NE(shader.VertexProgram(), 0u);
        EXPECT_TRUE(On(GL_VERTEX_PROGRAM_ARB));
        EXPECT_FALSE(On(GL_LIGHTING));
        EXPECT_TRUE(On(GL_TEXTURE_2D)) << "the ramp is on unit 0";
        // Apply saves the attributes with a single push, which stays open over all passes.
        EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 1);

        int passes = 1;
        // Apply has already set up the first pass. Unapply answers true when it has set up another
        // one to draw and false when it has restored the state.
        while (shader.Unapply(rci)) {
            ++passes;
            // Ends the test if Unapply keeps asking for passes, which would otherwise loop
            // forever.
            ASSERT_LE(passes, 2);
            EXPECT_FALSE(On(GL_VERTEX_PROGRAM_ARB));
            EXPECT_FALSE(On(GL_LIGHTING));
            EXPECT_FALSE(On(GL_TEXTURE_2D));
            EXPECT_TRUE(On(GL_BLEND));
            EXPECT_TRUE(On(GL_LINE_SMOOTH));
            EXPECT_TRUE(On(GL_CULL_FACE));
            // With front faces culled only the back faces remain, and their lines show where they
            // stick out around the shape.
            EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
            // OpenGL answers two modes, front first and back second, so the helper for single
            // values will not do here.
            GLint modes[2] = {};
            glGetIntegerv(GL_POLYGON_MODE, modes);
            EXPECT_EQ(modes[1], GL_LINE) << "back faces as lines";
            // OpenGL's initial GL_LESS would reject line fragments that lie at the same depth as
            // the surface already drawn.
            EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
            GLfloat width = 0;
            glGetFloatv(GL_LINE_WIDTH, &width);
            EXPECT_EQ(width, 4);
            TVector colour{};
            glGetFloatv(GL_CURRENT_COLOR, colour.data());
            // Exact comparison works because 0.25, 0.5, 0.75 and 1 have exact float values.
            EXPECT_EQ(colour, shader.OutlineColor()->Color());
        }
        EXPECT_EQ(passes, c.passes);
        EXPECT_FALSE(shader.Active());
        EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0);
        // Lighting was enabled by the fixture and not by the shader, so it shows that the old
        // state came back.
        EXPECT_TRUE(On(GL_LIGHTING));
        EXPECT_FALSE(On(GL_VERTEX_PROGRAM_ARB));
        EXPECT_FALSE(On(GL_BLEND));
        EXPECT_FALSE(On(GL_TEXTURE_2D));
        GLint modes[2] = {};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[1], GL_FILL);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(CelShaderPass, OptionChangeDropsTheProgramAndTheNextApplicationCompilesAgain)
{
    TGLCelShader shader(nullptr);
    shader.Apply(rci, nullptr);
    // The default options include outlines, so the empty body runs once for the second pass before
    // everything is popped.
    while (shader.Unapply(rci)) {
    }
    EXPECT_NE(shader.VertexProgram(), 0u);
    shader.SetOutlineWidth(8);
    EXPECT_NE(shader.VertexProgram(), 0u) << "other changes keep the program";

    shader.SetCelShaderOptions({csoTextured});
    // The name is gone as soon as the option changes, not at the next Apply. The program text
    // depends on this option, so the old program would be the wrong one.
    EXPECT_EQ(shader.VertexProgram(), 0u);
    shader.Apply(rci, nullptr);
    EXPECT_NE(shader.VertexProgram(), 0u);
    GLint unit1 = 0;
    // glIsEnabled answers for the active unit only. Unit 1 is selected for the question and unit 0
    // again before Unapply runs.
    glActiveTexture(GL_TEXTURE1);
    unit1 = glIsEnabled(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_TRUE(unit1) << "the ramp is on unit 1";
    // Without csoOutlines there is one pass, so the first Unapply already answers false.
    EXPECT_FALSE(shader.Unapply(rci));
    EXPECT_NO_GL_ERROR();
}

TEST_F(CelShaderPass, WithoutVertexProgramsTheShaderDisablesItselfEachTimeItIsTried)
{
    TGLCelShader shader(nullptr);
    // Makes the extension look absent until the end of the test, while the driver itself still has
    // it.
    TRestoreValue missing(CurrentContext()->Extensions().ARB_vertex_program, false);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // The failed attempt before has disabled the shader, so it is enabled again to reach the
        // check a second time.
        shader.SetEnabled(true);
        ExpectRaises<Exception>([&] { shader.Apply(rci, nullptr); }, "GL_ARB_vertex_program required!");
        EXPECT_FALSE(shader.Enabled());
        EXPECT_FALSE(shader.Active());
        EXPECT_EQ(shader.VertexProgram(), 0u);
        EXPECT_EQ(Integer(GL_ATTRIB_STACK_DEPTH), 0) << "nothing was pushed";
        EXPECT_TRUE(On(GL_LIGHTING));
    }
}

TEST_F(CelShaderPass, ProgramLoaderCompilesTheShaderTextsAndReportsRejections)
{
    for (TGLCelShaderOptions options : {TGLCelShaderOptions{}, TGLCelShaderOptions{csoTextured}}) {
        TGLCelShader shader(nullptr);
        shader.SetCelShaderOptions(options);
        GLuint name = 0;
        EXPECT_NO_THROW(LoadArbProgram(GL_VERTEX_PROGRAM_ARB, shader.VertexProgramText(), name));
        EXPECT_NE(name, 0u);
        DeleteArbProgram(name);
    }

    GLuint name = 0;
    try {
        // FOO is no instruction of the ARB assembly language, so the driver must reject the text.
        LoadArbProgram(GL_VERTEX_PROGRAM_ARB, "!!ARBvp1.0\r\n   FOO result.color, 1;\r\nEND\r\n", name);
        ADD_FAILURE() << "the text was accepted";
    } catch (const Exception& e) {
        EXPECT_NE(name, 0u) << "the name is handed out before the text is compiled";
        const std::string start = "ARB Program Error - [Handle: " + std::to_string(name) + "][Pos: ";
        EXPECT_EQ(e.Message().substr(0, start.size()), start) << e.Message();
        const size_t pos = e.Message().find("][Error ");
        ASSERT_NE(pos, std::string::npos) << e.Message();
        // The number lies between the fixed start and "][Error ". In "[Handle: 3][Pos: 14][Error "
        // the start ends after "Pos: " and the digits read are 14.
        const int position = std::stoi(e.Message().substr(start.size(), pos - start.size()));
        EXPECT_GE(position, 0);
        EXPECT_EQ(e.Message().back(), ']');
    }
    EXPECT_NO_GL_ERROR() << "the driver's error is not left for the next check";
    // A rejected text still leaves its name with the caller, who has to delete it.
    DeleteArbProgram(name);

    TRestoreValue missing(CurrentContext()->Extensions().ARB_fragment_program, false);
    GLuint fragment = 0;
    ExpectRaises<Exception>([&] { LoadArbProgram(GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\r\nEND\r\n", fragment); },
                            "GL_ARB_fragment_program required!");
    // Still 0: the extension is checked before a name is generated, so there is nothing to delete.
    EXPECT_EQ(fragment, 0u);
}

} // namespace
