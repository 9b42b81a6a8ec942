/*
 * Checks a camera's defaults, the conversion between focal length and field of view, the
 * replacement of invalid values and the camera's links to a target object and a scene buffer. The
 * links are followed through destruction: whoever points at a deleted object must drop the
 * pointer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "GLCamera.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "support/Expectations.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

TEST(Camera, LooksDownMinusZAtCreation)
{
    TGLCamera camera(nullptr);
    ExpectNear(camera.Direction()->Vec4(), TVector{0, 0, -1, 0}, 0);
    ExpectNear(camera.Up()->Vec4(), TVector{0, 1, 0, 0}, 0);
    EXPECT_EQ(camera.FocalLength(), 50);
    EXPECT_EQ(camera.DepthOfView(), 100);
    // The ray starts at z = 5 and runs down the z axis through the origin, yet reports no hit.
    EXPECT_FALSE(camera.RayHit({0, 0, 5, 1}, {0, 0, -1, 0}));
}

TEST(Camera, FieldOfViewAndFocalLengthConvert)
{
    TGLCamera camera(nullptr);
    // The demo's lens: 160 degrees across 608 pixels.
    camera.SetFieldOfViewFor(608, 160);
    // Half the width over the tangent of half the angle: 304 / tan(80°) is about 53.6034.
    EXPECT_NEAR(camera.FocalLength(), 53.6034f, 1e-3);
    EXPECT_NEAR(camera.FieldOfViewFor(608), 160, 1e-3);
    camera.SetFocalLength(304);
    // With 304, half of 608, the tangent of the half angle is 1, so the whole angle is 2 * 45 = 90
    // degrees.
    EXPECT_NEAR(camera.FieldOfViewFor(608), 90, 1e-4);
}

TEST(Camera, SettersReplaceInvalidValues)
{
    struct Case {
        const char* name;
        void (TGLCamera::*set)(float);
        float (TGLCamera::*get)() const;
        float value;
        float stored;
    };
    // NaN compares unequal to everything, so a plain test against 0 would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"focal length 0", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, 0, 1},
        {"focal length negative", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, -3, 1},
        {"focal length", &TGLCamera::SetFocalLength, &TGLCamera::FocalLength, 35, 35},
        {"near plane bias 0", &TGLCamera::SetNearPlaneBias, &TGLCamera::NearPlaneBias, 0, 1},
        {"near plane bias", &TGLCamera::SetNearPlaneBias, &TGLCamera::NearPlaneBias, 0.5f, 0.5f},
        {"scene scale 0", &TGLCamera::SetSceneScale, &TGLCamera::SceneScale, 0, 1},
        {"scene scale NaN", &TGLCamera::SetSceneScale, &TGLCamera::SceneScale, nan, 1},
        {"scene scale negative", &TGLCamera::SetSceneScale, &TGLCamera::SceneScale, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCamera camera(nullptr);
        // These start values match no expected result, so a setter that merely ignored its
        // argument would fail the row.
        camera.SetFocalLength(20);
        camera.SetNearPlaneBias(3);
        camera.SetSceneScale(4);
        (camera.*c.set)(c.value);
        EXPECT_EQ((camera.*c.get)(), c.stored);
    }
}

TEST(Camera, TargetObjectIsForgottenWhenDestroyed)
{
    TGLScene scene(nullptr);
    auto* camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
    auto* target = &scene.ObjectRoot()->AddNewChild<TGLSceneObject>();
    camera->SetTargetObject(target);
    EXPECT_EQ(camera->TargetObject(), target);
    delete target;
    EXPECT_EQ(camera->TargetObject(), nullptr);
}

TEST(Camera, BufferAcceptsOnlyCamerasInAScene)
{
    // Held by pointer so that the scene can be destroyed while the buffer still lives.
    auto scene = std::make_unique<TGLScene>(nullptr);
    TGLSceneBuffer buffer(nullptr);
    TGLCamera loose(nullptr);
    buffer.SetCamera(&loose);
    EXPECT_EQ(buffer.Camera(), nullptr);
    auto* camera = &scene->CameraRoot()->AddNewChild<TGLCamera>();
    buffer.SetCamera(camera);
    EXPECT_EQ(buffer.Camera(), camera);
    buffer.Resize(608, 862);
    camera->SetFocalLength(53.6034f);
    // The angle is taken over the 608 of the buffer's size; 862 would give about 166 degrees.
    EXPECT_NEAR(buffer.FieldOfView(), 160, 1e-3);
    buffer.SetFieldOfView(90);
    EXPECT_NEAR(camera->FocalLength(), 304, 1e-3);

    // The scene goes first: the buffer forgets the camera and the scene.
    scene->AddBuffer(&buffer);
    scene.reset();
    EXPECT_EQ(buffer.Camera(), nullptr);
    EXPECT_EQ(buffer.FieldOfView(), 0);
}

} // namespace
