// The primitives drawn for real: what reaches OpenGL, the dummy cube's compiled group,
// and every primitive lit in front of a camera.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLCamera.h"
#include "GLContext.h"
#include "GLGeomObjects.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLPolyhedron.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "XOpenGL.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

// What reaches OpenGL, without a scene.

using PrimitiveEmitGL = FeedbackGL;

// Position and texture coordinate of a vertex on a grid of 1e-4, so that what went through
// OpenGL's transformations compares with what was sent.
using TVertexKey = std::array<long, 5>;

// Rounding goes to the nearest step, so 0.99999 and 1.00001 both become 10000 and float noise does
// not split a vertex in two.
TVertexKey Key(const TAffineVector& p, float s, float t)
{
    auto q = [](float v) { return std::lround(v * 1e4f); };
    return {q(p[0]), q(p[1]), q(p[2]), q(s), q(t)};
}

// A set drops repeats and order, which the comparison needs: OpenGL reports a strip as single
// triangles, so a vertex shared by three of them comes back three times while the batch holds it
// once. Equal sets show that the same vertices arrived, not how often.
std::set<TVertexKey> Keys(const TPrimitiveGeometry& g)
{
    std::set<TVertexKey> keys;
    for (const TPrimitiveBatch& b : g)
        for (const TPrimitiveVertex& v : b.Vertices)
            keys.insert(Key(v.Position, v.TexCoord[0], v.TexCoord[1]));
    return keys;
}

std::set<TVertexKey> Keys(const std::vector<TFeedbackPrimitive>& prims)
{
    std::set<TVertexKey> keys;
    for (const TFeedbackPrimitive& p : prims)
        for (const TFeedbackVertex& v : p.Vertices)
            keys.insert(Key(v.Position, v.TexCoord[0], v.TexCoord[1]));
    return keys;
}

