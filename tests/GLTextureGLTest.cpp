// Textures against a real context: what is uploaded, with which parameters, and what a
// textured quad shows.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <vector>

#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLState.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "XOpenGL.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

using TRgba = std::array<uint8_t, 4>;

// Small enough to read single pixels, yet rows 2 and 13 both lie well clear of the middle at y =
// 8, where the two bands of a test picture meet.
constexpr int kSize = 16;

// A query that OpenGL rejects writes nothing, so the zero set first is what the caller then gets.
GLint Integer(GLenum pname)
{
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

// Asks about the texture bound to the active unit. A level that has no image reports a width of 0,
// which several tests use to show that nothing was uploaded there.
GLint LevelParameter(GLenum target, int level, GLenum pname)
{
    GLint v = 0;
    glGetTexLevelParameteriv(target, level, pname, &v);
    return v;
}

GLint TexParameter(GLenum target, GLenum pname)
{
    GLint v = 0;
    glGetTexParameteriv(target, pname, &v);
    return v;
}

bool On(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// OpenGL writes sixteen floats in a row starting at m[0], so the rows of TMatrix must lie next to
// each other in memory. Each m[i] receives one OpenGL column.
TMatrix FloatMatrix(GLenum pname)
{
    TMatrix m{};
    glGetFloatv(pname, m[0].data());
    return m;
}

// A 24-bit picture whose rows (from the top) are given as blue, green, red triples.
std::unique_ptr<TBitmap> Picture(int width, const std::vector<std::vector<std::array<uint8_t, 3>>>& rows)
{
    // The picture is as high as the number of rows given. No row may be empty, because its size is
    // the divisor when colours are repeated across the width.
    auto bitmap = std::make_unique<TBitmap>(width, static_cast<int>(rows.size()), pf24bit);
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x) {
            // A row shorter than the width repeats: one triple fills the whole row, while four
            // triples in a picture 4 wide are used once each.
            const auto& bgr = rows[y][static_cast<size_t>(x) % rows[y].size()];
            std::copy(bgr.begin(), bgr.end(), bitmap->ScanLine(static_cast<int>(y)) + x * 3);
        }
    return bitmap;
}

// Top half red, bottom half green.
std::unique_ptr<TBitmap> TwoBands(int width, int height)
{
    // Each row holds a single triple, which Picture repeats across the width. The bytes run blue,
    // green, red, so {0, 0, 255} is red. With an odd height the extra row goes to the green half.
    std::vector<std::vector<std::array<uint8_t, 3>>> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back({y < height / 2 ? std::array<uint8_t, 3>{0, 0, 255} : std::array<uint8_t, 3>{0, 255, 0}});
    return Picture(width, rows);
}

// Level 0 of the 2D texture bound now, as RGBA bytes in OpenGL's row order.
std::vector<TRgba> Level0(GLenum target = GL_TEXTURE_2D)
{
    // The size is taken from OpenGL and not from the picture, since an upload may have scaled it.
    // Four bytes a texel keep rows aligned under the default pack alignment, so the vector needs
    // no padding. A cube map face can be passed as the target.
    const int w = LevelParameter(target, 0, GL_TEXTURE_WIDTH), h = LevelParameter(target, 0, GL_TEXTURE_HEIGHT);
    std::vector<TRgba> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
    glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// A current 16 x 16 off-screen context with a render record, identity matrices and the
// routing layer back at its start.
class TextureGL : public OffscreenContextTest {
protected:
    TextureGL() : OffscreenContextTest(kSize, kSize) {}
    void SetUp() override
    {
        // The base class goes first because the OpenGL calls below need a current context.
        OffscreenContextTest::SetUp();
        // The render record keeps plain pointers to members of this fixture, so a test can change
        // modelView and the next Apply sees the new matrix.
        rci.StateCache = &cache;
        rci.ModelViewMatrix = &modelView;
        cache.ResetCache();
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Model-view is left as the current matrix mode. The cube map test relies on this when it
        // checks that Unapply returns to it.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        SetTexCoordRouting(mtcmNull);
    }
    // Textures that are local to a test body are destroyed before this runs, so their names are
    // released while the context still exists. The routing is set through a free function and
    // outlives the fixture, hence the reset here as well as in SetUp.
    void TearDown() override
    {
        SetTexCoordRouting(mtcmNull);
        OffscreenContextTest::TearDown();
    }

    // An enabled texture that shows its texels unchanged.
    std::unique_ptr<TGLTexture> NewTexture(const TBitmap* picture)
    {
        auto texture = std::make_unique<TGLTexture>(nullptr);
        // Replace mode takes the colour from the texel alone, so the current vertex colour cannot
        // tint what PixelAt reads.
        texture->SetTextureMode(tmReplace);
        texture->SetDisabled(false);
        // Without a picture the image stays as constructed, which gives a test a texture with
        // nothing to upload.
        if (picture)
            texture->Image()->Assign(picture);
        return texture;
    }

    // Fills the viewport with a quad whose texture coordinates run from (0, 0) at the
    // bottom left to (1, 1) at the top right.
    static void DrawQuad()
    {
        // Clearing to zero alpha makes a missing quad visible as {0, 0, 0, 0}, unlike the opaque
        // texels the tests expect.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // With identity matrices, -1 to 1 covers the whole viewport. Each texture coordinate must
        // come before its vertex, because glVertex2f takes the coordinate that is current at that
        // moment.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
    }

    // Window coordinates start at the bottom left, so a small y is near the bottom of the quad.
    static TRgba PixelAt(int x, int y)
    {
        TRgba p{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    TGLStateCache cache;
    TMatrix modelView = IdentityMatrix;
    TRenderContextInfo rci;
};

} // namespace

// Each case goes through upload, size check, drawing and Unapply. A width of 100 or 102 becomes
// 128 and a height of 60 becomes 64, with or without mipmaps, while 64 x 32 is already a power of
// two each way and stays as it is.
TEST_F(TextureGL, UploadsScaledToPowersOfTwoAndSamplesTheRightWayUp)
{
    struct Case {
        int width, height;
        TGLMinFilter filter;
        int uploadedWidth, uploadedHeight;
    };
    for (const Case& c : {Case{100, 60, miLinearMipmapLinear, 128, 64}, Case{102, 60, miLinearMipmapLinear, 128, 64},
                          Case{64, 32, miLinear, 64, 32}, Case{100, 60, miNearest, 128, 64}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " filter " << int(c.filter));
        const std::unique_ptr<TBitmap> picture = TwoBands(c.width, c.height);
        std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
        texture->SetMinFilter(c.filter);
        texture->SetTextureWrap(twNone);
        texture->Apply(rci);
        EXPECT_EQ(texture->PendingChanges(), 0);
        EXPECT_EQ(texture->TexWidth(), c.uploadedWidth);
        EXPECT_EQ(texture->TexHeight(), c.uploadedHeight);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), c.uploadedWidth);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), c.uploadedHeight);
        const bool mipmaps = IsMipmapFilter(c.filter);
        // Level 1 exists just for the mipmapping filters: 128 / 2 = 64 there, and 0 for miLinear
        // and miNearest because no second level was sent.
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), mipmaps ? c.uploadedWidth / 2 : 0);

        DrawQuad();
        // Row 2 samples at 2.5 / 16, about 0.16 of the height, and row 13 at about 0.84. Even when
        // 128 x 64 shrinks to the 16 x 8 mipmap level, the filter at those heights mixes texels of
        // one band, so the colours can be compared exactly.
        EXPECT_EQ(PixelAt(8, 2), (TRgba{0, 255, 0, 255})) << "the picture's bottom is at the bottom";
        EXPECT_EQ(PixelAt(8, 13), (TRgba{255, 0, 0, 255}));
        texture->Unapply(rci);
        EXPECT_FALSE(On(GL_TEXTURE_2D));
        // The next texture may get this one's name once it is deleted.
        cache.ResetTextureBindings();
    }
}

