/*
 * Checks the parts of the cel shader that need no OpenGL context: the texels of the shade ramp,
 * the intensity event, the change signals and the vertex program's text. The ramp is built in
 * memory by BuildShadeTexture and read back from the shade texture's image. Option changes reach
 * the ramp as well, since they rebuild it unless csoNoBuildShadeTexture is set.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GLCelShader.h"
#include "GLMaterial.h"
#include "GLTexture.h"

using namespace vornek;

namespace {

// Counts the change signals the shader gives.
class TCountingCelShader : public TGLCelShader {
public:
    TCountingCelShader() : TGLCelShader(nullptr) {}
    // Counts first and then passes the signal on, so the shader still reacts to the change as
    // usual.
    void SignalChange(TObject* Sender) override
    {
        ++signals;
        TGLCelShader::SignalChange(Sender);
    }
    int signals = 0;
};

// The ramp texels as the shade texture's image holds them.
TGLBitmap32& Ramp(TGLCelShader& shader)
{
    // Refers to the image's own bitmap and not to a copy, so a test can also write texels through
    // it.
    return *shader.ShadeTexture()->Image()->AcquireBitmap(GL_TEXTURE_2D);
}

TEST(GLCelShader, DefaultRampHasFourLevelsWithAGradedStepBetweenTheLowerTwo)
{
    TGLCelShader shader(nullptr);
    shader.BuildShadeTexture();
    EXPECT_EQ(shader.ShadeTexture()->ImageClassName(), "TGLBlankImage");
    TGLBitmap32& ramp = Ramp(shader);
    ASSERT_EQ(ramp.Width(), 128);
    ASSERT_EQ(ramp.Height(), 1);

    struct TRange {
        int first, last;
        std::function<int(int)> intensity;
    };
    // First and last are inclusive and the four ranges cover texels 0 to 127 without a gap. The
    // graded one runs from 2 * 51 + 50 = 152 to 2 * 75 + 50 = 200.
    const std::vector<TRange> ranges = {
        {0, 50, [](int) { return 150; }},
        {51, 75, [](int i) { return 2 * i + 50; }},
        {76, 115, [](int) { return 230; }},
        {116, 127, [](int) { return 255; }},
    };
    for (const TRange& r : ranges)
        for (int i = r.first; i <= r.last; ++i) {
            // Four bytes per texel in a single row, so texel 51 starts at byte 204.
            const uint8_t* texel = ramp.Data() + 4 * i;
            SCOPED_TRACE(i);
            EXPECT_EQ(texel[0], r.intensity(i));
            EXPECT_EQ(texel[1], texel[0]);
            EXPECT_EQ(texel[2], texel[0]);
            EXPECT_EQ(texel[3], 1);
        }
}

TEST(GLCelShader, IntensityHandlerGetsTheLinearPresetAndItsAnswerIsUsedAsIs)
{
    TGLCelShader shader(nullptr);
    std::vector<int> presets;
    // The intensity comes in by reference. Leaving it untouched keeps the preset, which the loop
    // below then finds in the texels.
    shader.OnGetIntensity = [&](TObject* sender, uint8_t& intensity) {
        EXPECT_EQ(sender, &shader);
        presets.push_back(intensity);
    };
    shader.BuildShadeTexture();
    // One call for each of the 128 texels, in rising order.
    ASSERT_EQ(presets.size(), 128u);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(presets[i], 2 * i);
        EXPECT_EQ(Ramp(shader).Data()[4 * i], 2 * i) << "an unchanged preset is the texel's value, texel " << i;
    }

    shader.OnGetIntensity = [](TObject*, uint8_t& intensity) { intensity = static_cast<uint8_t>(255 - intensity); };
    shader.BuildShadeTexture();
    EXPECT_EQ(Ramp(shader).Data()[0], 255);
    // The preset of the last texel is 2 * 127 = 254, and 255 - 254 leaves 1.
    EXPECT_EQ(Ramp(shader).Data()[4 * 127], 1);
}

TEST(GLCelShader, NoBuildOptionLeavesTheShadeImageAlone)
{
    TGLCelShader shader(nullptr);
    shader.BuildShadeTexture();
    // A mark the default ramp never produces: if it is still there, the image was not rebuilt.
    Ramp(shader).Data()[0] = 7;
    shader.SetCelShaderOptions({csoOutlines, csoNoBuildShadeTexture});
    shader.BuildShadeTexture();
    EXPECT_EQ(Ramp(shader).Data()[0], 7);

    // Without the option the ramp is written again, by the option change itself.
    shader.SetCelShaderOptions({csoOutlines});
    // Texel 0 lies in the lowest range, whose level is 150.
    EXPECT_EQ(Ramp(shader).Data()[0], 150);

    TGLCelShader unbuilt(nullptr);
    unbuilt.SetCelShaderOptions({csoNoBuildShadeTexture});
    // With the option set before the first build, the texture keeps the image class it was created
    // with.
    EXPECT_EQ(unbuilt.ShadeTexture()->ImageClassName(), "TGLPersistentImage");
}

TEST(GLCelShader, SettersSignalOnlyRealChanges)
{
    TCountingCelShader shader;
    shader.BuildShadeTexture();
    struct TCase {
        const char* name;
        std::function<void()> write;
        int signals;
    };
    TGLColor red(nullptr, TVector{1, 0, 0, 1});
    // The rows run in order on one shader. Those that expect 0 write what is already there: the
    // default width 3, the shader's own colour object and the default csoOutlines.
    const std::vector<TCase> cases = {
        {"same width", [&] { shader.SetOutlineWidth(3); }, 0},
        {"new width", [&] { shader.SetOutlineWidth(5); }, 1},
        {"own colour object", [&] { shader.SetOutlineColor(shader.OutlineColor()); }, 0},
        {"same options", [&] { shader.SetCelShaderOptions({csoOutlines}); }, 0},
        {"new options", [&] { shader.SetCelShaderOptions({csoTextured}); }, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        shader.signals = 0;
        c.write();
        EXPECT_EQ(shader.signals, c.signals);
    }
    EXPECT_EQ(shader.OutlineWidth(), 5);

    shader.signals = 0;
    shader.SetOutlineColor(&red);
    // The exact number of signals is left open for a new colour; at least one must come.
    EXPECT_GT(shader.signals, 0);
    EXPECT_EQ(shader.OutlineColor()->Color(), red.Color());
    // The shader takes over the colour's value and keeps its own object, so the caller's may go
    // away.
    EXPECT_NE(shader.OutlineColor(), &red);
}

TEST(GLCelShader, TexturedOptionMovesTheDotProductToUnitOne)
{
    TGLCelShader shader(nullptr);
    const std::string plain = shader.VertexProgramText();
    // The ramp coordinate's q is written as 1, since the texture lookup divides by it.
    EXPECT_NE(plain.find("   MOV result.texcoord[0], {0, 0, 0, 1};\r\n"
                         "   DP3 result.texcoord[0].x, normal, light;\r\nEND\r\n"),
              std::string::npos);
    // Without the option the material's own texture coordinates are not even read.
    EXPECT_EQ(plain.find("vertex.texcoord[0]"), std::string::npos);

    shader.SetCelShaderOptions({csoTextured});
    const std::string textured = shader.VertexProgramText();
    EXPECT_NE(textured.find("   MOV result.texcoord[0], vertex.texcoord[0];\r\n"
                            "   MOV result.texcoord[1], {0, 0, 0, 1};\r\n"
                            "   DP3 result.texcoord[1].x, normal, light;\r\nEND\r\n"),
              std::string::npos);
    // Compares everything before the first write to a texture coordinate, which is where the two
    // texts part.
    EXPECT_EQ(textured.substr(0, textured.find("   MOV result.texcoord")),
              plain.substr(0, plain.find("   MOV result.texcoord")))
        << "the texts differ only in where the dot product goes";
}

} // namespace
