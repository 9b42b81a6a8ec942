/*
 * Draws a material in stepped shades and, if asked, adds an outline in a second pass. ApplyShading
 * compiles the vertex program when there is none, saves the OpenGL state and binds program and
 * ramp. UnapplyShading then ends the shaded pass and either restores the state or sets up the
 * outline and returns true, in which case it must be called once more after that drawing to
 * restore it. Flags set in ApplyShading tell UnapplyShading what to undo, so the calls have to
 * stay paired.
 */
#include "GLCelShader.h"

#include <GL/glext.h>

#include "ARBProgram.h"
#include "Base/StoreChanged.h"
#include "Base/VectorTypes.h"
#include "GLContext.h"
#include "GLGraphics.h"
#include "GLState.h"
#include "GLTexture.h"

namespace vornek {

namespace {

constexpr int RampWidth = 128;

// These groups must cover each state the two passes change directly: enables, current colour,
// blend function, line hint, line width, culling and polygon mode, depth function. A new state
// call in either pass needs its group here, or the change leaks into later drawing.
constexpr GLbitfield CelShaderAttribBits = GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_HINT_BIT |
                                           GL_LINE_BIT | GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT;

} // namespace

TGLCelShader::TGLCelShader(TComponent* owner)
    : TGLShader(owner),
      vertexProgram_(std::make_unique<TGLVirtualHandle>()),
      shadeTexture_(std::make_unique<TGLTexture>(this)),
      outlineColor_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 1}))
{
    // Compilation is deferred to the handle's allocation, because it needs a current OpenGL
    // context that the constructor cannot count on.
    vertexProgram_->OnGenerate = [this](TObject*, GLuint& name) { CompileVertexProgram(name); };
    vertexProgram_->OnDelete = [](TObject*, GLuint& name) { DeleteArbProgram(name); };
    shadeTexture_->SetDisabled(false);
    // Nearest filtering keeps the steps hard; linear filtering would blend neighbouring levels
    // into a gradient.
    shadeTexture_->SetMinFilter(miNearest);
    shadeTexture_->SetMagFilter(maNearest);
    shadeTexture_->SetTextureWrap(twNone);
    shadeTexture_->SetTextureMode(tmModulate);
}

TGLCelShader::~TGLCelShader() { DeleteVertexProgram(); }

void TGLCelShader::Loaded()
{
    TGLShader::Loaded();
    BuildShadeTexture();
}

// With 128 texels the preset is twice the index. Without a hook, texel 40 (80) becomes 150, texel
// 60 (120) becomes 170, texel 80 (160) becomes 230 and texel 120 (240) becomes 255. The third
// band, above 100 up to 150, keeps a slope, while the others are flat. A hook's value is used as
// it is, without the banding.
uint8_t TGLCelShader::RampIntensity(int texel, int width)
{
    uint8_t intensity = static_cast<uint8_t>(texel * (256 / width));
    if (OnGetIntensity) {
        OnGetIntensity(this, intensity);
        return intensity;
    }
    if (intensity > 230)
        return 255;
    if (intensity > 150)
        return 230;
    if (intensity > 100)
        return static_cast<uint8_t>(intensity + 50);
    return 150;
}

void TGLCelShader::BuildShadeTexture()
{
    // With this option the texture keeps whatever image the application gave it.
    if (options_.Contains(csoNoBuildShadeTexture))
        return;
    // The cast on the next line relies on this class name having been set first.
    shadeTexture_->SetImageClassName("TGLBlankImage");
    auto* image = static_cast<TGLBlankImage*>(shadeTexture_->Image());
    image->SetWidth(RampWidth);
    image->SetHeight(1);
    TGLBitmap32* bitmap = image->AcquireBitmap(GL_TEXTURE_2D);
    const int width = bitmap->Width();
    for (int y = 0; y < bitmap->Height(); ++y) {
        uint8_t* texel = bitmap->ScanLine(y);
        for (int i = 0; i < width; ++i, texel += 4) {
            const uint8_t intensity = RampIntensity(i, width);
            texel[0] = texel[1] = texel[2] = intensity;
            texel[3] = 1;
        }
    }
}

std::string TGLCelShader::VertexProgramText() const
{
    std::string text;
    const auto line = [&text](const char* s) {
        text += s;
        text += "\r\n";
    };
    line("!!ARBvp1.0");
    // Positions come from the fixed-function transform, so their depths agree with the outline
    // pass, which runs with the program disabled.
    line("OPTION ARB_position_invariant;");
    line("PARAM mvinv[4] = { state.matrix.modelview.inverse };");
    line("PARAM lightPos = program.local[0];");
    line("TEMP temp, light, normal;");
    // The light position arrives in eye coordinates. The inverse model-view matrix takes it to
    // object space, where the vertex position and normal are, so neither of those needs
    // transforming.
    line("   DP4 light.x, mvinv[0], lightPos;");
    line("   DP4 light.y, mvinv[1], lightPos;");
    line("   DP4 light.z, mvinv[2], lightPos;");
    line("   ADD light, light, -vertex.position;");
    // Normalises by the reciprocal square root of the squared length: (0, 3, 4) gives 25, then
    // 0.2, then (0, 0.6, 0.8). The normal gets the same treatment, so the dot product below is the
    // cosine of the angle.
    line("   DP3 temp.x, light, light;");
    line("   RSQ temp.x, temp.x;");
    line("   MUL light, temp.x, light;");
    line("   DP3 temp, vertex.normal, vertex.normal;");
    line("   RSQ temp.x, temp.x;");
    line("   MUL normal, temp.x, vertex.normal;");
    line("   MOV result.color, state.material.diffuse;");
    // The ramp's coordinate is (dot, 0, 0, 1): left unwritten, its q would be undefined,
    // and the driver divides s by it.
    if (options_.Contains(csoTextured)) {
        // The material's own texture keeps the first coordinate set, so the ramp moves to the
        // second.
        line("   MOV result.texcoord[0], vertex.texcoord[0];");
        line("   MOV result.texcoord[1], {0, 0, 0, 1};");
        line("   DP3 result.texcoord[1].x, normal, light;");
    } else {
        line("   MOV result.texcoord[0], {0, 0, 0, 1};");
        line("   DP3 result.texcoord[0].x, normal, light;");
    }
    line("END");
    return text;
}

