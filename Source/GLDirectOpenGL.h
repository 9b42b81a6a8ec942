// A scene object whose drawing is the user's own OpenGL code, handed the render record.
#pragma once

#include "GLScene.h"

namespace vornek {

// Draws by calling OnRender(this, rci) at its place in the tree, with its frame on the
// model-view matrix and without applying a material. The callback may change any OpenGL
// state; afterwards the state cache is told that foreign code ran (ResetState), so the
// objects drawn next send what they need again. With UseBuildList the callback is compiled
// once into the object's display list (and again after StructureChanged); otherwise it runs
// every frame.
class TGLDirectOpenGL : public TGLImmaterialSceneObject {
public:
    explicit TGLDirectOpenGL(TComponent* owner);

    TDirectRenderEvent OnRender;

    bool UseBuildList() const { return useBuildList_; }
    void SetUseBuildList(bool value);
    // Whether the callback draws translucent pixels, for the blended-last ordering.
    bool Blend() const { return blend_; }
    void SetBlend(bool value);

    bool Blended() const override { return blend_; }
    void BuildGeometry(TRenderContextInfo& rci) override;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

private:
    bool useBuildList_ = false;
    bool blend_ = false;
};

} // namespace vornek
