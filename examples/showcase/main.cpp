// Renders one picture of many kinds of scene object together, off screen, into a PNG file:
// a skeletal actor bending and a morphing one at a given time, screen-space text in Latin
// and Cyrillic, a ribbon trail behind an orbiting ball, a row of primitives (disk, annulus,
// torus, arrow line, polygon, dodecahedron), coloured points and a spline line, proxies of
// one master cube and a ground grid drawn by the program's own OpenGL, under one light.
//
// showcase OUT.png [--size WxH] [--time SECONDS]   (default 960 x 540 at 2 seconds)
//
// The scene is advanced from 0 to the time in steps of a sixtieth of a second, as a
// cadencer would, so the actors play their frames and the trail has its marks.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include <vornek/Base/VectorGeometry.h>
#include <vornek/GLActor.h>
#include <vornek/GLCamera.h>
#include <vornek/GLDirectOpenGL.h>
#include <vornek/GLFreeTypeFont.h>
#include <vornek/GLGeomObjects.h>
#include <vornek/GLHUDObjects.h>
#include <vornek/GLLightSource.h>
#include <vornek/GLMaterial.h>
#include <vornek/GLObjects.h>
#include <vornek/GLPolyhedron.h>
#include <vornek/GLProxyObjects.h>
#include <vornek/GLScene.h>
#include <vornek/GLSceneBuffer.h>
#include <vornek/GLSkeleton.h>
#include <vornek/GLTrail.h>
#include <vornek/Platform/Platform.h>

using namespace vornek;

namespace {

constexpr double kStep = 1.0 / 60;
constexpr float kPi = 3.14159265f;

struct TOptions {
    std::string out;
    int width = 960;
    int height = 540;
    double time = 2;
};

void Usage() { std::fprintf(stderr, "usage: showcase OUT.png [--size WxH] [--time SECONDS]\n"); }

// Reads the command line; false (after saying why) for anything it does not take.
bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue) {
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &options.width, &options.height, &tail) != 2 ||
                options.width < 16 || options.height < 16 || options.width > 8192 || options.height > 8192) {
                std::fprintf(stderr, "showcase: --size wants WxH between 16 and 8192, not %s\n", argv[i]);
                return false;
            }
        } else if (arg == "--time" && hasValue) {
            char* end = nullptr;
            options.time = std::strtod(argv[++i], &end);
            // An hour of steps is still quick; beyond that a typo is likelier than intent.
            if (end == argv[i] || *end != 0 || !(options.time >= 0 && options.time <= 3600)) {
                std::fprintf(stderr, "showcase: --time wants seconds between 0 and 3600, not %s\n", argv[i]);
                return false;
            }
        } else if (options.out.empty() && !arg.empty() && arg[0] != '-') {
            options.out = arg;
        } else {
            std::fprintf(stderr, "showcase: unexpected argument %s\n", arg.c_str());
            return false;
        }
    }
    if (options.out.empty()) {
        std::fprintf(stderr, "showcase: no output file given\n");
        return false;
    }
    return true;
}

void Paint(TGLSceneObject* object, float red, float green, float blue)
{
    object->Material()->FrontProperties()->Diffuse()->SetColor(red, green, blue, 1);
}

// A bright colour round the hue circle (red at 0), hue in [0, 1).
TVector Hue(float hue)
{
    auto channel = [hue](float offset) { return 0.5f + 0.5f * std::cos(2 * kPi * (hue - offset)); };
    return {channel(0), channel(1.0f / 3), channel(2.0f / 3), 1};
}

// Two triangles for each of the rows × columns cells of a surface, counter-clockwise seen
// from the side the normals face; surface(row, column, normal) gives a grid corner's point
// and writes its normal.
template <typename TSurface>
void AddGridTriangles(int rows, int columns, TAffineVectorList& points, TAffineVectorList& normals,
                      const TSurface& surface)
{
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            TAffineVector n[4];
            const TAffineVector corner[4] = {surface(row, column, n[0]), surface(row + 1, column, n[1]),
                                             surface(row + 1, column + 1, n[2]), surface(row, column + 1, n[3])};
            for (int i : {0, 1, 2, 0, 2, 3}) {
                points.Add(corner[i]);
                normals.Add(n[i]);
            }
        }
    }
}