// Clears the extension flag on the context so that the upload has to build the levels itself. No
// filter is set, so the test also depends on the default minifying filter being a mipmapping one.
TEST_F(TextureGL, MipmapsComeFromGLUWithoutTheDriverExtension)
{
    const bool driverMipmaps = CurrentGLExtensions().SGIS_generate_mipmap;
    CurrentContext()->Extensions().SGIS_generate_mipmap = false;
    const std::unique_ptr<TBitmap> picture = TwoBands(32, 32);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->Apply(rci);
    // The flag belongs to the context and not to the texture, so it is put back as soon as the
    // upload is done.
    CurrentContext()->Extensions().SGIS_generate_mipmap = driverMipmaps;
    // A false value here shows that the driver was not asked to make the levels.
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_FALSE);
    // From 32 the widths run 32, 16, 8, 4, 2, 1, so level 5 is the last one.
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH), 1) << "the whole chain down to 1 x 1";
    texture->Unapply(rci);
}

// S runs across the picture and T up it, so twVertical repeats T and clamps S, and twHorizontal
// does the reverse.
TEST_F(TextureGL, WrapModesRepeatOrClampEachDirection)
{
    struct Case {
        TGLTextureWrap wrap;
        GLint s, t;
    };
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    for (const Case& c : {Case{twBoth, GL_REPEAT, GL_REPEAT}, Case{twNone, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
                          Case{twVertical, GL_CLAMP_TO_EDGE, GL_REPEAT}, Case{twHorizontal, GL_REPEAT, GL_CLAMP_TO_EDGE}}) {
        std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
        texture->SetTextureWrap(c.wrap);
        // GetTextureHandle brings the texture up to date but leaves the binding as it was, so the
        // test has to bind the name before it can query parameters.
        glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.s) << int(c.wrap);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.t) << int(c.wrap);
        // This bind and the one above bypass the state cache, so the test itself puts the binding
        // back to 0 before the texture goes away.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// Follows one texture through its first upload, a change of parameters, a change of image and the
// loss of its name. It stays bound by hand for the first part, so the queries can see the moment
// at which OpenGL's own values change.
TEST_F(TextureGL, ParametersFollowTheSettings)
{
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->SetMinFilter(miNearestMipmapLinear);
    texture->SetMagFilter(maNearest);
    texture->SetFilteringQuality(tfAnisotropic);
    glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // Without the extension the parameter name itself is invalid, and asking for it would leave an
    // error pending.
    if (CurrentGLExtensions().EXT_texture_filter_anisotropic) {
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), 2);
    }

    // A later change is sent at the next use, and only then.
    const GLuint name = texture->Handle().Handle();
    texture->SetMagFilter(maLinear);
    // The setter just records what is out of date. OpenGL still reports GL_NEAREST until
    // GetTextureHandle runs, which then updates the same name in place and clears the record.
    EXPECT_EQ(texture->PendingChanges(), tchParameters);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texture->GetTextureHandle(), name);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texture->PendingChanges(), 0);
    texture->SetImageGamma(0.5f);
    // Gamma alters the texels themselves, so it marks the image and not the parameters.
    EXPECT_EQ(texture->PendingChanges(), tchImage);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Deleting the name also marks image and parameters as pending, so that the next use can build
    // the texture again from nothing.
    texture->DiscardHandles();
    EXPECT_EQ(texture->Handle().Handle(), 0u);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(texture->PendingChanges(), tchImage | tchParameters);
    EXPECT_EQ(texture->RequiredMemory(), -1);
}

