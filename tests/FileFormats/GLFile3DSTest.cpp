/*
 * Checks the structure that the 3DS import builds: mesh objects, split vertices, normals, texture
 * coordinates, face groups and materials. Most tests describe a small mesh, let Model3DS turn it
 * into file bytes, import these through a stream and follow the corner indices of a face group
 * back to the vertex data. Expected normals are worked out here from the same points, in some
 * tests to the exact bit. Corrupt and randomly damaged models test the error paths. Libraries and
 * options such as the normals orientation are set on the form before the import, which is when
 * they take effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "Base/VectorGeometry.h"
#include "FileFormats/Const3DS.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/GLFile3DS.h"
#include "FileFormats/Utils3DS.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "FileFormats/ChunkWriter3DS.h"
#include "support/DemoDataSupport.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// Imports bytes into mesh as the file "model.3ds".
void Import(TGLBaseMesh& mesh, const Bytes& bytes)
{
    TMemoryStream stream(bytes);
    mesh.LoadFromStream("model.3ds", stream);
}

TMeshObject& Object(const TGLBaseMesh& mesh, int i)
{
    return *mesh.MeshObjects()->Items(i);
}

TFGVertexIndexList& Group(const TMeshObject& object, int i)
{
    // The cast to a reference throws std::bad_cast if the group is of another class, so a wrong
    // group type fails the test instead of being misread.
    return dynamic_cast<TFGVertexIndexList&>(*object.FaceGroups()->Items(i));
}

std::vector<int32_t> Indices(const TFGVertexIndexList& group)
{
    const TIntegerList& list = *group.VertexIndices();
    // The indices are copied, so the result stays valid when the mesh changes afterwards.
    return std::vector<int32_t>(list.List(), list.List() + list.Count());
}

// A unit cube of 8 vertices and 12 triangles wound counter-clockwise seen from outside,
// in material "Grey", with every face given the same smoothing mask (none: no masks).
TMeshDesc3DS Cube(std::vector<uint32_t> smoothing = {})
{
    TMeshDesc3DS cube;
    cube.name = "Cube";
    cube.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The winding decides which way the normals point. Face {0, 2, 1} on the z = 0 side gives (1,
    // 1, 0) x (1, 0, 0) = (0, 0, -1), which is outward.
    cube.faces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                  {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    std::vector<uint16_t> all(12);
    for (uint16_t i = 0; i < 12; ++i)
        all[i] = i;
    cube.groups = {{"Grey", all}};
    // Only the first element is read: Cube({1}) gives twelve masks of 1, while Cube() leaves the
    // list empty so that the mesh has no masks.
    if (!smoothing.empty())
        cube.smoothing.assign(12, smoothing[0]);
    return cube;
}

const TMaterialDesc3DS Grey{"Grey", {20, 20, 20}, {128, 128, 128}, {255, 255, 255}, 40, 10, "", ""};

// Two triangles sharing the edge 1-2, with the given masks.
TMeshDesc3DS Pair(std::vector<uint32_t> masks)
{
    TMeshDesc3DS pair;
    pair.name = "Pair";
    // Point 3 is lifted to z = 0.5, which folds the pair along the shared edge. The two face
    // normals therefore differ, and a summed normal can be told from either of them.
    pair.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}};
    pair.faces = {{0, 1, 2}, {2, 1, 3}};
    pair.groups = {{"Grey", {0, 1}}};
    pair.smoothing = masks;
    return pair;
}

class Import3DS : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the library outlives the mesh that may refer to
    // it.
    TGLMaterialLibrary library{nullptr};
    TGLFreeForm mesh{nullptr};
    TTempDir dir;
};

} // namespace

TEST(GL3DSVectorFile, RegisteredForModelsAndProjectsAsReadOnly)
{
    for (const char* ext : {"3ds", "3DS", "prj"}) {
        SCOPED_TRACE(ext);
        const TVectorFileClass cls = GetVectorFileFormats().FindExt(ext);
        // An extension that is not found has to stop the test here, before the class is queried
        // below.
        ASSERT_TRUE(cls);
        EXPECT_TRUE(cls.Is<TGL3DSVectorFile>());
        EXPECT_EQ(cls.Capabilities, dfcRead);
    }
    // A set makes the comparison independent of the order of registration.
    std::set<std::string> descriptions;
    for (int i = 0; i < GetVectorFileFormats().Count(); ++i)
        if (GetVectorFileFormats().Items(i)->VectorFileClass.Is<TGL3DSVectorFile>())
            descriptions.insert(GetVectorFileFormats().Items(i)->Extension + ": " +
                                GetVectorFileFormats().Items(i)->Description);
    EXPECT_EQ(descriptions, (std::set<std::string>{"3ds: 3D Studio files", "prj: 3D Studio project files"}));
}

TEST_F(Import3DS, GeneratedSkeletonBecomesOneMeshObjectPerBoneWithLibraryMaterials)
{
    const std::string skeleton = GenerateSkeletonFile(dir.Path());
    ASSERT_FALSE(skeleton.empty()) << "make-data did not run; is it built next to the tests?";
    mesh.SetMaterialLibrary(&library);
    mesh.LoadFromFile(skeleton);

    auto file = TFile3DS::CreateFromFile(skeleton);
    // Equal counts let one index serve both lists below. They also mean that the skeleton has no
    // hidden or degenerate mesh, as the import would leave such a mesh out.
    ASSERT_EQ(mesh.MeshObjects()->Count(), file->Objects().MeshCount());
    int triangles = 0;
    for (int i = 0; i < mesh.MeshObjects()->Count(); ++i) {
        const TMeshObject& object = Object(mesh, i);
        const TMesh3DS& source = *file->Objects().Mesh(i);
        SCOPED_TRACE(source.Name);
        EXPECT_EQ(object.Name(), source.Name);
        EXPECT_EQ(object.Mode(), omFaceGroups);
        EXPECT_EQ(object.TriangleCount(), source.NFaces());
        // Smoothing may split vertices, which adds copies, so the file's count is only a lower
        // bound.
        EXPECT_GE(object.Vertices()->Count(), source.NVertices());
        ASSERT_EQ(object.Normals()->Count(), object.Vertices()->Count());
        // Unit length at each vertex also shows that no vertex of the skeleton is unused, because
        // an unused one would have a zero normal.
        for (int k = 0; k < object.Normals()->Count(); ++k)
            ASSERT_NEAR(V3Length((*object.Normals())[k]), 1.0f, 1e-4);
        ASSERT_EQ(object.FaceGroups()->Count(), source.NMats());
        for (int g = 0; g < object.FaceGroups()->Count(); ++g) {
            EXPECT_EQ(Group(object, g).MaterialName(), source.MatArray[g].Name);
            EXPECT_EQ(Group(object, g).LightMapIndex(), -1);
        }
        triangles += object.TriangleCount();
    }
    EXPECT_EQ(triangles, mesh.MeshObjects()->TriangleCount());

    // The file's materials became library materials with their colours.
    ASSERT_EQ(library.Materials()->Count(), file->Materials().Count());
    for (int i = 0; i < file->Materials().Count(); ++i) {
        const TMaterial3DS& source = *file->Materials().Material(i);
        TGLLibMaterial* material = library.FindLibMaterial(source.Name);
        ASSERT_NE(material, nullptr) << source.Name;
        const TVector diffuse = material->Material()->FrontProperties()->Diffuse()->Color();
        EXPECT_FLOAT_EQ(diffuse[0], source.Diffuse.r);
        EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
    }

    // Standing on y = 0, about 170 units tall, centred on x.
    TAffineVector low, high;
    mesh.GetExtents(low, high);
    EXPECT_NEAR(low[1], 0, 0.5);
    EXPECT_NEAR(high[1], 170, 10);
    // The sum of the two ends is twice the centre, so the centre may be at most 0.25 units off.
    EXPECT_NEAR(low[0] + high[0], 0, 0.5);
}

TEST_F(Import3DS, CubeWithoutSmoothingGroupsIsShadedFlat)
{
    Import(mesh, Model3DS({Grey}, {Cube()}));
    ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
    const TMeshObject& cube = Object(mesh, 0);
    // Each face's first use of a vertex keeps it, later uses copy it: 8 + 28.
    EXPECT_EQ(cube.Vertices()->Count(), 36);
    const std::vector<int32_t> corners = Indices(Group(cube, 0));
    ASSERT_EQ(corners.size(), 36u);
    EXPECT_EQ(std::set<int32_t>(corners.begin(), corners.end()).size(), 36u) << "no corner shares a vertex";
    const TAffineVector centre{0.5f, 0.5f, 0.5f};
    // The dot product tests direction and distance together. For face 0 the middle is (2/3, 1/3,
    // 0), which is (1/6, -1/6, -1/2) from the centre, and with the normal (0, 0, -1) this gives
    // 0.5. An inward normal would give -0.5.
    for (size_t f = 0; f < 12; ++f) {
        const TAffineVectorList& v = *cube.Vertices();
        const TAffineVector mid = V3Scale(V3Add(V3Add(v[corners[3 * f]], v[corners[3 * f + 1]]), v[corners[3 * f + 2]]),
                                          1.0f / 3);
        for (int k = 0; k < 3; ++k) {
            const TAffineVector n = (*cube.Normals())[corners[3 * f + k]];
            // Unit length, pointing out of the cube, along one axis.
            EXPECT_NEAR(V3Length(n), 1.0f, 1e-5);
            EXPECT_NEAR(V3Dot(n, V3Sub(mid, centre)), 0.5f, 1e-5) << "face " << f;
        }
    }
}

TEST_F(Import3DS, CubeInOneSmoothingGroupKeepsItsVerticesWithSummedNormals)
{
    Import(mesh, Model3DS({Grey}, {Cube({1})}));
    TMeshObject& cube = Object(mesh, 0);
    ASSERT_EQ(cube.Vertices()->Count(), 8);
    // The imported normals have to be copied first, because BuildNormals below replaces the list
    // they are in.
    std::vector<TAffineVector> imported(cube.Normals()->List(), cube.Normals()->List() + 8);
    // The mesh object's own normal builder sums the same area-weighted face normals.
    cube.BuildNormals();
    for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        ExpectNear(imported[v], (*cube.Normals())[v], 1e-5f, "normal");
        // Corners do not point exactly along the diagonal, since the two triangles of a side need
        // not both touch a vertex. Vertex 1 has two faces on x = 1 but one each on y = 0 and z =
        // 0, so its normal is (2, -1, -1) / sqrt(6) and the product about 0.82.
        EXPECT_GT(V3Dot(imported[v], V3Sub((*cube.Vertices())[v], {0.5f, 0.5f, 0.5f})), 0.5f);
    }
}

TEST_F(Import3DS, FacesShareAVertexOnlyThroughTheLowestBitOfTheirMasks)
{
    struct Case {
        std::vector<uint32_t> masks;
        int vertices;
    };
    // The pair has 4 vertices, and splitting both ends of the shared edge makes 6. Masks 0x6 and
    // 0x4 have bit 0x4 in common, but their lowest bits are 0x2 and 0x4, so they split; 0x6 and
    // 0x2 both come down to 0x2 and share. A mask of 0 shares with nothing, not even another 0.
    // The last row tries the top bit, where 0xC0000000 has the lowest bit 0x40000000.
    const Case cases[] = {
        {{0x6, 0x4}, 6}, {{0x6, 0x2}, 4}, {{0x1, 0x1}, 4}, {{0x0, 0x0}, 6}, {{0x1, 0x0}, 6}, {{}, 6},
        {{0x80000000u, 0xC0000000u}, 6}, {{0x80000000u, 0x80000000u}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.masks));
        TGLFreeForm pair(nullptr);
        Import(pair, Model3DS({Grey}, {Pair(c.masks)}));
        const TMeshObject& object = Object(pair, 0);
        EXPECT_EQ(object.Vertices()->Count(), c.vertices);
        const std::vector<int32_t> corners = Indices(Group(object, 0));
        ASSERT_EQ(corners.size(), 6u);
        // Whatever is split, every corner keeps its position.
        const int original[] = {0, 1, 2, 2, 1, 3};
        // This relies on the file's four vertices keeping places 0 to 3, with the copies appended
        // after them.
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ((*object.Vertices())[corners[k]], (*object.Vertices())[original[k]]);
        if (c.vertices == 4) {
            // A shared vertex carries the normalised sum of both faces' normals.
            const TAffineVector n1 = V3Cross(V3Sub({0, 1, 0}, {1, 0, 0}), V3Sub({0, 0, 0}, {1, 0, 0}));
            const TAffineVector n2 = V3Cross(V3Sub({1, 1, 0.5f}, {1, 0, 0}), V3Sub({0, 1, 0}, {1, 0, 0}));
            // The sum is left unnormalised until the end, so larger faces weigh more. Here n1 =
            // (0, 0, 1) and n2 = (-0.5, -0.5, 1) add up to (-0.5, -0.5, 2), which normalises to
            // about (-0.236, -0.236, 0.943).
            ExpectNear((*object.Normals())[1], V3Normalize(V3Add(n1, n2)), 1e-5f, "shared normal");
        }
    }
}

TEST_F(Import3DS, AVertexInManySmoothingGroupsGetsOneCopyPerGroupWhateverTheOrder)
{
    // A fan of eight faces around vertex 0, the groups coming back in another order: the
    // centre carries one normal per group, summed in file order over that group's faces.
    TMeshDesc3DS fan;
    fan.name = "Fan";
    fan.points.push_back({0, 0, 0});
    for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees place eight points round the centre. The height, which cycles
        // through 0, 0.1 and 0.2, keeps the face normals from all being equal.
        const float a = static_cast<float>(i) * 0.785398f;
        fan.points.push_back({std::cos(a), std::sin(a), 0.1f * static_cast<float>(i % 3)});
    }
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < 8; ++i) {
        // The modulo closes the fan: the last face, i = 7, has the corners 0, 8 and 1.
        fan.faces.push_back({0, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % 8)});
        all.push_back(i);
    }
    fan.groups = {{"Grey", all}};
    // Each of the four bits occurs twice, and the second round runs 2, 8, 1, 4 instead of 1, 2, 4,
    // 8. An import that compared a face only with the latest copy of the centre would make too
    // many copies.
    fan.smoothing = {0x1, 0x2, 0x4, 0x8, 0x2, 0x8, 0x1, 0x4};
    Import(mesh, Model3DS({Grey}, {fan}));
    const TMeshObject& object = Object(mesh, 0);
    const std::vector<int32_t> corners = Indices(Group(object, 0));
    ASSERT_EQ(corners.size(), 24u);
    // Both maps can be keyed by the whole mask because each mask here has a single bit.
    std::map<uint32_t, int32_t> centreOf;
    std::map<uint32_t, TAffineVector> sumOf;
    for (size_t f = 0; f < 8; ++f) {
        const TAffineVector* p = fan.points.data();
        const auto& face = fan.faces[f];
        const TAffineVector n = V3Cross(V3Sub(p[face[2]], p[face[1]]), V3Sub(p[face[0]], p[face[1]]));
        const uint32_t mask = fan.smoothing[f];
        sumOf[mask] = sumOf.count(mask) ? V3Add(sumOf[mask], n) : n;
        // Each face names vertex 0 first, so the centre is the first of its three corners.
        const int32_t centre = corners[3 * f];
        EXPECT_EQ((*object.Vertices())[centre], (TAffineVector{0, 0, 0})) << "face " << f;
        // A second emplace for a mask leaves the stored index alone and returns it, so a later
        // face of a group is compared with the first.
        EXPECT_EQ(centreOf.emplace(mask, centre).first->second, centre) << "face " << f << " shares the centre of its group";
    }
    std::set<int32_t> centres;
    for (const auto& [mask, centre] : centreOf) {
        centres.insert(centre);
        ExpectNear((*object.Normals())[centre], V3Normalize(sumOf[mask]), 1e-6f, "centre normal");
    }
    // A set drops duplicates, so a size of 4 means that no two groups use the same copy of the
    // centre.
    EXPECT_EQ(centres.size(), 4u);
    EXPECT_EQ(centreOf[0x1], 0) << "the first face's group keeps the vertex itself";
}

TEST_F(Import3DS, ANormalFromOneFaceIsThatFaceNormalBitForBit)
{
    // Flat triangles in the z = 0 plane: their normals' zero components carry signs, which
    // a normal summed from nothing would lose.
    TMeshDesc3DS flat;
    flat.name = "Flat";
    // Their normals come out as (-0, 0, 1) and (0, -0, 1).
    flat.points = {{1, 0, 0}, {0, 0, 0}, {0, -1, 0}, {4, 5, 0}, {5, 5, 0}, {5, 6, 0}};
    flat.faces = {{0, 1, 2}, {3, 4, 5}};
    flat.groups = {{"Grey", {0, 1}}};
    Import(mesh, Model3DS({Grey}, {flat}));
    const TMeshObject& object = Object(mesh, 0);
    const std::vector<int32_t> corners = Indices(Group(object, 0));
    ASSERT_EQ(corners.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        const auto& face = flat.faces[k / 3];
        const TAffineVector* p = flat.points.data();
        const TAffineVector expected =
            V3Normalize(V3Cross(V3Sub(p[face[2]], p[face[1]]), V3Sub(p[face[0]], p[face[1]])));
        // Guards the test itself: k / 3 is the face and also the component with the negative zero,
        // x for face 0 and y for face 1. If the calculation here lost that sign, the comparison
        // below would prove nothing.
        ASSERT_TRUE(expected[0] == 0 && expected[1] == 0 && std::signbit(expected[k / 3]));
        const TAffineVector& actual = (*object.Normals())[corners[k]];
        // The signs are compared on their own because -0.0f == 0.0f is true. Starting a sum at +0
        // would lose the sign, since +0 + -0 is +0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << "corner " << k << " component " << i;
        EXPECT_EQ(actual, expected) << "corner " << k;
    }
}

TEST_F(Import3DS, SummedNormalsAreTheFacesNormalsAddedInFileOrderBitForBit)
{
    // A fan of nine faces round vertex 0 in one smoothing group, at uneven coordinates so
    // that a different order of additions or a fused multiply-add would change low bits;
    // nine faces have their normals formed in blocks of four and one more on its own.
    TMeshDesc3DS fan;
    fan.name = "Fan";
    fan.points = {{0.3f, -0.7f, 0.11f}};
    // Ten rim points carry nine faces, so this fan stays open, unlike a closed one where the last
    // face returns to the first point.
    for (int i = 1; i <= 10; ++i)
        fan.points.push_back({1.3f * std::cos(0.7f * i) + 0.01f * i, 0.9f * std::sin(0.7f * i), 0.05f * i * i});
    std::vector<uint16_t> all;
    for (uint16_t i = 1; i <= 9; ++i) {
        fan.faces.push_back({0, i, static_cast<uint16_t>(i + 1)});
        all.push_back(static_cast<uint16_t>(i - 1));
    }
    fan.groups = {{"Grey", all}};
    fan.smoothing.assign(9, 1);
    for (const bool invert : {false, true}) {
        SCOPED_TRACE(invert ? "inverted" : "default");
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&library);
        // The orientation is set before the import because the normals are formed while loading.
        form.SetNormalsOrientation(invert ? mnoInvert : mnoDefault);
        Import(form, Model3DS({Grey}, {fan}));
        const TMeshObject& object = Object(form, 0);
        const std::vector<int32_t> corners = Indices(Group(object, 0));
        ASSERT_EQ(corners.size(), 27u);
        std::map<int32_t, TAffineVector> sums;
        for (size_t f = 0; f < fan.faces.size(); ++f) {
            const TAffineVector* p = fan.points.data();
            const auto& face = fan.faces[f];
            const TAffineVector e1 = V3Sub(p[face[0]], p[face[1]]);
            const TAffineVector e2 = V3Sub(p[face[2]], p[face[1]]);
            // Swapping the operands negates the cross product, which is how the expected normals
            // follow the inverted orientation.
            const TAffineVector normal = invert ? V3Cross(e1, e2) : V3Cross(e2, e1);
            for (size_t j = 0; j < 3; ++j) {
                // The lookup comes before the assignment because operator[] would insert an entry
                // and hide the first use. The first normal is stored as it is, not added to zero,
                // to keep its exact bits.
                const auto known = sums.find(corners[3 * f + j]);
                sums[corners[3 * f + j]] = known == sums.end() ? normal : V3Add(known->second, normal);
            }
        }
        // One smoothing group splits nothing, so the keys are the centre and the ten rim points.
        ASSERT_EQ(sums.size(), 11u);
        for (const auto& [vertex, sum] : sums)
            EXPECT_EQ((*object.Normals())[vertex], V3Normalize(sum)) << "vertex " << vertex;
    }
}

TEST_F(Import3DS, InvertedOrientationTurnsEveryNormal)
{
    TGLFreeForm inverted(nullptr);
    inverted.SetNormalsOrientation(mnoInvert);
    // The smoothed cube covers summed normals, and the pair with masks 2 and 4 covers normals that
    // come from one face. Both forms read the same model, so vertex k means the same corner in
    // each.
    for (TGLFreeForm* m : {&mesh, &inverted})
        Import(*m, Model3DS({Grey}, {Cube({1}), Pair({2, 4})}));
    for (int i = 0; i < 2; ++i) {
        const TMeshObject& a = Object(mesh, i);
        const TMeshObject& b = Object(inverted, i);
        ASSERT_EQ(a.Normals()->Count(), b.Normals()->Count());
        for (int k = 0; k < a.Normals()->Count(); ++k)
            ExpectNear((*b.Normals())[k], V3Negate((*a.Normals())[k]), 1e-5f, "inverted normal");
    }
}

TEST_F(Import3DS, HiddenAndDegenerateMeshesMakeNoMeshObject)
{
    TMeshDesc3DS hidden = Cube();
    hidden.name = "Hidden";
    hidden.hidden = true;
    // Two points and no faces cannot form a triangle.
    TMeshDesc3DS line;
    line.name = "Line";
    line.points = {{0, 0, 0}, {1, 0, 0}};
    TMeshDesc3DS kept = Cube();
    // The mesh to keep comes last, which shows that the import goes on after skipping the other
    // two. Its index in the mesh is therefore 0 although it is third in the file.
    Import(mesh, Model3DS({Grey}, {hidden, line, kept}));
    ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
    EXPECT_EQ(Object(mesh, 0).Name(), "Cube");
}

TEST_F(Import3DS, MaterialGroupsBecomeFaceGroupsInFileOrder)
{
    TMeshDesc3DS quad;
    quad.name = "Quad";
    quad.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    quad.faces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}};
    // The third face is in no group and the first is in both.
    quad.groups = {{"Blue", {1, 0}}, {"Red", {0}}};
    const TMaterialDesc3DS red{"Red", {}, {255, 0, 0}, {}, 0, 0, "", ""};
    const TMaterialDesc3DS blue{"Blue", {}, {0, 0, 255}, {}, 0, 0, "", ""};
    TMeshDesc3DS plain = quad;
    plain.name = "Plain";
    plain.groups.clear();

    mesh.SetMaterialLibrary(&library);
    Import(mesh, Model3DS({red, blue}, {quad, plain}));
    const TMeshObject& grouped = Object(mesh, 0);
    ASSERT_EQ(grouped.FaceGroups()->Count(), 2);
    EXPECT_EQ(Group(grouped, 0).MaterialName(), "Blue");
    EXPECT_EQ(Group(grouped, 1).MaterialName(), "Red");
    EXPECT_EQ(Group(grouped, 0).Mode(), fgTriangles);
    const std::vector<int32_t> blueCorners = Indices(Group(grouped, 0));
    const std::vector<int32_t> redCorners = Indices(Group(grouped, 1));
    ASSERT_EQ(blueCorners.size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(blueCorners.begin() + 3, blueCorners.end()), redCorners)
        << "a face in two groups is drawn by both";
    // Two faces in Blue and one in Red make 3, and the ungrouped third face is not drawn. The
    // plain mesh below also reaches 3, but by drawing each face once.
    EXPECT_EQ(grouped.TriangleCount(), 3);

    // Without material groups: one group without material, every face in order.
    const TMeshObject& single = Object(mesh, 1);
    ASSERT_EQ(single.FaceGroups()->Count(), 1);
    EXPECT_TRUE(Group(single, 0).MaterialName().empty());
    EXPECT_EQ(single.TriangleCount(), 3);

    // With material groups switched off program-wide, the same for every mesh.
    MaterialGroupsEnabled = false;
    TGLFreeForm off(nullptr);
    off.SetMaterialLibrary(&library);
    Import(off, Model3DS({red, blue}, {quad}));
    MaterialGroupsEnabled = true;
    ASSERT_EQ(Object(off, 0).FaceGroups()->Count(), 1);
    EXPECT_TRUE(Group(Object(off, 0), 0).MaterialName().empty());
    EXPECT_EQ(Object(off, 0).TriangleCount(), 3);
}

TEST_F(Import3DS, FileMaterialsBecomeLibraryMaterialsOnce)
{
    mesh.SetMaterialLibrary(&library);
    TGLLibMaterial* existing = library.Materials()->Add();
    existing->SetName("Kept");
    // Green marks the library's own material, as the file's material of nearly the same name is
    // red.
    existing->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);

    TMeshDesc3DS cube = Cube();
    // The two spellings separate the two lookups: both find "kept" in the file, where case is
    // ignored, but only "Kept" is already in the library.
    cube.groups = {{"Grey", {0, 1}}, {"Kept", {2, 3}}, {"KEPT", {4}}};
    const TMaterialDesc3DS kept{"kept", {}, {255, 0, 0}, {}, 0, 0, "", ""};
    Import(mesh, Model3DS({Grey, kept}, {cube}));

    TGLLibMaterial* grey = library.FindLibMaterial("Grey");
    ASSERT_NE(grey, nullptr);
    const TGLFaceProperties& front = *grey->Material()->FrontProperties();
    const TVector ambient = front.Ambient()->Color(), diffuse = front.Diffuse()->Color(),
                  specular = front.Specular()->Color();
    EXPECT_FLOAT_EQ(ambient[0], 20 / 255.0f);
    EXPECT_FLOAT_EQ(ambient[3], 1);
    EXPECT_FLOAT_EQ(diffuse[1], 128 / 255.0f);
    // Specular, alpha included, scaled by 1 - shininess (40 %); shininess from the 10 % strength.
    EXPECT_FLOAT_EQ(specular[0], 0.6f);
    EXPECT_FLOAT_EQ(specular[3], 0.6f);
    // The strength of 10 % leaves 0.9, and 128 * 0.9 = 115.2 agrees with the 115 expected.
    EXPECT_EQ(front.Shininess(), 115);
    EXPECT_TRUE(grey->Material()->Texture()->Disabled()) << "no texture map";

    // The file's "kept" matches "Kept" ignoring case, but the library keeps its own.
    EXPECT_EQ(library.FindLibMaterial("Kept"), existing);
    EXPECT_FLOAT_EQ(existing->Material()->FrontProperties()->Diffuse()->Color()[1], 1);
    TGLLibMaterial* upper = library.FindLibMaterial("KEPT");
    ASSERT_NE(upper, nullptr) << "the library is searched by exact name";
    // Red shows that the new entry took its colour from the file's "kept" and not from the green
    // library material.
    EXPECT_FLOAT_EQ(upper->Material()->FrontProperties()->Diffuse()->Color()[0], 1);
    EXPECT_EQ(Group(Object(mesh, 0), 2).MaterialName(), "KEPT");

    // Loading again reuses them all.
    const int count = library.Materials()->Count();
    // Blue is a marker: if the second import wrote the file's colour again, this component would
    // fall back to 128 / 255.
    grey->Material()->FrontProperties()->Diffuse()->SetColor(0, 0, 1, 1);
    Import(mesh, Model3DS({Grey, kept}, {cube}));
    EXPECT_EQ(library.Materials()->Count(), count);
    EXPECT_FLOAT_EQ(grey->Material()->FrontProperties()->Diffuse()->Color()[2], 1);
}

TEST_F(Import3DS, WithoutLibraryGroupsHaveNoMaterialButMustNameOneOfTheFile)
{
    Import(mesh, Model3DS({Grey}, {Cube()}));
    EXPECT_TRUE(Group(Object(mesh, 0), 0).MaterialName().empty());

    TMeshDesc3DS stray = Cube();
    // The name is checked against the file even though no library is set and the name would not be
    // stored in the group.
    stray.groups = {{"Missing", {0}}};
    TGLFreeForm other(nullptr);
    ExpectRaises<E3DSError>([&] { Import(other, Model3DS({Grey}, {stray})); },
                            "A face group names the material \"Missing\", which the file does not define.");
}

TEST_F(Import3DS, TextureMapsLoadIntoModulatingTexturesUnlessMissing)
{
    TBitmap picture(4, 4, pf24bit);
    picture.SaveToFile(dir.File("wood.bmp"));
    struct Case {
        std::string map;
        bool ignore;
        bool raises, enabled;
    };
    // A missing file raises an error unless it is ignored, in which case the texture stays
    // disabled. A name of blanks counts as no map, so it raises nothing even with ignoring
    // switched off.
    const Case cases[] = {
        {dir.File("wood.bmp"), false, false, true},
        {dir.File("none.bmp"), false, true, false},
        {dir.File("none.bmp"), true, false, false},
        {"   ", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map + (c.ignore ? " ignored" : ""));
        // Each case needs a new library. An existing "Grey" would be reused with the texture state
        // of the case before.
        TGLMaterialLibrary lib(nullptr);
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&lib);
        form.SetIgnoreMissingTextures(c.ignore);
        TMaterialDesc3DS wood = Grey;
        wood.textureMap = c.map;
        const Bytes file = Model3DS({wood}, {Cube()});
        if (c.raises) {
            ExpectRaises<ETexture>([&] { Import(form, file); }, "Could not open file: " + c.map);
            // The failed import leaves no result to examine, so the checks below are skipped.
            continue;
        }
        Import(form, file);
        ASSERT_EQ(form.MeshObjects()->Count(), 1);
        TGLTexture* texture = lib.FindLibMaterial("Grey")->Material()->Texture();
        EXPECT_EQ(!texture->Disabled(), c.enabled);
        if (c.enabled) {
            EXPECT_EQ(texture->TextureMode(), tmModulate);
        }
    }
}

TEST_F(Import3DS, SelfIlluminationMapsBecomeLightMapsWithTheirCoordinates)
{
    TBitmap picture(2, 2, pf24bit);
    picture.SaveToFile(dir.File("glow.bmp"));
    TGLMaterialLibrary lightmaps(nullptr);
    // A material in first place keeps the light map from being the first entry, so a group index
    // that was merely left at zero would not pass.
    lightmaps.Materials()->Add()->SetName("first");
    mesh.SetMaterialLibrary(&library);
    mesh.SetLightmapLibrary(&lightmaps);
    TMaterialDesc3DS glow = Grey;
    glow.name = "Glow";
    glow.illumMap = dir.File("glow.bmp");
    TMeshDesc3DS lit = Pair({});
    lit.texVerts = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // One group with a light map is enough for the mesh to get light map coordinates for its whole
    // vertex list, as the counts below show.
    lit.groups = {{"Glow", {0}}, {"Grey", {1}}};
    TMeshDesc3DS dark = Pair({});
    dark.name = "Dark";
    dark.texVerts = lit.texVerts;
    Import(mesh, Model3DS({Grey, glow}, {lit, dark}));

    // The light map is stored under the path of its picture, not under the name of the material
    // that uses it.
    TGLLibMaterial* map = lightmaps.FindLibMaterial(dir.File("glow.bmp"));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->Material()->Texture()->Disabled());
    const TMeshObject& object = Object(mesh, 0);
    EXPECT_EQ(Group(object, 0).LightMapIndex(), map->Index());
    EXPECT_EQ(Group(object, 1).LightMapIndex(), -1);
    ASSERT_EQ(object.LightMapTexCoords()->Count(), object.TexCoords()->Count());
    for (int k = 0; k < object.TexCoords()->Count(); ++k) {
        EXPECT_EQ((*object.LightMapTexCoords())[k][0], (*object.TexCoords())[k][0]);
        EXPECT_EQ((*object.LightMapTexCoords())[k][1], (*object.TexCoords())[k][1]);
    }
    EXPECT_EQ(Object(mesh, 1).LightMapTexCoords()->Count(), 0) << "a mesh without light maps";
    // The two entries are "first" and the one map; the material without a map adds none.
    EXPECT_EQ(lightmaps.Materials()->Count(), 2);
}

TEST_F(Import3DS, TextureCoordinatesFollowSplitVerticesAndMissingOnesAreZero)
{
    TMeshDesc3DS pair = Pair({});
    // Three coordinates for four points leave point 3 without one. The import fills it with zeros,
    // which keeps both lists the same length.
    pair.texVerts = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}};
    Import(mesh, Model3DS({Grey}, {pair}));
    const TMeshObject& object = Object(mesh, 0);
    ASSERT_EQ(object.TexCoords()->Count(), object.Vertices()->Count());
    const std::vector<int32_t> corners = Indices(Group(object, 0));
    const int original[] = {0, 1, 2, 2, 1, 3};
    const TAffineVector expected[] = {{0.1f, 0.2f, 0}, {0.3f, 0.4f, 0}, {0.5f, 0.6f, 0}, {0, 0, 0}};
    // A copied vertex must bring its coordinates along: corners 2 and 3 both come from vertex 2
    // and expect (0.5, 0.6), though they are different vertices after the split.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ((*object.TexCoords())[corners[k]], expected[original[k]]) << "corner " << k;
}

TEST_F(Import3DS, VerticesNoFaceUsesGetZeroNormals)
{
    // The pair with two more vertices that no face names, before and after the used ones.
    for (const std::vector<uint32_t>& masks : {std::vector<uint32_t>{}, {1, 1}, {1, 2}}) {
        SCOPED_TRACE(masks.size() ? masks[1] : 0);
        TGLFreeForm form(nullptr);
        TMeshDesc3DS pair = Pair(masks);
        pair.points.insert(pair.points.begin(), {5, 5, 5});
        pair.points.push_back({7, 7, 7});
        // These are the faces of the pair moved up by one, because the point inserted in front
        // shifts the others to 1 to 4. The unused vertices are 0 and 5.
        pair.faces = {{1, 2, 3}, {3, 2, 4}};
        Import(form, Model3DS({Grey}, {pair}));
        const TMeshObject& object = Object(form, 0);
        // Sharing leaves 6 vertices, while the two cases that split have 8. The copies follow the
        // file's vertices, so index 5 is the unused one in each case.
        ASSERT_GE(object.Normals()->Count(), 6);
        ASSERT_EQ(object.Normals()->Count(), object.Vertices()->Count());
        // Normalising a sum of nothing by dividing through its length would be 0 / 0, so the zero
        // vector has to be kept as it is.
        EXPECT_EQ((*object.Normals())[0], (TAffineVector{0, 0, 0}));
        EXPECT_EQ((*object.Normals())[5], (TAffineVector{0, 0, 0}));
        for (int32_t corner : Indices(Group(object, 0)))
            EXPECT_NEAR(V3Length((*object.Normals())[corner]), 1.0f, 1e-5) << "corner vertex " << corner;
    }
}

TEST_F(Import3DS, IndicesOutsideTheMeshAreRejectedAsCorrupt)
{
    struct Case {
        const char* name;
        std::function<void(TMeshDesc3DS&)> damage;
    };
    const Case cases[] = {
        {"face vertex past the vertices", [](TMeshDesc3DS& m) { m.faces[1][2] = 4; }},
        {"face vertex at the highest index there is", [](TMeshDesc3DS& m) { m.faces[0][1] = 0xFFFF; }},
        {"face vertex past the vertices in an odd last face",
         [](TMeshDesc3DS& m) {
             // The face gets a mask and a place in the group as well, so the vertex index 9 is the
             // only thing wrong with the model.
             m.faces.push_back({0, 2, 9});
             m.smoothing.push_back(1);
             m.groups[0].second.push_back(2);
         }},
        {"group face past the faces", [](TMeshDesc3DS& m) { m.groups[0].second.push_back(2); }},
        {"fewer smoothing masks than faces", [](TMeshDesc3DS& m) { m.smoothing.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pair starts with one mask per face so that the last case can remove one. A list that
        // is too short is corrupt, whereas having no masks at all is allowed.
        TMeshDesc3DS pair = Pair({1, 1});
        c.damage(pair);
        TGLFreeForm form(nullptr);
        // The sound cube is placed first, so the error comes up when one mesh object has already
        // been made.
        ExpectRaises<E3DSError>([&] { Import(form, Model3DS({Grey}, {Cube(), pair})); }, Err3DSInvalidChunk);
        EXPECT_EQ(form.MeshObjects()->Count(), 1) << "the mesh before the corrupt one stays";
    }
}

// Random damage to a small model may load or fail, but only with the reader's error or
// the import's assertion on a material the file does not have.
TEST(GL3DSVectorFileFuzz, MutatedModelsImportOrFailCleanly)
{
    // The masks 2 and 6 share their lowest bit and one texture coordinate is left out, so the
    // undamaged model already takes these paths through the import.
    TMeshDesc3DS pair = Pair({2, 6});
    pair.texVerts = {{0, 0}, {1, 0}, {0, 1}};
    const Bytes valid = Model3DS({Grey}, {Cube({1}), pair});
    // The fixed seed gives the same damage on each run, so a failing iteration number can be
    // reproduced.
    std::mt19937 random(99);
    int imported = 0;
    for (int iteration = 0; iteration < 2000; ++iteration) {
        Bytes bytes = valid;
        // Positions may repeat and a new value may equal the old one, so up to three bytes change
        // in an iteration.
        for (int e = 0; e < 3; ++e)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        TGLFreeForm form(nullptr);
        try {
            Import(form, bytes);
            ++imported;
            // A damaged model that still loads must not point past its vertices, since drawing
            // would then read beyond the list.
            for (int i = 0; i < form.MeshObjects()->Count(); ++i) {
                const TMeshObject& object = Object(form, i);
                for (int g = 0; g < object.FaceGroups()->Count(); ++g)
                    for (int32_t index : Indices(Group(object, g)))
                        ASSERT_LT(index, object.Vertices()->Count());
            }
        } catch (const E3DSError&) {
        } catch (const EAssertionFailed&) {
        } catch (const std::exception& e) {
            // Handlers are tried in order, so this general one has to stay last; the two expected
            // errors are caught above and ignored.
            FAIL() << "iteration " << iteration << " raised " << e.what();
        }
    }
    // Without a single successful import the index checks above would never have run.
    EXPECT_GT(imported, 0);
}
