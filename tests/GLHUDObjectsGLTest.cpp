// The HUD sprite placed in view pixels from the top-left corner, turned and made translucent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLHUDObjects.h"
#include "GLMaterial.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

constexpr int kSize = 200;

class HUDSpriteGL : public LitSceneTest {
protected:
    HUDSpriteGL() : LitSceneTest(kSize, kSize, 10) {}
};

TEST_F(HUDSpriteGL, RectangleSitsAtItsPixelPosition)
{
    struct Point {
        int x, y;  // from the view's top-left corner
        float red;
    };
    struct Case {
        std::string name;
        float rotation;
        float alpha;
        TBlendingMode blending;
        std::vector<Point> points;
    };
    // 20 x 10 pixels centred on (50, 30).
    const Case cases[] = {
        {"Plain", 0, 1, bmOpaque, {{50, 30, 1}, {41, 26, 1}, {59, 34, 1}, {63, 30, 0}, {50, 38, 0}, {150, 170, 0}}},
        {"QuarterTurn", 90, 1, bmOpaque, {{50, 30, 1}, {50, 38, 1}, {58, 30, 0}, {50, 43, 0}}},
        {"HalfAlpha", 0, 0.5f, bmTransparency, {{50, 30, 0.5f}, {63, 30, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* sprite = scene->ObjectRoot()->AddNewChild<TGLHUDSprite>();
        sprite->Material()->SetMaterialOptions({moNoLighting});
        sprite->Material()->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
        sprite->Material()->SetBlendingMode(k.blending);
        sprite->SetWidth(20);
        sprite->SetHeight(10);
        sprite->Position()->AssignPoint(50, 30, 0);
        sprite->SetRotation(k.rotation);
        sprite->SetAlphaChannel(k.alpha);
        for (const Point& p : k.points)
            EXPECT_NEAR(RenderedPixel(p.x, kSize - 1 - p.y)[0], p.red, 0.02f) << p.x << ", " << p.y;
        std::unique_ptr<TGLBaseSceneObject> owned = scene->ObjectRoot()->RemoveChild(sprite, false);
    }
}

} // namespace
