// The demo form's frame off screen at 862 x 608 (or the size DEMO_FRAME_SIZE=WxH gives),
// beside a hand-written OpenGL program that draws the same display lists, floor, stencil
// shadows and flare lines with fixed state, in the view of the README's picture. F1 (cel
// shading) and F2 (blur) frames are measured beside the plain one.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Base/RandomGenerator.h"
#include "Base/VectorGeometry.h"
#include "FloorTexture.h"
#include "FrameScript.h"
#include "GLBlur.h"
#include "GLCadencer.h"
#include "GLCelShader.h"
#include "GLContext.h"
#include "GLLensFlare.h"
#include "GLLightSource.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLSceneBuffer.h"
#include "GLShadowPlane.h"
#include "GLTexture.h"
#include "GLViewer.h"
#include "Framework/Classes.h"
#include "Framework/Graphics.h"
#include "ScriptedInput.h"
#include "SkeletonModel.h"
#include "Unit1.h"
#include "Writer3DS.h"

#include "support/RawFrame.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

// The view's size: the form's own, or DEMO_FRAME_SIZE=WxH.
int viewWidth = 862;
// main may change both sizes before Demo() first runs; the form, the read-back and the flare's
// pixel scale rely on them staying put afterwards.
int viewHeight = 608;
// Frames of the picture's script.
constexpr int kShotFrames = 220;
constexpr float kTwoPi = 6.28318530718f;

// The demo's data files in a folder of their own, which becomes the current folder; the
// form reads them once, at its creation.
std::string EnterDataFolder()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/bench-demo-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        std::abort();
    TBitmap floor;
    PaintFloorTexture(floor);
    floor.SaveToFile("1.bmp");
    const std::vector<uint8_t> bytes = Write3DS(BuildSkeleton());
    TFileStream out("skelet.3DS", fmCreate);
    out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return folder;
}

// rmdir takes only an empty folder, so the files go first. The current folder is not switched back
// here.
void RemoveDataFolder(const std::string& folder)
{
    for (const char* name : {"/1.bmp", "/skelet.3DS"})
        std::remove((folder + name).c_str());
    rmdir(folder.c_str());
}

// What the hand-written program knows of an object drawn from a display list (one of the
// scene's own, or one it compiles where the scene draws directly).
struct TRawObject {
    TMatrix matrix;
    GLuint list = 0;
    // While false the colours below are unset, and DrawObjects leaves the material of the object
    // before in force.
    bool material = false;
    TVector ambient{}, diffuse{}, specular{}, emission{};
    int shininess = 0;
};

// Follows a library reference one step. The object's own material is the answer when there is no
// library of this type or the name is not found in it.
const TGLMaterial* EffectiveMaterial(const TGLMaterial* material)
{
    if (auto* library = dynamic_cast<TGLMaterialLibrary*>(material->MaterialLibrary()))
        if (TGLLibMaterial* lib = library->FindLibMaterial(material->LibMaterialName()))
            return lib->Material();
    return material;
}