// tfDefault is resolved through the program-wide DefaultTextureFormat, so the same setting gives
// GL_RGB8 once that is tfRGB. A texture with a format of its own ignores it: tfRGBA16 still gives
// GL_RGBA4 while the default is tfRGB.
TEST_F(TextureGL, InternalFormatsFollowFormatAndDefault)
{
    struct Case {
        TGLTextureFormat format;
        TGLTextureFormat programDefault;
        GLint internal;
    };
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    for (const Case& c : {Case{tfDefault, tfDefault, GL_RGBA8}, Case{tfDefault, tfRGB, GL_RGB8},
                          Case{tfRGBA16, tfRGB, GL_RGBA4}, Case{tfAlpha, tfDefault, GL_ALPHA8},
                          Case{tfLuminanceAlpha, tfDefault, GL_LUMINANCE8_ALPHA8},
                          Case{tfIntensity, tfDefault, GL_INTENSITY8}}) {
        DefaultTextureFormat = c.programDefault;
        std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
        texture->SetTextureFormat(c.format);
        glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
        EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << int(c.format);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The variable is global, so without this line later tests would run with the last case's
    // default.
    DefaultTextureFormat = tfRGBA;
}

// Uploads one 4 x 2 picture under each alpha treatment and compares the alpha bytes, then checks
// brightness, gamma and the normal map. Both sides are powers of two, so no scaling disturbs the
// texels.
TEST_F(TextureGL, ImageTreatmentsReachTheUploadedTexels)
{
    // Rows from the top; the data starts with the bottom row, whose first pixel is the key.
    const std::array<uint8_t, 3> key{30, 20, 10}, black{0, 0, 0}, white{255, 255, 255};
    const std::unique_ptr<TBitmap> picture =
        Picture(4, {{white, key, {30, 60, 90}, black}, {key, black, {0, 0, 3}, {0, 100, 200}}});
    struct Case {
        TGLTextureImageAlpha alpha;
        std::array<uint8_t, 8> expected;
    };
    // Texels are listed from the bottom row. Intensity is the mean of the three colours: (200 +
    // 100 + 0) / 3 = 100. The square root forms take sqrt(mean x 255) and drop the fraction, so 20
    // gives 71 and 1 gives 15; the inverse forms subtract from 255, giving 235 and 184. Super
    // black clears alpha for pure black alone, so the red of 3 stays opaque. The key colour
    // appears at positions 0 and 5, which become transparent.
    const Case cases[] = {
        {tiaDefault, {255, 255, 255, 255, 255, 255, 255, 255}},
        {tiaAlphaFromIntensity, {20, 0, 1, 100, 255, 20, 60, 0}},
        {tiaLuminance, {20, 0, 1, 100, 255, 20, 60, 0}},
        {tiaSuperBlackTransparent, {255, 0, 255, 255, 255, 255, 255, 0}},
        {tiaLuminanceSqrt, {71, 0, 15, 159, 255, 71, 123, 0}},
        {tiaOpaque, {255, 255, 255, 255, 255, 255, 255, 255}},
        {tiaTopLeftPointColorTransparent, {0, 255, 255, 255, 255, 0, 255, 255}},
        {tiaInverseLuminance, {235, 255, 254, 155, 0, 235, 195, 255}},
        {tiaInverseLuminanceSqrt, {184, 255, 240, 96, 0, 184, 132, 255}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
        texture->SetMinFilter(miNearest);
        texture->SetImageAlpha(c.alpha);
        glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
        const std::vector<TRgba> texels = Level0();
        // Stops the test here on a wrong size, since the loop below indexes eight texels.
        ASSERT_EQ(texels.size(), 8u);
        std::array<uint8_t, 8> alpha{};
        for (size_t i = 0; i < 8; ++i)
            alpha[i] = texels[i][3];
        EXPECT_EQ(alpha, c.expected) << "image alpha " << int(c.alpha);
        // The key is stored as blue 30, green 20, red 10, so this also checks that the channels
        // come out in RGBA order.
        EXPECT_EQ(texels[0], (TRgba{10, 20, 30, c.expected[0]})) << "colours are kept";
    }

    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->SetMinFilter(miNearest);
    texture->SetImageBrightness(2);
    texture->SetImageGamma(0.5f);
    glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
    // 10, 20, 30 doubled, then squared as fractions of 255.
    EXPECT_EQ(Level0()[0], (TRgba{2, 6, 14, 255}));
    // Brightness is limited before gamma is applied: red 200 doubles to 400 and is held at 255,
    // while green 100 becomes 200 and then 200 x 200 / 255, about 157.
    EXPECT_EQ(Level0()[3], (TRgba{255, 157, 0, 255}));

    // Both treatments go back to neutral so that the normal map is computed from the original
    // greens.
    texture->SetImageBrightness(1);
    texture->SetImageGamma(1);
    texture->SetTextureFormat(tfNormalMap);
    // Called for its upload; the texture is still bound, so Level0 reads the new texels. The slope
    // lies wholly along the row, which drives red to 255 and leaves green at its middle value of
    // 128.
    texture->GetTextureHandle();
    // Greens 100 on the left (wrapping) and 0 on the right, equal above and below.
    EXPECT_EQ(Level0()[0], (TRgba{255, 128, 138, 255}));
    glBindTexture(GL_TEXTURE_2D, 0);
}

TEST_F(TextureGL, DisabledTextureSwitchesTexturingOffAndBindsNothing)
{
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->SetDisabled(true);
    // Both targets are switched on first, so that Apply has something to switch off.
    cache.Enable(stTexture2D);
    cache.Enable(stTextureRect);
    texture->Apply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_2D));
    EXPECT_FALSE(On(GL_TEXTURE_RECTANGLE_NV));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(texture->Handle().Handle(), 0u) << "no OpenGL name is made";
    // SetUp left the routing at mtcmNull, so Apply sets it even for a disabled texture.
    EXPECT_EQ(MapTexCoordMode(), mtcmMain);
    cache.Enable(stTexture2D);
    texture->Unapply(rci);
    EXPECT_TRUE(On(GL_TEXTURE_2D)) << "a disabled texture's Unapply does nothing";
    // Unapply left the target on, so the test switches it off itself.
    cache.Disable(stTexture2D);
}

