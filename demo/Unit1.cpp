/*
 * Builds the demo's window and 3D scene in code and drives them from the keyboard and mouse. The
 * constructor composes materials, scene, viewer and controls in that order, holding each component
 * in a loading state until all are linked; FormCreate then loads the floor picture and the
 * skeleton from disk. From there the cadencer sets the pace: each progress step handles the held
 * keys, applies the mouse look and asks the viewer to redraw. Key-down events handle the switches
 * that must act once per press, and the parts share state through the form's component pointers.
 */
#include "Unit1.h"

#include "Base/RandomGenerator.h"
#include "DemoTexts.h"
#include "FileFormats/GLFile3DS.h"
#include "GLBlur.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLCelShader.h"
#include "GLGeomObjects.h"
#include "GLLensFlare.h"
#include "GLLightSource.h"
#include "GLMaterialLibrary.h"
#include "GLNavigator.h"
#include "GLObjects.h"
#include "GLPolyhedron.h"
#include "GLScene.h"
#include "GLShadowPlane.h"
#include "GLTexture.h"
#include "GLTree.h"
#include "GLVectorFileObjects.h"
#include "GLViewer.h"
#include "Keyboard.h"
#include "Platform/Dialogs.h"

using namespace vornek;

// Null at start; the main program passes it to Application.CreateForm.
TForm1* Form1 = nullptr;

namespace {

// Scene units per second.
constexpr double kMoveSpeed = 10;
// Degrees per second.
constexpr double kTurnSpeed = 30;
// R draws tree seeds below this.
constexpr int kSeedRange = 6000;
// The single-precision cosine of 90 degrees, as stored for objects pitched by 90 degrees.
constexpr float kCos90 = -4.371139e-8f;
// A direction of +z pitched by 90 degrees, so the object faces up the y axis.
constexpr TVector kPitchedDirection = {0, 1, kCos90, 0};
// Stays exactly perpendicular to kPitchedDirection: the dot product is 1 * kCos90 + kCos90 * -1 =
// 0.
constexpr TVector kPitchedUp = {0, kCos90, -1, 0};

} // namespace

