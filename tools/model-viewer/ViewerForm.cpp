#include "ViewerForm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Base/VectorGeometry.h"
#include "FileFormats/GLFile3DS.h"
#include "FileFormats/GLFileGLTF.h"
#include "GLActor.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLCelShader.h"
#include "GLFreeTypeFont.h"
#include "GLHUDObjects.h"
#include "GLLightSource.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLScene.h"
#include "GLSkeleton.h"
#include "GLVectorFileObjects.h"
#include "GLViewer.h"

using namespace vornek;

namespace {

// Dark neutral grey, RGB 64 64 64.
constexpr TColor kBackground = 0x404040;
// Degrees of orbit per pixel dragged.
constexpr float kDragSpeed = 0.5f;
// Each wheel notch moves the camera by this factor of its distance.
constexpr float kWheelFactor = 0.9f;
constexpr float kMinDistance = 1.2f;
constexpr float kMaxDistance = 20;
constexpr float kMaxElevation = 89;
// Seconds between caption updates.
constexpr double kCaptionPeriod = 0.5;
// The corner text: its font's size and its top-left corner, in pixels.
constexpr int kInfoPixelSize = 13;
constexpr float kInfoMargin = 6;

// Keeps what follows the last slash: "models/a.3ds" gives "a.3ds", and a name without a slash is
// returned whole.
std::string BaseName(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

template <class T>
T* NewComponent(TComponent* owner, const char* name)
{
    T* component = new T(owner);
    component->SetName(name);
    // Set up as if read from a stored form; the form's constructor ends the reading state.
    component->BeginLoading();
    return component;
}

// A scene object the form names, made as the last child of parent, which owns it.
template <class T>
T* NewSceneObject(TComponent* owner, const char* name, TGLBaseSceneObject* parent)
{
    T& object = parent->AddNewChild<T>(owner);
    object.SetName(name);
    object.BeginLoading();
    return &object;
}

} // namespace

TModelViewerForm::TModelViewerForm(TComponent* owner) : TForm(owner)
{
    SetName("ModelViewerForm");
    SetCaption("model-viewer");
    SetClientWidth(800);
    SetClientHeight(600);
    OnKeyDown = [this](TObject*, Word& key, TShiftState) { FormKeyDown(key); };
    ComposeScene();
    ComposeWindow();
    // Runs after both compose steps, so the links between components are set by the time any of
    // them is told that loading has ended.
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded();
}

void TModelViewerForm::ComposeScene()
{
    GLCelShader1 = NewComponent<TGLCelShader>(this, "GLCelShader1");
    GLCelShader1->SetEnabled(false);
    GLCelShader1->SetCelShaderOptions({csoOutlines});
    GLCelShader1->SetOutlineWidth(3);

    // The model's own material carries the cel shader; the materials of its face groups
    // are drawn inside it.
    GLMaterialLibrary1 = NewComponent<TGLMaterialLibrary>(this, "GLMaterialLibrary1");
    TGLLibMaterial* modelMat = GLMaterialLibrary1->Materials()->Add();
    modelMat->SetName("modelViewerMat");
    modelMat->Material()->FrontProperties()->Diffuse()->SetColor(0.8f, 0.8f, 0.8f, 1);
    modelMat->SetShader(GLCelShader1);

    GLScene1 = NewComponent<TGLScene>(this, "GLScene1");
    TGLBaseSceneObject* root = GLScene1->ObjectRoot();
    GLDummyCube1 = NewSceneObject<TGLDummyCube>(this, "GLDummyCube1", root);

    // An actor, so that the skins, morph targets and animations of a file play. It is
    // centred and scaled through its own transformation rather than by moving its vertices,
    // which its poses would write over.
    GLActor1 = NewSceneObject<TGLActor>(this, "GLActor1", root);
    GLActor1->Material()->SetMaterialLibrary(GLMaterialLibrary1);
    GLActor1->Material()->SetLibMaterialName("modelViewerMat");
    GLActor1->SetMaterialLibrary(GLMaterialLibrary1);
    GLActor1->SetIgnoreMissingTextures(true);

    // The corner text, drawn after the model. Without its font the caption alone shows
    // what it would.
    GLFreeTypeFont1 = NewComponent<TGLFreeTypeFont>(this, "GLFreeTypeFont1");
    GLFreeTypeFont1->SetPixelSize(kInfoPixelSize);
    GLHUDText1 = NewSceneObject<TGLHUDText>(this, "GLHUDText1", root);
    GLHUDText1->Position()->AssignPoint(kInfoMargin, kInfoMargin, 0);
    try {
        GLFreeTypeFont1->LineHeight();
        GLHUDText1->SetBitmapFont(GLFreeTypeFont1);
    } catch (const EGLFont& e) {
        std::fprintf(stderr, "model-viewer: %s; the view shows no text\n", e.what());
    }

    GLCamera1 = NewSceneObject<TGLCamera>(this, "GLCamera1", GLScene1->CameraRoot());
    GLCamera1->SetTargetObject(GLDummyCube1);
    GLCamera1->SetDepthOfView(100);
    GLCamera1->SetFocalLength(50);

    GLLightSource1 = NewSceneObject<TGLLightSource>(this, "GLLightSource1", GLCamera1);
    GLLightSource1->SetLightStyle(lsOmni);
    GLLightSource1->SetConstAttenuation(1);
    GLLightSource1->SetSpotCutOff(180);
    SetOrbit(azimuth_, elevation_, distance_);

    GLCadencer1 = NewComponent<TGLCadencer>(this, "GLCadencer1");
    GLCadencer1->SetScene(GLScene1);
    // Still until StartAnimating: a single frame is rendered on request.
    GLCadencer1->SetMode(cmManual);
    GLCadencer1->OnProgress = [this](TObject*, double, double newTime) { Progress(newTime); };
}

void TModelViewerForm::ComposeWindow()
{
    GLSceneViewer1 = NewComponent<TGLSceneViewer>(this, "GLSceneViewer1");
    GLSceneViewer1->SetParent(this);
    GLSceneViewer1->SetAlign(alClient);
    GLSceneViewer1->SetCamera(GLCamera1);
    GLSceneViewer1->Buffer()->SetBackgroundColor(kBackground);
    // Models come with either winding; both sides are drawn.
    GLSceneViewer1->Buffer()->SetFaceCulling(false);
    GLSceneViewer1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        ViewerMouseDown(button, x, y);
    };
    GLSceneViewer1->OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) { ViewerMouseMove(shift, x, y); };
    GLSceneViewer1->OnMouseWheel = [this](TObject*, TShiftState, int wheelDelta, TPoint, bool& handled) {
        ViewerMouseWheel(wheelDelta, handled);
    };
}