// GetTextureHandle does the upload while the binding still reads 0; Apply is what binds the name
// and sends the environment.
TEST_F(TextureGL, EnvironmentAndPreparationLeaveTheBindingAlone)
{
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->SetTextureMode(tmBlend);
    texture->EnvColor()->SetColor(0.25f, 0.5f, 0.75f, 1);
    const GLuint name = texture->GetTextureHandle();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
    texture->Apply(rci);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_BLEND);
    TVector color{};
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color.data());
    // The colour parts are exact binary fractions, so they can be compared without a tolerance.
    EXPECT_EQ(color, (TVector{0.25f, 0.5f, 0.75f, 1}));
    texture->Unapply(rci);
}

TEST_F(TextureGL, AnErrorLeftPendingIsRaisedBeforeTheUpload)
{
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    // This value is no capability, so OpenGL records an invalid enumerant error and keeps it until
    // something asks for it.
    glEnable(0xFFFF);
    ExpectRaises<EOpenGLError>([&] { texture->GetTextureHandle(); }, "invalid enumerant");
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "the binding is put back on the error too";

    // An empty picture sends no image at all.
    std::unique_ptr<TGLTexture> empty = NewTexture(nullptr);
    glBindTexture(GL_TEXTURE_2D, empty->GetTextureHandle());
    // The texture still gets a name, but its level 0 was not defined, hence the width of 0.
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Generated coordinates are switched on by Apply and off again by Unapply. A 2D texture needs S
// and T, so R must stay off in each of these modes.
TEST_F(TextureGL, CoordinateGenerationFollowsTheMappingMode)
{
    struct Case {
        TGLTextureMappingMode mode;
        GLint sMode;
        bool r;
    };
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    for (const Case& c : {Case{tmmObjectLinear, GL_OBJECT_LINEAR, false}, Case{tmmEyeLinear, GL_EYE_LINEAR, false},
                          Case{tmmSphere, GL_SPHERE_MAP, false}}) {
        std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
        texture->SetMappingMode(c.mode);
        texture->MappingSCoordinates()->SetVec4({0, 2, 0, 1});
        texture->Apply(rci);
        EXPECT_TRUE(On(GL_TEXTURE_GEN_S));
        EXPECT_TRUE(On(GL_TEXTURE_GEN_T));
        EXPECT_FALSE(On(GL_TEXTURE_GEN_R));
        GLint mode = 0;
        glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, c.sMode);
        // Object planes are read back just as they were given, which is why the planes are
        // compared in this mode. OpenGL transforms an eye plane when it is set, and sphere mapping
        // uses no plane.
        if (c.mode == tmmObjectLinear) {
            TVector plane{};
            glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane.data());
            EXPECT_EQ(plane, (TVector{0, 2, 0, 1}));
            glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane.data());
            // The test sets S alone, but OpenGL's own initial T plane is (0, 1, 0, 0), so this
            // value shows that the texture sends its T plane too.
            EXPECT_EQ(plane, (TVector{1, 0, 0, 0}));
        }
        texture->Unapply(rci);
        EXPECT_FALSE(On(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(On(GL_TEXTURE_GEN_T));
        cache.ResetTextureBindings();
    }
}