TEST_F(PrimitiveEmitGL, FacetedShapesSendTheirVerticesWithRoutedTextureCoordinates)
{
    // The routing must be set before the captures. With mtcmNull no coordinates are sent and the
    // feedback carries OpenGL's current ones, as the sphere test further down shows.
    SetTexCoordRouting(mtcmMain);
    TGLCube cube(nullptr);
    cube.SetCubeWidth(2);
    cube.SetCubeHeight(4);
    cube.SetCubeDepth(6);
    TGLPlane plane(nullptr);
    plane.SetStyle({psTileTexture});
    plane.SetXTiles(2);
    plane.SetYTiles(3);
    plane.SetWidth(4);
    TGLFrustrum frustrum(nullptr);
    // The pointers refer to the locals above, and the geometry is taken here with the final
    // settings; a setter called after this point would make the two sides differ.
    const std::pair<const char*, std::pair<TGLBaseSceneObject*, TPrimitiveGeometry>> cases[] = {
        {"cube", {&cube, cube.Geometry()}},
        {"plane", {&plane, plane.Geometry()}},
        {"frustrum", {&frustrum, frustrum.Geometry()}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        const auto prims = Capture(*c.first);
        ASSERT_FALSE(prims.empty());
        EXPECT_EQ(Keys(prims), Keys(c.second));
    }
}

TEST_F(PrimitiveEmitGL, PlaneWithoutDepthWritesTurnsThemBackOn)
{
    TGLPlane plane(nullptr);
    plane.SetNoZWrite(true);
    glDepthMask(GL_TRUE);
    plane.BuildGeometry(rci);
    // Starts at the wrong answer, so a query that wrote nothing would fail the test rather than
    // pass it.
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
}

TEST_F(PrimitiveEmitGL, DummyCubeWireOnlyWhenVisibleAtRunTimeAndStatesRestored)
{
    TGLDummyCube cube(nullptr);
    cube.SetCubeSize(4);
    cube.EdgeColor()->SetColor(1, 0, 0, 1);
    EXPECT_TRUE(Capture(cube).empty());

    cube.SetVisibleAtRunTime(true);
    // Lighting and a colour with blue in it are set just before the visible capture. The red edge
    // colour has no blue, so if it leaked out of the draw, the blue read below would be 0 instead
    // of 0.75.
    glEnable(GL_LIGHTING);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    const auto prims = Capture(cube);
    ASSERT_EQ(prims.size(), 12u);
    std::set<std::pair<TVertexKey, TVertexKey>> drawn, expected;
    auto edge = [](const TAffineVector& a, const TAffineVector& b) { return std::minmax(Key(a, 0, 0), Key(b, 0, 0)); };
    for (const TFeedbackPrimitive& p : prims) {
        EXPECT_EQ(p.Kind, GLenum(GL_LINE_TOKEN));
        drawn.insert(edge(p.Vertices[0].Position, p.Vertices[1].Position));
    }
    // Batch 0 is a line strip, where each vertex after the first ends an edge. Batch 1 holds
    // separate lines, so its vertices go in pairs: 0 and 1, 2 and 3, and so on.
    const TPrimitiveGeometry wire = cube.WireGeometry();
    for (size_t i = 1; i < wire[0].Vertices.size(); ++i)
        expected.insert(edge(wire[0].Vertices[i - 1].Position, wire[0].Vertices[i].Position));
    for (size_t i = 0; i < wire[1].Vertices.size(); i += 2)
        expected.insert(edge(wire[1].Vertices[i].Position, wire[1].Vertices[i + 1].Position));
    EXPECT_EQ(drawn, expected);

    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    glDisable(GL_LIGHTING);
}

TEST_F(PrimitiveEmitGL, SphereIsScaledByItsRadiusAndCut)
{
    TGLSphere sphere(nullptr);
    sphere.SetRadius(3);
    sphere.SetTop(45);
    sphere.SetTopCap(ctFlat);
    sphere.SetNormalDirection(ndInside);
    const auto prims = Capture(sphere);
    // The levels are the south pole at -3 and the cut at 3 * sin(45°), about 2.12. With 16 equal
    // steps over 135° the row nearest the equator lies at about 2.8°, where the radius is 3 *
    // cos(2.8°), about 2.996; the radius check below allows for that.
    const TFeedbackSpan s = MeasureSpan(prims, -3, 3 * std::sin(static_cast<float>(M_PI) / 4));
    EXPECT_NEAR(s.minY, -3, 1e-4f);
    EXPECT_NEAR(s.maxY, 3 * std::sin(static_cast<float>(M_PI) / 4), 1e-4f);
    // The strips' latitudes miss the equator by a little.
    EXPECT_NEAR(s.maxRadius, 3, 5e-3f);
    EXPECT_GT(s.highDisks, 0) << "the flat cap closes the cut";
    for (const TFeedbackPrimitive& p : prims)
        for (const TFeedbackVertex& v : p.Vertices)
            EXPECT_LE(V3Length(v.Position), 3 + 1e-4f);

    // The winding was inverted for the inside only while drawing.
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CCW);
}

TEST_F(PrimitiveEmitGL, SphereTextureCoordinatesGoThroughTheRouting)
{
    TGLSphere sphere(nullptr);
    sphere.SetSlices(4);
    sphere.SetStacks(2);
    for (TMapTexCoordMode mode : {mtcmMain, mtcmNull}) {
        SCOPED_TRACE(mode == mtcmMain ? "main" : "none");
        SetTexCoordRouting(mode);
        // A current coordinate of -5 lies outside the sphere's own range of 0 to 1. With mtcmMain
        // the vertices replace it and the largest s is 1, at the closing column; with mtcmNull
        // nothing is sent and the vertices carry -5.
        glTexCoord4f(-5, -5, 0, 1);
        float sMax = -1e9f;
        for (const TFeedbackPrimitive& p : Capture(sphere))
            for (const TFeedbackVertex& v : p.Vertices)
                sMax = std::max(sMax, v.TexCoord[0]);
        if (mode == mtcmMain)
            EXPECT_FLOAT_EQ(sMax, 1);
        else
            EXPECT_FLOAT_EQ(sMax, -5);
    }
}

// In a scene, seen by a memory viewer.

constexpr int kWidth = 128;
constexpr int kHeight = 96;