// Holds the form and what the raw program needs to draw the same picture. The constructor plays
// the script, captures the scene and compares one frame of each program; after that DemoFrame and
// RawFrame can be called in any order. Object matrices, colours, shadow and flare position are a
// snapshot from Capture, while RawFrame reads the view matrices and the light afresh.
struct TDemo {
    TDemo() : input({viewWidth, viewHeight})
    {
        const std::string folder = EnterDataFolder();
        Application.Initialize();
        form.reset(new TForm1(nullptr));
        Form1 = form.get();
        form->SetClientWidth(viewWidth);
        form->SetClientHeight(viewHeight);
        form->RecreateWnd();
        cadencer = form->GLCadencer1;
        // With manual mode and an external clock, scene time moves only when DemoFrame says so,
        // however fast the machine is.
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        cadencer->SetClockTime(0);
        cadencer->Reset();
        form->DoCreate();
        RemoveDataFolder(folder);
        RandomState = 0;
        form->Show();
        Application.ProcessMessages();
        viewer = form->GLSceneViewer1;
        // Both programs end their frame waiting for the picture.
        viewer->Buffer()->PostRender = [](TObject*) { glFinish(); };
        // The view of the README's picture, with the flare in it: the frame script's input
        // fed as the frame tool feeds it.
        const TFrameScript script = TFrameScript::Load(DEMO_SHOT_SCRIPT);
        // The clock ends at 220 / 60, about 3.67 seconds of scene time.
        for (int i = 0; i < kShotFrames; ++i) {
            const TFrameInput in = script.InputAt(i);
            input.SetHeld(in.held);
            if (in.moveCursor)
                input.PlaceCursor(in.cursorOffset);
            DemoFrame();
        }
        input.SetHeld({});
        // Has to follow the scripted frames, since it takes over display lists the scene has built
        // by then. It compiles lists without drawing, so the demo's last picture is still there
        // for ReadFrame.
        Capture(form->GLScene1->ObjectRoot());
        const std::vector<uint8_t> demoPixels = ReadFrame();
        RawFrame();
        const std::vector<uint8_t> rawPixels = ReadFrame();
        // Four bytes a pixel, alpha left out. A channel may be off by 8 of 255: 100 against 108
        // counts as equal, 100 against 109 as different. The lit count shows that the two pictures
        // did not agree merely by being black.
        for (size_t i = 0; i < rawPixels.size(); i += 4) {
            lit += demoPixels[i] + demoPixels[i + 1] + demoPixels[i + 2] > 0;
            differing += std::abs(demoPixels[i] - rawPixels[i]) > 8 || std::abs(demoPixels[i + 1] - rawPixels[i + 1]) > 8 ||
                         std::abs(demoPixels[i + 2] - rawPixels[i + 2]) > 8;
        }
    }
    // The body runs before the members are destroyed, so the global is cleared before the form is
    // freed.
    ~TDemo() { Form1 = nullptr; }

    void DemoFrame()
    {
        ++frame;
        // Computed from the frame number instead of summed up, so rounding errors do not build up
        // over a long run.
        cadencer->SetClockTime(frame / 60.0);
        cadencer->Advance();
        Application.ProcessMessages();
    }

