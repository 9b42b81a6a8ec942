/*
 * Lets user code draw as a scene object. RenderContent draws through DrawGeometry, BuildGeometry
 * hands the call to OnRender, and the children follow. The sfDrawDirect flag has to stay the
 * opposite of useBuildList_, so the two change together.
 */
#include "GLDirectOpenGL.h"

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "GLState.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLDirectOpenGL>("TGLDirectOpenGL");
    return true;
}();

} // namespace

TGLDirectOpenGL::TGLDirectOpenGL(TComponent* owner) : TGLImmaterialSceneObject(owner)
{
    SetStyleFlag(sfDrawDirect, true);
}

void TGLDirectOpenGL::SetUseBuildList(bool value)
{
    if (!StoreChanged(useBuildList_, value))
        return;
    SetStyleFlag(sfDrawDirect, !value);
    SignalStructureChange();
}

void TGLDirectOpenGL::SetBlend(bool value)
{
    if (StoreChanged(blend_, value))
        SignalChange(this);
}

void TGLDirectOpenGL::BuildGeometry(TRenderContextInfo& rci)
{
    if (OnRender)
        OnRender(this, rci);
}

void TGLDirectOpenGL::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // The guard's block ends before the children are reached, so the cache is already reset when
    // they draw; without a callback it is not reset.
    if (drawSelf && OnRender) {
        // Reset also when the callback throws: whatever it sent before is unknown to the cache.
        TScopeExit resetAfter([&rci] {
            if (rci.StateCache)
                rci.StateCache->ResetState();
        });
        DrawGeometry(rci);
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLDirectOpenGL::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLDirectOpenGL*>(source)) {
        // Goes through the setter so that sfDrawDirect follows the copied value.
        SetUseBuildList(src->useBuildList_);
        blend_ = src->blend_;
        OnRender = src->OnRender;
    }
    TGLImmaterialSceneObject::Assign(source);
}

} // namespace vornek
