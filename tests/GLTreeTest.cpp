// The procedural tree without OpenGL: the random draws and their order, the grown geometry,
// parameter edge cases and the rebuild scheduling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/RandomGenerator.h"
#include "Base/VectorGeometry.h"
#include "GLMaterialLibrary.h"
#include "GLTree.h"
#include "Framework/SysUtils.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"
#include "support/PrimitiveSupport.h"

using namespace vornek;

namespace {

// The generator's recurrence, followed here independently of the module.
struct TRecurrence {
    // The state starts as the seed itself and wraps modulo 2^32, which unsigned arithmetic
    // guarantees and the recurrence relies on.
    uint32_t state;
    float Next()
    {
        // From 77, for example, the product plus one is 10377737602, which wraps to 1787803010 and
        // yields about 0.416.
        state = state * 134775813u + 1u;
        // The division runs in double and is narrowed once, so results can be compared exactly
        // with the values in the noise nodes. A state just below 2^32 rounds up to 1.0f, so both 0
        // and 1 can occur.
        return static_cast<float>(state / 4294967296.0);
    }
};

// Comparing raw bytes instead of floats leaves no room for a tolerance: a difference in the last
// bit, or even between 0 and -0, counts as different geometry.
template <class List>
std::vector<uint8_t> Bytes(const List& list)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(list.Count() * list.ItemSize()));
    // An empty list may have no storage, and memcpy must not get a null pointer even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(bytes.data(), list.List(), bytes.size());
    return bytes;
}

// Every list of the grown geometry, byte for byte.
std::vector<std::vector<uint8_t>> Snapshot(const TGLTree& tree)
{
    // The accessors hand out the lists as they stand and do not carry out a pending rebuild. Query
    // the extents or regrow first, or the snapshot holds empty vertex lists.
    const TGLTreeBranches& b = *tree.Branches();
    const TGLTreeLeaves& l = *tree.Leaves();
    // The order matters to callers: element 2 is the branch vertices, which several tests pick out
    // by that index.
    return {Bytes(b.SinTable()), Bytes(b.CosTable()), Bytes(b.Vertices()), Bytes(b.Normals()),
            Bytes(b.TexCoords()), Bytes(b.Indices()),  Bytes(l.Vertices()), Bytes(l.Normals()),
            Bytes(l.TexCoords())};
}

// A missing child counts as 0, so leaves do not add to the sum and a tree that has not grown gives
// 0.
int CountBranches(const TGLTreeBranch* branch)
{
    return branch ? 1 + CountBranches(branch->Left()) + CountBranches(branch->Right()) : 0;
}

// A tree grown from seed with the given depth.
std::unique_ptr<TGLTree> GrownTree(int seed, int depth)
{
    auto tree = std::make_unique<TGLTree>(nullptr);
    // The depth goes in before the seed because a changed seed regrows at once, with whatever
    // parameters are set by then.
    tree->SetDepth(depth);
    tree->SetSeed(seed);
    // Seed 0 is the default, so setting it changes nothing and grows nothing; this call makes the
    // helper work for that seed too. For other seeds it repeats the growth from the same start and
    // gives the same tree.
    tree->Regrow();
    return tree;
}

// First child of a branch in frame m: where its frame comes from the noise value v.
TMatrix FirstChildFrame(float v, const TMatrix& m, float twistDegrees)
{
    // With v between 0 and 1 the noise term r runs from -0.07 to 0.14; v = 0.5 gives 0.035. The
    // factor 0.7 is the default branch noise, so the helper fits only trees that keep the default
    // shape parameters.
    const float r = static_cast<float>((0.3 * v - 0.1) * 0.7);
    // The scale is about 0.775 plus r, so the first child lies between roughly 0.70 and 0.91 of
    // its parent's size.
    const float s = static_cast<float>(std::sqrt(0.6) + r);
    // The bending axis lies in the xy plane, perpendicular to the trunk; the twist turns it about
    // z. At 45 degrees its x and y parts are equal.
    const TAffineVector axis{std::sin(twistDegrees * DegToRadSingle), std::cos(twistDegrees * DegToRadSingle), 0};
    // Vectors are rows here, so the leftmost matrix acts first: scale, then bend by 0.4 * 90 * 0.6
    // = 21.6 degrees, then rise by 1 - r, then enter the parent's frame. Another order would scale
    // or bend the rise as well.
    return MatMul(MatMul(MatScaling(TAffineVector{s, s, s}), MatAxisAngle(axis, 0.4f * 90 * 0.6f * DegToRadSingle)),
                  MatMul(MatTranslation(TAffineVector{0, 0, 1 - r}), m));
}

