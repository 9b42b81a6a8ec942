/*
 * Loads a scene's lights into OpenGL's fixed-function light slots and reads the slots back from
 * the driver. Each test adds light sources to the scene, calls SetupLights with a slot limit and
 * the fixture's state cache, then compares the slots with expected values. Slots are filled in the
 * order the lights were added. The scene is destroyed before the base fixture tears the context
 * down.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>

#include "Base/VectorGeometry.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLState.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

// Only for names that return four floats, such as the colours and the position.
TVector LightVector(GLenum light, GLenum pname)
{
    TVector v{};
    glGetLightfv(light, pname, v.data());
    return v;
}

// Only for names that return a single float; a colour or position would write past v.
float LightFloat(GLenum light, GLenum pname)
{
    float v = 0;
    glGetLightfv(light, pname, &v);
    return v;
}

// The scene's light setup on a current context, with the identity as the camera's view
// so that eye coordinates read back are world coordinates.
class LightGL : public OffscreenContextTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the matrix calls below need a current context.
        OffscreenContextTest::SetUp();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        scene.reset();
        OffscreenContextTest::TearDown();
    }

    std::unique_ptr<TGLScene> scene = std::make_unique<TGLScene>(nullptr);
    TGLStateCache cache;
};

TEST_F(LightGL, DemoOmniLightIsLoadedAsAPositionalWhiteLight)
{
    auto* light = &scene->ObjectRoot()->AddNewChild<TGLLightSource>();
    light->SetLightStyle(lsOmni);
    light->Position()->AssignPoint(20, 20, 0);
    light->SetSpotCutOff(180);
    scene->SetupLights(8, cache);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    ExpectNear(LightVector(GL_LIGHT0, GL_POSITION), TVector{20, 20, 0, 1}, 1e-5f);
    ExpectNear(LightVector(GL_LIGHT0, GL_DIFFUSE), TVector{1, 1, 1, 1}, 0);
    ExpectNear(LightVector(GL_LIGHT0, GL_AMBIENT), TVector{0, 0, 0, 1}, 0);
    ExpectNear(LightVector(GL_LIGHT0, GL_SPECULAR), TVector{0, 0, 0, 1}, 0);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_SPOT_CUTOFF), 180);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_QUADRATIC_ATTENUATION), 0);
    for (GLenum other = GL_LIGHT1; other <= GL_LIGHT7; ++other)
        EXPECT_FALSE(glIsEnabled(other));

    // A light that stops shining must have its slot switched off by the next SetupLights, not left
    // as it was loaded before.
    light->SetShining(false);
    scene->SetupLights(8, cache);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightGL, StylesPlaceTheLightInTheirFrames)
{
    // A parent moved and turned, so that the two frames differ.
    auto* rig = &scene->ObjectRoot()->AddNewChild<TGLSceneObject>();
    // With the rig at x = 10 and its forward axis turned to -x, the spot's local (0, 0, 2) becomes
    // 10 - 2 = 8 on the x axis.
    rig->Position()->AssignPoint(10, 0, 0);
    rig->Turn(90);

    auto* spot = &rig->AddNewChild<TGLLightSource>();
    spot->Position()->AssignPoint(0, 0, 2);
    spot->SetSpotCutOff(45);
    spot->SetSpotExponent(3);
    auto* parallel = &rig->AddNewChild<TGLLightSource>();
    parallel->SetLightStyle(lsParallel);
    // This position must not show in the result: a parallel light is loaded with w = 0 and its
    // direction alone.
    parallel->Position()->AssignPoint(0, 5, 0);
    // Local (0, 0, 1) becomes (-1, 0, 0) in the world through the rig's turn.
    TGLCoordinates down(nullptr, {0, 0, 1, 0}, ckVector);
    parallel->SetSpotDirection(&down);
    scene->SetupLights(8, cache);

    // Spot: its position is in the parent's frame (2 along the rig's forward axis, -x).
    ExpectNear(LightVector(GL_LIGHT0, GL_POSITION), TVector{8, 0, 0, 1}, 1e-5f);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_SPOT_CUTOFF), 45);
    EXPECT_EQ(LightFloat(GL_LIGHT0, GL_SPOT_EXPONENT), 3);
    // Parallel: a direction, given in the light's own frame.
    ExpectNear(LightVector(GL_LIGHT1, GL_POSITION), TVector{-1, 0, 0, 0}, 1e-5f);
    EXPECT_EQ(LightFloat(GL_LIGHT1, GL_SPOT_CUTOFF), 180);
}

TEST_F(LightGL, SlotsBeyondTheDriverLimitAreNeverLoaded)
{
    for (int i = 0; i < 3; ++i)
        scene->ObjectRoot()->AddNewChild<TGLLightSource>().Position()->AssignPoint(1, 2, 3);
    glEnable(GL_LIGHT2);
    // With three lights and a limit of 2, the first two take slots 0 and 1 and the third is left
    // out.
    scene->SetupLights(2, cache);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    ExpectNear(LightVector(GL_LIGHT1, GL_POSITION), TVector{1, 2, 3, 1}, 1e-6f);
    // Light 2 keeps OpenGL's defaults: nothing was sent to it.
    ExpectNear(LightVector(GL_LIGHT2, GL_POSITION), TVector{0, 0, 1, 0}, 0);
}

} // namespace