// Checks first that one bad face holds back the upload, then that each face lands on its own
// target, and last that the texture matrix is derived from the model-view matrix.
TEST_F(TextureGL, CubeMapsSendSixSquareFacesAndFollowTheView)
{
    if (!CurrentGLExtensions().ARB_texture_cube_map)
        GTEST_SKIP() << "no cube maps";
    TGLTexture texture(nullptr);
    texture.SetDisabled(false);
    texture.SetImageClassName("TGLCubeMapImage");
    texture.SetMappingMode(tmmCubeMapReflection);
    // The cast is unchecked and is right only because the image class was set by name just above.
    auto* cube = static_cast<TGLCubeMapImage*>(texture.Image());
    // Greens of 0, 40, 80, 120, 160 and 200 fit in a byte and tell the faces apart, so a swapped
    // face shows up in the comparison below.
    for (int face = 0; face < TGLCubeMapImage::FaceCount; ++face)
        cube->Picture(face)->SetGraphic(Picture(8, std::vector<std::vector<std::array<uint8_t, 3>>>(
                                                       8, {{0, static_cast<uint8_t>(face * 40), 0}})));
    // Four rows at a width of 8 make face 3 oblong. The check then looks at the positive X face,
    // which is itself square, to show that it was not sent either.
    cube->Picture(3)->SetGraphic(Picture(8, std::vector<std::vector<std::array<uint8_t, 3>>>(4, {{0, 0, 0}})));
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture.GetTextureHandle());
    EXPECT_EQ(LevelParameter(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH), 0) << "one face is not square";
    cube->Picture(3)->SetGraphic(Picture(8, std::vector<std::vector<std::array<uint8_t, 3>>>(8, {{0, 120, 0}})));
    // Replacing the picture is enough to make the texture upload again at its next use.
    texture.GetTextureHandle();
    for (int face = 0; face < TGLCubeMapImage::FaceCount; ++face) {
        // OpenGL numbers the six face targets consecutively from positive X, so the face index is
        // the offset.
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face);
        EXPECT_EQ(LevelParameter(target, 0, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(Level0(target)[0][1], face * 40) << "face " << face;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    modelView = MatMul(MatRotationZ(std::sin(0.5f), std::cos(0.5f)), MatTranslation(TAffineVector{1, 2, 3}));
    texture.Apply(rci);
    EXPECT_TRUE(On(GL_TEXTURE_CUBE_MAP));
    // A cube map is addressed by a direction, so the third coordinate must be generated as well.
    EXPECT_TRUE(On(GL_TEXTURE_GEN_R));
    GLint mode = 0;
    glGetTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_REFLECTION_MAP);
    // Reflection vectors are generated in eye space. The transpose of a pure rotation is its
    // inverse, so this matrix turns them back and the surroundings stay put while the view turns.
    // Orthonormalizing first removes scale, for which the transpose would not be the inverse.
    TMatrix expected = modelView;
    MatOrthonormalize(expected);
    MatTranspose(expected);
    const TMatrix loaded = FloatMatrix(GL_TEXTURE_MATRIX);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(loaded[i][j], expected[i][j], 1e-6f) << i << ", " << j;
    texture.Unapply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(FloatMatrix(GL_TEXTURE_MATRIX), IdentityMatrix);
    // Later matrix calls would otherwise change the texture matrix instead of the model-view one.
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
}