// A camera at (0, 0, 12) looking down -z (about 31 pixels a unit at the origin), an omni light beside it, a black background.
class PrimitiveSceneGL : public ::testing::Test {
protected:
    // The scene comes first because the camera and the light are added to its roots. The light
    // stands at the camera's own point, so faces turned to the viewer are also turned to the
    // light.
    void SetUp() override
    {
        scene = std::make_unique<TGLScene>(nullptr);
        camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(0, 0, 12);
        auto* light = &scene->ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(0, 0, 12);
        viewer = std::make_unique<TGLMemoryViewer>(nullptr);
        viewer->SetWidth(kWidth);
        viewer->SetHeight(kHeight);
        viewer->SetCamera(camera);
        viewer->Buffer()->SetBackgroundColor(clBlack);
    }
    // The viewer goes first, since it was given a camera that lives in the scene.
    void TearDown() override
    {
        viewer.reset();
        scene.reset();
    }
    // Adds a green quad with direct drawing on, so its BuildCount rises with each traversal that
    // reaches it; the tests below count draws by it. The pointer returned is only for access, the
    // quad belongs to the tree.
    TTestQuad* AddQuad(TGLBaseSceneObject* parent, float x)
    {
        auto* q = &parent->AddNewChild<TTestQuad>();
        q->SetDrawDirect(true);
        q->Position()->AssignPoint(x, 0, 0);
        q->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
        return q;
    }
    // Reads one pixel of the last rendered frame, with rows counted from the bottom as
    // glReadPixels does. The context is made current for the read and released afterwards, so
    // Render must have run before and can run again after.
    TVector ReadPixel(int x, int y)
    {
        TVector c{};
        viewer->Buffer()->RenderingContext()->Activate();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, c.data());
        EXPECT_NO_GL_ERROR();
        viewer->Buffer()->RenderingContext()->Deactivate();
        return c;
    }
    // The colour where a point given in the object's frame lands in the last frame.
    TVector PixelAt(const TGLBaseSceneObject& object, const TVector& local = {0, 0, 0, 1})
    {
        // The local point goes to world space through the object's absolute matrix and then to
        // window coordinates, whose fraction is cut off to give the pixel. An object at the world
        // origin lands near (64, 48), the middle of the 128 x 96 window.
        const TVector s = viewer->Buffer()->WorldToScreen(V4Transform(local, object.AbsoluteMatrix()));
        return ReadPixel(static_cast<int>(s[0]), static_cast<int>(s[1]));
    }
    static testing::AssertionResult IsGreen(const TVector& c)
    {
        if (c[1] > 0.5f && c[0] < 0.3f && c[2] < 0.3f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "colour " << c[0] << ", " << c[1] << ", " << c[2];
    }
    static testing::AssertionResult IsBlack(const TVector& c)
    {
        if (c[0] < 0.05f && c[1] < 0.05f && c[2] < 0.05f)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "colour " << c[0] << ", " << c[1] << ", " << c[2];
    }

    std::unique_ptr<TGLScene> scene;
    TGLCamera* camera = nullptr;
    std::unique_ptr<TGLMemoryViewer> viewer;
};

// Follows how often the children are drawn. The left quad's count goes to 2 without amalgamation,
// 3 when the group is compiled, 4 and 5 for the recompiles after the two size changes, then 6 and
// 7 once amalgamation is off again.
TEST_F(PrimitiveSceneGL, AmalgamatedDummyCubeReplaysItsGroupUntilItChanges)
{
    auto* dummy = &scene->ObjectRoot()->AddNewChild<TGLDummyCube>();
    TTestQuad* left = AddQuad(dummy, -1);
    TTestQuad* right = AddQuad(dummy, 1);
    auto counts = [&] { return std::make_pair(left->BuildCount, right->BuildCount); };

    viewer->Render();
    viewer->Render();
    EXPECT_EQ(counts(), std::make_pair(2, 2)) << "without amalgamation every frame draws the children";

    dummy->SetAmalgamate(true);
    viewer->Render();
    EXPECT_EQ(counts(), std::make_pair(3, 3));
    ASSERT_NE(dummy->GroupList(), nullptr);
    EXPECT_NE(dummy->GroupList()->Handle(), 0u);
    viewer->Render();
    viewer->Render();
    EXPECT_EQ(counts(), std::make_pair(3, 3)) << "the compiled group is replayed";
    EXPECT_TRUE(IsGreen(PixelAt(*left)));
    EXPECT_TRUE(IsGreen(PixelAt(*right)));
    EXPECT_TRUE(IsBlack(PixelAt(*dummy)));

    // The change drops the compiled group at once, before another frame is drawn; compiling waits
    // for the next Render.
    dummy->SetCubeSize(2);
    EXPECT_EQ(dummy->GroupList()->Handle(), 0u);
    viewer->Render();
    EXPECT_EQ(counts(), std::make_pair(4, 4)) << "a structure change recompiles";

    // A nested amalgamating cube is compiled into the outer group, not into its own.
    auto* inner = &dummy->AddNewChild<TGLDummyCube>();
    inner->SetAmalgamate(true);
    TTestQuad* nested = AddQuad(inner, 0);
    // A new size makes the outer group compile again, now with the inner cube and its quad. The
    // first frame draws the quad into that group and the second replays it, hence a count of 1
    // after two frames.
    dummy->SetCubeSize(3);
    viewer->Render();
    viewer->Render();
    EXPECT_EQ(nested->BuildCount, 1);
    EXPECT_TRUE(inner->GroupList() == nullptr || inner->GroupList()->Handle() == 0);

    dummy->SetAmalgamate(false);
    EXPECT_EQ(dummy->GroupList()->Handle(), 0u);
    viewer->Render();
    viewer->Render();
    EXPECT_EQ(left->BuildCount, 7);
}

