#include "Unit1.h"

#include "Base/RandomGenerator.h"
#include "DemoTexts.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLGeomObjects.h"
#include "GLLightSource.h"
#include "GLNavigator.h"
#include "GLObjects.h"
#include "GLPolyhedron.h"
#include "GLScene.h"
#include "GLViewer.h"
#include "Keyboard.h"
#include "Platform/Dialogs.h"

TForm1* Form1 = nullptr;

namespace {

// Scene units per second.
constexpr double kMoveSpeed = 10;

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner)
{
    SetName("Form1");
    SetCaption("Vornek[software]");
    SetBounds(224, 240, 870, 640);
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

    ComposeScene();
    ComposeWindow();
    ComposeControls();
    EndLoading();
}

template <class T>
T* TForm1::NewComponent(const char* name)
{
    T* component = new T(this);
    component->SetName(name);
    component->BeginLoading();
    return component;
}

template <class T>
T* TForm1::NewSceneObject(const char* name, TGLBaseSceneObject* parent, const TVector& position)
{
    T* object = NewComponent<T>(name);
    parent->AddChild(object);
    object->Position()->SetVec4(position);
    return object;
}

void TForm1::ComposeScene()
{
    GLScene1 = NewComponent<TGLScene>("GLScene1");
    TGLBaseSceneObject* root = GLScene1->ObjectRoot();

    GLDummyCube1 = NewSceneObject<TGLDummyCube>("GLDummyCube1", root, {40, 3, 0, 1});
    GLDummyCube1->SetCubeSize(1);

    GLIcosahedron1 = NewSceneObject<TGLIcosahedron>("GLIcosahedron1", GLDummyCube1, {0, 0, 4, 1});

    GLCylinder1 = NewSceneObject<TGLCylinder>("GLCylinder1", GLDummyCube1, {0, 0, 7, 1});
    GLCylinder1->SetBottomRadius(0.5f);
    GLCylinder1->SetHeight(1);
    GLCylinder1->SetTopRadius(0.5f);

    GLCone1 = NewSceneObject<TGLCone>("GLCone1", GLDummyCube1, {0, 0, 9, 1});
    GLCone1->SetBottomRadius(0.5f);
    GLCone1->SetHeight(1);

    GLSphere1 = NewSceneObject<TGLSphere>("GLSphere1", GLDummyCube1, {0, 0, 13, 1});
    GLSphere1->SetRadius(0.5f);

    GLCube1 = NewSceneObject<TGLCube>("GLCube1", GLDummyCube1, {0, 0, 16, 1});

    GLFrustrum1 = NewSceneObject<TGLFrustrum>("GLFrustrum1", GLDummyCube1, {0, 0, 18, 1});

    GLLightSource1 = NewSceneObject<TGLLightSource>("GLLightSource1", root, {20, 20, 0, 1});
    GLLightSource1->SetConstAttenuation(1);
    GLLightSource1->SetLightStyle(lsOmni);
    GLLightSource1->SetSpotCutOff(180);

    // Direction and Up are not stored: the camera keeps the ones it is made with.
    GLCamera1 = NewSceneObject<TGLCamera>("GLCamera1", GLScene1->CameraRoot(), {10, 10, 8, 1});
    GLCamera1->SetDepthOfView(100);
    GLCamera1->SetFocalLength(53.60340118408203f);
}

void TForm1::ComposeWindow()
{
    GLSceneViewer1 = NewComponent<TGLSceneViewer>("GLSceneViewer1");
    GLSceneViewer1->SetParent(this);
    GLSceneViewer1->SetAlign(alClient);
    GLSceneViewer1->SetCamera(GLCamera1);
    GLSceneViewer1->Buffer()->SetBackgroundColor(clBlack);
    // The viewer's field of view is not a setting of its own: the stored 160 degrees are
    // the camera's focal length over the viewer's 608 pixels.
}

void TForm1::ComposeControls()
{
    GLCadencer1 = NewComponent<TGLCadencer>("GLCadencer1");
    GLCadencer1->SetScene(GLScene1);
    GLCadencer1->OnProgress = [this](TObject* sender, double deltaTime, double newTime) {
        GLCadencer1Progress(sender, deltaTime, newTime);
    };

    GLNavigator1 = NewComponent<TGLNavigator>("GLNavigator1");
    GLNavigator1->SetMoveUpWhenMovingForward(false);
    GLNavigator1->SetInvertHorizontalSteeringWhenUpsideDown(false);
    GLNavigator1->VirtualUp()->SetVec4({0, 1, 0, 1});
    GLNavigator1->SetMovingObject(GLCamera1);
    GLNavigator1->SetUseVirtualUp(true);
    GLNavigator1->SetAutoUpdateObject(true);
    GLNavigator1->SetMaxAngle(90);
    GLNavigator1->SetMinAngle(-90);
    GLNavigator1->SetAngleLock(false);

    GLUserInterface1 = NewComponent<TGLUserInterface>("GLUserInterface1");
    GLUserInterface1->SetInvertMouse(false);
    GLUserInterface1->SetMouseSpeed(16);
    GLUserInterface1->SetGLNavigator(GLNavigator1);
}

void TForm1::EndLoading()
{
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded();
}

void TForm1::FormCreate(TObject* Sender)
{
    GLUserInterface1->SetLookActive(true);
    RandomizeState();
}

void TForm1::GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime)
{
    HandleKeys(deltaTime);
    GLUserInterface1->ApplyLook();
    // Read after ApplyLook has recentred the cursor: a movement acts on the next step.
    GLUserInterface1->SampleCursor();
    GLSceneViewer1->Invalidate();
}

void TForm1::HandleKeys(double deltaTime)
{
    // Keys by the character they type in the current layout; several act in one step.
    if (KeyIsDown('W') || KeyIsDown('Z'))
        GLCamera1->Move(static_cast<float>(deltaTime * kMoveSpeed));
    if (KeyIsDown('S'))
        GLCamera1->Move(static_cast<float>(-deltaTime * kMoveSpeed));
    if (KeyIsDown('A'))
        GLCamera1->Slide(static_cast<float>(-deltaTime * kMoveSpeed));
    if (KeyIsDown('D'))
        GLCamera1->Slide(static_cast<float>(deltaTime * kMoveSpeed));
    // The left button gives mouse look to the skeleton; until the skeleton is on the form,
    // nothing is steered while it is held.
    GLNavigator1->SetMovingObject(KeyIsDown(VK_LBUTTON) ? nullptr : GLCamera1);
    if (KeyIsDown(VK_ESCAPE))
        Close();
}

void TForm1::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift) {}

void TForm1::FormClose(TObject* Sender, TCloseAction& Action)
{
    MessageBox(Application.Handle(), ClosingText, "Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
}
