// The procedural tree drawn for real: what its geometry sends, how its materials' passes are
// honoured, when it grows in a render, and what a rendered frame shows.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTree.h"
#include "support/FeedbackSupport.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

// Counts its applications and asks for a given number of passes each time.
class TPassShader : public TGLShader {
public:
    explicit TPassShader(int passes) : TGLShader(nullptr), passes_(passes) {}
    int applies = 0;
    int unapplies = 0;

protected:
    void ApplyShading(TRenderContextInfo&, TGLAbstractLibMaterial*) override
    {
        ++applies;
        left_ = passes_;
    }
    bool UnapplyShading(TRenderContextInfo&) override
    {
        ++unapplies;
        return --left_ > 0;
    }

private:
    int passes_;
    int left_ = 0;
};

// A grown one-branch tree ending in two leaves, and a library whose materials carry shaders.
class TreeDrawGL : public FeedbackGL {
protected:
    void SetUp() override
    {
        FeedbackGL::SetUp();
        tree.SetDepth(1);
        tree.Loaded();
        tree.SetMaterialLibrary(&library);
    }
    TGLLibMaterial* AddMaterial(const char* name, TGLShader* shader)
    {
        TGLLibMaterial* lib = library.Materials()->Add();
        lib->SetName(name);
        lib->SetShader(shader);
        return lib;
    }
    int PolygonsDrawn() { return static_cast<int>(Capture(tree).size()); }
    // Triangles of all the branch strips.
    int StripTriangles() const
    {
        const int n = 2 * tree.Branches()->SinTable().Count();
        return tree.Branches()->Indices().Count() / n * (n - 2);
    }

    TGLMaterialLibrary library{nullptr};
    TGLTree tree{nullptr};
};

TEST_F(TreeDrawGL, BranchPassesRepeatTheStripsAndLeafPassesDrawOnce)
{
    const int plain = PolygonsDrawn();
    ASSERT_GT(StripTriangles(), 0);
    EXPECT_GT(plain, StripTriangles()) << "leaves follow the strips";

    TPassShader bark(2);
    AddMaterial("bark", &bark);
    tree.SetBranchMaterialName("bark");
    TPassShader leaf(3);
    AddMaterial("leaf", &leaf);
    tree.SetLeafMaterialName("leaf");
    tree.SetLeafBackMaterialName("leaf");

    // Twice in a row: every application is closed, so the next one does not fail.
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(PolygonsDrawn(), plain + StripTriangles());
        EXPECT_EQ(bark.applies, frame);
        EXPECT_EQ(bark.unapplies, 2 * frame);
        EXPECT_EQ(leaf.applies, frame);
        EXPECT_FALSE(leaf.Active());
        EXPECT_FALSE(bark.Active());
    }
}

TEST_F(TreeDrawGL, LeafSidesApplyTheirMaterialOnceEach)
{
    struct Case {
        const char* name;
        const char* front;
        const char* back;
        int frontApplies;
        int backApplies;
    };
    const Case cases[] = {
        {"same name: one application for both sides", "leaf", "leaf", 1, 0},
        {"two names: one application each", "leaf", "back", 1, 1},
        {"back only", "", "back", 0, 1},
        {"unknown back name", "leaf", "missing", 1, 0},
    };
    TPassShader front(1), back(1);
    AddMaterial("leaf", &front);
    AddMaterial("back", &back);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front.applies = front.unapplies = back.applies = back.unapplies = 0;
        tree.SetLeafMaterialName(c.front);
        tree.SetLeafBackMaterialName(c.back);
        tree.BuildGeometry(rci);
        EXPECT_EQ(front.applies, c.frontApplies);
        EXPECT_EQ(front.unapplies, c.frontApplies);
        EXPECT_EQ(back.applies, c.backApplies);
        EXPECT_EQ(back.unapplies, c.backApplies);
        EXPECT_NO_GL_ERROR();
    }
}

// Counts the renders in which it had to grow.
class TGrowthProbe : public TGLTree {
public:
    using TGLTree::TGLTree;
    void BuildGeometry(TRenderContextInfo& rci) override
    {
        if (RebuildPending())
            ++Growths;
        TGLTree::BuildGeometry(rci);
    }
    int Growths = 0;
};

// A tree standing up through the middle of the view, its base below the centre.
class TreeSceneGL : public LitSceneTest {
protected:
    TreeSceneGL() : LitSceneTest(64, 64, 10) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        tree = &scene->ObjectRoot()->AddNewChild<TGrowthProbe>();
        tree->SetPitchAngle(90);
        tree->Position()->AssignPoint(0, -0.3f, 0);
        tree->Loaded();
        bark = library.Materials()->Add();
        bark->SetName("bark");
        bark->Material()->FrontProperties()->Diffuse()->SetColor(1, 0, 0, 1);
        tree->SetMaterialLibrary(&library);
        tree->SetBranchMaterialName("bark");
    }
    TGLMaterialLibrary library{nullptr};
    TGLLibMaterial* bark = nullptr;
    TGrowthProbe* tree = nullptr;
};

TEST_F(TreeSceneGL, TrunkShowsItsMaterialWhereItStands)
{
    const TVector trunk = RenderedCentre();
    EXPECT_GT(trunk[0], 0.5f);
    EXPECT_LT(trunk[1], 0.1f);
    EXPECT_LT(trunk[2], 0.1f);
    const TVector beside = RenderedPixel(4, 32);
    EXPECT_LT(beside[0] + beside[1] + beside[2], 0.01f) << "background beside the trunk";
}

TEST_F(TreeSceneGL, ScheduledRebuildGrowsOnceAtTheNextRender)
{
    RenderedCentre();
    EXPECT_EQ(tree->Growths, 0) << "loading grew it already";

    tree->SetBranchAngle(0.3f);
    tree->SetBranchTwist(30);
    tree->ScheduleRebuild();
    EXPECT_EQ(tree->Branches()->Vertices().Count(), 0);
    const TVector trunk = RenderedCentre();
    EXPECT_EQ(tree->Growths, 1);
    EXPECT_FALSE(tree->RebuildPending());
    EXPECT_GT(tree->Branches()->Vertices().Count(), 0);
    EXPECT_GT(trunk[0], 0.5f);
    RenderedCentre();
    EXPECT_EQ(tree->Growths, 1);
}

TEST_F(TreeSceneGL, ObjectsAfterTheTreeKeepTheirOwnColours)
{
    // The same green before and after the tree: the second must not inherit the bark's red
    // when the tree's compiled geometry is replayed.
    auto* before = new TTestQuad(nullptr);
    before->Position()->AssignPoint(-0.6f, 0, 0);
    before->Scale()->AssignDirection(0.3f, 0.3f, 0.3f);
    before->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    scene->ObjectRoot()->InsertChild(tree->Index(), before);
    auto* after = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
    after->Position()->AssignPoint(0.6f, 0, 0);
    after->Scale()->AssignDirection(0.3f, 0.3f, 0.3f);
    after->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);

    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        const TVector left = RenderedPixel(9, 32);
        const TVector right = RenderedPixel(55, 32);
        EXPECT_GT(left[1], 0.5f);
        EXPECT_GT(right[1], 0.5f);
        EXPECT_LT(right[0], 0.1f);
    }
}

} // namespace