// A material with its own texture and two extra units is applied and undone, with each unit
// checked by making it active. The units start on index 0, so each is moved before the first
// Apply.
TEST_F(TextureGL, ExtraUnitsApplyOnTheirOwnUnits)
{
    if (!CurrentGLExtensions().ARB_multitexture)
        GTEST_SKIP() << "no multitexturing";
    const std::unique_ptr<TBitmap> picture = TwoBands(4, 4);
    TGLMaterial material(nullptr);
    material.Texture()->Image()->Assign(picture.get());
    material.Texture()->SetDisabled(false);
    TGLTextureExItem* unit1 = material.TextureEx()->Add();
    ASSERT_EQ(unit1->TextureIndex(), 0);
    unit1->SetTextureIndex(1);
    unit1->Texture()->Image()->Assign(picture.get());
    unit1->Texture()->SetDisabled(false);
    unit1->TextureScale()->SetVec4({2, 2, 1, 0});
    TGLTextureExItem* beyond = material.TextureEx()->Add();
    // Units count from 0, so the maximum is itself the first index that does not exist.
    beyond->SetTextureIndex(Integer(GL_MAX_TEXTURE_UNITS));
    beyond->Texture()->SetDisabled(false);

    material.Apply(rci);
    EXPECT_TRUE(On(GL_TEXTURE_2D)) << "the material's own texture on unit 0";
    const GLuint mainName = material.Texture()->Handle().Handle();
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(mainName));
    // Bit n stands for unit n, so units 0 and 1 together give 0b11.
    EXPECT_EQ(TexCoordUnitMask(), 0b11) << "geometry coordinates reach units 0 and 1";
    EXPECT_EQ(beyond->Texture()->Handle().Handle(), 0u) << "a unit OpenGL lacks is skipped";
    // The enable flag, the binding and the texture matrix belong to the active unit, so the test
    // selects unit 1 to read them and returns to unit 0 before Unapply.
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(On(GL_TEXTURE_2D));
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(unit1->Texture()->Handle().Handle()));
    EXPECT_EQ(FloatMatrix(GL_TEXTURE_MATRIX), MatScaling(TAffineVector{2, 2, 1}));
    glActiveTexture(GL_TEXTURE0);

    material.Unapply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(On(GL_TEXTURE_2D));
    EXPECT_EQ(FloatMatrix(GL_TEXTURE_MATRIX), IdentityMatrix);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);

    // A unit on 0 takes the place of the material's own texture.
    unit1->SetTextureIndex(0);
    material.Apply(rci);
    // The name bound is the extra unit's and not mainName, although the material's own texture is
    // still enabled.
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(unit1->Texture()->Handle().Handle()));
    material.Unapply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_2D));
    cache.ResetTextureBindings();
}

