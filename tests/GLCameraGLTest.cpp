/*
 * Checks the matrices a camera produces by letting it write into a real OpenGL context and reading
 * them back. Two helpers load the identity, let the camera apply its projection or its view, and
 * return the current matrix. The projection tests compare it with values worked out from focal
 * length, viewport and dpi, and the view test sends known points through it. Near plane, viewport
 * radius and last direction are read from the camera only after the helper has run, because
 * applying the matrix updates them.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>

#include "Base/VectorGeometry.h"
#include "GLCamera.h"
#include "GLScene.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"

using namespace vornek;

namespace {

double Degrees(double radians) { return radians * 180 / M_PI; }

// A current off-screen context for projection and view steps.
class CameraGL : public OffscreenContextTest {
protected:
    // The identity is loaded first because the camera multiplies onto the current matrix. OpenGL
    // returns columns, so p[3][2] is the fourth column's third row. The resolution is fixed at 96
    // dpi, and the modelview matrix is left current.
    static TMatrix Projection(TGLCamera& camera, const TRectangle& viewport, int width, int height)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        camera.ApplyProjection(viewport, width, height, 96);
        TMatrix p;
        glGetFloatv(GL_PROJECTION_MATRIX, p[0].data());
        glMatrixMode(GL_MODELVIEW);
        return p;
    }
    // The result takes absolute coordinates to eye coordinates, where the camera sits at the
    // origin and looks along -z.
    static TMatrix View(TGLCamera& camera)
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        camera.ApplyView();
        TMatrix m;
        glGetFloatv(GL_MODELVIEW_MATRIX, m[0].data());
        return m;
    }

};

TEST_F(CameraGL, PerspectiveFieldsForTheDemoWindow)
{
    struct Case {
        const char* name;
        float focalLength;
        double nearPlane;
        double horizontalDegrees;
        double verticalDegrees;
    };
    // The vertical tangent is the horizontal one times 608 / 862: 1.14035 x 0.70534 = 0.80433. The
    // near plane lies where the half width is 0.5, at 0.5 / 1.14035 = 0.43846.
    const Case cases[] = {
        // 25.4 x 862 / (4 x 50 x 96) = 1.140 is the tangent of the horizontal half angle.
        {"default lens", 50, 0.43846, Degrees(2 * std::atan(1.14035)), Degrees(2 * std::atan(0.80433))},
        {"demo lens", 53.6034f, 0.47007, 93.5, 73.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLCamera camera(nullptr);
        camera.SetFocalLength(c.focalLength);
        const TMatrix p = Projection(camera, {0, 0, 862, 608}, 862, 608);
        EXPECT_NEAR(camera.NearPlane(), c.nearPlane, 1e-4);
        // p[0][0] is the cotangent of half the horizontal angle, so its inverse goes into the
        // arctangent.
        EXPECT_NEAR(Degrees(2 * std::atan(1 / p[0][0])), c.horizontalDegrees, 0.05);
        EXPECT_NEAR(Degrees(2 * std::atan(1 / p[1][1])), c.verticalDegrees, 0.05);
        // Near and far planes back from the matrix: the far plane is DepthOfView beyond.
        const double n = p[3][2] / (p[2][2] - 1.0);
        // In a perspective matrix p[2][2] is -(f + n) / (f - n) and p[3][2] is -2fn / (f - n), so
        // these quotients reduce to n and f.
        const double f = p[3][2] / (p[2][2] + 1.0);
        EXPECT_NEAR(n, c.nearPlane, 1e-3);
        EXPECT_NEAR(f, c.nearPlane + 100, 0.05);
        // A viewport that fills the window gives a symmetric frustum with no sideways shift.
        EXPECT_EQ(p[2][0], 0);
        // Frustum half extents at the near plane: W / (2 m) and H / (2 m).
        const double halfWidth = 862 / (2.0 * 862);
        const double halfHeight = 608 / (2.0 * 862);
        // For the default lens the half diagonal is about 0.612, and divided by the near distance
        // 0.438 it gives about 1.396.
        EXPECT_NEAR(camera.ViewportRadius(), std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight) / n, 1e-3);
    }
}

TEST_F(CameraGL, ProjectionStyles)
{
    TGLCamera camera(nullptr);

    // The focal length is still the default 50, so 100 / 50 = 2 units span the 862 pixels and the
    // horizontal scale is 1.
    camera.SetCameraStyle(csOrthogonal);
    TMatrix p = Projection(camera, {0, 0, 862, 608}, 862, 608);
    // 100 / focal length units across the larger side.
    EXPECT_NEAR(p[0][0], 1.0, 1e-5);
    EXPECT_NEAR(p[1][1], 862.0 / 608.0, 1e-4);
    // Zero here means that w does not depend on depth, which marks a parallel projection.
    EXPECT_EQ(p[2][3], 0);

    camera.SetCameraStyle(csOrtho2D);
    p = Projection(camera, {0, 0, 200, 100}, 200, 100);
    // One unit is one pixel: 200 units fill the clip range of 2, and the shift of -1 puts x = 0 at
    // the left edge.
    EXPECT_NEAR(p[0][0], 2.0 / 200, 1e-7);
    EXPECT_NEAR(p[3][0], -1, 1e-6);
    EXPECT_EQ(camera.NearPlane(), -1);
    EXPECT_NEAR(camera.ViewportRadius(), std::sqrt(200.0 * 200 + 100 * 100) / 2, 1e-3);

    camera.SetCameraStyle(csInfinitePerspective);
    p = Projection(camera, {0, 0, 862, 608}, 862, 608);
    // With these entries the near plane maps to depth -1 and a point at infinity to 1 - epsilon,
    // which keeps it just inside the far limit.
    EXPECT_NEAR(p[2][2], InfinitePerspectiveEpsilon - 1, 1e-7);
    EXPECT_EQ(p[2][3], -1);
    EXPECT_NEAR(p[3][2], (InfinitePerspectiveEpsilon - 2) * camera.NearPlane(), 1e-6);
    EXPECT_EQ(p[3][3], 0);

    int calls = 0;
    camera.SetCameraStyle(csCustom);
    // The radius arrives as half the viewport's diagonal, sqrt(30 x 30 + 40 x 40) / 2 = 25, and
    // the camera keeps whatever the handler writes back.
    camera.OnCustomPerspective = [&](const TRectangle& r, int w, int h, int dpi, float& radius) {
        ++calls;
        EXPECT_EQ(r.Width, 30);
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 40);
        EXPECT_EQ(dpi, 96);
        EXPECT_EQ(radius, 25);
        radius = 7;
        glOrtho(-1, 1, -1, 1, -1, 1);
    };
    Projection(camera, {0, 0, 30, 40}, 30, 40);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(camera.ViewportRadius(), 7);

    // A viewport with a zero side leaves the identity.
    camera.SetCameraStyle(csPerspective);
    // Tolerance 0 below: the matrix must be untouched, not merely close to the identity.
    p = Projection(camera, {0, 0, 0, 608}, 0, 608);
    for (int i = 0; i < 4; ++i)
        ExpectNear(p[static_cast<size_t>(i)], IdentityMatrix[static_cast<size_t>(i)], 0);
}

TEST_F(CameraGL, PartialViewportShiftsTheFrustum)
{
    TGLCamera camera(nullptr);
    // The left half of the window: the frustum's right edge is the view axis.
    const TMatrix p = Projection(camera, {0, 0, 431, 608}, 862, 608);
    // The frustum runs from -0.5 to 0 at the near plane, so (right + left) / (right - left) is -1.
    // Half the width also doubles the horizontal scale, as checked below.
    EXPECT_NEAR(p[2][0], -1, 1e-5);
    const TMatrix full = Projection(camera, {0, 0, 862, 608}, 862, 608);
    EXPECT_NEAR(p[0][0], 2 * full[0][0], 1e-4);
}

TEST_F(CameraGL, ViewFollowsFrameParentAndTarget)
{
    TGLScene scene(nullptr);
    // The camera hangs below a moving parent, and the target later sits in another branch of the
    // scene, so the view has to be built from absolute positions.
    auto* rig = &scene.CameraRoot()->AddNewChild<TGLSceneObject>();
    auto* camera = &rig->AddNewChild<TGLCamera>();
    camera->Position()->AssignPoint(0, 0, 10);

    // Moving the camera's parent moves the view.
    rig->Position()->AssignPoint(5, 0, 0);
    TMatrix v = View(*camera);
    // The eye itself lands on the origin, and the point 10 units ahead of it on -10 along z.
    ExpectNear(V4Transform(TVector{5, 0, 10, 1}, v), TVector{0, 0, 0, 1}, 1e-5f);
    ExpectNear(V4Transform(TVector{5, 0, 0, 1}, v), TVector{0, 0, -10, 1}, 1e-5f);
    ExpectNear(camera->LastDirection(), TVector{0, 0, -1, 0}, 1e-6f);

    // A turned parent turns the view direction with it.
    rig->Turn(90);
    View(*camera);
    ExpectNear(camera->LastDirection(), TVector{1, 0, 0, 0}, 1e-5f, {}, 3);

    // With a target the camera looks at it whatever its direction says.
    auto* target = &scene.ObjectRoot()->AddNewChild<TGLSceneObject>();
    target->Position()->AssignPoint(3, 4, -20);
    camera->SetTargetObject(target);
    // Aimed at the target, the view puts it on the axis with x and y at 0. A view matrix only
    // rotates and moves, so its depth equals the distance from the eye.
    v = View(*camera);
    const TVector eye = camera->AbsolutePosition();
    const TVector seen = V4Transform(target->AbsolutePosition(), v);
    EXPECT_NEAR(seen[0], 0, 1e-4);
    EXPECT_NEAR(seen[1], 0, 1e-4);
    EXPECT_NEAR(-seen[2], V3Distance(eye, target->AbsolutePosition()), 1e-3);
    EXPECT_NEAR(V4Length3(camera->LastDirection()), 1, 1e-6);
}

} // namespace