TEST(GLTree, CreationDrawsOneValueAndGrowsNothing)
{
    // RandomState is global and shared by every tree, so it is set right before construction to
    // make the drawn value predictable.
    RandomState = 77;
    TRecurrence expected{77};
    TGLTree tree(nullptr);
    EXPECT_EQ(tree.Noise()->Value(), expected.Next());
    // Comparing the state as well as the value shows that exactly one step was taken; a further
    // draw would leave the value right but move the state on.
    EXPECT_EQ(RandomState, expected.state);
    EXPECT_FALSE(tree.RebuildPending());
    EXPECT_EQ(tree.Branches()->Vertices().Count(), 0);
    EXPECT_EQ(tree.Leaves()->LeafCount(), 0);
    EXPECT_EQ(tree.Branches()->Root(), nullptr);
}

TEST(GLTree, GrowthFollowsTheRecurrenceDepthFirstWithBothChildrenFetchedFirst)
{
    const int seed = 1234;
    auto tree = GrownTree(seed, 2);

    // Regrow's root node takes the first value; growth reseeds, so the root's children start
    // the sequence again: left, right, then the left child's pair, then the right child's.
    TRecurrence r{seed};
    const float v1 = r.Next(), v2 = r.Next(), v3 = r.Next(), v4 = r.Next(), v5 = r.Next(), v6 = r.Next();
    const TGLTreeBranchNoise* root = tree->Noise();
    ASSERT_NE(root->ExistingLeft(), nullptr);
    ASSERT_NE(root->ExistingRight(), nullptr);
    EXPECT_EQ(root->Value(), v1);
    EXPECT_EQ(root->ExistingLeft()->Value(), v1);
    EXPECT_EQ(root->ExistingRight()->Value(), v2);
    EXPECT_EQ(root->ExistingLeft()->ExistingLeft()->Value(), v3);
    EXPECT_EQ(root->ExistingLeft()->ExistingRight()->Value(), v4);
    EXPECT_EQ(root->ExistingRight()->ExistingLeft()->Value(), v5);
    EXPECT_EQ(root->ExistingRight()->ExistingRight()->Value(), v6);
    EXPECT_EQ(root->ExistingLeft()->ExistingLeft()->ExistingLeft(), nullptr);
    // The generator is left where the growth left it.
    EXPECT_EQ(RandomState, r.state);

    // The root's top ring is as wide as its larger child; its base ring sits at z = 0.
    const float radius = 0.12f;
    const float sL = static_cast<float>(std::sqrt(0.6) + (0.3 * v1 - 0.1) * 0.7);
    const float sR = static_cast<float>(std::sqrt(0.4) + (0.3 * v2 - 0.1) * 0.7);
    const TGLTreeBranches& branches = *tree->Branches();
    const TGLTreeBranch* trunk = branches.Root();
    ExpectNear(branches.Vertices()[trunk->UpperRing()[0]], TAffineVector{radius * std::max(sL, sR), 0, 1 - 2 * radius},
               1e-6f);
    ExpectNear(branches.Vertices()[trunk->LowerRing()[0]], TAffineVector{radius, 0, 0}, 1e-6f);

    // The first child is scaled, bent about the axis twisted by 45 degrees and moved up the trunk.
    const TMatrix frame = FirstChildFrame(v1, IdentityMatrix, 45);
    ExpectNear(trunk->Left()->Matrix()[3], frame[3], 1e-6f);
    const TVector base = V4Transform({radius, 0, radius, 1}, frame);
    ExpectNear(branches.Vertices()[trunk->Left()->LowerRing()[0]], TAffineVector{base[0], base[1], base[2] - radius},
               1e-6f);
}

