// The demo form: a viewer filling the window shows the demo scene (a textured floor catching
// the shadows of a skeleton, a tree, a row of primitives, a lens flare and a hidden blur)
// through its camera; every step of its cadencer polls the keys, moves the camera or turns
// the skeleton and applies mouse look.
#pragma once

#include "Base/VectorTypes.h"
#include "Framework/Forms.h"

using namespace vornek;

namespace vornek {
class TGLBaseSceneObject;
class TGLCadencer;
class TGLCamera;
class TGLCelShader;
class TGLCone;
class TGLCube;
class TGLCylinder;
class TGLBlur;
class TGLDummyCube;
class TGLFreeForm;
class TGLFrustrum;
class TGLIcosahedron;
class TGLLensFlare;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLNavigator;
class TGLScene;
class TGLSceneViewer;
class TGLShadowPlane;
class TGLSphere;
class TGLTree;
class TGLUserInterface;
} // namespace vornek

class TForm1 : public TForm {
public:
    // Creates and sets up every component with its stored settings, the way the form is
    // read from its stored composition; the viewer's context exists afterwards.
    explicit TForm1(TComponent* owner);

    // Owned by the form as their component owner; the scene objects also by their parents
    // in the scene's tree.
    TGLScene* GLScene1 = nullptr;
    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    TGLFreeForm* GLFreeForm1 = nullptr;
    TGLLightSource* GLLightSource1 = nullptr;
    TGLCadencer* GLCadencer1 = nullptr;
    TGLMaterialLibrary* GLMaterialLibrary1 = nullptr;
    TGLNavigator* GLNavigator1 = nullptr;
    TGLUserInterface* GLUserInterface1 = nullptr;
    TGLShadowPlane* GLShadowPlane1 = nullptr;
    TGLCelShader* GLCelShader1 = nullptr;
    TGLTree* GLTree1 = nullptr;
    TGLLensFlare* GLLensFlare1 = nullptr;
    TGLBlur* GLBlur1 = nullptr;
    TGLDummyCube* GLDummyCube1 = nullptr;
    TGLCube* GLCube1 = nullptr;
    TGLFrustrum* GLFrustrum1 = nullptr;
    TGLSphere* GLSphere1 = nullptr;
    TGLCone* GLCone1 = nullptr;
    TGLCylinder* GLCylinder1 = nullptr;
    TGLIcosahedron* GLIcosahedron1 = nullptr;

    // Loads the floor's picture and the skeleton, starts mouse look and seeds the random
    // generator; an exception ends it at that step (the form reports it and opens anyway).
    void FormCreate(TObject* Sender);
    // The cadencer's OnProgress: keys, then mouse look, then one repaint.
    void GLCadencer1Progress(TObject* Sender, double deltaTime, double newTime);
    // Acts on the keys held down now: walking at 10 units per second, turning the skeleton
    // at 30 degrees per second, the steered object of mouse look, Escape.
    void HandleKeys(double deltaTime);
    // Polls the toggle keys, whatever key the message is for: F1 cel shading, F2 the blur,
    // R a new tree.
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);

private:
    // A component of this form named name, in the state of being read.
    template <class T>
    T* NewComponent(const char* name);
    // The same, placed in the scene's tree under parent.
    template <class T>
    T* NewSceneObject(const char* name, TGLBaseSceneObject* parent, const TVector& position);
    void ComposeMaterials();
    void ComposeScene();
    void ComposeEffects(TGLBaseSceneObject* root);
    void ComposeWindow();
    void ComposeControls();
    // Ends the reading state of every component, in creation order.
    void EndLoading();
};

extern TForm1* Form1;
