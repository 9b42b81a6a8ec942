/*
 * Checks the mesh model without drawing: mesh objects with their face groups and lists, their
 * binary archive, loading through registered file formats, and the octree over a mesh's triangles.
 * The model tests build small meshes and compare extracted corners, normals and extents with
 * values worked out by hand. The loading tests register a text format around each test and read
 * what its reader saw from static fields. The larger octree tests compare leaves, and mostly box
 * queries too, exactly with a plain recursive build; where their triangles are random, they seed
 * the shared generator first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApplicationFileIO.h"
#include "Base/RandomGenerator.h"
#include "FileFormats/GLFile3DS.h"
#include "Base/VectorGeometry.h"
#include "GLActor.h"
#include "GLMaterialLibrary.h"
#include "GLScene.h"
#include "GLVectorFileObjects.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/DemoDataSupport.h"
#include "support/GLSceneSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

std::vector<TAffineVector> Items(const TAffineVectorList& list)
{
    return std::vector<TAffineVector>(list.List(), list.List() + list.Count());
}

void AddAll(TAffineVectorList& list, const std::vector<TAffineVector>& items)
{
    for (const TAffineVector& v : items)
        list.Add(v);
}

void AddAll(TIntegerList& list, const std::vector<int32_t>& items)
{
    for (int32_t i : items)
        list.Add(i);
}

// A mesh object in face-group mode over vertices p0 … p(n-1) at (i, 10 i, 0).
TMeshObject* NewIndexedMesh(TMeshObjectList& list, int vertexCount)
{
    auto* mesh = new TMeshObject(&list);
    mesh->SetMode(omFaceGroups);
    for (int i = 0; i < vertexCount; ++i)
        mesh->Vertices()->Add(float(i), 10.0f * i, 0);
    return mesh;
}

// The position NewIndexedMesh gives vertex i, P(3) being (3, 30, 0). Expected corners can thus be
// written as indices: Ps({2, 1, 0}) stands for the vertices 2, 1, 0.
TAffineVector P(int i) { return {float(i), 10.0f * i, 0}; }

std::vector<TAffineVector> Ps(const std::vector<int>& indices)
{
    std::vector<TAffineVector> out;
    for (int i : indices)
        out.push_back(P(i));
    return out;
}

TEST(MeshObjectModel, MembersJoinTheirListAndLeaveItWhenDestroyed)
{
    TMeshObjectList list;
    auto* first = new TMeshObject(&list);
    auto* second = new TMeshObject(&list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), second);
    EXPECT_EQ(first->Owner(), &list);
    auto* group = new TFGVertexIndexList(first->FaceGroups());
    EXPECT_EQ(group->MeshObject(), first);

    // Destroying a member takes it out of its list and closes the gap, so second moves from place
    // 1 to place 0.
    delete first;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), second);

    new TFGVertexIndexList(second->FaceGroups());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);

    // A face group outside a mesh object has no arrays to reach.
    TFGVertexIndexList loose;
    ExpectRaises<EAssertionFailed>([&] { loose.MeshObject(); }, "Face group outside a mesh object");
}

TEST(MeshObjectModel, ClearEmptiesTheListsAndFaceGroupsButKeepsTheExtraSets)
{
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 3);
    mesh->Normals()->AppendZeroed(3);
    mesh->TexCoords()->AppendZeroed(3);
    mesh->Colors()->AppendZeroed(3);
    mesh->LightMapTexCoords()->AppendZeroed(3);
    // Asking for set 1 creates the sets up to it, hence the count of 2. Clear empties the sets but
    // does not remove them, so the count is the same afterwards.
    mesh->GetTexCoordsEx(1)->AppendZeroed(3);
    new TFGVertexIndexList(mesh->FaceGroups());
    EXPECT_EQ(mesh->TexCoordsExCount(), 2);

    mesh->Clear();
    for (TBaseList* l : std::vector<TBaseList*>{mesh->Vertices(), mesh->Normals(), mesh->TexCoords(), mesh->Colors(),
                                                 mesh->LightMapTexCoords(), mesh->GetTexCoordsEx(1)})
        EXPECT_EQ(l->Count(), 0);
    EXPECT_EQ(mesh->FaceGroups()->Count(), 0);
    EXPECT_EQ(mesh->TexCoordsExCount(), 2);
    ExpectRaises<EAssertionFailed>([&] { mesh->SetTangentsTexCoordIndex(-1); }, "Assertion failure");
    ExpectRaises<EAssertionFailed>([&] { mesh->SetBinormalsTexCoordIndex(-1); }, "Assertion failure");
}

TEST(MeshObjectModel, TriangleCountsByMode)
{
    // The counts round down to whole primitives: 7 indices make 7 / 3 = 2 triangles, a strip or
    // fan of 5 makes 5 - 2 = 3, a strip of 2 makes 0, and 6 quad indices make one quad, or 2
    // triangles. All groups stay on one mesh, whose count must be their sum, 16.
    struct Case {
        TFaceGroupMode mode;
        int indices;
        int triangles;
    } cases[] = {
        {fgTriangles, 7, 2}, {fgTrianglesAlt, 6, 2}, {fgTriangleStrip, 2, 0}, {fgTriangleStrip, 5, 3},
        {fgTriangleFan, 5, 3}, {fgQuads, 8, 4},     {fgQuads, 6, 2},     {fgTriangles, 0, 0},
    };
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 8);
    int total = 0;
    for (const Case& k : cases) {
        auto* group = new TFGVertexIndexList(mesh->FaceGroups());
        group->SetMode(k.mode);
        for (int i = 0; i < k.indices; ++i)
            group->Add(i);
        EXPECT_EQ(group->TriangleCount(), k.triangles) << int(k.mode) << " with " << k.indices;
        total += k.triangles;
    }
    EXPECT_EQ(mesh->TriangleCount(), total);

    struct MeshCase {
        TMeshObjectMode mode;
        int vertices;
        int triangles;
    } meshCases[] = {{omTriangles, 7, 2}, {omTriangleStrip, 5, 3}, {omTriangleStrip, 1, 0}};
    for (const MeshCase& k : meshCases) {
        TMeshObject plain;
        plain.SetMode(k.mode);
        plain.Vertices()->AppendZeroed(k.vertices);
        EXPECT_EQ(plain.TriangleCount(), k.triangles);
    }
    TMeshObject broken;
    broken.SetMode(static_cast<TMeshObjectMode>(9));
    ExpectRaises<EAssertionFailed>([&] { broken.TriangleCount(); }, "Unknown mesh object mode");
}

TEST(MeshObjectModel, FaceGroupsExtractTheirTrianglesByMode)
{
    // corners are the expected vertices in extraction order. The second triangle of the strip 0,
    // 1, 2, 3 comes as (3, 2, 1), which keeps it facing the same way as (0, 1, 2). A quad is split
    // along its first and third corner, and indices that fill no primitive, such as 3 and 4 in the
    // first case, are dropped.
    struct Case {
        TFaceGroupMode mode;
        std::vector<int32_t> indices;
        std::vector<int> corners;
    } cases[] = {
        {fgTriangles, {0, 1, 2, 3, 4}, {0, 1, 2}},
        {fgTrianglesAlt, {5, 4, 3}, {5, 4, 3}},
        {fgTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 3, 2, 1}},
        {fgTriangleFan, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {fgQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
        {fgTriangles, {0, 1}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        TMeshObjectList list;
        TMeshObject* mesh = NewIndexedMesh(list, 6);
        auto* group = new TFGVertexIndexList(mesh->FaceGroups());
        group->SetMode(k.mode);
        AddAll(*group->VertexIndices(), k.indices);
        TAffineVectorList texCoords, normals;
        const auto triangles = mesh->ExtractTriangles(&texCoords, &normals);
        EXPECT_EQ(Items(*triangles), Ps(k.corners));
        // Without normals or coordinates the parallel lists get zero vectors.
        EXPECT_EQ(Items(normals), std::vector<TAffineVector>(k.corners.size(), TAffineVector{0, 0, 0}));
        EXPECT_EQ(texCoords.Count(), static_cast<int>(k.corners.size()));
    }
}

TEST(MeshObjectModel, SeparateIndexListsPickNormalsAndCoordinatesOfTheirOwn)
{
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 4);
    AddAll(*mesh->Normals(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    AddAll(*mesh->TexCoords(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    auto* group = new TFGVertexNormalTexIndexList(mesh->FaceGroups());
    // None of the three normal indices used equals its vertex index; all pick normal 3, (1, 1, 1).
    // Using the vertex indices by mistake would give (1, 0, 0) first.
    AddAll(*group->VertexIndices(), {0, 1, 2});
    // Longer than the vertex indices: the extra entry is not a corner.
    AddAll(*group->NormalIndices(), {3, 3, 3, 0});
    TAffineVectorList texCoords, normals;
    const auto triangles = mesh->ExtractTriangles(&texCoords, &normals);
    EXPECT_EQ(Items(*triangles), Ps({0, 1, 2}));
    EXPECT_EQ(Items(normals), (std::vector<TAffineVector>(3, TAffineVector{1, 1, 1})));
    // Empty texture-coordinate indices: the vertex indices serve.
    EXPECT_EQ(Items(texCoords), (std::vector<TAffineVector>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
}

TEST(MeshObjectModel, PerIndexCoordinatesFollowTheFaces)
{
    struct Case {
        TFaceGroupMode mode;
        std::vector<int> texCorners;
    } cases[] = {
        {fgTriangles, {0, 1, 2}},
        {fgTriangleStrip, {0, 1, 2, 3, 2, 1}},
        {fgTriangleFan, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        TMeshObjectList list;
        TMeshObject* mesh = NewIndexedMesh(list, 4);
        auto* group = new TFGIndexTexCoordList(mesh->FaceGroups());
        group->SetMode(k.mode);
        // The vertex indices run backwards while the coordinates run forwards, which tells
        // position from index: the first corner is vertex 3, yet its coordinate is entry 0 of the
        // list, (0, 7), not entry 3.
        AddAll(*group->VertexIndices(), {3, 2, 1, 0});
        for (int i = 0; i < 4; ++i)
            group->TexCoords()->Add(0.5f * i, 7);
        TAffineVectorList texCoords;
        const auto triangles = mesh->ExtractTriangles(&texCoords, nullptr);
        std::vector<TAffineVector> expected;
        for (int i : k.texCorners)
            expected.push_back({0.5f * i, 7, 0});
        EXPECT_EQ(Items(texCoords), expected);
        EXPECT_EQ(triangles->Count(), texCoords.Count());
    }
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 4);
    auto* quads = new TFGIndexTexCoordList(mesh->FaceGroups());
    quads->SetMode(fgQuads);
    AddAll(*quads->VertexIndices(), {0, 1, 2, 3});
    quads->TexCoords()->AppendZeroed(4);
    TAffineVectorList texCoords;
    ExpectRaises<EAssertionFailed>([&] { mesh->ExtractTriangles(&texCoords, nullptr); },
                                   "Quads have no per-index texture coordinates");
}

TEST(MeshObjectModel, PlainMeshObjectsExtractTheirVertices)
{
    TMeshObject triangles;
    triangles.Vertices()->AppendZeroed(7);
    triangles.Normals()->AppendZeroed(7);
    // One coordinate for seven vertices: a plain mesh copies these lists as they are, without
    // comparing counts or padding with zeros, unlike a mesh made of face groups.
    AddAll(*triangles.TexCoords(), {{1, 2, 0}});
    TAffineVectorList texCoords, normals;
    // Seven vertices make no whole triangle list, yet the coordinates and normals are copied.
    EXPECT_EQ(triangles.ExtractTriangles(&texCoords, &normals)->Count(), 0);
    EXPECT_EQ(Items(texCoords), (std::vector<TAffineVector>{{1, 2, 0}}));
    EXPECT_EQ(normals.Count(), 7);

    TMeshObject strip;
    strip.SetMode(omTriangleStrip);
    AddAll(*strip.Vertices(), Ps({0, 1, 2, 3}));
    AddAll(*strip.Normals(), Ps({4, 5, 6, 7}));
    // Extraction appends to the lists it is given, so the seven normals of the first mesh have to
    // go before the second comparison.
    normals.Clear();
    EXPECT_EQ(Items(*strip.ExtractTriangles(nullptr, &normals)), Ps({0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(Items(normals), Ps({4, 5, 6, 7, 6, 5}));
}

TEST(MeshObjectModel, ListExtractionAppendsEveryObjectsParallelLists)
{
    TMeshObjectList list;
    TMeshObject* first = NewIndexedMesh(list, 3);
    AddAll(*first->Normals(), Ps({7, 8, 9}));
    // Indices 2, 1, 0 show that normals follow the corners: vertex 2 has normal P(9), so the
    // normals come as 9, 8, 7. The second mesh has no normals and, being plain, adds no zeros,
    // which leaves 3 normals for 6 corners.
    AddAll(*(new TFGVertexIndexList(first->FaceGroups()))->VertexIndices(), {2, 1, 0});
    auto* second = new TMeshObject(&list);
    AddAll(*second->Vertices(), Ps({4, 5, 6}));
    TAffineVectorList normals;
    const auto triangles = list.ExtractTriangles(nullptr, &normals);
    EXPECT_EQ(Items(*triangles), Ps({2, 1, 0, 4, 5, 6}));
    ASSERT_EQ(normals.Count(), 3);
    EXPECT_EQ(Items(normals), Ps({9, 8, 7}));
    EXPECT_EQ(list.TriangleCount(), 2);
}

TEST(MeshObjectModel, ExtentsOfObjectsAndLists)
{
    TMeshObjectList list;
    TAffineVector min, max;
    // An empty list answers with the start values of the search, minimum above maximum, so the
    // first ordinary point merged in replaces them.
    list.GetExtents(min, max);
    EXPECT_EQ(min, (TAffineVector{1e30f, 1e30f, 1e30f}));
    EXPECT_EQ(max, (TAffineVector{-1e30f, -1e30f, -1e30f}));

    auto* a = new TMeshObject(&list);
    AddAll(*a->Vertices(), {{-1, 2, 0}, {3, 4, 1}});
    auto* b = new TMeshObject(&list);
    AddAll(*b->Vertices(), {{0, -5, 0}});
    b->SetVisible(false);
    list.GetExtents(min, max);
    EXPECT_EQ(min, (TAffineVector{-1, -5, 0}));
    EXPECT_EQ(max, (TAffineVector{3, 4, 1}));

    // The box of a reaches from (-1, 2, 0) to (3, 4, 1) and includes its faces: both corners are
    // inside, while x = 3.01 and y = 1.9 are just out.
    struct Case {
        TAffineVector point;
        bool inside;
    } cases[] = {{{0, 3, 0.5f}, true}, {{3, 4, 1}, true}, {{-1, 2, 0}, true}, {{3.01f, 3, 0.5f}, false},
                 {{0, 1.9f, 0.5f}, false}};
    for (const Case& k : cases)
        EXPECT_EQ(a->PointInObject(k.point), k.inside) << k.point[0] << " " << k.point[1] << " " << k.point[2];

    // The answer is the sum of the vertices, (-1 + 3, 2 + 4, 0 + 1), with their number, not the
    // mean; the division is left to the caller. Both variables have to start at zero here.
    TAffineVector sum{0, 0, 0};
    int32_t count = 0;
    a->ContributeToBarycenter(sum, count);
    EXPECT_EQ(sum, (TAffineVector{2, 6, 1}));
    EXPECT_EQ(count, 2);
}

TEST(MeshObjectModel, BuildNormalsUsesTheFacesOfEveryMode)
{
    // Two triangles in the plane z = 0, counter-clockwise seen from +z.
    TMeshObjectList list;
    TMeshObject* indexed = NewIndexedMesh(list, 0);
    AddAll(*indexed->Vertices(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}});
    auto* group = new TFGVertexIndexList(indexed->FaceGroups());
    // The strip gives (0, 1, 2) and (3, 2, 1), both facing +z. Taken as (1, 2, 3), the second
    // would face -z and cancel the first at vertices 1 and 2. Vertex 4 belongs to no face and gets
    // a zero normal, so the list still matches the vertices in number.
    group->SetMode(fgTriangleStrip);
    AddAll(*group->VertexIndices(), {0, 1, 2, 3});
    indexed->BuildNormals();
    ASSERT_EQ(indexed->Normals()->Count(), 5);
    for (int i = 0; i < 4; ++i)
        ExpectNear((*indexed->Normals())[i], TAffineVector{0, 0, 1});
    ExpectNear((*indexed->Normals())[4], TAffineVector{0, 0, 0});

    TMeshObject plain;
    AddAll(*plain.Vertices(), {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    plain.BuildNormals();
    ExpectNear((*plain.Normals())[0], TAffineVector{0, 0, -1});
}

// A face group that draws nothing itself but names the triangles (0 2 1), as a format of its
// own would.
class TReversedTriangleGroup : public TFaceGroup {
public:
    using TFaceGroup::TFaceGroup;
    void BuildGeometry(TRenderContextInfo&) override {}
    int TriangleCount() const override { return 1; }
    // Answers corners as indices into the mesh's vertices, three to a triangle. Such an override
    // is what lets BuildNormals take in a group whose class it does not know.
    void AddTriangleVertexIndices(TIntegerList& corners) const override
    {
        for (int32_t i : {0, 2, 1})
            corners.Add(i);
    }
};

// Without vertex indices of its own.
class TSilentGroup : public TFaceGroup {
public:
    using TFaceGroup::TFaceGroup;
    void BuildGeometry(TRenderContextInfo&) override {}
    int TriangleCount() const override { return 0; }
};

// Vertices 0 to 2 are touched by the reversed group alone and 3 to 5 by the fan alone, so each
// normal shows which group contributed it. The silent group comes first to show that it neither
// stops nor shifts the others.
TEST(MeshObjectModel, BuildNormalsAsksEveryFaceGroupForItsCorners)
{
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 0);
    AddAll(*mesh->Vertices(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {9, 9, 9}});
    new TSilentGroup(mesh->FaceGroups());
    new TReversedTriangleGroup(mesh->FaceGroups());
    auto* fan = new TFGVertexNormalTexIndexList(mesh->FaceGroups());
    fan->SetMode(fgTriangleFan);
    AddAll(*fan->VertexIndices(), {3, 4, 5});
    mesh->BuildNormals();
    ASSERT_EQ(mesh->Normals()->Count(), 7);
    // (0 2 1) faces -z, the fan's (3 4 5) +z; vertex 6 is in no face.
    for (int i = 0; i < 3; ++i)
        ExpectNear((*mesh->Normals())[i], TAffineVector{0, 0, -1});
    for (int i = 3; i < 6; ++i)
        ExpectNear((*mesh->Normals())[i], TAffineVector{0, 0, 1});
    ExpectNear((*mesh->Normals())[6], TAffineVector{0, 0, 0});
}

TEST(MeshObjectModel, MaterialCachesResolveNamesInTheLibrary)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* red = library.Materials()->Add();
    red->SetName("red");
    TMeshObjectList list;
    TMeshObject* mesh = NewIndexedMesh(list, 3);
    auto* named = new TFGVertexIndexList(mesh->FaceGroups());
    named->SetMaterialName("red");
    auto* unknown = new TFGVertexIndexList(mesh->FaceGroups());
    unknown->SetMaterialName("blue");
    auto* none = new TFGVertexIndexList(mesh->FaceGroups());

    list.PrepareMaterialCache(&library);
    EXPECT_EQ(named->MaterialCache(), red);
    EXPECT_EQ(unknown->MaterialCache(), nullptr);
    EXPECT_EQ(none->MaterialCache(), nullptr);
    list.DropMaterialCache();
    EXPECT_EQ(named->MaterialCache(), nullptr);
    list.PrepareMaterialCache(nullptr);
    EXPECT_EQ(named->MaterialCache(), nullptr);
}

// A mesh object list with one mesh object of every kind of content.
void FillSample(TMeshObjectList& list)
{
    // Normals, coordinates and colours hold 4 entries like the vertices, since an archive whose
    // normals or colours differ in number from the vertices is refused on reading.
    TMeshObject* mesh = NewIndexedMesh(list, 4);
    mesh->SetName("sample");
    mesh->Normals()->AppendZeroed(4);
    AddAll(*mesh->TexCoords(), Ps({1, 2, 3, 4}));
    mesh->LightMapTexCoords()->AppendZeroed(4);
    for (int i = 0; i < 4; ++i)
        mesh->Colors()->Add(TVector{0.25f * i, 0, 1, 1});
    // Set 1 holds a single entry, and the tangent index 5 points at a set that does not exist;
    // both are stored as they are, which the round trip checks.
    mesh->GetTexCoordsEx(1)->Add(TVector{1, 2, 3, 4});
    mesh->SetTangentsTexCoordIndex(5);
    mesh->SetRenderingOptions({mroGroupByMaterial});
    auto* plain = new TFGVertexIndexList(mesh->FaceGroups());
    plain->SetMaterialName("matA");
    plain->SetMode(fgTriangleFan);
    AddAll(*plain->VertexIndices(), {0, 1, 2, 3});
    auto* lightMapped = new TFGVertexNormalTexIndexList(mesh->FaceGroups());
    lightMapped->SetLightMapIndex(2);
    AddAll(*lightMapped->VertexIndices(), {3, 2, 1});
    AddAll(*lightMapped->NormalIndices(), {0, 0, 0});
    auto* perIndex = new TFGIndexTexCoordList(mesh->FaceGroups());
    AddAll(*perIndex->VertexIndices(), {0, 2, 3});
    perIndex->TexCoords()->AppendZeroed(3);
    auto* hidden = new TMeshObject(&list);
    hidden->SetVisible(false);
}

// Answers the bytes by value, since the stream ends with the call. Comparing two archives compares
// all that is saved, without naming the fields.
std::vector<uint8_t> Archive(const TPersistentObject& object)
{
    TMemoryStream stream;
    object.SaveToStream(stream);
    return stream.Data();
}

TEST(MeshObjectArchive, RoundTripKeepsEveryFieldAndOwner)
{
    TMeshObjectList source;
    FillSample(source);
    TMeshObjectList copy;
    copy.Assign(&source);
    ASSERT_EQ(copy.Count(), 2);
    // Writing the copy again gives the same bytes.
    EXPECT_EQ(Archive(copy), Archive(source));

    TMeshObject* mesh = copy.Items(0);
    // Equal bytes say nothing of where owner pointers lead, so the links from mesh to list and
    // from face group to mesh are checked by pointer. A link still leading into source would
    // dangle once source is gone.
    EXPECT_EQ(mesh->Owner(), &copy);
    EXPECT_EQ(mesh->Name(), "sample");
    EXPECT_EQ(mesh->Mode(), omFaceGroups);
    EXPECT_TRUE(mesh->RenderingOptions().Contains(mroGroupByMaterial));
    EXPECT_EQ(mesh->TangentsTexCoordIndex(), 5);
    EXPECT_EQ(mesh->TexCoordsExCount(), 2);
    EXPECT_EQ(mesh->GetTexCoordsEx(1)->Get(0), (TVector{1, 2, 3, 4}));
    ASSERT_EQ(mesh->FaceGroups()->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mesh->FaceGroups()->Items(i)->MeshObject(), mesh);
    EXPECT_EQ(mesh->FaceGroups()->Items(0)->MaterialName(), "matA");
    EXPECT_EQ(mesh->FaceGroups()->Items(0)->LightMapIndex(), -1);
    EXPECT_EQ(mesh->FaceGroups()->Items(1)->LightMapIndex(), 2);
    EXPECT_EQ(static_cast<TFGVertexIndexList*>(mesh->FaceGroups()->Items(0))->Mode(), fgTriangleFan);
    EXPECT_FALSE(copy.Items(1)->Visible());
    EXPECT_EQ(Items(*copy.ExtractTriangles()), Items(*source.ExtractTriangles()));
}

// Byte offset of the first occurrence of the 32-bit value after start.
size_t FindInteger(const std::vector<uint8_t>& bytes, int32_t value, size_t start = 0)
{
    // Steps by single bytes, as the value may start at any offset. Writing the bound as i + 4 <=
    // size keeps it right for fewer than 4 bytes, where size - 4 would wrap around.
    for (size_t i = start; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &value, 4) == 0)
            return i;
    return std::string::npos;
}

// Overwrites four bytes in place. At least four bytes must follow from at onwards, so the result
// of a failed search must not be passed in.
void PutInteger(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

TEST(MeshObjectArchive, ArchivesThatDoNotFitTheirVerticesAreRefused)
{
    // One mesh object of 3 vertices with a single face group over indices 0, 1, 2.
    auto build = [](TMeshObjectList& list) {
        TMeshObject* mesh = NewIndexedMesh(list, 3);
        auto* group = new TFGVertexIndexList(mesh->FaceGroups());
        AddAll(*group->VertexIndices(), {0x51, 0x52, 0x53});
        return mesh;
    };
    // Each case sets one of two hooks: change alters the mesh before it is archived, tamper alters
    // the finished bytes. The face group mode is written right after the last index, so it lies 4
    // bytes past the marker 0x53.
    struct Case {
        const char* name;
        std::function<void(TMeshObjectList&)> change;
        std::function<void(std::vector<uint8_t>&)> tamper;
        const char* message;
    } cases[] = {
        {"index past the vertices", nullptr,
         [](std::vector<uint8_t>& b) { PutInteger(b, FindInteger(b, 0x52), 3); },
         "TFGVertexIndexList : vertex index outside the vertices"},
        {"negative index", nullptr, [](std::vector<uint8_t>& b) { PutInteger(b, FindInteger(b, 0x53), -1); },
         "TFGVertexIndexList : vertex index outside the vertices"},
        {"face group mode", nullptr,
         [](std::vector<uint8_t>& b) { PutInteger(b, FindInteger(b, 0x53) + 4, 5); },
         "TFGVertexIndexList : unknown face group mode"},
        {"normals of another count", [](TMeshObjectList& l) { l.Items(0)->Normals()->AppendZeroed(2); }, nullptr,
         "TMeshObject : per-vertex list does not match the vertex count"},
        {"colours of another count", [](TMeshObjectList& l) { l.Items(0)->Colors()->AppendZeroed(4); }, nullptr,
         "TMeshObject : per-vertex list does not match the vertex count"},
        {"mesh object mode", [](TMeshObjectList& l) { l.Items(0)->SetMode(static_cast<TMeshObjectMode>(3)); },
         nullptr, "TMeshObject : unknown mesh object mode"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TMeshObjectList source;
        TMeshObject* mesh = build(source);
        // Indices that do fit, marked so the tampering finds them.
        auto* group = static_cast<TFGVertexIndexList*>(mesh->FaceGroups()->Items(0));
        std::vector<uint8_t> bytes;
        if (k.tamper) {
            bytes = Archive(source);
            // Runs before the markers are replaced, because it searches for them. In the first
            // case the indices go from 0x51, 0x52, 0x53 to 0x51, 3, 0x53 and then to 0, 3, 2,
            // where 3 is the one index that does not fit 3 vertices.
            k.tamper(bytes);
            // The markers themselves are outside the vertices; put the untouched ones back.
            for (int32_t marker : {0x51, 0x52, 0x53}) {
                // A marker that the case overwrote is no longer found and is skipped, which leaves
                // the bad value in place.
                const size_t at = FindInteger(bytes, marker);
                if (at != std::string::npos)
                    PutInteger(bytes, at, marker - 0x51);
            }
        } else {
            // Real indices are put in before the change, so the changed list or mode is the one
            // thing wrong with the archive.
            for (int i = 0; i < 3; ++i)
                group->VertexIndices()->Put(i, i);
            k.change(source);
            bytes = Archive(source);
        }
        TMeshObjectList target;
        auto* kept = new TMeshObject(&target);
        TMemoryStream stream(bytes);
        ExpectRaises<EReadError>([&] { target.LoadFromStream(stream); }, k.message);
        // A failed read keeps the members the list had.
        ASSERT_EQ(target.Count(), 1);
        EXPECT_EQ(target.Items(0), kept);
        EXPECT_EQ(kept->Owner(), &target);
    }
}

TEST(MeshObjectArchive, ANewerVersionIsAnArchiveVersionError)
{
    TMeshObject mesh;
    std::vector<uint8_t> bytes = Archive(mesh);
    // The base part's version (1) follows nothing; bump it.
    ASSERT_EQ(FindInteger(bytes, 1), 0u);
    // The version is the first integer of the archive, so this turns 1 into 2 and leaves the rest
    // alone. The error names the class and the version it met.
    PutInteger(bytes, 0, 2);
    TMemoryStream stream(bytes);
    TMeshObject target;
    ExpectRaises<EFilerException>([&] { target.LoadFromStream(stream); },
                                  "TMeshObject : unknown archive version 2");
}

// A vector file of text: whitespace-separated floats, every three one vertex of one
// triangle-mode mesh object named after the resource. The word "fail" makes it raise
// EReadError after the mesh object was added.
class TTestVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override
    {
        return std::make_unique<TTestVectorFile>(owner);
    }
    void LoadFromStream(TStream& stream) override
    {
        std::string text(static_cast<size_t>(stream.Remaining()), '\0');
        stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        // The load creates the reader itself, so a test cannot hold on to it. These static fields
        // carry out what the reader saw while the load was still running.
        seenOrientation = NormalsOrientation();
        seenResourceName = ResourceName();
        seenUpdating = Owner()->Scene() && Owner()->Scene()->IsUpdating();
        seenActor = Actor();
        // Added before the text is parsed, so that an error halfway leaves the object and the
        // vertices read so far behind: for "4 4 4 fail" one object with one vertex.
        auto* mesh = new TMeshObject(Owner()->MeshObjects());
        mesh->SetName(ResourceName());
        std::istringstream in(text);
        std::string word;
        std::vector<float> values;
        while (in >> word) {
            if (word == "fail")
                throw EReadError("test reader failure");
            values.push_back(std::stof(word));
            if (values.size() == 3) {
                mesh->Vertices()->Add(values[0], values[1], values[2]);
                values.clear();
            }
        }
    }

    // The values last from test to test, so a test has to load something before it reads them.
    static inline TMeshNormalsOrientation seenOrientation = mnoDefault;
    static inline std::string seenResourceName;
    static inline bool seenUpdating = false;
    static inline TGLActor* seenActor = nullptr;
};

class BaseMeshLoading : public ::testing::Test {
protected:
    void SetUp() override { RegisterVectorFileFormat<TTestVectorFile>("tvec", "Test vectors"); }
    void TearDown() override { UnregisterVectorFileClass<TTestVectorFile>(); }

    // Writes a test vector file and answers its path.
    std::string Write(const std::string& name, const std::string& text) { return dir.Write(name, text); }

    TTempDir dir;
    TGLScene scene{nullptr};
    // Initialised from scene, so it must be declared after it. The pointer refers to a child in
    // the scene's object tree.
    TGLFreeForm* mesh = &scene.ObjectRoot()->AddNewChild<TGLFreeForm>();
};

// Lookup goes by the text after the last dot of the name, whatever its case and whatever dots the
// directories have: "./dir.v2/mesh.TVec" gives "TVec". When two entries share an extension, the
// later one wins.
TEST_F(BaseMeshLoading, FormatsAreFoundByExtensionIgnoringCaseLastRegistrationFirst)
{
    TVectorFileFormatsList& formats = GetVectorFileFormats();
    EXPECT_TRUE(formats.FindExt("TVEC").Is<TTestVectorFile>());
    EXPECT_TRUE(formats.FindFromFileName("./dir.v2/mesh.TVec").Is<TTestVectorFile>());
    EXPECT_TRUE(formats.FindExt("nmesh").Is<TGLNativeMeshVectorFile>());
    EXPECT_EQ(formats.Items(formats.Count() - 1)->Description, "Test vectors");
    EXPECT_EQ(formats.Items(formats.Count() - 1)->Extension, "tvec");

    RegisterVectorFileFormat<TGLNativeMeshVectorFile>("TVEC", "later");
    EXPECT_TRUE(formats.FindExt("tvec").Is<TGLNativeMeshVectorFile>());
    // Removing the later class brings the earlier one back, and leaves "nmesh" alone.
    const int count = formats.Count();
    // Deletes by position. The class is registered for "nmesh" as well, and that entry has to
    // stay.
    formats.Delete(count - 1);
    EXPECT_TRUE(formats.FindExt("tvec").Is<TTestVectorFile>());
    EXPECT_FALSE(formats.FindExt("lwo"));
}

TEST_F(BaseMeshLoading, UnknownExtensionsRaiseNamingTheSupportUnit)
{
    // The message repeats the extension as written but names the unit in upper case, so lwo leads
    // to GLFileLWO. A dot in a directory is no extension: "./noextension" yields an empty one.
    struct Case {
        const char* fileName;
        const char* message;
    } cases[] = {
        {"model.XYZ", "Unknown file extension (XYZ), maybe you forgot to add the support unit to your uses? "
                      "(GLFileXYZ?)"},
        {"a.b/model.lwo", "Unknown file extension (lwo), maybe you forgot to add the support unit to your uses? "
                          "(GLFileLWO?)"},
        {"./noextension", "Unknown file extension (), maybe you forgot to add the support unit to your uses? "
                          "(GLFile?)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fileName);
        ExpectRaises<EInvalidVectorFile>([&] { GetVectorFileFormats().FindFromFileName(k.fileName); }, k.message);
        // Loading clears the mesh before it looks the format up.
        new TMeshObject(mesh->MeshObjects());
        TMemoryStream stream;
        ExpectRaises<EInvalidVectorFile>([&] { mesh->LoadFromStream(k.fileName, stream); }, k.message);
        EXPECT_EQ(mesh->MeshObjects()->Count(), 0);
    }
}

// The reader's Actor is the actor being loaded, and null for a plain free form. Loading mesh in
// between resets the static field, so the last check cannot pass on the value left by the first.
TEST_F(BaseMeshLoading, OnlyAnActorNamesItselfAsTheFileActor)
{
    const std::string path = Write("tri.tvec", "0 0 0  1 0 0  0 1 0");
    auto& actor = scene.ObjectRoot()->AddNewChild<TGLActor>();
    actor.LoadFromFile(path);
    EXPECT_EQ(TTestVectorFile::seenActor, &actor);
    mesh->LoadFromFile(path);
    EXPECT_EQ(TTestVectorFile::seenActor, nullptr);
    actor.AddDataFromFile(path);
    EXPECT_EQ(TTestVectorFile::seenActor, &actor);
}

// The reader must run inside an update of the scene, and the update must be closed when the load
// returns. The orientation is set before loading, since the reader sees the value of that moment.
TEST_F(BaseMeshLoading, LoadFromFileReadsThroughTheRegisteredFormat)
{
    const std::string path = Write("tri.TVEC", "0 0 0  1 0 0  0 1 0");
    mesh->SetNormalsOrientation(mnoInvert);
    mesh->LoadFromFile(path);
    ASSERT_EQ(mesh->MeshObjects()->Count(), 1);
    EXPECT_EQ(mesh->MeshObjects()->Items(0)->Name(), path);
    EXPECT_EQ(mesh->MeshObjects()->Items(0)->Vertices()->Count(), 3);
    EXPECT_EQ(TTestVectorFile::seenOrientation, mnoInvert);
    EXPECT_TRUE(TTestVectorFile::seenUpdating);
    EXPECT_FALSE(scene.IsUpdating());

    // Each load replaces the mesh objects; an additional load appends.
    mesh->LoadFromFile(path);
    EXPECT_EQ(mesh->MeshObjects()->Count(), 1);
    mesh->AddDataFromFile(path);
    EXPECT_EQ(mesh->MeshObjects()->Count(), 2);
}

// An empty name returns before anything is cleared, and a missing file raises before it, unlike an
// unknown extension, which is noticed after the mesh has been emptied.
TEST_F(BaseMeshLoading, EmptyNamesAndMissingFilesLeaveTheMeshAlone)
{
    new TMeshObject(mesh->MeshObjects());
    mesh->LoadFromFile("");
    mesh->AddDataFromFile("");
    TMemoryStream stream;
    mesh->LoadFromStream("", stream);
    EXPECT_EQ(mesh->MeshObjects()->Count(), 1);

    const std::string missing = dir.File("missing.tvec");
    ExpectRaises<Exception>([&] { mesh->LoadFromFile(missing); }, "File not found: \"" + missing + "\"");
    EXPECT_EQ(mesh->MeshObjects()->Count(), 1);
}

// Scaling x by 2 would make the vertex (8, 4, 4) and centring would then move x to 0, so an
// unchanged (4, 4, 4) shows that neither step ran. The scene's update is closed even though the
// load threw.
TEST_F(BaseMeshLoading, AReaderErrorKeepsWhatWasReadWithoutScalingOrCentring)
{
    mesh->AutoScaling()->SetX(2);
    mesh->SetAutoCentering({macCenterX});
    const std::string path = Write("broken.tvec", "4 4 4 fail");
    EXPECT_THROW(mesh->LoadFromFile(path), EReadError);
    EXPECT_FALSE(scene.IsUpdating());
    ASSERT_EQ(mesh->MeshObjects()->Count(), 1);
    EXPECT_EQ(Items(*mesh->MeshObjects()->Items(0)->Vertices()), (std::vector<TAffineVector>{{4, 4, 4}}));
}

TEST_F(BaseMeshLoading, AutoScalingAndCentringApplyAfterEachLoad)
{
    // Scaling comes first and centring works on the scaled vertices: with x doubled to 2 and 6,
    // the middle is 4 and x becomes -2 and 2. The z values 3 and 5 have the middle 4 and become -1
    // and 1. With macUseBarycenter all three axes move by the mean (2, 4, 4), though macCenterX
    // names just x.
    struct Case {
        const char* name;
        TAffineVector scaling;
        TMeshAutoCenterings centering;
        std::vector<TAffineVector> vertices;
    } cases[] = {
        {"untouched", {1, 1, 1}, {}, {{1, 2, 3}, {3, 6, 5}}},
        {"x doubled", {2, 1, 1}, {}, {{2, 2, 3}, {6, 6, 5}}},
        {"centred on y", {1, 1, 1}, {macCenterY}, {{1, -2, 3}, {3, 2, 5}}},
        {"scaled, then centred on x and z", {2, 1, 1}, {macCenterX, macCenterZ}, {{-2, 2, -1}, {2, 6, 1}}},
        {"barycentre wins", {1, 1, 1}, {macCenterX, macUseBarycenter}, {{-1, -2, -1}, {1, 2, 1}}},
    };
    const std::string path = Write("two.tvec", "1 2 3  3 6 5");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        mesh->AutoScaling()->AssignPoint(k.scaling[0], k.scaling[1], k.scaling[2]);
        mesh->SetAutoCentering(k.centering);
        mesh->LoadFromFile(path);
        EXPECT_EQ(Items(*mesh->MeshObjects()->Items(0)->Vertices()), k.vertices);
    }
    // Adding data neither scales nor centres.
    mesh->AutoScaling()->AssignPoint(2, 2, 2);
    mesh->AddDataFromFile(path);
    EXPECT_EQ(Items(*mesh->MeshObjects()->Items(1)->Vertices()), (std::vector<TAffineVector>{{1, 2, 3}, {3, 6, 5}}));
}

TEST_F(BaseMeshLoading, NativeMeshFilesRoundTrip)
{
    FillSample(*mesh->MeshObjects());
    const std::string path = dir.File("sample.nmesh");
    mesh->SaveToFile(path);
    const std::vector<uint8_t> saved = Archive(*mesh->MeshObjects());

    TGLFreeForm other(nullptr);
    other.LoadFromFile(path);
    EXPECT_EQ(Archive(*other.MeshObjects()), saved);
    EXPECT_EQ(other.MeshObjects()->Items(0)->Owner(), other.MeshObjects());
    // Added data goes after what is there.
    other.AddDataFromFile(path);
    EXPECT_EQ(other.MeshObjects()->Count(), 4);
    EXPECT_EQ(other.MeshObjects()->Items(2)->Owner(), other.MeshObjects());
    // A truncated archive adds nothing.
    const std::string truncated = dir.Write("cut.nmesh", std::string(saved.begin(), saved.begin() + 40));
    ExpectRaises<EReadError>([&] { other.AddDataFromFile(truncated); }, truncated + ": Stream read error");
    EXPECT_EQ(other.MeshObjects()->Count(), 4);
}

TEST(BaseMesh, VectorFilesNeedABaseMeshAsOwner)
{
    TGLMaterialLibrary notAMesh(nullptr);
    ExpectRaises<EAssertionFailed>([&] { TGLNativeMeshVectorFile file(&notAMesh); },
                                   "A vector file needs a base mesh as owner");
    TGLFreeForm mesh(nullptr);
    TGLNativeMeshVectorFile file(&mesh);
    EXPECT_EQ(file.Owner(), &mesh);
}

TEST(BaseMesh, ExtentsHalfExtentsAndBarycentre)
{
    TGLFreeForm mesh(nullptr);
    TAffineVector min, max;
    mesh.GetExtents(min, max);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(min, (TAffineVector{inf, inf, inf}));
    EXPECT_EQ(max, (TAffineVector{-inf, -inf, -inf}));
    // The list's own start values show through the half extents of an empty mesh.
    EXPECT_EQ(mesh.UnscaledHalfExtents(), (TVector{1e30f, 1e30f, 1e30f, 0}));
    EXPECT_EQ(mesh.GetBarycenter(), (TAffineVector{0, 0, 0}));

    auto* object = new TMeshObject(mesh.MeshObjects());
    AddAll(*object->Vertices(), {{-1, -4, 0}, {3, 2, 1}});
    // Cached until the structure changes.
    EXPECT_EQ(mesh.UnscaledHalfExtents()[0], 1e30f);
    mesh.SignalStructureChange();
    // Half extents are the largest distance from the origin on each axis, not half the size of the
    // box: x from -1 to 3 gives 3, y from -4 to 2 gives 4. The barycentre is the mean of the
    // vertices, (2, -2, 1) / 2.
    EXPECT_EQ(mesh.UnscaledHalfExtents(), (TVector{3, 4, 1, 0}));
    EXPECT_EQ(mesh.GetBarycenter(), (TAffineVector{1, -1, 0.5f}));
    // No structure change is signalled for the scale: HalfExtents answers 3 * 2 = 6 at once.
    mesh.Scale()->SetX(2);
    EXPECT_EQ(mesh.HalfExtents()[0], 6);
}

TEST(BaseMesh, LibraryReferencesAreClearedWhenTheLibraryGoes)
{
    TGLFreeForm mesh(nullptr);
    auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
    auto other = std::make_unique<TGLMaterialLibrary>(nullptr);
    // The same library as both: changing one reference must keep the other watched.
    mesh.SetMaterialLibrary(library.get());
    mesh.SetLightmapLibrary(library.get());
    // The first library is still in use for light maps. If this call ended all notice of it, the
    // reset below would leave a dangling LightmapLibrary pointer.
    mesh.SetMaterialLibrary(other.get());
    library.reset();
    EXPECT_EQ(mesh.LightmapLibrary(), nullptr);
    EXPECT_EQ(mesh.MaterialLibrary(), other.get());

    auto* object = NewIndexedMesh(*mesh.MeshObjects(), 3);
    TGLLibMaterial* red = other->Materials()->Add();
    red->SetName("red");
    auto* group = new TFGVertexIndexList(object->FaceGroups());
    group->SetMaterialName("red");
    mesh.PrepareMaterialCache();
    EXPECT_EQ(group->MaterialCache(), red);
    // The group's cache points at a material inside this library, so the library's end must clear
    // the caches as well as the reference; the cache would otherwise point at a destroyed
    // material.
    other.reset();
    EXPECT_EQ(mesh.MaterialLibrary(), nullptr);
    EXPECT_FALSE(mesh.MaterialLibraryCachesPrepared());
    EXPECT_EQ(group->MaterialCache(), nullptr);
}

TEST(BaseMesh, CachesAreDroppedBySettingsThatChangeWhatGroupsDraw)
{
    TGLMaterialLibrary library(nullptr);
    // dropped tells whether the change has to make the caches invalid. A fresh mesh is prepared
    // for each case, so one case cannot hide another. The overlay setting is the counterexample:
    // the caches survive it.
    struct Case {
        const char* name;
        std::function<void(TGLFreeForm&)> change;
        bool dropped;
    } cases[] = {
        {"structure change", [](TGLFreeForm& m) { m.SignalStructureChange(); }, true},
        {"mesh materials off", [](TGLFreeForm& m) { m.SetUseMeshMaterials(false); }, true},
        {"library removed", [](TGLFreeForm& m) { m.SetMaterialLibrary(nullptr); }, true},
        {"orientation", [](TGLFreeForm& m) { m.SetNormalsOrientation(mnoInvert); }, true},
        {"overlay", [](TGLFreeForm& m) { m.SetOverlaySkeleton(true); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TGLFreeForm mesh(nullptr);
        mesh.SetMaterialLibrary(&library);
        mesh.PrepareMaterialCache();
        ASSERT_TRUE(mesh.MaterialLibraryCachesPrepared());
        k.change(mesh);
        EXPECT_EQ(mesh.MaterialLibraryCachesPrepared(), !k.dropped);
    }
}

// The library is shared by pointer, while the mesh objects are copied: they have the same bytes
// but belong to the copy's own list.
TEST(BaseMesh, AssignCopiesSettingsAndMeshObjects)
{
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm source(nullptr);
    source.SetMaterialLibrary(&library);
    source.SetUseMeshMaterials(false);
    source.SetAutoCentering({macCenterZ});
    source.AutoScaling()->SetY(3);
    FillSample(*source.MeshObjects());
    TGLFreeForm copy(nullptr);
    copy.Assign(&source);
    EXPECT_EQ(copy.MaterialLibrary(), &library);
    EXPECT_FALSE(copy.UseMeshMaterials());
    EXPECT_TRUE(copy.AutoCentering().Contains(macCenterZ));
    EXPECT_EQ(copy.AutoScaling()->Y(), 3);
    ASSERT_EQ(copy.MeshObjects()->Count(), 2);
    EXPECT_EQ(copy.MeshObjects()->Items(0)->Owner(), copy.MeshObjects());
    EXPECT_EQ(Archive(*copy.MeshObjects()), Archive(*source.MeshObjects()));
}

TEST(BaseMesh, RayHitFindsTheNearestTriangleInAbsoluteCoordinates)
{
    TGLScene scene(nullptr);
    auto* mesh = &scene.ObjectRoot()->AddNewChild<TGLFreeForm>();
    auto* object = new TMeshObject(mesh->MeshObjects());
    // Two squares' worth of triangles facing +z, at z = 0 and z = 1 (the nearer one last).
    AddAll(*object->Vertices(), {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {-1, -1, 1}, {1, -1, 1}, {0, 1, 1}});
    // The mesh stands at x = 10, so the hit below must come back in absolute coordinates: locally
    // the ray runs down x = 0 and meets z = 1 before z = 0. A ray at absolute x = 0 misses. The
    // nearer triangle is the second in the list, so taking the first hit found would answer z = 0.
    mesh->Position()->AssignPoint(10, 0, 0);

    TVector point, normal;
    ASSERT_TRUE(mesh->RayHit({10, 0, 5, 1}, {0, 0, -1, 0}, &point, &normal));
    ExpectNear(point, TVector{10, 0, 1, 1});
    ExpectNear(normal, TVector{0, 0, 1, 0});
    EXPECT_FALSE(mesh->RayHit({0, 0, 5, 1}, {0, 0, -1, 0}));

    mesh->SetNormalsOrientation(mnoInvert);
    ASSERT_TRUE(mesh->RayHit({10, 0, 5, 1}, {0, 0, -1, 0}, nullptr, &normal));
    ExpectNear(normal, TVector{0, 0, -1, 0});
}

TEST(FreeForm, OctreeFilesEveryTriangleWhereItLies)
{
    TGLFreeForm mesh(nullptr);
    EXPECT_EQ(mesh.Octree()->TriangleCount(), 0);
    auto* object = new TMeshObject(mesh.MeshObjects());
    // Triangle 0 near the low corner of the box [0, 8]^3, triangle 1 near the high one,
    // triangle 2 across the whole box.
    AddAll(*object->Vertices(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                 {8, 8, 8}, {7, 8, 8}, {8, 7, 8},
                                 {0, 0, 0}, {8, 8, 8}, {8, 0, 8}});
    // Depth 3 halves the side of 8 three times, to cells of side 1. The query near 0.1 reaches the
    // cell [0, 1]^3, which holds triangle 0 and also triangle 2, because triangles are filed by
    // bounding box and that of triangle 2 is the whole box.
    mesh.BuildOctree(3);
    TOctree& octree = *mesh.Octree();
    EXPECT_EQ(octree.Depth(), 3);
    EXPECT_EQ(octree.TriangleCount(), 3);
    EXPECT_EQ(octree.Min(), (TAffineVector{0, 0, 0}));
    EXPECT_EQ(octree.Max(), (TAffineVector{8, 8, 8}));
    EXPECT_EQ(octree.TrianglesInBox({0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}), (std::vector<int>{0, 2}));
    EXPECT_EQ(octree.TrianglesInBox({7.5f, 7.5f, 7.5f}, {7.6f, 7.6f, 7.6f}), (std::vector<int>{1, 2}));
    EXPECT_EQ(octree.TrianglesInBox({-1, -1, -1}, {9, 9, 9}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(octree.TrianglesInBox({20, 20, 20}, {21, 21, 21}), std::vector<int>());
    // Rebuilding replaces the tree.
    object->Vertices()->Clear();
    mesh.BuildOctree(2);
    EXPECT_EQ(mesh.Octree()->TriangleCount(), 0);
    EXPECT_EQ(mesh.Octree()->TrianglesInBox({-1, -1, -1}, {9, 9, 9}), std::vector<int>());
}

// The octree's definition, written plainly: each node is halved at the midpoint of its box,
// and a triangle is filed down every octant its bounding box meets; leaves without
// triangles do not exist.
struct TReferenceNode {
    // Triangles end up in nodes at the full depth; the nodes above just lead there. A null child
    // stands for an octant that no triangle reached.
    TAffineVector min{}, max{};
    std::vector<int> triangles;
    std::array<std::unique_ptr<TReferenceNode>, 8> children;
};

// Boxes that touch do meet. The test is written as what must hold, so a comparison with a value
// that is not a number is false and the boxes do not meet. A box running backwards, from 1 to -1,
// meets those that reach from -1 or below to 1 or above.
bool Meet(const TAffineVector& min1, const TAffineVector& max1, const TAffineVector& min2, const TAffineVector& max2)
{
    for (int i = 0; i < 3; ++i)
        if (!(min1[i] <= max2[i] && min2[i] <= max1[i]))
            return false;
    return true;
}

// Files triangle t, given by its bounding box lo to hi, below node. level counts the halvings
// still to do, so a call with the tree's depth ends in the leaves, and depth 0 makes the root the
// one leaf. The caller has checked that the box meets node.
void FileReference(TReferenceNode& node, int t, const TAffineVector& lo, const TAffineVector& hi, int level)
{
    if (level == 0) {
        node.triangles.push_back(t);
        return;
    }
    // The sum is taken before it is halved, and leaf bounds are later compared exactly, so the
    // order matters. For x from 1.55e38 to 3e38 the sum passes the largest float, about 3.4e38,
    // and the midpoint is infinite.
    const TAffineVector mid = V3Scale(V3Add(node.min, node.max), 0.5f);
    for (size_t octant = 0; octant < 8; ++octant) {
        TAffineVector childMin, childMax;
        for (int i = 0; i < 3; ++i) {
            // Bit i of the octant picks the half on axis i: octant 5, binary 101, is the upper
            // half in x and z and the lower one in y.
            const bool upper = (octant >> i) & 1;
            childMin[i] = upper ? mid[i] : node.min[i];
            childMax[i] = upper ? node.max[i] : mid[i];
        }
        // Both halves include the midpoint, so a triangle touching it is filed on both sides.
        if (!Meet(childMin, childMax, lo, hi))
            continue;
        if (!node.children[octant]) {
            node.children[octant] = std::make_unique<TReferenceNode>();
            node.children[octant]->min = childMin;
            node.children[octant]->max = childMax;
        }
        FileReference(*node.children[octant], t, lo, hi, level - 1);
    }
}

// Visits the children in ascending octant order, and the leaves of the octree are expected in that
// same order.
void CollectReference(const TReferenceNode& node, int level, std::vector<TOctree::TLeaf>& leaves)
{
    if (level == 0) {
        leaves.push_back({node.min, node.max, node.triangles});
        return;
    }
    for (const auto& child : node.children)
        if (child)
            CollectReference(*child, level - 1, leaves);
}

void BuildReference(TReferenceNode& root, const TAffineVector& min, const TAffineVector& max,
                    const TAffineVectorList& triangles, int depth)
{
    root.min = min;
    root.max = max;
    for (int t = 0; t < triangles.Count() / 3; ++t) {
        // The first corner starts the box, and later ones are the second argument of std::min and
        // std::max. A comparison with a value that is not a number is false, so such a later
        // corner leaves the box alone, whereas in the first corner it stays in the box and makes
        // Meet refuse it.
        TAffineVector lo = triangles[3 * t], hi = lo;
        for (int c = 1; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], triangles[3 * t + c][i]);
                hi[i] = std::max(hi[i], triangles[3 * t + c][i]);
            }
        if (Meet(min, max, lo, hi))
            FileReference(root, t, lo, hi, depth);
    }
}

std::vector<TOctree::TLeaf> ReferenceLeaves(const TAffineVector& min, const TAffineVector& max,
                                            const TAffineVectorList& triangles, int depth)
{
    TReferenceNode root;
    BuildReference(root, min, max, triangles, depth);
    std::vector<TOctree::TLeaf> leaves;
    CollectReference(root, depth, leaves);
    return leaves;
}

void ExpectSameLeaves(const std::vector<TOctree::TLeaf>& actual, const std::vector<TOctree::TLeaf>& expected)
{
    // ASSERT_EQ leaves this helper when the sizes differ, before the loop could index past the
    // shorter list. Bounds are compared for exact equality, without a tolerance.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].min, expected[i].min);
        EXPECT_EQ(actual[i].max, expected[i].max);
        EXPECT_EQ(actual[i].triangles, expected[i].triangles);
    }
}

// The triangles of the reference's leaves whose box, and every box above them, meets
// [min, max], each once, ascending.
void QueryReference(const TReferenceNode& node, const TAffineVector& min, const TAffineVector& max,
                    std::vector<int>& found)
{
    // Leaves a whole branch out as soon as its box misses the query. A triangle filed in several
    // leaves is added once for each leaf reached; ExpectTreeOfReference sorts and removes the
    // repeats.
    if (!Meet(node.min, node.max, min, max))
        return;
    found.insert(found.end(), node.triangles.begin(), node.triangles.end());
    for (const auto& child : node.children)
        if (child)
            QueryReference(*child, min, max, found);
}

// Draws on the shared generator, so the test that calls it sets RandomState first to get the same
// data on each run.
float Uniform(float lo, float hi) { return lo + static_cast<float>(RandomReal()) * (hi - lo); }

// The octree's leaves and its answers to box queries (random boxes about [min, max], some
// running backwards, some single points) are those of the reference build.
void ExpectTreeOfReference(const TOctree& octree, const TAffineVector& min, const TAffineVector& max,
                           const TAffineVectorList& triangles, int depth)
{
    TReferenceNode root;
    BuildReference(root, min, max, triangles, depth);
    std::vector<TOctree::TLeaf> expected;
    CollectReference(root, depth, expected);
    ExpectSameLeaves(octree.Leaves(), expected);
    // Forty boxes: each fifth is a single point, and each seventh has its ends swapped to run
    // backwards, except 0 and 35, which are both and stay points. The ends reach 20 percent of the
    // box's size past it, so for x from -1 to 1 they fall between -1.4 and 1.4.
    for (int q = 0; q < 40; ++q) {
        TAffineVector lo, hi;
        for (int i = 0; i < 3; ++i) {
            const float a = min[i] + (max[i] - min[i]) * Uniform(-0.2f, 1.2f);
            const float b = q % 5 == 0 ? a : min[i] + (max[i] - min[i]) * Uniform(-0.2f, 1.2f);
            lo[i] = q % 7 == 0 ? std::max(a, b) : std::min(a, b);
            hi[i] = q % 7 == 0 ? std::min(a, b) : std::max(a, b);
        }
        std::vector<int> found;
        QueryReference(root, lo, hi, found);
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        SCOPED_TRACE(q);
        EXPECT_EQ(octree.TrianglesInBox(lo, hi), found);
    }
}

TEST(FreeForm, SkeletonOctreeLeavesHoldWhatTheHalvingFilesThere)
{
    const TDemoDataDir data;
    ASSERT_TRUE(data.Ready());
    TGLFreeForm mesh(nullptr);
    mesh.LoadFromFile("skelet.3DS");
    mesh.BuildOctree(3);
    TAffineVector min, max;
    mesh.GetExtents(min, max);
    const std::unique_ptr<TAffineVectorList> triangles = mesh.MeshObjects()->ExtractTriangles();
    // Count is in corners, so this asks for more than 8000 triangles; together with the check for
    // over 40 leaves it keeps the comparison from passing on a nearly empty tree.
    ASSERT_GT(triangles->Count(), 3 * 8000);
    const std::vector<TOctree::TLeaf> leaves = mesh.Octree()->Leaves();
    EXPECT_GT(leaves.size(), 40u);
    ExpectSameLeaves(leaves, ReferenceLeaves(min, max, *triangles, 3));
}

// Boxes the halving meets less often: one leaf, a deeper tree, an axis running backwards,
// a flat axis, and triangles reaching out of the box, lying on the cells' boundaries, in
// runs of neighbours, or with a coordinate that is not a number or infinite.
TEST(FreeForm, OctreeLeavesMatchTheHalvingInOddBoxes)
{
    struct TCase {
        const char* name;
        TAffineVector min, max;
        int depth;
    };
    const TCase cases[] = {
        {"one leaf", {-1, -1, -1}, {1, 1, 1}, 0},
        {"depth 3", {-1, -2, -3}, {1, 2, 3}, 3},
        {"depth 5", {-1, -2, -3}, {1, 2, 3}, 5},
        {"x backwards", {1, -1, -1}, {-1, 1, 1}, 3},
        {"flat z", {-1, -1, 0}, {1, 1, 0}, 3},
        {"far out", {1e37f, -1, -1}, {3e38f, 1, 1}, 4},
    };
    RandomState = 12345;
    TAffineVectorList triangles;
    for (int t = 0; t < 600; ++t) {
        const TAffineVector centre{Uniform(-1.5f, 1.5f), Uniform(-2.5f, 2.5f), Uniform(-3.5f, 3.5f)};
        for (int c = 0; c < 3; ++c)
            triangles.Add(V3Add(centre, TAffineVector{Uniform(-0.3f, 0.3f), Uniform(-0.3f, 0.3f), Uniform(-0.3f, 0.3f)}));
    }
    // Long ones across the whole box, which alone meet a box that runs backwards.
    for (int t = 0; t < 20; ++t) {
        // x runs from -2 to 2, so these can meet the box whose x runs from 1 back to -1, which
        // asks for a reach from -1 to 1.
        const float y = Uniform(-1, 1), z = Uniform(-1, 1);
        triangles.Add(TAffineVector{-2, y, z});
        triangles.Add(TAffineVector{2, y + 0.1f, z});
        triangles.Add(TAffineVector{0, y, z + 0.1f});
    }
    // Some that lie in the far box.
    for (int t = 0; t < 30; ++t)
        for (int c = 0; c < 3; ++c)
            triangles.Add(TAffineVector{Uniform(1e37f, 2.9e38f), 0, 0});
    // Corners on the boundaries of cells of every depth up to 5 (the eighths of [-1, 1]
    // and the quarters of [-2, 2] and [-3, 3] are among them).
    const auto onGrid = [](float lo, float hi) { return std::round(Uniform(lo, hi)) / 32; };
    for (int t = 0; t < 200; ++t) {
        // Corners and offsets are multiples of 1/32, the offsets being 0, 1/32 or 2/32, so a
        // triangle may collapse to a line or a point. Such values are exact in float, so a corner
        // meant to lie on a boundary lies exactly on it.
        const TAffineVector corner{onGrid(-40, 40), onGrid(-80, 80), onGrid(-120, 120)};
        for (int c = 0; c < 3; ++c)
            triangles.Add(V3Add(corner, TAffineVector{onGrid(0, 2), onGrid(0, 2), onGrid(0, 2)}));
    }
    // Runs of small neighbours walking across the box, so that each mostly lies in the
    // cells of the one before, now and then touching or crossing a boundary.
    for (int run = 0; run < 6; ++run) {
        TAffineVector at{Uniform(-1, 1), Uniform(-2, 2), Uniform(-3, 3)};
        const TAffineVector step{Uniform(-0.02f, 0.02f), Uniform(-0.04f, 0.04f), Uniform(-0.06f, 0.06f)};
        for (int t = 0; t < 150; ++t) {
            triangles.Add(at);
            triangles.Add(V3Add(at, step));
            triangles.Add(V3Add(at, TAffineVector{0, step[1], 0}));
            at = V3Add(at, step);
        }
    }
    // Not a number in each corner in turn (a later corner's is dropped, the first's drops
    // the triangle), and infinite corners.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int corner = 0; corner < 3; ++corner)
        for (int i = 0; i < 3; ++i) {
            TAffineVector c[3] = {{0.1f, 0.2f, 0.3f}, {0.4f, -0.5f, 0.6f}, {-0.7f, 0.8f, -0.9f}};
            c[corner][i] = nan;
            for (const TAffineVector& v : c)
                triangles.Add(v);
        }
    // The first box reaches from x = 0.2 to infinity, the second from minus infinity up to (-0.2,
    // -0.5, -0.5), so both meet an ordinary box such as that of the depth 3 case.
    AddAll(triangles, {{inf, 0.5f, 0.5f}, {0.2f, 0.5f, 0.5f}, {0.2f, 0.6f, 0.5f},
                       {-inf, -inf, -inf}, {-0.2f, -0.5f, -0.5f}, {-0.2f, -0.6f, -0.5f}});
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.name);
        TOctree octree;
        octree.InitializeTree(k.min, k.max, triangles, k.depth);
        // Without this, a tree and a reference that both dropped all triangles would pass.
        EXPECT_FALSE(octree.Leaves().empty());
        ExpectTreeOfReference(octree, k.min, k.max, triangles, k.depth);
    }
}

// Deep trees: those whose leaves are too many to list by key, those whose boundaries are
// too many to keep, and one deeper than the deepest built, which is built that deep.
TEST(FreeForm, DeepOctreesMatchTheHalving)
{
    RandomState = 54321;
    const TAffineVector min{-1, -2, -4}, max{1, 2, 4};
    TAffineVectorList triangles;
    for (int t = 0; t < 400; ++t) {
        const TAffineVector centre{Uniform(-1.1f, 1.1f), Uniform(-2.2f, 2.2f), Uniform(-4.4f, 4.4f)};
        // The triangles are about a millionth of the box across, so at depth 13, with cells 2 /
        // 8192 = 0.00024 wide in x, each still meets few of them. Larger ones would be filed in up
        // to eight times as many leaves a level down and make the reference build huge.
        for (int c = 0; c < 3; ++c)
            triangles.Add(V3Add(centre, TAffineVector{Uniform(-1e-6f, 1e-6f), Uniform(-2e-6f, 2e-6f),
                                                      Uniform(-4e-6f, 4e-6f)}));
    }
    // built is the depth expected of the tree: 40 is cut to TOctree::kMaxDepth, and the reference
    // is then built to that depth, not to the one asked for.
    struct TCase {
        int depth, built;
    };
    const TCase cases[] = {{6, 6}, {7, 7}, {12, 12}, {13, 13}, {TOctree::kMaxDepth, TOctree::kMaxDepth},
                           {40, TOctree::kMaxDepth}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.depth);
        TOctree octree;
        octree.InitializeTree(min, max, triangles, k.depth);
        EXPECT_EQ(octree.Depth(), k.built);
        ExpectTreeOfReference(octree, min, max, triangles, k.built);
    }
}

// The tree BuildOctree makes from the mesh objects one by one is the one made from the
// list of all their triangles, whatever the objects' modes and face groups.
TEST(FreeForm, OctreeOverTheMeshObjectsIsThatOverTheirTriangleList)
{
    RandomState = 777;
    TGLFreeForm mesh(nullptr);
    const auto addVertices = [](TMeshObject& object, int count) {
        for (int v = 0; v < count; ++v)
            object.Vertices()->Add(Uniform(-5, 5), Uniform(-3, 3), Uniform(-1, 1));
    };
    addVertices(*new TMeshObject(mesh.MeshObjects()), 30);
    auto* strip = new TMeshObject(mesh.MeshObjects());
    strip->SetMode(omTriangleStrip);
    addVertices(*strip, 12);
    // Corners that make no whole triangle add none.
    addVertices(*new TMeshObject(mesh.MeshObjects()), 4);
    auto* grouped = new TMeshObject(mesh.MeshObjects());
    grouped->SetMode(omFaceGroups);
    addVertices(*grouped, 40);
    for (const TFaceGroupMode mode : {fgTriangles, fgTriangleStrip, fgTriangleFan, fgQuads, fgTriangles}) {
        auto* group = new TFGVertexIndexList(grouped->FaceGroups());
        group->SetMode(mode);
        for (int i = 0; i < 23; ++i)
            group->VertexIndices()->Add(static_cast<int32_t>(RandomReal() * 40));
    }
    // Triangle groups of every kind, their corners on the last vertex too, with one index
    // past the last whole triangle.
    auto* alternate = new TFGVertexIndexList(grouped->FaceGroups());
    alternate->SetMode(fgTrianglesAlt);
    auto* separate = new TFGVertexNormalTexIndexList(grouped->FaceGroups());
    auto* perIndex = new TFGIndexTexCoordList(grouped->FaceGroups());
    for (TFGVertexIndexList* group : std::initializer_list<TFGVertexIndexList*>{alternate, separate, perIndex})
        for (const int32_t i : {39, 0, 39, 38, 39, 1, 5})
            group->VertexIndices()->Add(i);
    // Indices into no vertices make triangles at the origin.
    auto* bare = new TMeshObject(mesh.MeshObjects());
    bare->SetMode(omFaceGroups);
    auto* bareGroup = new TFGVertexIndexList(bare->FaceGroups());
    bareGroup->SetMode(fgTriangles);
    bareGroup->VertexIndices()->Add(0, 0, 0);
    // This empty object and the incomplete one above add no triangles, so the numbers of the
    // triangles after them must not shift.
    addVertices(*new TMeshObject(mesh.MeshObjects()), 0);
    addVertices(*new TMeshObject(mesh.MeshObjects()), 300);
    mesh.BuildOctree(3);
    TAffineVector min, max;
    mesh.GetExtents(min, max);
    const std::unique_ptr<TAffineVectorList> triangles = mesh.MeshObjects()->ExtractTriangles();
    // By the counting rules the objects make 10 + 10 + 0 + 66 + 6 + 1 + 0 + 100 = 193 triangles,
    // so the bound of 150 holds with room. The 66 come from the five random groups of 23 indices:
    // 7, 21, 21, 10 and 7.
    ASSERT_GT(triangles->Count(), 3 * 150);
    EXPECT_EQ(mesh.Octree()->TriangleCount(), triangles->Count() / 3);
    // The queries answer triangle numbers, so this also checks that the tree numbers triangles
    // through all objects in list order, as the extracted list does.
    ExpectTreeOfReference(*mesh.Octree(), min, max, *triangles, 3);
}

} // namespace