TEST_F(PrimitiveSceneGL, VisibilityDeterminationSkipsTheWholeGroup)
{
    auto* dummy = &scene->ObjectRoot()->AddNewChild<TGLDummyCube>();
    TTestQuad* quad = AddQuad(dummy, 0);
    bool visible = false;
    int asked = 0;
    // The lambda refers to the test's locals, so flipping visible changes the answer for the next
    // frame. No frame may be rendered after those locals are gone.
    dummy->OnVisibilityDetermination = [&](TObject* sender, TRenderContextInfo& rci) {
        EXPECT_EQ(sender, dummy);
        EXPECT_EQ(rci.Scene, scene.get());
        ++asked;
        return visible;
    };
    viewer->Render();
    EXPECT_EQ(quad->BuildCount, 0);
    EXPECT_TRUE(IsBlack(PixelAt(*quad)));
    visible = true;
    viewer->Render();
    EXPECT_EQ(quad->BuildCount, 1);
    EXPECT_TRUE(IsGreen(PixelAt(*quad)));
    EXPECT_EQ(asked, 2);
}

// The plane covers x from -0.5 to 1.5 and y from -0.25 to 0.75. At about 31 pixels a unit that is
// roughly 62 x 31 pixels, centred near (80, 56).
TEST_F(PrimitiveSceneGL, PlaneScreenRectAndDepthWrites)
{
    auto* plane = &scene->ObjectRoot()->AddNewChild<TGLPlane>();
    plane->SetWidth(2);
    plane->SetHeight(1);
    plane->Position()->AssignPoint(0.5f, 0.25f, 0);
    plane->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    viewer->Render();

    const TPlaneScreenRect r = plane->ScreenRect();
    ASSERT_LT(r.Left + 4, r.Right);
    ASSERT_LT(r.Top + 4, r.Bottom);
    EXPECT_GT(r.Left, 0);
    EXPECT_LT(r.Right, kWidth);
    // Window rows count from the bottom; Top is the smaller row.
    const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    EXPECT_GT(cx, kWidth / 2);
    EXPECT_GT(cy, kHeight / 2);
    // The samples lie one or two pixels off the rectangle's edges on either side, which leaves
    // room for rounding to whole pixels.
    EXPECT_TRUE(IsGreen(ReadPixel(r.Left + 1, cy)));
    EXPECT_TRUE(IsGreen(ReadPixel(r.Right - 2, cy)));
    EXPECT_TRUE(IsGreen(ReadPixel(cx, r.Top + 1)));
    EXPECT_TRUE(IsGreen(ReadPixel(cx, r.Bottom - 2)));
    EXPECT_TRUE(IsBlack(ReadPixel(r.Left - 2, cy)));
    EXPECT_TRUE(IsBlack(ReadPixel(r.Right + 2, cy)));
    EXPECT_TRUE(IsBlack(ReadPixel(cx, r.Top - 2)));
    EXPECT_TRUE(IsBlack(ReadPixel(cx, r.Bottom + 2)));

    // Depth at the centre, addressed from the top of the window.
    EXPECT_LT(viewer->Buffer()->PixelDepth(cx, kHeight - 1 - cy), 1.0f);
    // Without depth writes the colour still arrives, but the depth stays at the value it was
    // cleared to, exactly 1.
    plane->SetNoZWrite(true);
    viewer->Render();
    EXPECT_TRUE(IsGreen(ReadPixel(cx, cy)));
    EXPECT_EQ(viewer->Buffer()->PixelDepth(cx, kHeight - 1 - cy), 1.0f);
}

