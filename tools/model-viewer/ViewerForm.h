// The model viewer's form: a viewer filling the window shows one model, scaled to fit a
// unit sphere and centred, lit by a light that rides with the camera, on a neutral
// background. Dragging with the left button orbits the camera around the model, the wheel
// moves it nearer or farther, F1 switches the cel shader, F switches wireframe drawing,
// Space pauses or resumes the animation playing, N plays the next one, and Escape closes
// the form; the model's first animation, when it has any, plays in a loop; the caption and a text in the view's top-left corner show the
// file name, the triangle count and the frames per second.
#pragma once

#include <string>

#include "Framework/Forms.h"

using namespace vornek;

namespace vornek {
class TGLCadencer;
class TGLCamera;
class TGLCelShader;
class TGLDummyCube;
class TGLActor;
class TGLFreeTypeFont;
class TGLHUDText;
class TGLLightSource;
class TGLMaterialLibrary;
class TGLScene;
class TGLSceneViewer;
} // namespace vornek

class TModelViewerForm : public TForm {
public:
    // Creates every component owned by the form and makes the viewer's context.
    explicit TModelViewerForm(TComponent* owner);

    // Owned by the form as their component owner; the scene objects also by their parents.
    TGLScene* GLScene1 = nullptr;
    TGLSceneViewer* GLSceneViewer1 = nullptr;
    TGLCamera* GLCamera1 = nullptr;
    TGLLightSource* GLLightSource1 = nullptr;
    TGLDummyCube* GLDummyCube1 = nullptr;
    TGLActor* GLActor1 = nullptr;
    TGLMaterialLibrary* GLMaterialLibrary1 = nullptr;
    TGLCelShader* GLCelShader1 = nullptr;
    TGLCadencer* GLCadencer1 = nullptr;
    TGLFreeTypeFont* GLFreeTypeFont1 = nullptr;
    TGLHUDText* GLHUDText1 = nullptr;

    // Loads fileName into the actor (missing textures left out) in place of the model and
    // materials shown before, starts its first animation, scales and centres it as posed at
    // the animation's start; raises what the loader raises.
    void LoadModel(const std::string& fileName);
    // Renders continuously from now on, updating the caption's frame rate and playing the
    // animation.
    void StartAnimating();

    // Whether the model has animations; the toggles Space and N act on.
    bool Animated() const;
    void SetAnimationPaused(bool paused);
    bool AnimationPaused() const;
    void NextAnimation();
    // Poses the model seconds into the animation playing (the time wraps at its end).
    void SetAnimationTime(double seconds);

    // The toggles F1 and F act on.
    void SetCelShading(bool on);
    bool CelShading() const;
    void SetWireframe(bool on);
    bool Wireframe() const { return wireframe_; }

    // Orbit position of the camera: angles in degrees around the vertical axis and above
    // the horizon, distance from the model's centre in units of its radius.
    void SetOrbit(float azimuth, float elevation, float distance);
    float Azimuth() const { return azimuth_; }
    float Elevation() const { return elevation_; }
    float Distance() const { return distance_; }

private:
    void ComposeScene();
    void ComposeWindow();
    void FitModel();
    void UpdateCaption(float framesPerSecond);
    void ViewerMouseDown(TMouseButton button, int x, int y);
    void ViewerMouseMove(TShiftState shift, int x, int y);
    void ViewerMouseWheel(int wheelDelta, bool& handled);
    void FormKeyDown(Word& key);
    void Progress(double newTime);

    std::string fileName_;
    float azimuth_ = 30;
    float elevation_ = 20;
    float distance_ = 2.2f;
    TPoint lastMouse_;
    bool wireframe_ = false;
    double lastCaptionTime_ = 0;
};
