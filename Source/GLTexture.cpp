#include "GLTexture.h"

#include <GL/glext.h>

#include "GLContext.h"
#include "GLMaterial.h"
#include "GLState.h"
#include "XOpenGL.h"

GLenum GLTextureMode(TGLTextureMode mode)
{
    switch (mode) {
    case tmDecal:
        return GL_DECAL;
    case tmModulate:
        return GL_MODULATE;
    case tmBlend:
        return GL_BLEND;
    case tmReplace:
        return GL_REPLACE;
    }
    Assert(false);
}

namespace {

// The query that reads the name bound to target.
GLenum BindingQuery(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_RECTANGLE:
        return GL_TEXTURE_BINDING_RECTANGLE;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

} // namespace

TGLTexture::TGLTexture(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      handle_(std::make_unique<TGLTextureHandle>()),
      envColor_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 0}))
{
}

TGLTexture::~TGLTexture() = default;

void TGLTexture::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TGLTexture*>(source);
    if (source && !other) {
        TGLUpdateAbleObject::Assign(source);
        return;
    }
    if (other) {
        textureMode_ = other->textureMode_;
        disabled_ = other->disabled_;
    } else {
        disabled_ = true;
    }
    NotifyChange(tchImage | tchParameters);
}

void TGLTexture::SetDisabled(bool value)
{
    if (value == disabled_)
        return;
    disabled_ = value;
    if (!Owner())
        SignalChange(this);
    else if (auto* material = dynamic_cast<TGLMaterial*>(Owner()))
        material->SignalTexMapChange();
}

void TGLTexture::SetTextureMode(TGLTextureMode value)
{
    if (value != textureMode_) {
        textureMode_ = value;
        NotifyChange(tchParameters);
    }
}

void TGLTexture::SetEnvColor(const TGLColor* value)
{
    if (value)
        envColor_->SetDirectColor(value->Color());
    NotifyChange(tchParameters);
}

void TGLTexture::NotifyChange(TGLTextureChanges changes)
{
    pendingChanges_ = static_cast<TGLTextureChanges>(pendingChanges_ | changes);
    SignalChange(this);
}

void TGLTexture::Apply(TRenderContextInfo& rci)
{
    TGLStateCache& cache = *rci.StateCache;
    if (disabled_) {
        cache.Disable(stTexture2D);
        cache.Disable(stTextureRect);
    } else {
        cache.Enable(stTexture2D);
        cache.BindTexture(0, GL_TEXTURE_2D, GetTextureHandle());
        // The environment has no cached counterpart.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GLTextureMode(textureMode_)));
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->AsAddress());
    }
    SetTexCoordRouting(mtcmMain);
}

void TGLTexture::Unapply(TRenderContextInfo& rci)
{
    if (disabled_)
        return;
    TGLStateCache& cache = *rci.StateCache;
    if (cache.IsEnabled(stTextureCubeMap)) {
        cache.Disable(stTextureCubeMap);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    } else if (cache.IsEnabled(stTexture2D)) {
        cache.Disable(stTexture2D);
    } else {
        cache.Disable(stTextureRect);
    }
}

GLuint TGLTexture::GetTextureHandle()
{
    if (handle_->Handle() != 0 && pendingChanges_ == 0)
        return handle_->Handle();
    if (handle_->Handle() == 0)
        handle_->Allocate();
    Assert(handle_->Handle() != 0);
    // Pending settings are sent to this texture bound directly; the binding found before
    // is put back afterwards, so that the state cache's record of it stays true.
    GLint previous = 0;
    glGetIntegerv(BindingQuery(TextureTarget()), &previous);
    glBindTexture(TextureTarget(), handle_->Handle());
    pendingChanges_ = 0;
    glBindTexture(TextureTarget(), static_cast<GLuint>(previous));
    return handle_->Handle();
}

void TGLTexture::DiscardHandles()
{
    handle_->Discard();
    pendingChanges_ = tchImage | tchParameters;
}
