// A trail's ribbon lies on its marks in world coordinates and fades towards its oldest end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "GLTrail.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 100;

class TrailGL : public LitSceneTest {
protected:
    TrailGL() : LitSceneTest(kSize, kSize, 10) {}
};

} // namespace

TEST_F(TrailGL, RibbonLiesOnTheMarksAndFadesTowardsTheOldest)
{
    for (TGLTrailStyle style : {tsRibbon, tsLine}) {
        SCOPED_TRACE(static_cast<int>(style));
        auto* mover = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
        mover->SetVisible(false);
        auto* trail = &scene->ObjectRoot()->AddNewChild<TGLTrail>();
        // Neither the trail's own frame nor its place in the tree moves the marks.
        trail->Position()->AssignPoint(0, 0.8f, 0);
        trail->SetTrailStyle(style);
        trail->SetWidth(0.4f);
        trail->SetHeadColor({1, 1, 1, 1});
        trail->SetTailColor({1, 1, 1, 0});
        trail->SetTrailObject(mover);
        for (int i = 0; i <= 20; ++i) {
            mover->Position()->AssignPoint(-1 + 0.1f * static_cast<float>(i), 0, 0);
            scene->Progress(0.1, 0.1 * i);
        }
        const std::vector<uint8_t> frame = RenderedFrame();
        // Per column: the brightest red, and the rows where anything shows.
        std::vector<int> brightest(kSize, 0);
        int rowMin = kSize, rowMax = -1, columnMin = kSize, columnMax = -1;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const uint8_t red = frame[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
                if (red < 8)
                    continue;
                brightest[static_cast<size_t>(x)] = std::max(brightest[static_cast<size_t>(x)], int(red));
                rowMin = std::min(rowMin, y), rowMax = std::max(rowMax, y);
                columnMin = std::min(columnMin, x), columnMax = std::max(columnMax, x);
            }
        ASSERT_GT(columnMax - columnMin, kSize / 4);
        // Along y = 0, the view's middle row; not at the trail's own y = 0.8.
        EXPECT_LE(rowMin, kSize / 2);
        EXPECT_GE(rowMax, kSize / 2 - 1);
        EXPECT_LT(rowMax - rowMin, style == tsRibbon ? kSize / 5 : 4);
        // Brighter at the newest end (+x) than at the oldest (-x).
        const int quarter = (columnMax - columnMin) / 4;
        EXPECT_GT(brightest[static_cast<size_t>(columnMax - 1)], 200);
        EXPECT_LT(brightest[static_cast<size_t>(columnMin + quarter)],
                  brightest[static_cast<size_t>(columnMax - quarter)] - 60);
        delete trail;
        delete mover;
    }
}