// A tube three units tall standing on the actor's origin, skinned to a chain of three bones
// a unit long each, and three key frames: the rest pose (also the bind pose), bent one way
// and bent the other. The actor bounces between the two bends.
void BuildBendingTube(TGLActor* actor)
{
    constexpr int kBones = 3;
    constexpr int kSides = 16;
    constexpr int kRings = 24;
    constexpr float kRadius = 0.22f;
    TSkeleton& skeleton = *actor->Skeleton();
    for (int bone = 0; bone < kBones; ++bone)
        skeleton.AddBone("segment" + std::to_string(bone), bone - 1, IdentityMatrix);
    for (float bend : {0.0f, 28.0f, -28.0f}) {
        TSkeletonFrame* frame = skeleton.Frames()->AddIdentity(kBones);
        for (int bone = 0; bone < kBones; ++bone) {
            frame->Position()->Put(bone, {0, bone == 0 ? 0.0f : 1.0f, 0});
            frame->Quaternion()->Put(bone, QuatFromAxisAngle({0, 0, 1}, bend));
        }
    }
    skeleton.ComputeInverseBindMatrices(0);

    auto* mesh = new TSkeletonMeshObject(actor->MeshObjects());
    mesh->SetMode(omTriangles);
    TAffineVectorList points, normals;
    AddGridTriangles(kRings, kSides, points, normals, [](int ring, int side, TAffineVector& normal) {
        const float angle = 2 * kPi * static_cast<float>(side) / kSides;
        normal = {std::cos(angle), 0, std::sin(angle)};
        const float y = 3.0f * static_cast<float>(ring) / kRings;
        return TAffineVector{kRadius * normal[0], y, kRadius * normal[2]};
    });
    mesh->SetBindVertices(&points);
    mesh->SetBindNormals(&normals);
    // Each ring follows the bone it lies on, blended with the neighbour across the joint
    // within half a unit of it, so the bends are smooth.
    for (int v = 0; v < points.Count(); ++v) {
        const float y = points[v][1];
        const int bone = std::min(static_cast<int>(y), kBones - 1);
        const float into = y - static_cast<float>(bone);
        int32_t bones[2] = {bone, bone};
        float weights[2] = {1, 0};
        if (into < 0.5f && bone > 0) {
            bones[1] = bone - 1;
            weights[1] = 0.5f - into;
        } else if (into > 0.5f && bone < kBones - 1) {
            bones[1] = bone + 1;
            weights[1] = into - 0.5f;
        }
        weights[0] = 1 - weights[1];
        mesh->SetVertexBones(v, bones, weights, 2);
    }
    actor->SetStartFrame(1);
    actor->SetEndFrame(2);
    actor->SetInterval(900);
    actor->SetCurrentFrame(1);
    actor->SetAnimationMode(aamBounceForward);
}

// A ball whose one morph target makes it a cube; the actor bounces between the ball
// (frame 0, a target without deltas) and the cube (frame 1).
void BuildMorphingBall(TGLActor* actor)
{
    constexpr int kStacks = 18;
    constexpr int kSlices = 28;
    constexpr float kRadius = 0.5f;
    constexpr float kCubeHalf = 0.4f;
    auto* mesh = new TMorphableMeshObject(actor->MeshObjects());
    mesh->SetMode(omTriangles);
    TAffineVectorList points, normals;
    AddGridTriangles(kStacks, kSlices, points, normals, [](int stack, int slice, TAffineVector& normal) {
        const float latitude = kPi * (static_cast<float>(stack) / kStacks - 0.5f);
        const float longitude = 2 * kPi * static_cast<float>(slice) / kSlices;
        normal = {std::cos(latitude) * std::cos(longitude), std::sin(latitude),
                  std::cos(latitude) * std::sin(longitude)};
        return TAffineVector{kRadius * normal[0], kRadius * normal[1], kRadius * normal[2]};
    });
    mesh->SetBaseVertices(&points);
    mesh->SetBaseNormals(&normals);
    TMeshMorphTarget* ball = mesh->MorphTargets()->Add("ball");
    TMeshMorphTarget* cube = mesh->MorphTargets()->Add("cube");
    for (int v = 0; v < points.Count(); ++v) {
        const TAffineVector& n = normals[v];
        // The cube's point on the same ray from the centre, and the normal of its face there.
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(n[a]) > std::fabs(n[axis]))
                axis = a;
        const float reach = kCubeHalf / std::fabs(n[axis]);
        TAffineVector face{0, 0, 0};
        face[axis] = n[axis] < 0 ? -1.0f : 1.0f;
        ball->PositionDeltas()->Add(0, 0, 0);
        ball->NormalDeltas()->Add(0, 0, 0);
        cube->PositionDeltas()->Add(reach * n[0] - points[v][0], reach * n[1] - points[v][1],
                                    reach * n[2] - points[v][2]);
        cube->NormalDeltas()->Add(face[0] - n[0], face[1] - n[1], face[2] - n[2]);
    }
    actor->SetStartFrame(0);
    actor->SetEndFrame(1);
    actor->SetInterval(750);
    actor->SetCurrentFrame(0);
    actor->SetAnimationMode(aamBounceForward);
}

