/*
 * Lets one object draw another's content at its own frame. SetMasterObject keeps the reference and
 * its free notification in step, Notification clears the reference when the master goes, and
 * drawing, extents and blending are forwarded to the master that is set. As a master may itself be
 * a proxy, these calls can run down a chain, which ends because SetMasterObject refuses cycles.
 */
#include "GLProxyObjects.h"

#include "Base/ScopeGuards.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLProxyObject>("TGLProxyObject");
    return true;
}();

} // namespace

TGLProxyObject::TGLProxyObject(TComponent* owner) : TGLBaseSceneObject(owner)
{
    // Nothing of its own to compile: the master's list is the one called.
    SetStyleFlag(sfDrawDirect, true);
}

// The component base drops the watch in both directions.
TGLProxyObject::~TGLProxyObject() = default;

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* value)
{
    if (masterObject_ == value)
        return;
    // A cycle of proxies would draw (and measure) itself for ever.
    for (const TGLBaseSceneObject* m = value; m; m = m->StandsInFor())
        VORNEK_ASSERT_MSG(m != this, "Proxy master leads back to the proxy");
    if (masterObject_)
        masterObject_->RemoveFreeNotification(this);
    masterObject_ = value;
    if (masterObject_)
        masterObject_->FreeNotification(this);
    // Needed although a proxy compiles no list: its extents, blending and drawing change with the
    // master.
    SignalStructureChange();
}

TVector TGLProxyObject::UnscaledHalfExtents() const
{
    return masterObject_ ? masterObject_->UnscaledHalfExtents() : TGLBaseSceneObject::UnscaledHalfExtents();
}

bool TGLProxyObject::Blended() const { return masterObject_ && masterObject_->Blended(); }

void TGLProxyObject::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // Calling RenderContent and not RenderObject skips the master's matrix, visibility and
    // culling. InsideProxy is restored before the proxy's own children draw.
    if (drawSelf && masterObject_) {
        TRestoreValue<bool> insideProxy(rci.InsideProxy, true);
        masterObject_->RenderContent(rci, true, false);
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLProxyObject::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLProxyObject*>(source))
        SetMasterObject(src->masterObject_);
    TGLBaseSceneObject::Assign(source);
}

void TGLProxyObject::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component == masterObject_)
        SetMasterObject(nullptr);
    TGLBaseSceneObject::Notification(component, operation);
}

} // namespace vornek