    std::vector<uint8_t> ReadFrame()
    {
        // At 862 x 608 this is 2,096,384 bytes. With four bytes a pixel, rows of any width meet
        // OpenGL's default pack alignment without padding.
        std::vector<uint8_t> pixels(static_cast<size_t>(viewWidth) * static_cast<size_t>(viewHeight) * 4);
        TGLContext& context = *viewer->Buffer()->RenderingContext();
        context.Activate();
        glReadPixels(0, 0, viewWidth, viewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        context.Deactivate();
        return pixels;
    }

    // Visits the descendants of the object, not the object itself, and goes on below a child
    // whether or not that child was recorded.
    void Capture(TGLBaseSceneObject* object)
    {
        for (int i = 0; i < object->Count(); ++i) {
            TGLBaseSceneObject* child = object->Children(i);
            auto* cube = dynamic_cast<TGLCube*>(child);
            if (child->Visible() && (cube || (child->DisplayList() && child->DisplayList()->Handle() != 0 &&
                                              !dynamic_cast<TGLDummyCube*>(child)))) {
                TRawObject raw;
                // The absolute matrix already contains those of the parents, so the flat list can
                // be drawn without following the tree.
                raw.matrix = child->AbsoluteMatrix();
                // The cube draws directly every frame; here it gets a list of its own.
                raw.list = cube ? CompileList(cube->Geometry()) : child->DisplayList()->Handle();
                if (auto* custom = dynamic_cast<TGLCustomSceneObject*>(child)) {
                    const TGLFaceProperties* front = EffectiveMaterial(custom->Material())->FrontProperties();
                    raw.material = true;
                    raw.ambient = front->Ambient()->Color();
                    raw.diffuse = front->Diffuse()->Color();
                    raw.specular = front->Specular()->Color();
                    raw.emission = front->Emission()->Color();
                    raw.shininess = front->Shininess();
                }
                objects.push_back(raw);
            }
            Capture(child);
        }
        // This part runs again for each object visited. Reseeding the generator and clearing the
        // rays make the outcome the same as that of a single run.
        TGLShadowPlane* plane = form->GLShadowPlane1;
        floorMatrix = plane->AbsoluteMatrix();
        floorTexture = plane->Material()->Texture()->Handle().Handle();
        // Row 2 is the plane's own z axis in world space, the direction the floor quad's normal
        // has in RawFrame. A fourth component of 0 makes it a direction.
        TVector normal = V4Normalize3(floorMatrix[2]);
        normal[3] = 0;
        shadow = MatShadow(plane->AbsolutePosition(), normal, form->GLLightSource1->AbsolutePosition());
        flareAt = viewer->Buffer()->WorldToScreen(form->GLLensFlare1->AbsolutePosition());
        RandomState = 1465;
        rays.clear();
        // 1280 ray lengths in pixels: odd entries are scaled by 300, even ones by 200.
        for (int i = 0; i < 20 * 64; ++i)
            rays.push_back(static_cast<float>(RandomReal()) * ((i & 1) ? 300 : 200));
    }

    // The handle stays in ownLists because TRawObject keeps just the list's number. No colours are
    // recorded, so one list serves both the lit pass and the black shadow pass.
    GLuint CompileList(const TPrimitiveGeometry& geometry)
    {
        TGLContext& context = *viewer->Buffer()->RenderingContext();
        context.Activate();
        ownLists.emplace_back(std::make_unique<TGLListHandle>());
        ownLists.back()->Allocate();
        const GLuint list = ownLists.back()->Handle();
        glNewList(list, GL_COMPILE);
        for (const TPrimitiveBatch& batch : geometry) {
            glBegin(batch.Mode);
            for (const TPrimitiveVertex& v : batch.Vertices) {
                if (batch.Normals)
                    glNormal3fv(v.Normal.data());
                glVertex3fv(v.Position.data());
            }
            glEnd();
        }
        glEndList();
        context.Deactivate();
        return list;
    }

    // Multiplies each object's matrix onto the one in force: the view in the lit pass, the view
    // with the shadow projection in the second. The shadow pass leaves colours out, as it draws
    // with one flat colour.
    void DrawObjects(bool colours)
    {
        for (const TRawObject& o : objects) {
            glPushMatrix();
            glMultMatrixf(o.matrix[0].data());
            if (colours && o.material) {
                glMaterialfv(GL_FRONT, GL_AMBIENT, o.ambient.data());
                glMaterialfv(GL_FRONT, GL_DIFFUSE, o.diffuse.data());
                glMaterialfv(GL_FRONT, GL_SPECULAR, o.specular.data());
                glMaterialfv(GL_FRONT, GL_EMISSION, o.emission.data());
                glMateriali(GL_FRONT, GL_SHININESS, o.shininess);
            }
            glCallList(o.list);
            glPopMatrix();
        }
    }

    // The same frame without the scene graph: lit lists, the textured floor marking the
    // stencil, the casters flattened onto it, the flare's glow, streaks, rays and ring.
    void RawFrame()
    {
        // Uses the viewer's own context, where the scene's display lists and the floor texture can
        // be used by number.
        TGLContext& context = *viewer->Buffer()->RenderingContext();
        context.Activate();
        BeginRawLitFrame(viewWidth, viewHeight);
        glDisable(GL_STENCIL_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(viewer->Buffer()->ProjectionMatrix()[0].data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(viewer->Buffer()->ModelViewMatrix()[0].data());
        const TVector lightPosition = form->GLLightSource1->AbsolutePosition();
        glEnable(GL_LIGHT0);
        // OpenGL transforms the position by the model-view matrix in force at this call, so the
        // view must be loaded first for a world position to be right.
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition.data());
        DrawObjects(true);

        glPushMatrix();
        glMultMatrixf(floorMatrix[0].data());
        // Stays off for the shadows and the flare too, whose faces may turn either way.
        glDisable(GL_CULL_FACE);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 1);
        // The floor writes 1 into the stencil wherever it covers a pixel, even where an object in
        // front hides it.
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        const TVector white{1, 1, 1, 1}, grey{0.2f, 0.2f, 0.2f, 1}, black{0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black.data());
        glBindTexture(GL_TEXTURE_2D, floorTexture);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The coordinates run from 0 to 8 over 90 units, so one step of the texture covers 11.25
        // units.
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glTexCoord2f(8, 8);
        glVertex3f(45, 45, 0);
        glTexCoord2f(0, 8);
        glVertex3f(-45, 45, 0);
        glTexCoord2f(0, 0);
        glVertex3f(-45, -45, 0);
        glTexCoord2f(8, 0);
        glVertex3f(45, -45, 0);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glPopMatrix();

        glPushMatrix();
        // The floor's matrix has been popped because this one works on world positions. Each
        // caster goes to its place in the world first and is then flattened.
        glMultMatrixf(shadow[0].data());
        glDisable(GL_LIGHTING);
        glColor4f(0, 0, 0, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glStencilFunc(GL_EQUAL, 1, 1);
        // The first shadow fragment to pass resets the pixel to 0, so overlapping casters darken
        // it once and nothing falls outside the floor. A fragment that fails the depth test keeps
        // the mark.
        glStencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
        // Pulls the shadows slightly towards the viewer; they lie in the floor's plane and would
        // otherwise compete with it in the depth test.
        glPolygonOffset(-1, -1);
        glEnable(GL_POLYGON_OFFSET_FILL);
        DrawObjects(false);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_STENCIL_TEST);
        glPopMatrix();

        DrawFlare();
        // Shown as the demo's frame is: waited for, then swapped (a window driver's copy).
        glFinish();
        context.SwapFrame();
        context.Deactivate();
    }

    // Draws in window pixels around flareAt, adding light to the picture. It counts on lighting
    // being off, as the shadow pass leaves it, so that the vertex colours apply.
    void DrawFlare()
    {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        const auto width = static_cast<float>(viewWidth), height = static_cast<float>(viewHeight);
        glScalef(2 / width, 2 / height, 1);
        // Applied to vertices before the scale. At 862 x 608 a flare at (431, 304) lands on 0, 0,
        // the middle, and one at (862, 608) on 1, 1, the corner.
        glTranslatef(flareAt[0] - width * 0.5f, flareAt[1] - height * 0.5f, 0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        const float size = 200;
        glBegin(GL_TRIANGLE_FAN);
        glColor4f(1, 1, 0.8f, 0.3f);
        glVertex2f(0, 0);
        // Alpha 0 at the rim lets the glow fade out from 0.3 at the centre.
        glColor4f(1, 0.2f, 0, 0);
        for (int i = 0; i < 64; ++i) {
            const float a = kTwoPi * static_cast<float>(i) / 64;
            glVertex2f(size * std::cos(a), size * std::sin(a));
        }
        glEnd();
        glEnable(GL_LINE_SMOOTH);
        glLineWidth(2);
        glBegin(GL_LINES);
        for (int i = 0; i < 8; ++i) {
            const float a = kTwoPi * static_cast<float>(i) / 8;
            glColor4f(1, 1, 1, 0.2f);
            glVertex2f(0, 0);
            glColor4f(0.2f, 0, 1, 0);
            glVertex2f(300 * std::cos(a), 300 * std::sin(a));
        }
        glEnd();
        glDisable(GL_LINE_SMOOTH);
        glLineWidth(1);
        glBegin(GL_LINES);
        for (size_t i = 0; i < rays.size(); ++i) {
            const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(rays.size());
            // A ray adds very little by itself; the brightness comes from 1280 of them overlapping
            // near the centre.
            glColor4f(1, 0.8f, 0.5f, 0.05f);
            glVertex2f(0, 0);
            glColor4f(0.5f, 0.2f, 0, 0);
            glVertex2f(rays[i] * std::cos(a), rays[i] * std::sin(a));
        }
        glEnd();
        const float w = size / 15;
        glBegin(GL_QUADS);
        for (int i = 0; i < 64; ++i) {
            const float a0 = kTwoPi * static_cast<float>(i) / 64;
            const float a1 = kTwoPi * static_cast<float>(i + 1) / 64;
            const float x0 = 0.6f * std::cos(a0);
            const float y0 = 0.6f * std::sin(a0);
            const float x1 = 0.6f * std::cos(a1);
            const float y1 = 0.6f * std::sin(a1);
            // Two bands share the bright middle circle at 0.6 * 200 = 120 pixels and fade to
            // nothing at 112 and 128, since w is 13.33. They wind in opposite directions, so
            // culling would drop one of them.
            for (float outer : {size - w, size + w}) {
                glColor4f(1, 0.2f, 0, 0);
                glVertex2f(x0 * outer, y0 * outer);
                glColor4f(0.5f, 0.2f, 0, 0.1f);
                glVertex2f(x0 * size, y0 * size);
                glVertex2f(x1 * size, y1 * size);
                glColor4f(1, 0.2f, 0, 0);
                glVertex2f(x1 * outer, y1 * outer);
            }
        }
        glEnd();
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_BLEND);
        // Depth writes must be on again before the next frame, because glClear leaves the depth
        // buffer alone while they are masked.
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }

    TScriptedInput input;
    std::unique_ptr<TForm1> form;
    TGLCadencer* cadencer = nullptr;
    TGLSceneViewer* viewer = nullptr;
    int frame = 0;
    std::vector<TRawObject> objects;
    // Declared after form, so these lists are released while the form still exists.
    std::vector<std::unique_ptr<TGLListHandle>> ownLists;
    TMatrix floorMatrix{}, shadow{};
    GLuint floorTexture = 0;
    TVector flareAt{};
    std::vector<float> rays;
    int lit = 0;
    int differing = 0;
};

// Built on the first call, which the benchmarks make ahead of their timed loops, so the setup is
// not measured. The object is not deleted, so its destructor does not run at exit.
TDemo& Demo()
{
    static TDemo* demo = new TDemo;
    return *demo;
}

// Runs a demo frame with the cel shader and the blur as given.
void BM_DemoFrame(benchmark::State& state)
{
    TDemo& d = Demo();
    // Argument 0 is the plain frame, 1 the cel shader, 2 the blur. Both are switched off after the
    // loop so that later benchmarks start from the plain frame.
    d.form->GLCelShader1->SetEnabled(state.range(0) == 1);
    d.form->GLBlur1->SetVisible(state.range(0) == 2);
    for (auto _ : state)
        d.DemoFrame();
    d.form->GLCelShader1->SetEnabled(false);
    d.form->GLBlur1->SetVisible(false);
}

// Does not move the scene's clock, so repeated frames redraw the same moment.
void BM_RawFrame(benchmark::State& state)
{
    TDemo& d = Demo();
    for (auto _ : state)
        d.RawFrame();
}

// Both frames alternately, so that drift of the machine affects both alike; reports the
// ratio of their total times and how far their pictures differ.
void BM_DemoOverRaw(benchmark::State& state)
{
    TDemo& d = Demo();
    // These counts come from the single comparison made in TDemo's constructor, not from the
    // frames timed here.
    state.counters["lit_pixels"] = d.lit;
    state.counters["differing_pixels"] = d.differing;
    RunSideBySide(state, [&] { d.DemoFrame(); }, [&] { d.RawFrame(); }, "demo", "raw");
}

// Wall-clock time is used because frames wait in glFinish, which processor time need not show.
BENCHMARK(BM_DemoFrame)->ArgName("key")->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoOverRaw)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The size has to be settled before any benchmark creates the form. "800x600" fills both
    // numbers; "800" fills one and ends the program with code 2.
    if (const char* size = std::getenv("DEMO_FRAME_SIZE"))
        if (std::sscanf(size, "%dx%d", &viewWidth, &viewHeight) != 2 || viewWidth < 1 || viewHeight < 1) {
            std::fprintf(stderr, "DEMO_FRAME_SIZE must be WxH, not \"%s\"\n", size);
            return 2;
        }
    return RunHeadlessBenchmarks(argc, argv);
}