TEST_F(PrimitiveSceneGL, EveryPrimitiveShowsLitWhereItProjects)
{
    struct Case {
        const char* name;
        std::function<TGLSceneObject*(TGLBaseSceneObject*)> make;
        // Where to look, in the object's frame.
        TVector look;
    };
    // A look point lies on or near the surface facing the camera, such as z = 0.5 for the unit
    // cube. It is local, so the loop can place the object anywhere.
    const Case cases[] = {
        {"plane", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLPlane>(); }, {0, 0, 0, 1}},
        {"cube", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLCube>(); }, {0, 0, 0.5f, 1}},
        {"sphere", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLSphere>(); }, {0, 0, 0.5f, 1}},
        {"cylinder", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLCylinder>(); }, {0, 0, 0.5f, 1}},
        {"cone", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLCone>(); }, {0, -0.2f, 0.3f, 1}},
        {"frustrum", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLFrustrum>(); }, {0, 0.2f, 0.39f, 1}},
        {"icosahedron", [](TGLBaseSceneObject* p) { return &p->AddNewChild<TGLIcosahedron>(); }, {0, 0, 0.4f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLSceneObject* object = c.make(scene->ObjectRoot());
        object->Position()->AssignPoint(-0.5f, 0.5f, 0);
        object->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
        viewer->Render();
        EXPECT_TRUE(IsGreen(PixelAt(*object, c.look))) << "not lit where it projects";
        EXPECT_TRUE(IsBlack(ReadPixel(kWidth - 4, 4))) << "drawn beyond itself";
        EXPECT_TRUE(IsBlack(PixelAt(*object, {2, 0, 0, 1})));
        // The next case needs a scene without this object, or its samples of the background could
        // hit it.
        delete object;
    }
}

// Radius 30 around (0, 0, 12) puts the camera and the light at the centre, so the middle pixel
// looks straight at the inner wall. Both passes use the same sphere, so the second frame must also
// pick up the changed direction.
TEST_F(PrimitiveSceneGL, InsideSphereIsSeenAndLitFromWithin)
{
    auto* sphere = &scene->ObjectRoot()->AddNewChild<TGLSphere>();
    sphere->SetRadius(30);
    sphere->Position()->AssignPoint(0, 0, 12);
    sphere->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    for (TNormalDirection nd : {ndInside, ndOutside}) {
        SCOPED_TRACE(nd == ndInside ? "inside" : "outside");
        sphere->SetNormalDirection(nd);
        viewer->Render();
        const TVector c = ReadPixel(kWidth / 2, kHeight / 2);
        if (nd == ndInside) {
            EXPECT_TRUE(IsGreen(c));
        } else {
            // Seen from within, the outward faces are culled away.
            EXPECT_TRUE(IsBlack(c));
        }
    }
}

TEST_F(PrimitiveSceneGL, DummyCubeDrawsNothingOfItsOwnAtRunTime)
{
    auto* dummy = &scene->ObjectRoot()->AddNewChild<TGLDummyCube>();
    dummy->SetCubeSize(100);
    auto* cube = &dummy->AddNewChild<TGLCube>();
    cube->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    viewer->Render();
    EXPECT_TRUE(IsGreen(PixelAt(*cube, {0, 0, 0.5f, 1})));
    for (int y = 0; y < kHeight; y += 8) {
        for (int x = 0; x < kWidth; x += 8) {
            // The square left out holds the child. Its front face reaches 0.5 units to each side
            // at a distance of 11.5, about 16 pixels from the middle, and 20 leaves a margin.
            if (std::abs(x - kWidth / 2) > 20 || std::abs(y - kHeight / 2) > 20) {
                EXPECT_TRUE(IsBlack(ReadPixel(x, y))) << x << ", " << y;
            }
        }
    }
}

} // namespace