TEST(GLTree, SameSeedGivesBitIdenticalGeometryAndOtherSeedsDiffer)
{
    auto tree = GrownTree(42, 7);
    const auto grown = Snapshot(*tree);

    // Scheduling drops the geometry at once, but the noise nodes survive; the growth itself waits
    // for a query.
    tree->ScheduleRebuild();
    EXPECT_TRUE(tree->Branches()->Vertices().Count() == 0);
    TAffineVector min, max;
    // Asking for the extents carries out the pending rebuild. The box itself is of no interest
    // here.
    tree->ComputeExtents(min, max);
    EXPECT_EQ(Snapshot(*tree), grown) << "regrowth from the same random values";

    // Disturbing the global generator first shows that the seed alone decides the shape, not the
    // state left behind by earlier trees.
    RandomState = 999;
    EXPECT_EQ(Snapshot(*GrownTree(42, 7)), grown) << "another tree with the same seed";
    EXPECT_NE(Snapshot(*GrownTree(43, 7))[2], grown[2]) << "vertices of another seed";
}

TEST(GLTree, OtherParametersReshapeTheSameRandomValues)
{
    auto tree = GrownTree(5, 7);
    // The node pointers stay valid across rebuilds because these reuse the noise tree; a regrowth
    // from a new seed would replace it.
    const TGLTreeBranchNoise* noise = tree->Noise();
    const float leftValue = noise->ExistingLeft()->Value();
    const auto before = Snapshot(*tree);

    TAffineVector min, max;
    // The setter only schedules, so the new vertices exist after the extents query on the next
    // line and not before.
    tree->SetBranchAngle(0.5f);
    tree->ComputeExtents(min, max);
    EXPECT_NE(Snapshot(*tree)[2], before[2]);
    EXPECT_EQ(tree->Noise(), noise);
    EXPECT_EQ(noise->ExistingLeft()->Value(), leftValue);

    // Bent back, the same tree comes back.
    tree->SetBranchAngle(0.4f);
    tree->ComputeExtents(min, max);
    EXPECT_EQ(Snapshot(*tree), before);
}

TEST(GLTree, RaisingDepthDrawsOnlyTheNewValuesFromTheReseededGenerator)
{
    const int seed = 321;
    // Depth 1 draws values for the root and its two children and stops there.
    auto deepened = GrownTree(seed, 1);
    deepened->SetDepth(2);
    TAffineVector min, max;
    // This rebuild keeps the three existing nodes but reseeds the generator before it fetches the
    // four new ones.
    deepened->ComputeExtents(min, max);

    TRecurrence r{seed};
    const float v1 = r.Next();
    const TGLTreeBranchNoise* left = deepened->Noise()->ExistingLeft();
    ASSERT_NE(left->ExistingLeft(), nullptr);
    // The grandchild therefore repeats the first value of the sequence, which its parent already
    // holds. In a tree grown to depth 2 from the start it would get the third.
    EXPECT_EQ(left->ExistingLeft()->Value(), v1);
    // As a result the shape depends on the history of the depth, not just on its final value and
    // the seed.
    EXPECT_NE(Snapshot(*deepened), Snapshot(*GrownTree(seed, 2)));
}

