#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Base/VectorLists.h"
#include "MeshUtils.h"
#include "Framework/SysUtils.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

// Lists cannot be copied, so the helpers hand them out on the heap.
std::unique_ptr<TAffineVectorList> Vectors(const std::vector<TAffineVector>& items)
{
    auto list = std::make_unique<TAffineVectorList>();
    for (const TAffineVector& v : items)
        list->Add(v);
    return list;
}

std::unique_ptr<TIntegerList> Indices(const std::vector<int32_t>& items)
{
    auto list = std::make_unique<TIntegerList>();
    for (int32_t i : items)
        list->Add(i);
    return list;
}

std::vector<TAffineVector> Items(const TAffineVectorList& list)
{
    return std::vector<TAffineVector>(list.List(), list.List() + list.Count());
}

const TAffineVector a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0}, d{4, 0, 0}, e{5, 0, 0};

TEST(MeshUtils, StripsBecomeTrianglesThatKeepTheStripsWinding)
{
    struct Case {
        std::vector<TAffineVector> strip;
        std::vector<TAffineVector> triangles;
    } cases[] = {
        {{}, {}},
        {{a, b}, {}},
        {{a, b, c}, {a, b, c}},
        {{a, b, c, d}, {a, b, c, d, c, b}},
        {{a, b, c, d, e}, {a, b, c, d, c, b, c, d, e}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strip.size());
        auto list = Vectors({e});
        ConvertStripToList(*Vectors(k.strip), *list);
        std::vector<TAffineVector> expected{e};
        expected.insert(expected.end(), k.triangles.begin(), k.triangles.end());
        EXPECT_EQ(Items(*list), expected);
    }
}

TEST(MeshUtils, IndexedStripsPickTheirVerticesAndMayStopEarly)
{
    const auto vertices = Vectors({a, b, c, d});
    TAffineVectorList list;
    ConvertIndexedStripToList(*vertices, *Indices({3, 2, 1, 0}), list);
    EXPECT_EQ(Items(list), (std::vector<TAffineVector>{d, c, b, a, b, c}));
    list.Clear();
    ConvertIndexedStripToList(*vertices, *Indices({3, 2, 1, 0}), list, 3);
    EXPECT_EQ(Items(list), (std::vector<TAffineVector>{d, c, b}));
}

TEST(MeshUtils, NormalsAreAreaWeightedUnitSumsOfTheFacesUsingEachVertex)
{
    // Two faces folded along the y axis: a large one in the plane z = 0 facing +z and a
    // small one in the plane x = 0 facing +x. Vertex 4 is used by no face.
    const auto vertices = Vectors({{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, -0.5f}, {9, 9, 9}});
    TAffineVectorList normals;
    normals.Add(7, 7, 7);
    BuildNormals(*vertices, *Indices({0, 2, 1, 0, 3, 1}), normals);
    ASSERT_EQ(normals.Count(), 5);
    ExpectNear(normals[2], TAffineVector{0, 0, 1});
    ExpectNear(normals[3], TAffineVector{1, 0, 0});
    // The shared edge leans towards the larger face: areas 1 and 0.25.
    const float len = std::sqrt(1.0f + 0.0625f);
    ExpectNear(normals[0], TAffineVector{0.25f / len, 0, 1 / len});
    ExpectNear(normals[1], TAffineVector{0.25f / len, 0, 1 / len});
    ExpectNear(normals[4], TAffineVector{0, 0, 0});
    // Indices outside the vertices are a programming error.
    ExpectRaises<EAssertionFailed>([&] { BuildNormals(*vertices, *Indices({0, 1, 5}), normals); },
                                   "Vertex index out of range");
}

TEST(MeshUtils, WeldingKeepsTheFirstOfCoincidentVerticesAndRewritesIndices)
{
    struct Case {
        const char* name;
        float tolerance;
        std::vector<TAffineVector> kept;
        std::vector<int32_t> indices;
    } cases[] = {
        {"exact", 0, {{0, 0, 0}, {1, 0, 0}, {1.01f, 0, 0}, {0, 1, 0}}, {0, 1, 3, 0, 2, 3}},
        {"within tolerance", 0.05f, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Vertex 3 repeats vertex 0 exactly, vertex 2 lies 0.01 from vertex 1.
        auto vertices = Vectors({{0, 0, 0}, {1, 0, 0}, {1.01f, 0, 0}, {0, 0, 0}, {0, 1, 0}});
        auto indices = Indices({0, 1, 4, 3, 2, 4});
        EXPECT_EQ(WeldVertices(*vertices, *indices, k.tolerance), 5 - static_cast<int>(k.kept.size()));
        EXPECT_EQ(Items(*vertices), k.kept);
        EXPECT_EQ(std::vector<int32_t>(indices->List(), indices->List() + indices->Count()), k.indices);
    }
}

TEST(MeshUtils, WeldingTreatsVerticesAcrossCellBordersAlike)
{
    // Both lie within tolerance of each other but on either side of a cell border.
    auto vertices = Vectors({{0.099f, 0, 0}, {0.101f, 0, 0}});
    auto indices = Indices({1, 0});
    EXPECT_EQ(WeldVertices(*vertices, *indices, 0.1f), 1);
    EXPECT_EQ((*indices)[0], 0);
    EXPECT_EQ((*indices)[1], 0);
}

} // namespace
