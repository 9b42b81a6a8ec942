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
        actor = scene->ObjectRoot()->AddNewChild<TGLActor>();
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

} // namespace