TEST(GLTree, BranchAndLeafCountsFollowDepthThresholdAndFacets)
{
    // A depth d of 1 or more gives 2^d - 1 branches as long as the threshold does not end one
    // early. Each branch splits in two, so there is always one leaf more than branches: 127 and
    // 128 at depth 7.
    struct Case {
        const char* name;
        int depth;
        int facets;
        float threshold;
        int branches;
        int leaves;
        // The facet count is corrected when it is set, so the getter reports 1 after 0 was
        // written.
        int storedFacets;
    };
    const Case cases[] = {
        {"defaults", 7, 6, 0.02f, 127, 128, 6},
        {"depth 0 still grows the root", 0, 6, 0.02f, 1, 2, 6},
        {"negative depth as depth 0", -3, 6, 0.02f, 1, 2, 6},
        {"depth 1", 1, 6, 0.02f, 1, 2, 6},
        {"depth 3", 3, 6, 0.02f, 7, 8, 6},
        {"threshold above every child", 7, 6, 1.5f, 1, 2, 6},
        {"one facet", 2, 1, 0.02f, 3, 4, 1},
        {"no facets taken as one", 2, 0, 0.02f, 3, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLTree tree(nullptr);
        tree.SetDepth(c.depth);
        tree.SetBranchFacets(c.facets);
        tree.SetLeafThreshold(c.threshold);
        // The setters above only schedule a rebuild, and the lists are read directly below, so the
        // tree has to be grown here.
        tree.Regrow();
        EXPECT_EQ(tree.BranchFacets(), c.storedFacets);
        const TGLTreeBranches& b = *tree.Branches();
        // The first point of a ring is stored again at its end for the texture seam, so 6 facets
        // need 7 entries.
        const int ring = c.storedFacets + 1;
        EXPECT_EQ(CountBranches(b.Root()), c.branches);
        EXPECT_EQ(b.SinTable().Count(), ring);
        // A branch owns a lower and an upper ring and shares no vertices with its neighbours: 127
        // * 2 * 7 = 1778 with the defaults.
        EXPECT_EQ(b.Vertices().Count(), c.branches * 2 * ring);
        EXPECT_EQ(b.Normals().Count(), b.Vertices().Count());
        EXPECT_EQ(b.TexCoords().Count(), b.Vertices().Count());
        // One tube per branch and one joint per branch below the root.
        EXPECT_EQ(b.Indices().Count(), (2 * c.branches - 1) * 2 * ring);
        const TGLTreeLeaves& l = *tree.Leaves();
        EXPECT_EQ(l.LeafCount(), c.leaves);
        EXPECT_EQ(l.Vertices().Count(), 4 * c.leaves);
        EXPECT_EQ(l.TexCoords().Count(), 4 * c.leaves);
        // A leaf has four corners but a single normal, so this list is not parallel to the leaf
        // vertices.
        EXPECT_EQ(l.Normals().Count(), c.leaves);
    }

    TGLTree deep(nullptr);
    deep.SetDepth(1000);
    // The limit is applied on setting, so it can be checked without growing; the number of
    // branches could double with every level.
    EXPECT_EQ(deep.Depth(), TGLTree::MaxDepth);
}

TEST(GLTree, StripsRunThroughTheRingsOfEachTubeAndJoint)
{
    auto tree = GrownTree(8, 2);
    const TGLTreeBranches& b = *tree->Branches();
    const TGLTreeBranch* root = b.Root();
    // Default facets give rings of 7 entries, and a strip alternates between two rings, hence 14
    // indices.
    const int n = 2 * 7;
    // The subtrees' strips come first: the left child's tube, the right child's, then the
    // root's tube and its joints to the right and to the left child.
    const TGLTreeBranch* expected[][2] = {{root->Left(), root->Left()},
                                          {root->Right(), root->Right()},
                                          {root, root},
                                          {root->Right(), root},
                                          {root->Left(), root}};
    // Stops here on a wrong count, since the loops below would read past the end of the list.
    ASSERT_EQ(b.Indices().Count(), 5 * n);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // A pair naming the same branch twice stands for its tube, from its upper to its lower
        // ring. A pair of child and parent is a joint, from the child's lower ring to the parent's
        // upper one.
        const bool tube = expected[k][0] == expected[k][1];
        const TIntegerList& first = tube ? expected[k][0]->UpperRing() : expected[k][0]->LowerRing();
        const TIntegerList& second = tube ? expected[k][1]->LowerRing() : expected[k][1]->UpperRing();
        for (int i = 0; i < 7; ++i) {
            // For the joint to the right child, k = 3, the pair i = 2 is found at indices 46 and
            // 47.
            EXPECT_EQ(b.Indices()[k * n + 2 * i], first[i]);
            EXPECT_EQ(b.Indices()[k * n + 2 * i + 1], second[i]);
        }
    }
}