// The primitives in a row along x, each turned to show its shape.
void BuildPrimitiveRow(TGLBaseSceneObject* root)
{
    constexpr float kSpacing = 1.45f;
    float x = -2.5f * kSpacing;
    auto place = [&x](TGLSceneObject* object, float y) {
        object->Position()->AssignPoint(x, y, 1.2f);
        x += kSpacing;
    };

    auto* disk = &root->AddNewChild<TGLDisk>();
    disk->SetOuterRadius(0.55f);
    disk->SetInnerRadius(0.12f);
    disk->SetSweepAngle(290);
    disk->SetSlices(32);
    disk->SetPitchAngle(25);
    disk->SetTurnAngle(25);
    Paint(disk, 0.95f, 0.75f, 0.2f);
    place(disk, 0.55f);

    auto* annulus = &root->AddNewChild<TGLAnnulus>();
    annulus->SetBottomRadius(0.5f);
    annulus->SetTopRadius(0.5f);
    annulus->SetBottomInnerRadius(0.3f);
    annulus->SetTopInnerRadius(0.3f);
    annulus->SetHeight(0.35f);
    annulus->SetSlices(32);
    annulus->SetPitchAngle(65);
    Paint(annulus, 0.3f, 0.8f, 0.45f);
    place(annulus, 0.55f);

    auto* torus = &root->AddNewChild<TGLTorus>();
    torus->SetMajorRadius(0.45f);
    torus->SetMinorRadius(0.15f);
    torus->SetRings(40);
    torus->SetSides(20);
    torus->SetPitchAngle(60);
    Paint(torus, 0.85f, 0.3f, 0.35f);
    place(torus, 0.6f);

    auto* arrow = &root->AddNewChild<TGLArrowLine>();
    arrow->SetHeight(1.2f);
    arrow->SetBottomRadius(0.07f);
    arrow->SetTopArrowHeadRadius(0.18f);
    arrow->SetTopArrowHeadHeight(0.35f);
    arrow->SetBottomArrowHeadRadius(0.18f);
    arrow->SetBottomArrowHeadHeight(0.35f);
    arrow->SetParts({alLine, alTopArrow, alBottomArrow});
    arrow->SetSlices(24);
    arrow->SetRollAngle(-35);
    Paint(arrow, 0.35f, 0.6f, 0.95f);
    place(arrow, 0.65f);

    // A five-pointed star: a concave outline for the tessellator.
    auto* polygon = &root->AddNewChild<TGLPolygon>();
    for (int corner = 0; corner < 10; ++corner) {
        const float angle = kPi / 2 + 2 * kPi * static_cast<float>(corner) / 10;
        const float radius = corner % 2 == 0 ? 0.6f : 0.25f;
        polygon->AddNode(radius * std::cos(angle), radius * std::sin(angle));
    }
    polygon->SetTurnAngle(-20);
    polygon->SetPitchAngle(20);
    Paint(polygon, 0.95f, 0.85f, 0.3f);
    place(polygon, 0.65f);

    auto* dodecahedron = &root->AddNewChild<TGLDodecahedron>();
    dodecahedron->Scale()->AssignDirection(0.7f, 0.7f, 0.7f);
    dodecahedron->SetTurnAngle(25);
    dodecahedron->SetPitchAngle(15);
    Paint(dodecahedron, 0.7f, 0.45f, 0.9f);
    place(dodecahedron, 0.6f);
}

