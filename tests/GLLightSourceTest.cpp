/*
 * Checks a light source's defaults, the range its cut-off setter accepts and the change signals
 * that travel from a light through its scene to a buffer, without creating an OpenGL context.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

TEST(LightSource, Defaults)
{
    TGLLightSource light(nullptr);
    EXPECT_EQ(light.LightStyle(), lsSpot);
    EXPECT_EQ(light.SpotCutOff(), 180);
    EXPECT_EQ(light.ConstAttenuation(), 1);
    EXPECT_TRUE(light.Shining());
    ExpectNear(light.Diffuse()->Color(), TVector{1, 1, 1, 1}, 0);
    ExpectNear(light.Ambient()->Color(), TVector{0, 0, 0, 1}, 0);
    ExpectNear(light.SpotDirection()->Vec4(), TVector{0, 0, -1, 0}, 0);
    EXPECT_FALSE(light.RayHit({0, 0, 5, 1}, {0, 0, -1, 0}));
}

TEST(LightSource, SpotCutOffAcceptsAConeOrNone)
{
    struct Case {
        float value;
        float stored;
    };
    for (const Case& c : {Case{120, 30}, Case{45, 45}, Case{180, 180}, Case{-1, 30}, Case{90, 90}, Case{0, 0}}) {
        TGLLightSource light(nullptr);
        // Starting from 30 makes a refused value visible: 120 and -1 leave 30 in place, while 0,
        // 45, 90 and 180 are stored.
        light.SetSpotCutOff(30);
        light.SetSpotCutOff(c.value);
        EXPECT_EQ(light.SpotCutOff(), c.stored) << "value " << c.value;
    }
}

TEST(LightSource, SettersSignalOnlyChanges)
{
    TGLScene scene(nullptr);
    TGLSceneBuffer buffer(nullptr);
    int signals = 0;
    buffer.OnChange = [&](TObject*) { ++signals; };
    auto* light = &scene.ObjectRoot()->AddNewChild<TGLLightSource>();
    scene.AddBuffer(&buffer);
    // The first two calls repeat the defaults and the third is refused, so none of them may
    // signal.
    light->SetShining(true);
    light->SetLightStyle(lsSpot);
    light->SetSpotCutOff(120);
    EXPECT_EQ(signals, 0);
    light->SetShining(false);
    light->SetLightStyle(lsOmni);
    light->SetQuadraticAttenuation(0.5f);
    EXPECT_EQ(signals, 3);
    // The w of 9 must come back as 0, because the setter stores a direction.
    TGLCoordinates axis(nullptr, {1, 0, 0, 9}, ckUnknown);
    light->SetSpotDirection(&axis);
    ExpectNear(light->SpotDirection()->Vec4(), TVector{1, 0, 0, 0}, 0);
    // Only a lower bound is checked, so the setter may signal more than once for one new
    // direction.
    EXPECT_GT(signals, 3);
}

} // namespace