TEST(GLTree, RingsCloseWithATextureSeamAndTheBaseSitsOnTheOrigin)
{
    auto tree = GrownTree(3, 4);
    const TGLTreeBranches& b = *tree->Branches();
    const TGLTreeBranch* root = b.Root();
    ASSERT_EQ(root->LowerRing().Count(), 7);
    for (const TIntegerList* ring : {&root->LowerRing(), &root->UpperRing()}) {
        // Entries 0 and 6 share a position but need separate vertices, because their texture
        // coordinate must be 0 at one and 1 at the other for the image to run once around.
        ExpectNear(b.Vertices()[(*ring)[0]], b.Vertices()[(*ring)[6]], 1e-6f);
        EXPECT_EQ(b.TexCoords()[(*ring)[0]][0], 0.0f);
        EXPECT_EQ(b.TexCoords()[(*ring)[6]][0], 1.0f);
    }
    // Texture rows: the top ring 1 - 2R above the base, the children one row above the base.
    EXPECT_FLOAT_EQ(b.TexCoords()[root->UpperRing()[0]][1], 1 - 2 * 0.12f);
    EXPECT_FLOAT_EQ(b.TexCoords()[root->Left()->LowerRing()[0]][1], 1);

    TAffineVector centre{};
    // The seventh entry is left out: it repeats the first and would pull the average towards the
    // seam.
    for (int i = 0; i < 6; ++i) {
        const TAffineVector& v = b.Vertices()[root->LowerRing()[i]];
        // With z at 0, the length is the distance from the axis, so this checks the radius.
        EXPECT_NEAR(V3Length(v), 0.12f, 1e-6f);
        EXPECT_EQ(v[2], 0.0f);
        centre = V3Combine(centre, v, 1.0f / 6);
    }
    ExpectNear(centre, NullVector3, 1e-6f);

    tree->SetAutoCenter(true);
    TAffineVector min, max;
    tree->ComputeExtents(min, max);
    // A box centred on the origin has opposite corners, so their sum vanishes on every axis. The
    // tolerance is wider since rounding adds up over the whole tree.
    ExpectNear(V3Add(min, max), NullVector3, 1e-5f);
}

TEST(GLTree, LeavesKeepTheirSizeAndTurnByTheirOrdinal)
{
    // Without bending, a root that ends at once holds its two leaves in frames that are only
    // scaled and moved up the trunk.
    const int seed = 17;
    TGLTree tree(nullptr);
    tree.SetDepth(0);
    tree.SetBranchAngleBias(0);
    tree.SetLeafSize(0.25f);
    // The seed comes last because it grows the tree at once; the leaves can then be read without a
    // query.
    tree.SetSeed(seed);

    TRecurrence r{seed};
    // A braced list is evaluated left to right, so the first value belongs to the left leaf and
    // the second to the right one.
    const float values[] = {r.Next(), r.Next()};
    const TGLTreeLeaves& leaves = *tree.Leaves();
    ASSERT_EQ(leaves.LeafCount(), 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const TAffineVector* c = &leaves.Vertices()[4 * k];
        // The edges are twice the leaf size, 2 * 0.25, although the frames are scaled: the scale
        // moves leaves but does not shrink them.
        EXPECT_NEAR(V3Distance(c[0], c[1]), 0.5f, 1e-6f);
        EXPECT_NEAR(V3Distance(c[1], c[2]), 0.5f, 1e-6f);
        const float rise = static_cast<float>((0.3 * values[k] - 0.1) * 0.7);
        // The middle of the first edge is where the leaf is attached. A value of 0.5 gives a rise
        // of 0.035 and a height of 1 - 0.035 - 0.12 = 0.845, the last term being the lowering of
        // the whole tree.
        ExpectNear(V3Scale(V3Add(c[0], c[1]), 0.5f), TAffineVector{0, 0, 1 - rise - 0.12f}, 1e-6f);
        const TAffineVector& normal = leaves.Normals()[k];
        // Ordinals count from 1 and turn the leaf by a tenth of a radian each: 0.1 for the first
        // leaf, 0.2 for the second. The sign of y is left open below.
        EXPECT_NEAR(normal[0], std::cos((k + 1) / 10.0f), 1e-6f);
        EXPECT_NEAR(std::fabs(normal[1]), std::sin((k + 1) / 10.0f), 1e-6f);
        EXPECT_NEAR(normal[2], 0, 1e-6f);
        // Being perpendicular to two adjacent edges makes the normal perpendicular to the whole
        // quad.
        EXPECT_NEAR(V3Dot(normal, V3Sub(c[1], c[0])), 0, 1e-6f);
        EXPECT_NEAR(V3Dot(normal, V3Sub(c[2], c[1])), 0, 1e-6f);
    }
}

