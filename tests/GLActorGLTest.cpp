#include <gtest/gtest.h>

#include "Base/VectorGeometry.h"
#include "GLActor.h"
#include "GLSkeleton.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 64;

// An actor whose one bone carries a square facing the camera: out of sight to the right in
// frame 0, over the centre in frame 1.
class ActorGL : public LitSceneTest {
protected:
    ActorGL() : LitSceneTest(kSize, kSize, 10) {}

    void SetUp() override
    {
        LitSceneTest::SetUp();
        actor = &scene->ObjectRoot()->AddNewChild<TGLActor>();
        TSkeleton& skeleton = *actor->Skeleton();
        skeleton.AddBone("carrier", -1, IdentityMatrix);
        skeleton.Frames()->AddIdentity(1)->Position()->Put(0, {40, 0, 0});
        skeleton.Frames()->AddIdentity(1);
        auto* square = new TSkeletonMeshObject(actor->MeshObjects());
        square->SetMode(omTriangles);
        TAffineVectorList points, normals;
        for (const TAffineVector& p : {TAffineVector{-1, -1, 0}, TAffineVector{1, -1, 0}, TAffineVector{1, 1, 0},
                                       TAffineVector{-1, -1, 0}, TAffineVector{1, 1, 0}, TAffineVector{-1, 1, 0}}) {
            points.Add(p);
            normals.Add(0, 0, 1);
        }
        square->SetBindVertices(&points);
        square->SetBindNormals(&normals);
        actor->SetEndFrame(1);
    }

    bool CentreLit() { return RenderedCentre()[0] > 0.1f; }

    TGLActor* actor = nullptr;
};

// Each pose redraws the moved vertices: the display list of the last frame is not replayed.
TEST_F(ActorGL, EachPoseDrawsTheSkinnedVertices)
{
    actor->SetCurrentFrame(0);
    EXPECT_FALSE(CentreLit());
    actor->SetCurrentFrame(1);
    EXPECT_TRUE(CentreLit());
    actor->SetCurrentFrame(0);
    EXPECT_FALSE(CentreLit());
}

// The bones of the pose show as lines over the mesh only while OverlaySkeleton is on.
TEST_F(ActorGL, OverlaySkeletonDrawsTheBonesOfThePose)
{
    TSkeleton& skeleton = *actor->Skeleton();
    skeleton.AddBone("tip", 0, IdentityMatrix);
    for (int f = 0; f < 2; ++f)
        skeleton.Frames()->Items(f)->SetIdentity(2);
    // A bone from (-1, -0.5) to (1, -0.5), half over the square the carrier moves there.
    skeleton.Frames()->Items(1)->Position()->Put(0, {-1, -0.5f, 0});
    skeleton.Frames()->Items(1)->Position()->Put(1, {2, 0, 0});
    actor->SetCurrentFrame(1);
    auto yellowPixels = [this] {
        const std::vector<uint8_t> frame = RenderedFrame();
        int count = 0;
        for (size_t i = 0; i + 3 < frame.size(); i += 4)
            count += frame[i] > 200 && frame[i + 1] > 200 && frame[i + 2] < 50;

        return count;
    };
    EXPECT_EQ(yellowPixels(), 0);
    actor->SetOverlaySkeleton(true);
    EXPECT_GT(yellowPixels(), kSize / 4);
    actor->SetOverlaySkeleton(false);
    EXPECT_EQ(yellowPixels(), 0);
}

} // namespace