// The order of the Compose calls matters, since each uses pointers set by an earlier one: the free
// form takes the material library, the viewer takes the camera, and the cadencer and navigator
// take the scene and the camera. EndLoading must stay last, as the property values are meant to be
// set while loading.
TForm1::TForm1(TComponent* owner) : TForm(owner)
{
    SetName("Form1");
    SetCaption("Vornek[software]");
    SetBounds(224, 240, 870, 640);
    // FormCreate uses the floor, the free form and the mouse interface, so it must not run before
    // the Compose methods have made them.
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnKeyDown = [this](TObject* sender, Word& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

    ComposeMaterials();
    ComposeScene();
    ComposeWindow();
    ComposeControls();
    EndLoading();
}

// Makes a component with the form as its owner, which is how EndLoading finds it again. It comes
// back still loading, so the caller can set its properties before Loaded is called.
template <class T>
T* TForm1::NewComponent(const char* name)
{
    T* component = new T(this);
    component->SetName(name);
    component->BeginLoading();
    return component;
}

// The scene object counterpart of NewComponent. The parent must exist already, so a group is made
// before its members. The position is a point, with 1 as its fourth part, and is relative to the
// parent.
template <class T>
T* TForm1::NewSceneObject(const char* name, TGLBaseSceneObject* parent, const TVector& position)
{
    // The form names and streams it; the parent owns it in the tree.
    T& object = parent->AddNewChild<T>(this);
    object.SetName(name);
    object.BeginLoading();
    object.Position()->SetVec4(position);
    return &object;
}

// The shader comes first because skeletonMat is given a pointer to it.
void TForm1::ComposeMaterials()
{
    GLCelShader1 = NewComponent<TGLCelShader>("GLCelShader1");
    // Off until F1 is pressed; FormKeyDown flips it.
    GLCelShader1->SetEnabled(false);
    GLCelShader1->SetCelShaderOptions({csoOutlines});
    GLCelShader1->SetOutlineWidth(3);

    GLMaterialLibrary1 = NewComponent<TGLMaterialLibrary>("GLMaterialLibrary1");
    TGLLibMaterial* skeletonMat = GLMaterialLibrary1->Materials()->Add();
    skeletonMat->SetName("skeletonMat");
    TGLFaceProperties* front = skeletonMat->Material()->FrontProperties();
    front->Ambient()->SetColor(243 / 255.0f, 6 / 255.0f, 0, 1);
    front->Diffuse()->SetColor(178 / 255.0f, 178 / 255.0f, 180 / 255.0f, 1);
    skeletonMat->SetTag(0);
    // Ties the outlines to this material, so F1 changes the free form that uses it and not the
    // rest of the scene.
    skeletonMat->SetShader(GLCelShader1);
}

void TForm1::ComposeScene()
{
    GLScene1 = NewComponent<TGLScene>("GLScene1");
    TGLBaseSceneObject* root = GLScene1->ObjectRoot();

    // Carries the row of sample solids. Their positions add to its own: the icosahedron at (0, 0,
    // 4) stands at (40, 3, 4) in the scene, and moving the cube moves them all.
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

    // Made before the shadow plane, which takes it as the light that casts its shadows.
    GLLightSource1 = NewSceneObject<TGLLightSource>("GLLightSource1", root, {20, 20, 0, 1});
    GLLightSource1->SetConstAttenuation(1);
    GLLightSource1->SetLightStyle(lsOmni);
    GLLightSource1->SetSpotCutOff(180);

    GLFreeForm1 = NewSceneObject<TGLFreeForm>("GLFreeForm1", root, {0, 0, 0, 1});
    GLFreeForm1->Material()->SetMaterialLibrary(GLMaterialLibrary1);
    // Must match the name given in ComposeMaterials.
    GLFreeForm1->Material()->SetLibMaterialName("skeletonMat");
    GLFreeForm1->SetMaterialLibrary(GLMaterialLibrary1);

    GLShadowPlane1 = NewSceneObject<TGLShadowPlane>("GLShadowPlane1", root, {0, 0, 0, 1});
    TGLMaterial* floor = GLShadowPlane1->Material();
    floor->BackProperties()->Diffuse()->SetColor(1, 0.25f, 0, 1);
    floor->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
    // The stored picture is of a kind this system cannot read, so it stays empty; FormCreate
    // loads the floor's pixels.
    floor->Texture()->SetTextureMode(tmModulate);
    floor->Texture()->EnvColor()->SetColor(0, 0, 0, 1);
    GLShadowPlane1->Direction()->SetVec4(kPitchedDirection);
    GLShadowPlane1->SetPitchAngle(90);
    GLShadowPlane1->Up()->SetVec4(kPitchedUp);
    // With 8 tiles each way, 90 units give tiles of 90 / 8 = 11.25 units.
    GLShadowPlane1->SetHeight(90);
    GLShadowPlane1->SetWidth(90);
    GLShadowPlane1->SetXTiles(8);
    GLShadowPlane1->SetYTiles(8);
    GLShadowPlane1->SetNoZWrite(false);
    GLShadowPlane1->SetShadowedLight(GLLightSource1);
    GLShadowPlane1->ShadowColor()->SetColor(0, 0, 0, 1);

    ComposeEffects(root);

    // Direction and Up are not stored: the camera keeps the ones it is made with.
    GLCamera1 = NewSceneObject<TGLCamera>("GLCamera1", GLScene1->CameraRoot(), {10, 10, 8, 1});
    GLCamera1->SetDepthOfView(100);
    // Half the viewer's 608 pixels over this is 304 / 53.603 = 5.671, the tangent of 80 degrees,
    // hence a view of 160 degrees.
    GLCamera1->SetFocalLength(53.60340118408203f);
}

// Adds the tree, the lens flare and the blur. R reseeds the tree and F2 shows or hides the blur,
// both in FormKeyDown.
void TForm1::ComposeEffects(TGLBaseSceneObject* root)
{
    GLTree1 = NewSceneObject<TGLTree>("GLTree1", root, {15, 0, 15, 1});
    GLTree1->Direction()->SetVec4(kPitchedDirection);
    // Read while loading, the angle is recorded without turning the object again.
    GLTree1->SetPitchAngle(90);
    GLTree1->Up()->SetVec4(kPitchedUp);
    GLTree1->Scale()->SetVec4({4, 4, 4, 0});
    GLTree1->SetDepth(7);
    GLTree1->SetBranchFacets(6);
    GLTree1->SetLeafSize(0.1f);
    GLTree1->SetBranchSize(1);
    GLTree1->SetBranchNoise(0.7f);
    GLTree1->SetBranchAngleBias(0.6f);
    GLTree1->SetBranchAngle(0.4f);
    GLTree1->SetBranchTwist(45);
    GLTree1->SetBranchRadius(0.12f);
    GLTree1->SetLeafThreshold(0.02f);
    GLTree1->SetCentralLeader(false);
    // The starting tree; R replaces the seed with a random one.
    GLTree1->SetSeed(0);
    GLTree1->SetAutoCenter(false);

    GLLensFlare1 = NewSceneObject<TGLLensFlare>("GLLensFlare1", root, {70, 56, 45, 1});
    GLLensFlare1->SetSize(200);
    GLLensFlare1->SetSeed(1465);
    GLLensFlare1->SetNumStreaks(8);
    GLLensFlare1->SetNumSecs(16);
    GLLensFlare1->SetFlareIsNotOccluded(false);
    GLLensFlare1->SetElements({feGlow, feRing, feStreaks, feRays});

    GLBlur1 = NewSceneObject<TGLBlur>("GLBlur1", root, {0, 0, 0, 1});
    TGLMaterial* blur = GLBlur1->Material();
    blur->SetBlendingMode(bmAdditive);
    blur->SetMaterialOptions({moNoLighting});
    blur->Texture()->SetImageClassName("TGLBlankImage");
    blur->Texture()->SetTextureMode(tmModulate);
    blur->Texture()->SetDisabled(false);
    // Hidden until F2 is pressed.
    GLBlur1->SetVisible(false);
    GLBlur1->SetWidth(8);
    GLBlur1->SetHeight(4);
    GLBlur1->SetNoZWrite(false);
    GLBlur1->SetMirrorU(false);
    GLBlur1->SetMirrorV(false);
    GLBlur1->SetBlurDeltaTime(0.02);
    GLBlur1->SetBlurLeft(0.01f);
    GLBlur1->SetBlurTop(0.01f);
    GLBlur1->SetBlurRight(0.01f);
    GLBlur1->SetBlurBottom(0.01f);
    GLBlur1->SetRenderWidth(256);
    GLBlur1->SetRenderHeight(256);
}

void TForm1::ComposeWindow()
{
    GLSceneViewer1 = NewComponent<TGLSceneViewer>("GLSceneViewer1");
    // The owner set by NewComponent governs naming and loading; the parent set here is the window
    // the viewer appears in, where alClient makes it fill the free area.
    GLSceneViewer1->SetParent(this);
    GLSceneViewer1->SetAlign(alClient);
    GLSceneViewer1->SetCamera(GLCamera1);
    GLSceneViewer1->Buffer()->SetBackgroundColor(clBlack);
    // The viewer's field of view is not a setting of its own: the stored 160 degrees are
    // the camera's focal length over the viewer's 608 pixels.
}

// Links the chain behind each step: the cadencer calls GLCadencer1Progress, and the mouse
// interface steers through the navigator, which turns whichever object it currently holds.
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
    // The y axis, matching the floor, which faces up along it.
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

// Ends the loading state that NewComponent and NewSceneObject began. The scene objects are reached
// too, because they were created with the form as owner.
void TForm1::EndLoading()
{
    for (int i = 0; i < ComponentCount(); ++i)
        Components(i)->Loaded();
}

// Both paths are relative, so the files are looked for in the current working directory. The
// octree is built from the loaded meshes and so must follow the load, and the floor's texture is
// enabled only once its image has been read.
void TForm1::FormCreate(TObject* Sender)
{
    TGLTexture* floor = GLShadowPlane1->Material()->Texture();
    floor->Image()->LoadFromFile("./1.bmp");
    GLFreeForm1->LoadFromFile("./skelet.3DS");
    GLFreeForm1->BuildOctree(3);
    // A tenth on every axis: 50 units in the file become 5 in the scene.
    GLFreeForm1->Scale()->SetX(0.1f);
    GLFreeForm1->Scale()->SetY(0.1f);
    GLFreeForm1->Scale()->SetZ(0.1f);
    GLUserInterface1->SetLookActive(true);
    floor->SetTextureMode(tmModulate);
    floor->SetDisabled(false);
    RandomizeState();
}

// HandleKeys goes first because it chooses the navigator's moving object, so pressing or releasing
// the left button already counts for the ApplyLook of the same step.
void TForm1::GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime)
{
    HandleKeys(deltaTime);
    GLUserInterface1->ApplyLook();
    // Read after ApplyLook has recentred the cursor: a movement acts on the next step.
    GLUserInterface1->SampleCursor();
    GLSceneViewer1->Invalidate();
}

