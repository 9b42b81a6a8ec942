// The texture of a material: its environment mode and colour, whether it is used at
// all, and its OpenGL texture object, which is made lazily at first use in a context.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>

#include "GLMisc.h"
#include "GLRenderContextInfo.h"

class TGLColor;
class TGLTextureHandle;

// How the texture combines with the fragment colour (GL_TEXTURE_ENV_MODE).
enum TGLTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };

// GL_DECAL, GL_MODULATE, GL_BLEND or GL_REPLACE.
GLenum GLTextureMode(TGLTextureMode mode);

// What must be sent to OpenGL at the next GetTextureHandle.
enum TGLTextureChange : uint8_t { tchImage = 1 << 0, tchParameters = 1 << 1 };
using TGLTextureChanges = uint8_t;

// A texture owned by a material or another setting. Starts Disabled, without an OpenGL
// name and with every change pending.
class TGLTexture : public TGLUpdateAbleObject {
public:
    explicit TGLTexture(TPersistent* owner);
    ~TGLTexture() override;

    // From another texture: mode and Disabled, with every change pending afterwards;
    // from none: Disabled and every change pending.
    void Assign(const TPersistent* source) override;

    bool Disabled() const { return disabled_; }
    // An owning material hears of it as a texture-mapping change; a texture without owner
    // signals itself.
    void SetDisabled(bool value);
    bool Enabled() const { return !disabled_; }
    void SetEnabled(bool value) { SetDisabled(!value); }

    TGLTextureMode TextureMode() const { return textureMode_; }
    void SetTextureMode(TGLTextureMode value);
    // Colour used by tmBlend; (0, 0, 0, 0) by default.
    TGLColor* EnvColor() const { return envColor_.get(); }
    void SetEnvColor(const TGLColor* value);

    TGLTextureChanges PendingChanges() const { return pendingChanges_; }
    // The OpenGL target the texture binds to.
    GLenum TextureTarget() const { return GL_TEXTURE_2D; }

    // Switches texturing on for unit 0 and binds this texture; a disabled texture
    // switches 2D texturing off instead. Routes texture coordinates to unit 0 either way.
    void Apply(TRenderContextInfo& rci);
    // Switches the texture target off again; nothing while disabled.
    void Unapply(TRenderContextInfo& rci);

    // The OpenGL name, allocated in the current context on first use and bound again
    // while changes are pending.
    GLuint GetTextureHandle();
    // Forgets the OpenGL name; the next use makes a new one.
    void DiscardHandles();
    // The handle that holds the name.
    const TGLTextureHandle& Handle() const { return *handle_; }

private:
    // Records what must be sent again and signals.
    void NotifyChange(TGLTextureChanges changes);

    std::unique_ptr<TGLTextureHandle> handle_;
    TGLTextureMode textureMode_ = tmDecal;
    TGLTextureChanges pendingChanges_ = tchImage | tchParameters;
    bool disabled_ = true;
    std::unique_ptr<TGLColor> envColor_;
};