void TModelViewerForm::LoadModel(const std::string& fileName)
{
    fileName_ = fileName;
    // The materials of a model shown before go with it: a new model's material of the
    // same name would otherwise take the old one's texture.
    GLActor1->MeshObjects()->Clear();
    // So do its skeleton and animations, which a file without them would leave in place.
    GLActor1->SwitchToKeyedAnimation(-1);
    GLActor1->KeyedAnimations().clear();
    GLActor1->Skeleton()->Clear();
    TGLLibMaterials* materials = GLMaterialLibrary1->Materials();
    for (int i = materials->Count() - 1; i >= 0; --i)
        if (materials->Items(i)->Name() != "modelViewerMat")
            materials->Delete(i);
    GLActor1->LoadFromFile(fileName);
    // The first animation plays from its start, over and over; a file without animations
    // leaves the actor still.
    const bool animated = !GLActor1->KeyedAnimations().empty();
    GLActor1->SetAnimationMode(animated ? aamLoop : aamNone);
    GLActor1->SwitchToKeyedAnimation(animated ? 0 : -1);
    FitModel();
    UpdateCaption(0);
}

void TModelViewerForm::FitModel()
{
    TAffineVector min, max;
    GLActor1->GetExtents(min, max);
    const float radius = V3Length(V3Sub(max, min)) / 2;
    GLActor1->Scale()->SetVec4({1, 1, 1, 0});
    GLActor1->Position()->SetVec4({0, 0, 0, 1});
    // An empty or degenerate model keeps its size and place.
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    const float k = 1 / radius;
    GLActor1->Scale()->SetVec4({k, k, k, 0});
    GLActor1->Position()->SetVec4(
        {-(min[0] + max[0]) / 2 * k, -(min[1] + max[1]) / 2 * k, -(min[2] + max[2]) / 2 * k, 1});
}

void TModelViewerForm::StartAnimating() { GLCadencer1->SetMode(cmASAP); }

bool TModelViewerForm::Animated() const { return !GLActor1->KeyedAnimations().empty(); }

void TModelViewerForm::SetAnimationPaused(bool paused)
{
    if (Animated())
        GLActor1->SetAnimationMode(paused ? aamNone : aamLoop);
}

bool TModelViewerForm::AnimationPaused() const { return GLActor1->AnimationMode() == aamNone; }

void TModelViewerForm::NextAnimation()
{
    const int count = static_cast<int>(GLActor1->KeyedAnimations().size());
    if (count > 0)
        GLActor1->SwitchToKeyedAnimation((GLActor1->CurrentKeyedAnimation() + 1) % count);
}

