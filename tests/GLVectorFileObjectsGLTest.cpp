/*
 * Draws mesh objects through a real OpenGL context and compares the result with what the objects
 * report about themselves. One fixture captures primitives in feedback mode, reduces them to
 * rounded triangles in a canonical order and matches them with ExtractTriangles, or logs the order
 * in which face groups and shaders are called. The other renders two quads and classifies one
 * pixel in each by its dominant colour. Client arrays and face culling must be back in their
 * expected state after a mesh is drawn, so several tests end by asking for that state.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "GLTexture.h"
#include "GLVectorFileObjects.h"
#include "Framework/Graphics.h"
#include "XOpenGL.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

// Corner i of the test meshes: points on a circle inside the feedback box, so that any of
// them in ascending order make a convex polygon.
TAffineVector Corner(int i) { return {4 * std::cos(1.1f * i), 4 * std::sin(1.1f * i), 0.25f * i}; }

// A triangle corner: position and texture coordinate (s, t).
struct TCorner {
    TAffineVector position;
    float s, t;
    // Position decides first, then s, then t. The order has no geometric meaning; it covers the
    // same fields as operator==, so after a sort equal corners lie side by side for std::unique.
    bool operator<(const TCorner& o) const
    {
        return std::tie(position, s, t) < std::tie(o.position, o.s, o.t);
    }
    bool operator==(const TCorner& o) const { return position == o.position && s == o.s && t == o.t; }
};
using TTriangle = std::array<TCorner, 3>;

// Rounds so that values read back through OpenGL compare with the ones sent.
float Round(float v) { return std::round(v * 1000) / 1000; }

// The same triangle whatever corner it starts at: the smallest corner first, winding kept.
TTriangle Canonical(TTriangle tri)
{
    // Rounding comes before the search for the smallest corner. With 0.29996 and 0.30004 both
    // taken to 0.3, the drawn and the extracted triangle start at the same corner; unrounded noise
    // could pick different ones.
    for (TCorner& c : tri) {
        for (float& f : c.position)
            f = Round(f);
        c.s = Round(c.s);
        c.t = Round(c.t);
    }
    const auto first = std::min_element(tri.begin(), tri.end()) - tri.begin();
    // Rotates instead of sorting: (c, a, b) becomes (a, b, c), but the reversed (c, b, a) becomes
    // (a, c, b), so a triangle drawn with the wrong winding still compares as different.
    std::rotate(tri.begin(), tri.begin() + first, tri.end());
    return tri;
}

std::vector<TTriangle> Sorted(std::vector<TTriangle> triangles)
{
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// The distinct corners of the triangles.
std::vector<TCorner> Corners(const std::vector<TTriangle>& triangles)
{
    std::vector<TCorner> out;
    for (const TTriangle& t : triangles)
        out.insert(out.end(), t.begin(), t.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// What OpenGL drew, polygons split into fans.
std::vector<TTriangle> DrawnTriangles(const std::vector<TFeedbackPrimitive>& prims)
{
    std::vector<TTriangle> out;
    for (const TFeedbackPrimitive& p : prims) {
        if (p.Kind != GL_POLYGON_TOKEN)
            continue;
        auto corner = [&](size_t i) {
            return TCorner{p.Vertices[i].Position, p.Vertices[i].TexCoord[0], p.Vertices[i].TexCoord[1]};
        };
        // A polygon of n vertices gives n - 2 triangles around its vertex 0: four vertices give
        // (0, 1, 2) and (0, 2, 3), and fewer than three give none.
        for (size_t i = 2; i < p.Vertices.size(); ++i)
            out.push_back(Canonical({corner(0), corner(i - 1), corner(i)}));
    }
    return Sorted(out);
}

// What the mesh object's extraction says it is made of.
std::vector<TTriangle> ExtractedTriangles(const TMeshObject& mesh)
{
    TAffineVectorList texCoords;
    const auto positions = mesh.ExtractTriangles(&texCoords, nullptr);
    EXPECT_EQ(texCoords.Count(), positions->Count());
    std::vector<TTriangle> out;
    for (int i = 0; i + 2 < positions->Count(); i += 3) {
        TTriangle tri;
        for (int k = 0; k < 3; ++k)
            tri[static_cast<size_t>(k)] = {(*positions)[i + k], texCoords[i + k][0], texCoords[i + k][1]};
        out.push_back(Canonical(tri));
    }
    return Sorted(out);
}

// Fixture for meshes drawn in feedback mode. NewMesh joins its meshes to list, and the table test
// clears list before each case. The texture coordinate routing is fixed in SetUp because the
// comparisons read s and t back from the captured vertices.
class MeshDrawing : public FeedbackGL {
protected:
    void SetUp() override
    {
        FeedbackGL::SetUp();
        SetTexCoordRouting(mtcmMain);
    }
    // A mesh object over six corners with per-vertex normals and texture coordinates.
    TMeshObject* NewMesh(TMeshObjectMode mode)
    {
        auto* mesh = new TMeshObject(&list);
        mesh->SetMode(mode);
        for (int i = 0; i < 6; ++i) {
            mesh->Vertices()->Add(Corner(i));
            mesh->Normals()->Add(0, 0, 1);
            // Each vertex gets its own pair, such as (0.2, 0.8) for vertex 2, so a coordinate
            // taken from the wrong index shows up in the comparison.
            mesh->TexCoords()->Add(0.1f * i, 1 - 0.1f * i);
        }
        return mesh;
    }
    void ExpectArraysOff()
    {
        for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
            EXPECT_FALSE(glIsEnabled(array)) << array;
    }

    TMeshObjectList list;
};

// Runs one table over plain meshes and three index list classes. build adds the face group, or is
// null when the vertices themselves form the primitives. The expected count guards against drawing
// and extraction being wrong alike, for instance both empty.
TEST_F(MeshDrawing, EveryKindOfGeometryDrawsTheTrianglesItExtracts)
{
    struct Case {
        const char* name;
        std::function<void(TMeshObject&)> build;
        TMeshObjectMode mode;
        int triangles;
    };
    // Six indices make two triangles, or four in a strip or fan. As quads the first four make one
    // quad, counted as two triangles, and the last two are left over.
    auto indexGroup = [](TFaceGroupMode mode) {
        return [mode](TMeshObject& m) {
            auto* g = new TFGVertexIndexList(m.FaceGroups());
            g->SetMode(mode);
            for (int i : {0, 1, 2, 4, 3, 5})
                g->Add(i);
        };
    };
    // Five indices make one whole triangle, or three in a strip or fan. Entry k of one list goes
    // with entry k of the other: the first corner is vertex 5 with the coordinate of vertex 0.
    auto separateIndices = [](TFaceGroupMode mode) {
        return [mode](TMeshObject& m) {
            auto* g = new TFGVertexNormalTexIndexList(m.FaceGroups());
            g->SetMode(mode);
            for (int i : {5, 4, 3, 2, 1})
                g->Add(i);
            // Coordinates picked apart from the vertices.
            for (int i : {0, 0, 1, 1, 2})
                g->TexCoordIndices()->Add(i);
        };
    };
    // The coordinates live in the group here, one for each index, so the mesh's own list must not
    // be used: index 3 gets (0.5, 0.15), while vertex 3 of the mesh has (0.3, 0.7).
    auto perIndexCoordinates = [](TFaceGroupMode mode) {
        return [mode](TMeshObject& m) {
            auto* g = new TFGIndexTexCoordList(m.FaceGroups());
            g->SetMode(mode);
            for (int i : {1, 3, 5, 0}) {
                g->Add(i);
                g->TexCoords()->Add(0.5f, 0.05f * i);
            }
        };
    };
    const Case cases[] = {
        {"plain triangles", nullptr, omTriangles, 2},
        {"plain strip", nullptr, omTriangleStrip, 4},
        {"indexed triangles", indexGroup(fgTriangles), omFaceGroups, 2},
        {"indexed alternative triangles", indexGroup(fgTrianglesAlt), omFaceGroups, 2},
        {"indexed strip", indexGroup(fgTriangleStrip), omFaceGroups, 4},
        {"indexed fan", indexGroup(fgTriangleFan), omFaceGroups, 4},
        {"indexed quads", indexGroup(fgQuads), omFaceGroups, 2},
        {"separate indices, triangles", separateIndices(fgTriangles), omFaceGroups, 1},
        {"separate indices, strip", separateIndices(fgTriangleStrip), omFaceGroups, 3},
        {"separate indices, fan", separateIndices(fgTriangleFan), omFaceGroups, 3},
        {"per-index coordinates, triangles", perIndexCoordinates(fgTriangles), omFaceGroups, 1},
        {"per-index coordinates, strip", perIndexCoordinates(fgTriangleStrip), omFaceGroups, 2},
        {"per-index coordinates, fan", perIndexCoordinates(fgTriangleFan), omFaceGroups, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        list.Clear();
        TMeshObject* mesh = NewMesh(k.mode);
        if (k.build)
            k.build(*mesh);
        const std::vector<TTriangle> drawn =
            DrawnTriangles(CaptureFeedback([&] { mesh->BuildGeometry(rci); }));
        const std::vector<TTriangle> extracted = ExtractedTriangles(*mesh);
        EXPECT_EQ(drawn.size(), static_cast<size_t>(k.triangles));
        // The mode test comes first because a plain mesh has no group 0 to look at. The quad over
        // 0, 1, 2, 4 may be drawn as (0, 1, 2), (0, 2, 4) or as (0, 1, 4), (1, 2, 4).
        if (k.mode == omFaceGroups && static_cast<TFGVertexIndexList*>(mesh->FaceGroups()->Items(0))->Mode() == fgQuads)
            // OpenGL may split a quad along the other diagonal: the same corners then.
            EXPECT_EQ(Corners(drawn), Corners(extracted));
        else
            EXPECT_TRUE(drawn == extracted);
        EXPECT_EQ(mesh->TriangleCount(), k.triangles);
        EXPECT_FALSE(mesh->ArraysDeclared());
        ExpectArraysOff();
        EXPECT_NO_GL_ERROR();
    }
}

// A per-vertex list is used when it is as long as the vertex list. NewMesh gave vertex 1 an s of
// 0.1, so reading s = 0 at every captured vertex shows that the short coordinate list stayed out.
TEST_F(MeshDrawing, ListsOfAnotherCountThanTheVerticesAreLeftOut)
{
    // One normal and two coordinates for six vertices: drawn as if absent, without reading
    // past the lists.
    TMeshObject* mesh = NewMesh(omFaceGroups);
    mesh->Normals()->SetCount(1);
    mesh->TexCoords()->SetCount(2);
    mesh->Colors()->AppendZeroed(3);
    auto* group = new TFGVertexIndexList(mesh->FaceGroups());
    for (int i : {0, 1, 2, 3, 4, 5})
        group->Add(i);
    const auto prims = CaptureFeedback([&] { mesh->BuildGeometry(rci); });
    EXPECT_EQ(DrawnTriangles(prims).size(), 2u);
    for (const TFeedbackPrimitive& p : prims)
        for (const TFeedbackVertex& v : p.Vertices)
            EXPECT_EQ(v.TexCoord[0], 0) << "no coordinates were sent";
    ExpectArraysOff();
    // Extraction leaves them out the same way: zeros, parallel to the triangles.
    TAffineVectorList texCoords, normals;
    EXPECT_EQ(mesh->ExtractTriangles(&texCoords, &normals)->Count(), 6);
    EXPECT_EQ(texCoords.Count(), 6);
    EXPECT_EQ(normals.Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(normals[i], (TAffineVector{0, 0, 0}));
}

// Calls the groups' BuildGeometry directly, without the mesh's own around it. The arrays are
// declared by the group that has something to draw and then stay on, so whoever draws groups this
// way has to call DisableArrays at the end.
TEST_F(MeshDrawing, OnlyAGroupWithIndicesDeclaresTheArrays)
{
    TMeshObject* mesh = NewMesh(omFaceGroups);
    auto* empty = new TFGVertexIndexList(mesh->FaceGroups());
    empty->BuildGeometry(rci);
    EXPECT_FALSE(mesh->ArraysDeclared());
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

    auto* filled = new TFGVertexIndexList(mesh->FaceGroups());
    filled->Add(0), filled->Add(1), filled->Add(2);
    CaptureFeedback([&] { filled->BuildGeometry(rci); });
    EXPECT_TRUE(mesh->ArraysDeclared());
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_EQ(mesh->LastLightMapIndex(), -1);
    mesh->DisableArrays(rci);
    EXPECT_FALSE(mesh->ArraysDeclared());
    ExpectArraysOff();
}

// A face group that draws nothing but its name into a log.
class TLoggedGroup : public TFaceGroup {
public:
    TLoggedGroup(TFaceGroups* owner, std::vector<std::string>& log, std::string name)
        : TFaceGroup(owner), log_(log), name_(std::move(name))
    {
    }
    void BuildGeometry(TRenderContextInfo&) override { log_.push_back(name_); }
    int TriangleCount() const override { return 0; }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Logs the library material it is applied for, and asks for Passes passes.
class TLoggingShader : public TGLShader {
public:
    TLoggingShader(std::vector<std::string>& log, int passes) : TGLShader(nullptr), log_(log), passes_(passes) {}

protected:
    // Restarts the pass count with each application, so one shader can serve several materials and
    // draws. The cast relies on the sender being a library material, as both materials here are.
    void ApplyShading(TRenderContextInfo&, TGLAbstractLibMaterial* sender) override
    {
        log_.push_back(static_cast<TGLLibMaterial*>(sender)->Name() + ":");
        pass_ = 0;
    }
    // True asks for another pass. With two passes the first call gives 1 < 2 and the second 2 < 2,
    // so the groups are drawn twice; with one pass the first call already ends it.
    bool UnapplyShading(TRenderContextInfo&) override { return ++pass_ < passes_; }

private:
    std::vector<std::string>& log_;
    int passes_;
    int pass_ = 0;
};

// Shaders and groups write into one log, so joining its entries with spaces gives the exact
// sequence of applications and draws. Between cases just the shader of A and the grouping option
// change.
TEST_F(MeshDrawing, FaceGroupsDrawInsideTheirMaterialsInTheChosenOrder)
{
    std::vector<std::string> log;
    TLoggingShader single(log, 1), twice(log, 2);
    TGLMaterialLibrary library(nullptr);
    struct Case {
        const char* name;
        bool grouped;
        TLoggingShader* shaderOfA;
        std::string order;
    } cases[] = {
        // Runs of one material share its application; groups without one go alone.
        {"runs", false, &single, "A: g0 B: g1 A: g2 g3 B: g4 g5 - g6"},
        // Each material once, in the order of first appearance.
        {"grouped", true, &single, "A: g0 g2 g3 B: g1 g4 g5 - g6"},
        // Every pass of a multi-pass material draws all of its groups.
        {"runs, two passes", false, &twice, "A: g0 g0 B: g1 A: g2 g3 g2 g3 B: g4 g5 - g6"},
        {"grouped, two passes", true, &twice, "A: g0 g2 g3 g0 g2 g3 B: g1 g4 g5 - g6"},
    };
    TGLLibMaterial* a = library.Materials()->Add();
    a->SetName("A");
    TGLLibMaterial* b = library.Materials()->Add();
    b->SetName("B");
    b->SetShader(&single);
    TMeshObject* mesh = NewMesh(omFaceGroups);
    // A B A A B B, then a group without material and one whose name the library lacks.
    const char* names[] = {"A", "B", "A", "A", "B", "B", "", "C"};
    for (int i = 0; i < 8; ++i) {
        auto* g = new TLoggedGroup(mesh->FaceGroups(), log, i < 6 ? "g" + std::to_string(i) : i == 6 ? "-" : "g6");
        g->SetMaterialName(names[i]);
    }
    // Resolved once for all cases: the cache holds the library materials themselves, so giving A
    // another shader later needs no new resolution.
    mesh->PrepareMaterialCache(&library);
    rci.MaterialLibrary = &library;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a->SetShader(k.shaderOfA);
        mesh->SetRenderingOptions(k.grouped ? TMeshRenderingOptions{mroGroupByMaterial} : TMeshRenderingOptions{});
        log.clear();
        mesh->BuildGeometry(rci);
        std::string order;
        for (const std::string& entry : log)
            order += (order.empty() ? "" : " ") + entry;
        EXPECT_EQ(order, k.order);
    }
    a->SetShader(nullptr);
    b->SetShader(nullptr);

    // Without a library the groups draw in order and apply nothing.
    rci.MaterialLibrary = nullptr;
    log.clear();
    mesh->BuildGeometry(rci);
    EXPECT_EQ(log.size(), 8u);
    EXPECT_EQ(log.front(), "g0");
}

// Starts each round with the cull state the buffer asks for and gives the material the opposite
// setting. Afterwards both the state cache and OpenGL itself are asked, since the two have to
// agree.
TEST_F(MeshDrawing, FaceCullingReturnsToWhatTheBufferWants)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* culling = library.Materials()->Add();
    culling->SetName("culling");
    TMeshObject* mesh = NewMesh(omFaceGroups);
    auto* group = new TFGVertexIndexList(mesh->FaceGroups());
    group->SetMaterialName("culling");
    group->Add(0), group->Add(1), group->Add(2);
    mesh->PrepareMaterialCache(&library);
    rci.MaterialLibrary = &library;
    // The group's material culls the other way than the buffer.
    for (bool bufferCulls : {true, false}) {
        SCOPED_TRACE(bufferCulls);
        culling->Material()->SetFaceCulling(bufferCulls ? fcNoCull : fcCull);
        rci.BufferFaceCulling = bufferCulls;
        bufferCulls ? cache.Enable(stCullFace) : cache.Disable(stCullFace);
        CaptureFeedback([&] { mesh->BuildGeometry(rci); });
        EXPECT_EQ(cache.IsEnabled(stCullFace), bufferCulls);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, bufferCulls);
    }
}

// A free form of two unit quads side by side facing the camera, the left one in the
// library material "left", the right one in "right".
class MeshScene : public LitSceneTest {
protected:
    MeshScene() : LitSceneTest(64, 48, 10) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        mesh = &scene->ObjectRoot()->AddNewChild<TGLFreeForm>();
        mesh->SetMaterialLibrary(&library);
        object = new TMeshObject(mesh->MeshObjects());
        object->SetMode(omFaceGroups);
        for (float x : {-1.0f, 0.0f, 1.0f})
            for (float y : {-0.5f, 0.5f}) {
                object->Vertices()->Add(x, y, 0);
                object->Normals()->Add(0, 0, 1);
                object->LightMapTexCoords()->Add(0.5f, 0.5f);
            }
        // Vertex 2k + j is (x_k, y_j).
        left = AddQuad("left", 0);
        right = AddQuad("right", 2);
        Library("left", {1, 0, 0});
        Library("right", {0, 1, 0});
    }
    TFGVertexIndexList* AddQuad(const std::string& material, int first)
    {
        auto* group = new TFGVertexIndexList(object->FaceGroups());
        group->SetMode(fgQuads);
        group->SetMaterialName(material);
        // Goes round the quad counter-clockwise as seen from +z: for first = 0 that is (-1, -0.5),
        // (0, -0.5), (0, 0.5), (-1, 0.5). Another order could turn the front away or cross the
        // edges. The two quads share vertices 2 and 3.
        for (int i : {first, first + 2, first + 3, first + 1})
            group->Add(i);
        return group;
    }
    TGLLibMaterial* Library(const std::string& name, const TAffineVector& colour)
    {
        TGLLibMaterial* m = library.Materials()->Add();
        m->SetName(name);
        m->Material()->FrontProperties()->Diffuse()->SetColor(colour[0], colour[1], colour[2], 1);
        return m;
    }
    // Which of red, green and blue clearly dominates (0, 1, 2), -1 for none; 3 for black.
    static int Dominant(const TVector& c)
    {
        // Black is sorted out first. A colour dominates above 0.3 with the other two below 0.1, so
        // white and mixed colours, and a dim (0.2, 0, 0), all give -1.
        if (c[0] < 0.05f && c[1] < 0.05f && c[2] < 0.05f)
            return 3;
        for (int i = 0; i < 3; ++i)
            if (c[i] > 0.3f && c[(i + 1) % 3] < 0.1f && c[(i + 2) % 3] < 0.1f)
                return i;
        return -1;
    }
    int LeftColour() { return Dominant(RenderedPixel(24, 24)); }
    int RightColour() { return Dominant(RenderedPixel(40, 24)); }

    TGLMaterialLibrary library{nullptr};
    TGLFreeForm* mesh = nullptr;
    TMeshObject* object = nullptr;
    TFGVertexIndexList* left = nullptr;
    TFGVertexIndexList* right = nullptr;
};

// Drawing prepares the material caches as a side effect. A renamed group keeps its cached material
// until SignalStructureChange drops the caches and the next draw looks the name up again.
TEST_F(MeshScene, EachGroupShowsInItsLibraryMaterial)
{
    EXPECT_EQ(LeftColour(), 0);
    EXPECT_EQ(RightColour(), 1);
    EXPECT_TRUE(mesh->MaterialLibraryCachesPrepared());

    // A changed name reaches the picture after the structure change.
    right->SetMaterialName("left");
    mesh->SignalStructureChange();
    EXPECT_EQ(RightColour(), 0);
}

TEST_F(MeshScene, WithoutMeshMaterialsTheMeshsOwnMaterialShows)
{
    mesh->Material()->FrontProperties()->Diffuse()->SetColor(0, 0, 1, 1);
    mesh->SetUseMeshMaterials(false);
    EXPECT_EQ(LeftColour(), 2);
    EXPECT_EQ(RightColour(), 2);
    mesh->SetUseMeshMaterials(true);
    EXPECT_EQ(LeftColour(), 0);
}

TEST_F(MeshScene, PerVertexColoursColourTheMaterial)
{
    mesh->SetUseMeshMaterials(false);
    // Six colours match the six vertices, which is what makes the list count. Clearing it brings
    // the number to 0, so the mesh falls back to its material colour.
    for (int i = 0; i < 6; ++i)
        object->Colors()->Add(TVector{0, 0, 1, 1});
    mesh->SignalStructureChange();
    EXPECT_EQ(LeftColour(), 2);
    object->Colors()->Clear();
    mesh->SignalStructureChange();
    EXPECT_EQ(LeftColour(), -1) << "the white default material again";
}

TEST_F(MeshScene, InvertedNormalsFlipTheWindingSoTheFrontIsCulled)
{
    mesh->SetNormalsOrientation(mnoInvert);
    // Black means the background shows: with the winding flipped the quad turns its back to the
    // camera and is culled.
    EXPECT_EQ(LeftColour(), 3);
    mesh->SetNormalsOrientation(mnoDefault);
    EXPECT_EQ(LeftColour(), 0);
}

TEST_F(MeshScene, LightMapsModulateTheirGroupsOnTheSecondUnit)
{
    TGLMaterialLibrary lightmaps(nullptr);
    TBitmap blue(2, 2, pf24bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // A 24-bit pixel is stored blue first, so 255 in byte 0 with zeros after it is pure
            // blue.
            uint8_t* p = blue.ScanLine(y) + 3 * x;
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
        }
    lightmaps.AddTextureMaterial("lit", &blue);
    mesh->SetLightmapLibrary(&lightmaps);
    // White groups: the light map alone decides the colour.
    mesh->SetUseMeshMaterials(false);
    // Index 0 picks the first material of the light map library. The right group keeps its default
    // of -1, no light map, and so stays white, which Dominant happens to report as -1 too.
    left->SetLightMapIndex(0);
    mesh->SignalStructureChange();
    EXPECT_EQ(LeftColour(), 2);
    EXPECT_EQ(RightColour(), -1);
    EXPECT_FALSE(SecondUnitReserved());
}

} // namespace
