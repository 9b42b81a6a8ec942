// The smallest complete program: one window showing a lit cube that turns, with mouse look
// (move the mouse to look around) and Escape to leave.
#include <cstdio>
#include <exception>

#include <vornek/Framework/Forms.h>
#include <vornek/GLCadencer.h>
#include <vornek/GLCamera.h>
#include <vornek/GLLightSource.h>
#include <vornek/GLMaterial.h>
#include <vornek/GLNavigator.h>
#include <vornek/GLObjects.h>
#include <vornek/GLScene.h>
#include <vornek/GLSceneBuffer.h>
#include <vornek/GLViewer.h>
#include <vornek/Keyboard.h>
#include <vornek/Platform/Platform.h>

using namespace vornek;

// The form owns every component it makes; the scene owns the objects of its tree.
class TCubeForm : public TForm {
public:
    explicit TCubeForm(TComponent* owner) : TForm(owner)
    {
        SetCaption("Turning cube");
        SetBounds(100, 100, 640, 480);

        scene_ = new TGLScene(this);
        cube_ = &scene_->ObjectRoot()->AddNewChild<TGLCube>();
        cube_->Material()->FrontProperties()->Diffuse()->SetColor(0.2f, 0.6f, 1, 1);
        cube_->SetPitchAngle(30);
        cube_->SetRollAngle(20);
        auto* light = &scene_->ObjectRoot()->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);
        light->Position()->AssignPoint(3, 4, 5);
        camera_ = &scene_->CameraRoot()->AddNewChild<TGLCamera>();
        camera_->Position()->AssignPoint(0, 0, 3);

        viewer_ = new TGLSceneViewer(this);
        viewer_->SetParent(this);
        viewer_->SetAlign(alClient);
        viewer_->SetCamera(camera_);
        viewer_->Buffer()->SetBackgroundColor(clBlack);

        // Mouse look: the user interface reads the cursor, the navigator turns the camera.
        navigator_ = new TGLNavigator(this);
        navigator_->SetMovingObject(camera_);
        navigator_->SetUseVirtualUp(true);
        navigator_->VirtualUp()->AssignPoint(0, 1, 0);
        look_ = new TGLUserInterface(this);
        look_->SetMouseSpeed(16);
        look_->SetGLNavigator(navigator_);

        auto* cadencer = new TGLCadencer(this);
        cadencer->SetScene(scene_);
        cadencer->OnProgress = [this](TObject*, double deltaTime, double) { Step(deltaTime); };
        OnCreate = [this](TObject*) { look_->SetLookActive(true); };
    }

private:
    // One step of the cadencer: turn the cube about its tilted axis, apply mouse look, paint.
    void Step(double deltaTime)
    {
        cube_->Turn(static_cast<float>(deltaTime * 45));
        look_->ApplyLook();
        look_->SampleCursor();
        viewer_->Invalidate();
        if (KeyIsDown(VK_ESCAPE))
            Close();
    }

    TGLScene* scene_ = nullptr;
    TGLCube* cube_ = nullptr;
    TGLCamera* camera_ = nullptr;
    TGLSceneViewer* viewer_ = nullptr;
    TGLNavigator* navigator_ = nullptr;
    TGLUserInterface* look_ = nullptr;
};

int main()
{
    InstallSDLPlatform();
    try {
        Application.Initialize();
        TCubeForm* form = nullptr;
        Application.CreateForm(form);
        Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "turning-cube: %s\n", e.what());
        return 1;
    }
    return 0;
}