void TModelViewerForm::SetAnimationTime(double seconds)
{
    const int index = GLActor1->CurrentKeyedAnimation();
    if (index < 0)
        return;
    // The animation loops, so a time past its end is that far into a later round.
    const double duration = GLActor1->KeyedAnimations()[static_cast<size_t>(index)].Duration();
    GLActor1->SetAnimationTime(duration > 0 ? std::fmod(seconds, duration) : 0);
}

void TModelViewerForm::SetCelShading(bool on) { GLCelShader1->SetEnabled(on); }

bool TModelViewerForm::CelShading() const { return GLCelShader1->Enabled(); }

void TModelViewerForm::SetWireframe(bool on)
{
    wireframe_ = on;
    // Every face group applies its own library material, so each one draws in the mode.
    const TPolygonMode mode = on ? pmLines : pmFill;
    TGLLibMaterials* materials = GLMaterialLibrary1->Materials();
    for (int i = 0; i < materials->Count(); ++i) {
        materials->Items(i)->Material()->FrontProperties()->SetPolygonMode(mode);
        materials->Items(i)->Material()->BackProperties()->SetPolygonMode(mode);
    }
    GLActor1->SignalStructureChange();
}

void TModelViewerForm::SetOrbit(float azimuth, float elevation, float distance)
{
    // fmod keeps the sign, so the stored azimuth lies between -360 and 360, both excluded: 370
    // becomes 10 and -370 becomes -10.
    azimuth_ = std::fmod(azimuth, 360.0f);
    elevation_ = std::clamp(elevation, -kMaxElevation, kMaxElevation);
    distance_ = std::clamp(distance, kMinDistance, kMaxDistance);
    const float a = DegreesToRadians(azimuth_);
    const float e = DegreesToRadians(elevation_);
    // Spherical to Cartesian with Y up; azimuth 0 lies on the positive Z axis. The defaults of 30
    // degrees, 20 degrees and 2.2 give about (1.03, 0.75, 1.79).
    GLCamera1->Position()->SetVec4(
        {distance_ * std::cos(e) * std::sin(a), distance_ * std::sin(e), distance_ * std::cos(e) * std::cos(a), 1});
}

void TModelViewerForm::UpdateCaption(float framesPerSecond)
{
    const std::string name = BaseName(fileName_);
    const int triangles = GLActor1->MeshObjects()->TriangleCount();
    SetCaption(Format("%s - %d triangles - %.1f fps", name.c_str(), triangles, framesPerSecond));
    GLHUDText1->SetText(Format("%s\n%d triangles\n%.1f fps", name.c_str(), triangles, framesPerSecond));
}

void TModelViewerForm::ViewerMouseDown(TMouseButton button, int x, int y)
{
    // Records where the drag starts, so the first move is measured from the press.
    if (button == mbLeft)
        lastMouse_ = {x, y};
}

void TModelViewerForm::ViewerMouseMove(TShiftState shift, int x, int y)
{
    if (shift & ssLeft) {
        // Ten pixels to the right lower the azimuth by 5 degrees, and ten pixels down raise the
        // elevation by 5.
        SetOrbit(azimuth_ - kDragSpeed * static_cast<float>(x - lastMouse_.X),
                 elevation_ + kDragSpeed * static_cast<float>(y - lastMouse_.Y), distance_);
        GLSceneViewer1->Invalidate();
    }
    // Updated without the button too, so each move is measured from the one before it.
    lastMouse_ = {x, y};
}

void TModelViewerForm::ViewerMouseWheel(int wheelDelta, bool& handled)
{
    // A notch is a delta of 120. One notch forward takes 2.2 to 1.98, one back takes it to about
    // 2.44, and smaller deltas give a proportionate fraction of the step. SetOrbit applies the
    // limits.
    SetOrbit(azimuth_, elevation_, distance_ * std::pow(kWheelFactor, static_cast<float>(wheelDelta) / 120));
    GLSceneViewer1->Invalidate();
    handled = true;
}

void TModelViewerForm::FormKeyDown(Word& key)
{
    if (key == VK_F1)
        SetCelShading(!CelShading());
    else if (key == 'F')
        SetWireframe(!Wireframe());
    else if (key == VK_SPACE)
        SetAnimationPaused(!AnimationPaused());
    else if (key == 'N')
        NextAnimation();
    else if (key == VK_ESCAPE)
        Close();
    GLSceneViewer1->Invalidate();
}

void TModelViewerForm::Progress(double newTime)
{
    GLSceneViewer1->Invalidate();
    // The statistics are reset after each caption update, so the rate shown covers the time since
    // the previous update and not the whole run.
    if (newTime - lastCaptionTime_ >= kCaptionPeriod) {
        lastCaptionTime_ = newTime;
        UpdateCaption(GLSceneViewer1->Buffer()->FramesPerSecond());
        GLSceneViewer1->Buffer()->ResetFrameStats();
    }
}
