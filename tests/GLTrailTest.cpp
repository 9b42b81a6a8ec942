// The trail's marks: taken from the followed object's absolute position at progress steps,
// limited by count, by age and by the distance moved.
#include <gtest/gtest.h>

#include <memory>

#include "GLScene.h"
#include "GLTrail.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

struct TTrailScene {
    TTrailScene()
    {
        auto* parent = &scene.ObjectRoot()->AddNewChild<TTestQuad>();
        parent->Position()->AssignPoint(0, 5, 0);
        mover = &parent->AddNewChild<TTestQuad>();
        trail = &scene.ObjectRoot()->AddNewChild<TGLTrail>();
        // The trail's own frame does not move the marks.
        trail->Position()->AssignPoint(3, 3, 3);
        trail->SetTrailObject(mover);
    }
    // Step i (from 1) at time i / 10 with the mover at x = i.
    void Run(int steps)
    {
        for (int i = 1; i <= steps; ++i) {
            mover->Position()->AssignPoint(static_cast<float>(i), 0, 0);
            scene.Progress(0.1, 0.1 * i);
        }
    }
    TGLScene scene{nullptr};
    TTestQuad* mover = nullptr;
    TGLTrail* trail = nullptr;
};

} // namespace

TEST(Trail, KeepsTheLastMarksByCountAgeAndDistance)
{
    struct TCase {
        const char* what;
        int maxCount;
        double lifespan;
        float minDistance;
        std::vector<float> xs;  // positions kept, oldest first
    };
    const TCase cases[] = {
        {"by count", 5, 0, 0, {16, 17, 18, 19, 20}},
        {"by age", 0, 0.35, 0, {17, 18, 19, 20}},
        {"count first", 3, 0.35, 0, {18, 19, 20}},
        {"age first", 10, 0.25, 0, {18, 19, 20}},
        {"by distance", 0, 0, 2.5f, {1, 4, 7, 10, 13, 16, 19}},
        {"unlimited", 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        TTrailScene s;
        s.trail->SetMaxCount(k.maxCount);
        s.trail->SetLifespan(k.lifespan);
        s.trail->SetMinDistance(k.minDistance);
        s.Run(20);
        ASSERT_EQ(s.trail->Marks().size(), k.xs.size());
        for (size_t i = 0; i < k.xs.size(); ++i) {
            const TGLTrailMark& m = s.trail->Marks()[i];
            EXPECT_FLOAT_EQ(m.position[0], k.xs[i]) << i;
            // Absolute: the parent's offset is in, the trail's own frame is not.
            EXPECT_FLOAT_EQ(m.position[1], 5) << i;
            EXPECT_DOUBLE_EQ(m.time, 0.1 * k.xs[i]) << i;
        }
    }
}

TEST(Trail, LoweringTheCountDropsTheOldestMarksAtOnce)
{
    TTrailScene s;
    s.Run(8);
    s.trail->SetMaxCount(2);
    ASSERT_EQ(s.trail->Marks().size(), 2u);
    EXPECT_FLOAT_EQ(s.trail->Marks().front().position[0], 7);
}

TEST(Trail, MarksAgeOutAfterTheFollowedObjectIsGone)
{
    TTrailScene s;
    s.trail->SetLifespan(0.35);
    s.Run(5);
    EXPECT_EQ(s.trail->Marks().size(), 4u);
    // A new object to follow starts a new trail.
    auto* other = &s.scene.ObjectRoot()->AddNewChild<TTestQuad>();
    s.trail->SetTrailObject(other);
    EXPECT_TRUE(s.trail->Marks().empty());
    s.scene.Progress(0.1, 0.6);
    s.scene.Progress(0.1, 0.7);
    EXPECT_EQ(s.trail->Marks().size(), 2u);
    delete other;
    EXPECT_EQ(s.trail->TrailObject(), nullptr);
    EXPECT_EQ(s.trail->Marks().size(), 2u);
    s.scene.Progress(0.3, 1.0);
    EXPECT_EQ(s.trail->Marks().size(), 1u);
    s.scene.Progress(0.2, 1.2);
    EXPECT_TRUE(s.trail->Marks().empty());
}