void TGLCelShader::CompileVertexProgram(GLuint& name)
{
    try {
        LoadArbProgram(GL_VERTEX_PROGRAM_ARB, VertexProgramText(), name);
    } catch (...) {
        // A rejected program is not kept: enabling the shader again compiles anew.
        DeleteArbProgram(name);
        // Zero is what ApplyShading tests to decide whether to compile.
        name = 0;
        throw;
    }
}

GLuint TGLCelShader::VertexProgram() const { return vertexProgram_->Handle(); }

void TGLCelShader::DeleteVertexProgram()
{
    if (vertexProgram_->Handle() != 0)
        vertexProgram_->Discard();
}

void TGLCelShader::SetOutlineWidth(float value)
{
    if (StoreChanged(outlineWidth_, value))
        SignalChange(this);
}

void TGLCelShader::SetCelShaderOptions(TGLCelShaderOptions value)
{
    if (!StoreChanged(options_, value))
        return;
    BuildShadeTexture();
    DeleteVertexProgram();
    SignalChange(this);
}

void TGLCelShader::SetOutlineColor(const TGLColor* value)
{
    // Handing the shader its own colour object changes nothing and sends no signal.
    if (value != outlineColor_.get()) {
        outlineColor_->Assign(value);
        SignalChange(this);
    }
}

void TGLCelShader::ApplyShading(TRenderContextInfo& rci, TGLAbstractLibMaterial* sender)
{
    (void)sender;
    if (vertexProgram_->Handle() == 0) {
        try {
            vertexProgram_->Allocate();
        } catch (...) {
            // Disabling stops a failing compile from being repeated at each application.
            SetEnabled(false);
            throw;
        }
    }

    // Pushed after the compile step, so that an exception there does not leave the attribute stack
    // one level too deep.
    rci.StateCache->PushAttrib(CelShaderAttribBits);
    // Inside the pushed enables, so not through the state cache.
    glDisable(GL_LIGHTING);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    // Local parameters belong to the bound program: bind before writing the light.
    BindArbProgram(GL_VERTEX_PROGRAM_ARB, vertexProgram_->Handle());
    TVector lightPosition{};
    glGetLightfv(GL_LIGHT0, GL_POSITION, lightPosition.data());
    SetArbProgramLocalParameter(GL_VERTEX_PROGRAM_ARB, 0, lightPosition.data());

    // An upload sends the image's pixel buffer, which the image drops after each upload.
    const bool uploadDue = shadeTexture_->Handle().Handle() == 0 || shadeTexture_->PendingChanges() != 0;
    if (uploadDue)
        BuildShadeTexture();
    shadeOnUnit1_ = options_.Contains(csoTextured);
    if (shadeOnUnit1_) {
        // The 2 selects the second texture unit, which reads the texcoord[1] written by the
        // program.
        shadeTexture_->ApplyOnUnit(2, rci, nullptr);
    } else {
        // Has to be read before Apply, which needs 2D texturing on for the ramp and would hide the
        // earlier state.
        shadeSharesUnit0_ = rci.StateCache->IsEnabled(stTexture2D);
        shadeTexture_->Apply(rci);
    }
    outlinePending_ = options_.Contains(csoOutlines);
    shadeApplied_ = true;
}

bool TGLCelShader::UnapplyShading(TRenderContextInfo& rci)
{
    glDisable(GL_VERTEX_PROGRAM_ARB);
    // The flag keeps the second call, after the outline pass, from releasing the ramp again.
    if (shadeApplied_) {
        if (shadeOnUnit1_)
            shadeTexture_->UnapplyOnUnit(2, rci, nullptr);
        // When the material's texture had 2D texturing on, the pop below keeps it on, and
        // the cache must go on saying so until the material switches it off itself.
        else if (!shadeSharesUnit0_)
            shadeTexture_->Unapply(rci);
        shadeApplied_ = false;
    }
    if (!outlinePending_) {
        // Reached at the end of the last pass, with or without outlines, so one pop matches the
        // one push.
        rci.StateCache->PopAttrib();
        return false;
    }

    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    // Front faces are culled and back faces drawn as wide lines, so what shows is mainly the part
    // of each line that sticks out past the silhouette.
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_BACK, GL_LINE);
    glCullFace(GL_FRONT);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Accepts lines whose depth equals that of the surface already drawn, as at edges shared by
    // front and back faces.
    glDepthFunc(GL_LEQUAL);
    // Takes effect directly because lighting is still off from the shaded pass.
    glColor4fv(outlineColor_->AsAddress());
    glLineWidth(outlineWidth_);
    outlinePending_ = false;
    return true;
}

} // namespace vornek