// The image has a size but is given no pixels; Apply must still create storage of 64 x 32,
// unscaled, on the rectangle target.
TEST_F(TextureGL, FloatDataImagesMakeRectangleStorage)
{
    if (!CurrentGLExtensions().NV_texture_rectangle)
        GTEST_SKIP() << "no rectangle textures";
    TGLTexture texture(nullptr);
    texture.SetDisabled(false);
    texture.SetImageClassName("TGLFloatDataImage");
    auto* image = static_cast<TGLFloatDataImage*>(texture.Image());
    image->SetWidth(64);
    image->SetHeight(32);
    // The default mipmapping filter and repetition are no error on a rectangle texture.
    texture.Apply(rci);
    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(On(GL_TEXTURE_RECTANGLE_NV));
    EXPECT_EQ(LevelParameter(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_WIDTH), 64);
    // Rectangle textures accept neither mipmapping filters nor GL_REPEAT, so the settings are
    // replaced by GL_LINEAR and clamping when they are sent.
    EXPECT_EQ(TexParameter(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TexParameter(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    texture.Unapply(rci);
    EXPECT_FALSE(On(GL_TEXTURE_RECTANGLE_NV));

    // A plain return keeps the checks already made as a pass; a skip would report the whole test
    // as skipped.
    if (!CurrentGLExtensions().ATI_texture_float)
        return;
    texture.SetTextureFormat(tfRGBAFloat32);
    texture.Apply(rci);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_RECTANGLE_NV, 0, GL_TEXTURE_INTERNAL_FORMAT), 0x8814);
    // The float format lowers the filter further, from the GL_LINEAR seen above to GL_NEAREST.
    EXPECT_EQ(TexParameter(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParameter(GL_TEXTURE_RECTANGLE_NV, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    texture.Unapply(rci);
    cache.ResetTextureBindings();
}

TEST_F(TextureGL, CompressionSetsTheHintAndReportsTheCompressedSize)
{
    const std::unique_ptr<TBitmap> picture = TwoBands(8, 8);
    std::unique_ptr<TGLTexture> texture = NewTexture(picture.get());
    texture->SetMinFilter(miLinear);
    glBindTexture(GL_TEXTURE_2D, texture->GetTextureHandle());
    EXPECT_EQ(texture->RequiredMemory(), -1) << "an uncompressed texture reports no compressed size";

    texture->SetCompression(tcHighSpeed);
    texture->GetTextureHandle();
    EXPECT_EQ(Integer(GL_TEXTURE_COMPRESSION_HINT), GL_FASTEST);
    // Must hold before going on, because asking an uncompressed level for its compressed size is
    // an OpenGL error.
    ASSERT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED), GL_TRUE);
    EXPECT_GT(texture->RequiredMemory(), 0);
    EXPECT_EQ(texture->RequiredMemory(), LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE));

    texture->SetCompression(tcStandard);
    // The format is worked out here without another upload. GL_FASTEST is still the value left by
    // tcHighSpeed, which shows that tcStandard did not reach the hint.
    texture->SetTextureFormat(tfRGBAFloat16);
    EXPECT_EQ(texture->InternalFormat(), GLenum(0x881A)) << "float formats are never compressed";
    EXPECT_EQ(Integer(GL_TEXTURE_COMPRESSION_HINT), GL_FASTEST) << "and set no hint";
    glBindTexture(GL_TEXTURE_2D, 0);
}
