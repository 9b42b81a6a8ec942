// The cartoon-style material shader: a vertex program turns the angle between a vertex
// normal and the direction to light 0 into a coordinate of a stepped intensity texture,
// the shade ramp, so an object shows a few flat levels of its diffuse colour; a second
// pass can draw its back faces as thick smoothed lines, which outlines the silhouette.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "GLMaterial.h"
#include "Base/EnumSet.h"

namespace vornek {

class TGLColor;
class TGLTexture;
class TGLVirtualHandle;

enum TGLCelShaderOption : uint8_t { csoOutlines, csoTextured, csoNoBuildShadeTexture };
using TGLCelShaderOptions = TEnumSet<TGLCelShaderOption, uint8_t>;

// Lets the application choose a ramp texel's intensity; it comes in preset to the texel's
// position in the ramp (0, 2, 4, ... 254).
using TGLCelShaderGetIntensity = std::function<void(TObject* Sender, uint8_t& intensity)>;

// Attached to a library material as its Shader. Owns the shade texture, the outline colour
// and the vertex program, which is compiled at the first application and kept until the
// options change or its context goes.
//
// Passes: the shaded pass (program bound, ramp applied, lighting off); with csoOutlines an
// outline pass (front faces culled, back faces as blended smooth lines in OutlineColor). All
// OpenGL state of both passes is pushed before and popped after them.
class TGLCelShader : public TGLShader {
public:
    explicit TGLCelShader(TComponent* owner);
    ~TGLCelShader() override;

    // After the stored settings are read: builds the ramp.
    void Loaded() override;
    // Writes the ramp into the shade texture's image (a blank 128 x 1 image), unless
    // csoNoBuildShadeTexture is set.
    void BuildShadeTexture();
    // The program text for the current options, lines ended by CR LF.
    std::string VertexProgramText() const;
    // The compiled program; 0 when there is none yet.
    GLuint VertexProgram() const;
    void DeleteVertexProgram();

    float OutlineWidth() const { return outlineWidth_; }
    void SetOutlineWidth(float value);
    TGLCelShaderOptions CelShaderOptions() const { return options_; }
    // A change rebuilds the ramp and drops the program, so the next application compiles
    // the text for the new options.
    void SetCelShaderOptions(TGLCelShaderOptions value);
    // Its changes are changes of the shader.
    TGLColor* OutlineColor() const { return outlineColor_.get(); }
    void SetOutlineColor(const TGLColor* value);
    TGLTexture* ShadeTexture() const { return shadeTexture_.get(); }

    TGLCelShaderGetIntensity OnGetIntensity;

protected:
    // A program the context lacks or the driver rejects disables the shader; the exception
    // goes on to the caller.
    void ApplyShading(TRenderContextInfo& rci, TGLAbstractLibMaterial* sender) override;
    bool UnapplyShading(TRenderContextInfo& rci) override;

private:
    uint8_t RampIntensity(int texel, int width);
    // Compiles the program into the handle's new name; a failed compile deletes the name.
    void CompileVertexProgram(GLuint& name);

    float outlineWidth_ = 3.0f;
    TGLCelShaderOptions options_{csoOutlines};
    std::unique_ptr<TGLVirtualHandle> vertexProgram_;
    std::unique_ptr<TGLTexture> shadeTexture_;
    std::unique_ptr<TGLColor> outlineColor_;
    bool outlinePending_ = false;
    bool shadeApplied_ = false;
    // How the ramp was applied in the current pass: on unit 1, or on unit 0 while the
    // material's texture had already switched 2D texturing on there.
    bool shadeOnUnit1_ = false;
    bool shadeSharesUnit0_ = false;
};

} // namespace vornek