TEST(GLTree, CentralLeaderBendsOnlyTheLeadingFirstChildren)
{
    auto straight = std::make_unique<TGLTree>(nullptr);
    straight->SetDepth(3);
    straight->SetCentralLeader(true);
    straight->SetSeed(11);
    const TGLTreeBranch* root = straight->Branches()->Root();
    EXPECT_TRUE(root->CentralLeaderFlag());
    // The first child leads when it is the larger one; the second never does.
    TRecurrence r{11};
    const float vL = r.Next(), vR = r.Next();
    const bool leftLarger = std::sqrt(0.6) + (0.3 * vL - 0.1) * 0.7 >= std::sqrt(0.4) + (0.3 * vR - 0.1) * 0.7;
    EXPECT_EQ(root->Left()->CentralLeaderFlag(), leftLarger);
    EXPECT_FALSE(root->Right()->CentralLeaderFlag());
    // A bias of 0 keeps the leader unbent: its frame only scales and rises.
    const TMatrix& m = root->Left()->Matrix();
    EXPECT_NEAR(m[0][1], 0, 1e-6f);
    EXPECT_NEAR(m[2][0], 0, 1e-6f);
    EXPECT_NEAR(m[2][1], 0, 1e-6f);
    // The second child is bent as without the rule.
    auto plain = GrownTree(11, 3);
    ExpectNear(root->Right()->Matrix()[2], plain->Branches()->Root()->Right()->Matrix()[2], 1e-6f);
    EXPECT_GT(std::fabs(plain->Branches()->Root()->Left()->Matrix()[2][0]), 0.01f);
}

// A rebuild drops the geometry and keeps the random values, a regrowth replaces both at once, and
// a kept tree merely signals the change.
enum TSetterEffect { seRebuild, seRegrow, seKeep };

struct TTreeSetterCase {
    const char* name;
    // Writes the default value, so it must match the constructor's exactly; if a default changes,
    // its entry here has to follow.
    std::function<void(TGLTree&)> writeSame;
    std::function<void(TGLTree&)> writeNew;
    TSetterEffect effect;
};

