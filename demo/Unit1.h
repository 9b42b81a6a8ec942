// The demo form: a viewer filling the window shows the demo scene through its camera.
#pragma once

#include "Base/VectorTypes.h"
#include "Platform/Forms.h"

class TGLBaseSceneObject;
class TGLCamera;
class TGLCone;
class TGLCube;
class TGLCylinder;
class TGLDummyCube;
class TGLFrustrum;
class TGLIcosahedron;
class TGLLightSource;
class TGLScene;
class TGLSceneViewer;
class TGLSphere;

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
    TGLLightSource* GLLightSource1 = nullptr;
    TGLDummyCube* GLDummyCube1 = nullptr;
    TGLCube* GLCube1 = nullptr;
    TGLFrustrum* GLFrustrum1 = nullptr;
    TGLSphere* GLSphere1 = nullptr;
    TGLCone* GLCone1 = nullptr;
    TGLCylinder* GLCylinder1 = nullptr;
    TGLIcosahedron* GLIcosahedron1 = nullptr;

    void FormCreate(TObject* Sender);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);

private:
    // A component of this form named name, in the state of being read.
    template <class T>
    T* NewComponent(const char* name);
    // The same, placed in the scene's tree under parent.
    template <class T>
    T* NewSceneObject(const char* name, TGLBaseSceneObject* parent, const TVector& position);
    void ComposeScene();
    void ComposeWindow();
    // Ends the reading state of every component, in creation order.
    void EndLoading();
};

extern TForm1* Form1;
