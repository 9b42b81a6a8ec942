// Loads a 3DS file into a free form and shows it in a window, centred and scaled to fit,
// turning slowly under a light that sits at the camera. Escape leaves.
//
// show-3ds FILE.3ds
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <vornek/Base/VectorGeometry.h>
#include <vornek/FileFormats/GLFile3DS.h>
#include <vornek/Framework/Forms.h>
#include <vornek/GLCadencer.h>
#include <vornek/GLCamera.h>
#include <vornek/GLLightSource.h>
#include <vornek/GLScene.h>
#include <vornek/GLSceneBuffer.h>
#include <vornek/GLVectorFileObjects.h>
#include <vornek/GLViewer.h>
#include <vornek/Keyboard.h>
#include <vornek/Platform/Platform.h>

using namespace vornek;

// Owns its scene, viewer and cadencer as their component owner.
class TModelForm : public TForm {
public:
    explicit TModelForm(TComponent* owner) : TForm(owner)
    {
        SetBounds(100, 100, 800, 600);

        scene_ = new TGLScene(this);
        model_ = &scene_->ObjectRoot()->AddNewChild<TGLFreeForm>();
        model_->SetAutoCentering({macCenterX, macCenterY, macCenterZ});
        camera_ = &scene_->CameraRoot()->AddNewChild<TGLCamera>();
        camera_->Position()->AssignPoint(0, 0.4f, 1.2f);
        camera_->SetTargetObject(model_);
        // A child of the camera, the light moves with it.
        auto* light = &camera_->AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsOmni);

        auto* viewer = new TGLSceneViewer(this);
        viewer->SetParent(this);
        viewer->SetAlign(alClient);
        viewer->SetCamera(camera_);
        viewer->Buffer()->SetBackgroundColor(0x404040);

        auto* cadencer = new TGLCadencer(this);
        cadencer->SetScene(scene_);
        cadencer->OnProgress = [this, viewer](TObject*, double deltaTime, double) {
            model_->Turn(static_cast<float>(deltaTime * 20));
            viewer->Invalidate();
            if (KeyIsDown(VK_ESCAPE))
                Close();
        };
    }

    // Reads the file (missing textures are left out), then scales the centred model so that
    // the diagonal of its box is 1: it then fits in a sphere of radius 0.5. A file without
    // meshes has no box and is left as it is.
    void Load(const std::string& fileName)
    {
        SetCaption(fileName);
        model_->SetIgnoreMissingTextures(true);
        model_->LoadFromFile(fileName);
        TAffineVector min, max;
        model_->GetExtents(min, max);
        const float size = V3Length(V3Sub(max, min));
        if (size > 0 && std::isfinite(size))
            model_->Scale()->SetVec4({1 / size, 1 / size, 1 / size, 0});
    }

private:
    TGLScene* scene_ = nullptr;
    TGLFreeForm* model_ = nullptr;
    TGLCamera* camera_ = nullptr;
};

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: show-3ds FILE.3ds\n");
        return 2;
    }
    InstallSDLPlatform();
    try {
        Application.Initialize();
        TModelForm* form = nullptr;
        Application.CreateForm(form);
        form->Load(argv[1]);
        Application.Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "show-3ds: %s\n", e.what());
        return 1;
    }
    return 0;
}