// Round points on a rising helix coloured round the hue circle, and a smooth line of node
// colours through a few heights in front of the row.
void BuildPointsAndLines(TGLBaseSceneObject* root)
{
    auto* points = &root->AddNewChild<TGLPoints>();
    std::vector<TAffineVector> positions;
    std::vector<TVector> colors;
    constexpr int kPoints = 60;
    for (int i = 0; i < kPoints; ++i) {
        const float f = static_cast<float>(i) / kPoints;
        const float angle = 4 * kPi * f;
        positions.push_back({0.6f * std::cos(angle), 2.6f * f, 0.6f * std::sin(angle)});
        colors.push_back(Hue(f));
    }
    points->SetPositions(positions);
    points->SetColors(colors);
    points->SetSize(7);
    points->SetStyle(psRound);
    points->Position()->AssignPoint(4.1f, 0.1f, -1.2f);

    auto* lines = &root->AddNewChild<TGLLines>();
    constexpr int kNodes = 7;
    for (int i = 0; i < kNodes; ++i) {
        const float f = static_cast<float>(i) / (kNodes - 1);
        lines->AddNode({-4.2f + 8.4f * f, i % 2 == 0 ? 0.05f : 0.35f, 2.4f}, Hue(0.08f + 0.6f * f));
    }
    lines->SetSplineMode(lsmCubicSpline);
    lines->SetDivision(12);
    lines->SetNodeColors(true);
    lines->SetLineWidth(3);
}

// A hidden cube drawn five times by proxies climbing behind the row, each turned and sized
// its own way.
void BuildProxies(TGLBaseSceneObject* root)
{
    auto* master = &root->AddNewChild<TGLCube>();
    master->SetCubeWidth(0.5f);
    master->SetCubeHeight(0.5f);
    master->SetCubeDepth(0.5f);
    Paint(master, 0.3f, 0.75f, 0.85f);
    master->SetVisible(false);
    for (int i = 0; i < 5; ++i) {
        auto* proxy = &root->AddNewChild<TGLProxyObject>();
        proxy->SetMasterObject(master);
        const float f = static_cast<float>(i);
        proxy->Position()->AssignPoint(0.2f + 0.75f * f, 0.3f + 0.45f * f, -1.5f);
        proxy->SetTurnAngle(18 * f);
        proxy->SetRollAngle(10 * f);
        const float size = 0.7f + 0.12f * f;
        proxy->Scale()->AssignDirection(size, size, size);
    }
}

// A ground grid in the program's own immediate-mode OpenGL, unlit. The state it changes is
// put back: lighting is switched on once per frame by the buffer, and no object after this
// one would switch it on again.
void DrawGroundGrid(TObject*, TRenderContextInfo&)
{
    constexpr int kHalf = 5;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1);
    glBegin(GL_LINES);
    for (int i = -kHalf; i <= kHalf; ++i) {
        const float shade = i == 0 ? 0.55f : 0.3f;
        glColor3f(shade, shade, shade + 0.08f);
        glVertex3f(static_cast<float>(i), 0, -kHalf);
        glVertex3f(static_cast<float>(i), 0, kHalf);
        glVertex3f(-kHalf, 0, static_cast<float>(i));
        glVertex3f(kHalf, 0, static_cast<float>(i));
    }
    glEnd();
    glPopAttrib();
}