TEST(GLTree, EachSetterActsOnlyOnAChangeAndAsItsKindAsks)
{
    TGLMaterialLibrary library(nullptr);
    const std::vector<TTreeSetterCase> cases = {
        {"Depth", [](TGLTree& t) { t.SetDepth(7); }, [](TGLTree& t) { t.SetDepth(5); }, seRebuild},
        {"BranchFacets", [](TGLTree& t) { t.SetBranchFacets(6); }, [](TGLTree& t) { t.SetBranchFacets(8); },
         seRebuild},
        {"LeafSize", [](TGLTree& t) { t.SetLeafSize(0.1f); }, [](TGLTree& t) { t.SetLeafSize(0.2f); }, seRebuild},
        {"BranchSize", [](TGLTree& t) { t.SetBranchSize(1); }, [](TGLTree& t) { t.SetBranchSize(2); }, seRebuild},
        {"BranchNoise", [](TGLTree& t) { t.SetBranchNoise(0.7f); }, [](TGLTree& t) { t.SetBranchNoise(0.1f); },
         seRebuild},
        {"BranchAngleBias", [](TGLTree& t) { t.SetBranchAngleBias(0.6f); },
         [](TGLTree& t) { t.SetBranchAngleBias(0.9f); }, seRebuild},
        {"BranchAngle", [](TGLTree& t) { t.SetBranchAngle(0.4f); }, [](TGLTree& t) { t.SetBranchAngle(0.3f); },
         seRebuild},
        {"BranchTwist", [](TGLTree& t) { t.SetBranchTwist(45); }, [](TGLTree& t) { t.SetBranchTwist(30); },
         seRebuild},
        {"BranchRadius", [](TGLTree& t) { t.SetBranchRadius(0.12f); }, [](TGLTree& t) { t.SetBranchRadius(0.2f); },
         seRebuild},
        {"LeafThreshold", [](TGLTree& t) { t.SetLeafThreshold(0.02f); },
         [](TGLTree& t) { t.SetLeafThreshold(0.5f); }, seRebuild},
        {"CentralLeaderBias", [](TGLTree& t) { t.SetCentralLeaderBias(0); },
         [](TGLTree& t) { t.SetCentralLeaderBias(0.5f); }, seRebuild},
        {"CentralLeader", [](TGLTree& t) { t.SetCentralLeader(false); }, [](TGLTree& t) { t.SetCentralLeader(true); },
         seRebuild},
        {"AutoCenter", [](TGLTree& t) { t.SetAutoCenter(false); }, [](TGLTree& t) { t.SetAutoCenter(true); },
         seRebuild},
        {"Seed", [](TGLTree& t) { t.SetSeed(0); }, [](TGLTree& t) { t.SetSeed(4711); }, seRegrow},
        {"MaterialLibrary", [](TGLTree& t) { t.SetMaterialLibrary(nullptr); },
         [&](TGLTree& t) { t.SetMaterialLibrary(&library); }, seKeep},
        {"LeafMaterialName", [](TGLTree& t) { t.SetLeafMaterialName(""); },
         [](TGLTree& t) { t.SetLeafMaterialName("leaf"); }, seKeep},
        {"LeafBackMaterialName", [](TGLTree& t) { t.SetLeafBackMaterialName(""); },
         [](TGLTree& t) { t.SetLeafBackMaterialName("back"); }, seKeep},
        {"BranchMaterialName", [](TGLTree& t) { t.SetBranchMaterialName(""); },
         [](TGLTree& t) { t.SetBranchMaterialName("bark"); }, seKeep},
    };
    for (const TTreeSetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStructureProbe<TGLTree> tree;
        // Loading grows the tree, so every case starts with finished geometry and nothing pending.
        tree.Loaded();
        const auto grown = Snapshot(tree);
        const TGLTreeBranchNoise* noise = tree.Noise();
        // Growing during loading may signal as well, so the count starts again before the writes
        // under test.
        tree.StructureChanges = 0;

        c.writeSame(tree);
        EXPECT_EQ(tree.StructureChanges, 0);
        EXPECT_EQ(Snapshot(tree), grown);

        c.writeNew(tree);
        EXPECT_EQ(tree.StructureChanges, 1);
        switch (c.effect) {
        case seRebuild:
            EXPECT_TRUE(tree.RebuildPending());
            EXPECT_EQ(tree.Branches()->Vertices().Count(), 0);
            EXPECT_EQ(tree.Leaves()->LeafCount(), 0);
            // The same node pointer means that the random values outlive the dropped geometry.
            EXPECT_EQ(tree.Noise(), noise);
            break;
        case seRegrow:
            EXPECT_FALSE(tree.RebuildPending());
            EXPECT_NE(Snapshot(tree), grown);
            EXPECT_EQ(tree.Noise()->Value(), TRecurrence{4711}.Next()) << "new values from the new seed";
            break;
        case seKeep:
            EXPECT_FALSE(tree.RebuildPending());
            EXPECT_EQ(Snapshot(tree), grown);
            break;
        }
    }
}

TEST(GLTree, RebuildsAreBatchedIntoOneGrowthAtTheFirstQuery)
{
    TStructureProbe<TGLTree> tree;
    tree.Loaded();
    tree.StructureChanges = 0;
    tree.SetBranchAngle(0.3f);
    tree.SetLeafSize(0.3f);
    tree.ScheduleRebuild();
    // The first setter signals and marks the tree as pending; further requests find the mark set
    // and stay silent.
    EXPECT_EQ(tree.StructureChanges, 1);
    EXPECT_TRUE(tree.RebuildPending());

    const TVector half = tree.UnscaledHalfExtents();
    EXPECT_FALSE(tree.RebuildPending());
    TAffineVector min, max;
    tree.ComputeExtents(min, max);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(half[i], std::max(std::fabs(min[i]), std::fabs(max[i])));
    EXPECT_EQ(half[3], 0.0f);
    EXPECT_GT(half[2], 1.0f);

    // The demo's R: a new seed regrows at once, the scheduled rebuild gives the same shape.
    tree.SetSeed(2024);
    // No query is needed before this snapshot, unlike after a scheduled rebuild.
    const auto regrown = Snapshot(tree);
    tree.ScheduleRebuild();
    EXPECT_EQ(tree.Branches()->Vertices().Count(), 0);
    EXPECT_GT(tree.UnscaledHalfExtents()[2], 1.0f);
    EXPECT_EQ(Snapshot(tree), regrown);
}

