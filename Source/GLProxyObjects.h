// Proxy objects: copies of another object's drawing at frames of their own, without copies
// of its geometry.
#pragma once

#include "GLScene.h"

namespace vornek {

// Draws its master object's geometry (the master's material and display list, compiled
// once and shared by every proxy) at the proxy's own frame, then the proxy's children. The
// master's own frame and children are not used, and it may be hidden: a proxy draws it
// whether or not it is visible. The master is a reference, not owned, cleared when the
// master is destroyed. A master that is, or leads through proxies back to, the proxy
// itself fails an assertion.
class TGLProxyObject : public TGLBaseSceneObject {
public:
    explicit TGLProxyObject(TComponent* owner);
    ~TGLProxyObject() override;

    TGLBaseSceneObject* MasterObject() const { return masterObject_; }
    // Fails the assertion "Proxy master leads back to the proxy" for a cycle.
    void SetMasterObject(TGLBaseSceneObject* value);

    // The master's, so that culling and extents see the shape the proxy draws.
    TVector UnscaledHalfExtents() const override;
    bool Blended() const override;
    const TGLBaseSceneObject* StandsInFor() const override { return masterObject_; }

    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void Assign(const TPersistent* source) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TGLBaseSceneObject* masterObject_ = nullptr;
};

} // namespace vornek