// Speeds are multiplied by the step's length, so motion does not depend on the frame rate: a step
// of 0.02 s moves the camera 10 * 0.02 = 0.2 units and turns the skeleton 30 * 0.02 = 0.6 degrees.
// W and Z together still make one move.
void TForm1::HandleKeys(double deltaTime)
{
    // Keys by the character they type in the current layout; several act in one step.
    if (KeyIsDown('W') || KeyIsDown('Z'))
        GLCamera1->Move(static_cast<float>(deltaTime * kMoveSpeed));
    // A separate test, not an else: with W and S both held, the two equal moves cancel out.
    if (KeyIsDown('S'))
        GLCamera1->Move(static_cast<float>(-deltaTime * kMoveSpeed));
    if (KeyIsDown('A'))
        GLCamera1->Slide(static_cast<float>(-deltaTime * kMoveSpeed));
    if (KeyIsDown('D'))
        GLCamera1->Slide(static_cast<float>(deltaTime * kMoveSpeed));
    if (KeyIsDown(']'))
        GLFreeForm1->Turn(static_cast<float>(-deltaTime * kTurnSpeed));
    if (KeyIsDown('['))
        GLFreeForm1->Turn(static_cast<float>(deltaTime * kTurnSpeed));
    // While the left button is held, mouse look turns the skeleton.
    if (KeyIsDown(VK_LBUTTON))
        GLNavigator1->SetMovingObject(GLFreeForm1);
    else
        GLNavigator1->SetMovingObject(GLCamera1);
    if (KeyIsDown(VK_ESCAPE))
        Close();
}

// The switches belong here and not in HandleKeys, which runs at every step and would flip them
// again and again during one press.
void TForm1::FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    if (KeyIsDown(VK_F1))
        GLCelShader1->SetEnabled(!GLCelShader1->Enabled());
    if (KeyIsDown(VK_F2))
        GLBlur1->SetVisible(!GLBlur1->Visible());
    // A new seed regrows the tree at once; the same seed keeps the same tree, so there is
    // nothing to grow again.
    if (KeyIsDown('R'))
        GLTree1->SetSeed(RandomInt(kSeedRange));
}

// Action is left as it came, so the note delays the closing but does not change it.
void TForm1::FormClose(TObject* Sender, TCloseAction& Action)
{
    MessageBox(Application.Handle(), ClosingText, "Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
}