TEST(GLTree, LoadingGrowsOnceWhateverWasScheduled)
{
    TStructureProbe<TGLTree> tree;
    tree.BeginLoading();
    tree.SetDepth(3);
    tree.SetBranchTwist(10);
    EXPECT_TRUE(tree.RebuildPending());
    tree.Loaded();
    EXPECT_FALSE(tree.RebuildPending());
    // Seven branches belong to the depth of 3 set during loading, so the growth used the final
    // parameters and not the default depth.
    EXPECT_EQ(CountBranches(tree.Branches()->Root()), 7);
    EXPECT_EQ(tree.Leaves()->LeafCount(), 8);
}

TEST(GLTree, AssignCopiesTheParametersAndGrowsTheSameTree)
{
    TGLMaterialLibrary library(nullptr);
    auto source = std::make_unique<TGLTree>(nullptr);
    source->SetDepth(4);
    source->SetBranchTwist(20);
    source->SetMaterialLibrary(&library);
    source->SetBranchMaterialName("bark");
    source->SetSeed(99);

    TGLTree copy(nullptr);
    // The copy already holds a default tree, so the assignment has to replace existing geometry.
    copy.Loaded();
    copy.Assign(source.get());
    EXPECT_EQ(copy.Depth(), 4);
    // Both trees refer to the same library, which is declared first and outlives them.
    EXPECT_EQ(copy.MaterialLibrary(), &library);
    EXPECT_EQ(copy.BranchMaterialName(), "bark");
    // The snapshot is taken without a query, so the assignment itself must leave the copy grown.
    EXPECT_EQ(Snapshot(copy), Snapshot(*source));
}

TEST(GLTree, LibraryGoingAwayIsForgotten)
{
    TGLTree tree(nullptr);
    auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
    TGLLibMaterial* bark = library->Materials()->Add();
    bark->SetName("bark");
    tree.SetMaterialLibrary(library.get());
    EXPECT_EQ(tree.FindMaterial("bark"), bark);
    // An empty name and an unknown one both give null rather than an exception.
    EXPECT_EQ(tree.FindMaterial(""), nullptr);
    EXPECT_EQ(tree.FindMaterial("leaf"), nullptr);
    // Destroying the library must clear the tree's pointer, or the next lookup would go through
    // freed memory. The pointer in bark is dangling from here on and is not used again.
    library.reset();
    EXPECT_EQ(tree.MaterialLibrary(), nullptr);
    EXPECT_EQ(tree.FindMaterial("bark"), nullptr);
}

TEST(GLTree, GrowingWithoutOwnersFailsAnAssertion)
{
    TGLTreeBranchNoise noise;
    TGLTreeBranches orphanBranches(nullptr);
    struct Case {
        const char* name;
        std::function<void()> grow;
        // The opening parenthesis ends the class name, so the message for TGLTreeBranch cannot be
        // mistaken for the one for TGLTreeBranches.
        const char* message;
    };
    const Case cases[] = {
        {"branch without branches",
         [&] { TGLTreeBranch(nullptr, nullptr).Grow(&noise, IdentityMatrix, 0, 0, 0); },
         "Incorrect use of TGLTreeBranch ("},
        {"branches without tree",
         [&] { TGLTreeBranch(&orphanBranches, nullptr).Grow(&noise, IdentityMatrix, 0, 0, 0); },
         "Incorrect use of TGLTreeBranches ("},
        {"growing branches without tree", [&] { orphanBranches.GrowAll(); }, "Incorrect use of TGLTreeBranches ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRaises<EAssertionFailed>(c.grow, c.message);
    }
}

} // namespace