// Where the orbiting ball is at time t: an ellipse above the middle of the scene.
TAffineVector OrbitAt(double t)
{
    const float angle = static_cast<float>(1.7 * t) + 0.4f;
    return {2.6f * std::cos(angle), 2.9f + 0.35f * std::sin(2 * angle), -0.2f + 1.1f * std::sin(angle)};
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // Without a display, rendering runs on SDL's off-screen driver by itself.
    InstallSDLPlatform();
    try {
        TGLScene scene(nullptr);
        TGLBaseSceneObject* root = scene.ObjectRoot();

        auto* grid = &root->AddNewChild<TGLDirectOpenGL>();
        // Drawn every frame rather than compiled into a display list: with the list, the
        // leak check of sanitizer builds crashes at exit on Mesa's off-screen driver.
        grid->OnRender = DrawGroundGrid;

        auto* actor = &root->AddNewChild<TGLActor>();
        BuildBendingTube(actor);
        actor->Position()->AssignPoint(-4.3f, 0, -1.2f);
        Paint(actor, 0.9f, 0.55f, 0.3f);

        auto* morphing = &root->AddNewChild<TGLActor>();
        BuildMorphingBall(morphing);
        morphing->Position()->AssignPoint(-1.3f, 0.65f, -1.8f);
        morphing->Scale()->AssignDirection(1.3f, 1.3f, 1.3f);
        Paint(morphing, 0.85f, 0.85f, 0.92f);

        BuildPrimitiveRow(root);
        BuildPointsAndLines(root);
        BuildProxies(root);

        auto* ball = &root->AddNewChild<TGLSphere>();
        ball->SetRadius(0.2f);
        ball->SetSlices(24);
        ball->SetStacks(16);
        Paint(ball, 1, 0.9f, 0.5f);
        auto* trail = &root->AddNewChild<TGLTrail>();
        trail->SetTrailObject(ball);
        trail->SetTrailStyle(tsRibbon);
        trail->SetWidth(0.22f);
        trail->SetLifespan(1.6);
        trail->SetMaxCount(200);
        trail->SetHeadColor({1, 0.75f, 0.25f, 0.95f});
        trail->SetTailColor({0.9f, 0.2f, 0.5f, 0});

        auto* light = &root->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(-2, 6, 10);

        auto* target = &root->AddNewChild<TGLDummyCube>();
        target->Position()->AssignPoint(0, 1.5f, 0);
        auto* camera = &scene.CameraRoot()->AddNewChild<TGLCamera>();
        camera->Position()->AssignPoint(0, 4.0f, 9.0f);
        // The field of view follows the width in pixels: keep across any width the one that
        // focal length 85 gives across the default 960 pixels, so every size frames the same.
        camera->SetFocalLength(85);
        camera->SetFieldOfViewFor(static_cast<float>(options.width), camera->FieldOfViewFor(960));
        camera->SetTargetObject(target);

        // The whole time in even steps, and a last one that lands on it.
        auto placeBall = [ball](double t) {
            const TAffineVector p = OrbitAt(t);
            ball->Position()->AssignPoint(p[0], p[1], p[2]);
        };
        placeBall(0);
        for (double t = 0; t < options.time;) {
            const double next = std::min(options.time, t + kStep);
            placeBall(next);
            scene.Progress(next - t, next);
            t = next;
        }

        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(options.width);
        viewer.SetHeight(options.height);
        viewer.SetCamera(camera);
        viewer.Buffer()->SetBackgroundColor(clBlack);

        // Declared after the viewer so that its glyph texture goes while the context lives.
        auto font = std::make_unique<TGLFreeTypeFont>(nullptr);
        font->SetPixelSize(std::max(12, options.height / 26));
        auto* title = &root->AddNewChild<TGLHUDText>();
        title->SetBitmapFont(font.get());
        title->Position()->AssignPoint(16, 12, 0);
        title->SetText("Scene graph showcase\n"
                       "Skinned and morphed actors, a trail, proxies, points, a spline and solids\n"
                       "Привет, мир! Текст на кириллице и латинице");
        auto* clock = &root->AddNewChild<TGLHUDText>();
        clock->SetBitmapFont(font.get());
        clock->Position()->AssignPoint(static_cast<float>(options.width - 16),
                                       static_cast<float>(options.height - 12), 0);
        clock->SetAlignment(taRightJustify);
        clock->SetLayout(tlBottom);
        clock->ModulateColor()->SetColor(0.6f, 0.85f, 1, 1);
        char clockText[64];
        std::snprintf(clockText, sizeof clockText, "t = %.2f s\nвремя кадра", options.time);
        clock->SetText(clockText);

        viewer.Render();
        viewer.Buffer()->SaveSnapshot(options.out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "showcase: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", options.out.c_str());
    return 0;
}
