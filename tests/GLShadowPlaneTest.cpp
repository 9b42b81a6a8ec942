/*
 * Checks the settings of TGLShadowPlane without drawing anything: which objects it watches, when
 * it signals a change and what Assign copies. The plane does not own its light or caster, so it
 * must drop its pointer when one of them is destroyed, and must leave no link behind when it is
 * destroyed first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLObjects.h"
#include "GLScene.h"
#include "GLShadowPlane.h"

using namespace vornek;

namespace {

// Counts the change signals the plane gives.
class TCountingShadowPlane : public TGLShadowPlane {
public:
    TCountingShadowPlane() : TGLShadowPlane(nullptr) {}
    void SignalChange(TObject* Sender) override
    {
        ++signals;
        TGLShadowPlane::SignalChange(Sender);
    }
    int signals = 0;
};

TEST(GLShadowPlane, WatchedCasterAndLightAreClearedWhenDestroyed)
{
    TGLScene scene(nullptr);
    TGLBaseSceneObject* root = scene.ObjectRoot();
    auto* plane = &root->AddNewChild<TGLShadowPlane>();
    auto* light = &root->AddNewChild<TGLLightSource>();
    auto* caster = &root->AddNewChild<TGLCube>();
    plane->SetShadowedLight(light);
    plane->SetShadowingObject(caster);

    delete light;
    EXPECT_EQ(plane->ShadowedLight(), nullptr);
    EXPECT_EQ(plane->ShadowingObject(), caster);
    delete caster;
    EXPECT_EQ(plane->ShadowingObject(), nullptr);

    // The other way round: what the plane watched outlives it.
    auto* survivor = &root->AddNewChild<TGLLightSource>();
    // One object takes both roles and is destroyed after the plane, so its destructor must not
    // reach back to the freed plane through either link.
    plane->SetShadowedLight(survivor);
    plane->SetShadowingObject(survivor);
    delete plane;
    delete survivor;
}

TEST(GLShadowPlane, SettersSignalOnlyRealChanges)
{
    TCountingShadowPlane plane;
    TGLLightSource light(nullptr);
    TGLCube caster(nullptr);
    plane.SetShadowedLight(&light);
    plane.SetShadowingObject(&caster);
    struct TCase {
        const char* name;
        std::function<void()> write;
        int signals;
    };
    // Order matters, as each case starts from what the one before it left. The same-options case
    // also pins the default to stencil plus scissor, since no options were set before it.
    const std::vector<TCase> cases = {
        {"same light", [&] { plane.SetShadowedLight(&light); }, 0},
        {"no light", [&] { plane.SetShadowedLight(nullptr); }, 1},
        {"same caster", [&] { plane.SetShadowingObject(&caster); }, 0},
        {"whole scene", [&] { plane.SetShadowingObject(nullptr); }, 1},
        {"same options", [&] { plane.SetShadowOptions({spoUseStencil, spoScissor}); }, 0},
        {"new options", [&] { plane.SetShadowOptions({spoTransparent}); }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        plane.signals = 0;
        c.write();
        EXPECT_EQ(plane.signals, c.signals);
    }
}

TEST(GLShadowPlane, AssignCopiesTheShadowSettingsAndWatchesTheSameObjects)
{
    // Held by pointer so that it can be destroyed while both planes are still alive.
    auto light = std::make_unique<TGLLightSource>(nullptr);
    TGLCube caster(nullptr);
    TGLShadowPlane source(nullptr);
    source.SetShadowedLight(light.get());
    source.SetShadowingObject(&caster);
    source.ShadowColor()->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    source.SetShadowOptions({spoIgnoreZ});
    source.SetWidth(90);

    TGLShadowPlane copy(nullptr);
    copy.Assign(&source);
    EXPECT_EQ(copy.ShadowedLight(), light.get());
    EXPECT_EQ(copy.ShadowingObject(), &caster);
    EXPECT_EQ(copy.ShadowColor()->Color(), source.ShadowColor()->Color());
    // The value is copied into the copy's own colour object; with a shared one, a change to either
    // plane's colour would alter both.
    EXPECT_NE(copy.ShadowColor(), source.ShadowColor());
    EXPECT_EQ(copy.ShadowOptions(), TShadowPlaneOptions{spoIgnoreZ});
    EXPECT_EQ(copy.Width(), 90);

    light.reset();
    // The copy is cleared as well, so Assign has to set up a watch of its own and not just copy
    // the pointer.
    EXPECT_EQ(copy.ShadowedLight(), nullptr);
    EXPECT_EQ(source.ShadowedLight(), nullptr);
}

} // namespace
