/*
 * Draws with library materials on a real GL context and checks what comes out. One fixture renders
 * a quad through a scene and viewer and classifies the colour at the centre, so its tests see a
 * material the way a user of the scene does. The other calls Apply and Unapply by hand with its
 * own state cache and reads texture matrix and unit enables back from GL. There, state set by
 * Apply stays until Unapply returns false, so each Apply is paired with Unapply calls up to that
 * point.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>

#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"
#include "GLState.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "XOpenGL.h"
#include "support/GLContextSupport.h"
#include "support/GLSceneSupport.h"
#include "support/LitSceneSupport.h"

using namespace vornek;

namespace {

// A lit green quad filling the middle of the view, and a library.
class LibraryScene : public LitSceneTest {
protected:
    LibraryScene() : LitSceneTest(64, 48, 10) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        quad = &scene->ObjectRoot()->AddNewChild<TTestQuad>();
        // Green is kept for the quad's own material; the library materials give red or blue, so
        // the centre colour tells which of them was drawn.
        quad->Material()->FrontProperties()->Diffuse()->SetColor(0, 1, 0, 1);
    }
    // Which of red, green and blue clearly dominates (0, 1, 2), or -1.
    static int Dominant(const TVector& c)
    {
        // Each channel is compared with the two that follow it modulo 3, so i = 2 looks at
        // channels 0 and 1. (0.9, 0.1, 0.1) gives 0, while (0.9, 0.3, 0) gives -1 because 0.3 is
        // not below 0.2.
        for (int i = 0; i < 3; ++i)
            if (c[i] > 0.5f && c[(i + 1) % 3] < 0.2f && c[(i + 2) % 3] < 0.2f)
                return i;
        return -1;
    }

    TGLMaterialLibrary library{nullptr};
    TTestQuad* quad = nullptr;
};

TEST_F(LibraryScene, ObjectNamingALibraryMaterialDrawsAndRepaintsWithIt)
{
    TGLLibMaterial* red = library.Materials()->Add();
    red->SetName("red");
    red->Material()->FrontProperties()->Diffuse()->SetColor(1, 0, 0, 1);
    quad->Material()->SetMaterialLibrary(&library);
    quad->Material()->SetLibMaterialName("red");
    EXPECT_EQ(Dominant(RenderedCentre()), 0);

    // A change of the library material reaches the viewer through the object that uses it.
    int changes = 0;
    viewer->Buffer()->OnChange = [&](TObject*) { ++changes; };
    red->Material()->FrontProperties()->Diffuse()->SetColor(0, 0, 1, 1);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(Dominant(RenderedCentre()), 2);

    // An empty name ends the use of the library material. The quad must come back green, which
    // shows that its own colours were not overwritten meanwhile.
    quad->Material()->SetLibMaterialName("");
    const TVector c = RenderedCentre();
    EXPECT_EQ(Dominant(c), 1) << c[0] << " " << c[1] << " " << c[2];
}

TEST_F(LibraryScene, TexturedLibraryMaterialShowsItsBitmap)
{
    // A red bitmap on a white material: modulation leaves red.
    TBitmap bitmap(4, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // A pf24bit pixel takes three bytes in the order blue, green, red, so the 255 at index
            // 2 is the red one.
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = 0;
            p[2] = 255;
        }
    TGLLibMaterial* textured = library.AddTextureMaterial("bricks", &bitmap);
    textured->Material()->FrontProperties()->Diffuse()->SetColor(1, 1, 1, 1);
    textured->Material()->FrontProperties()->Ambient()->SetColor(1, 1, 1, 1);
    quad->SetDrawDirect(true);
    quad->Material()->SetMaterialLibrary(&library);
    quad->Material()->SetLibMaterialName("bricks");
    EXPECT_EQ(Dominant(RenderedCentre()), 0);
}

// A shader that draws every object twice.
class TTwoPassShader : public TGLShader {
public:
    TTwoPassShader() : TGLShader(nullptr) {}
    // ApplyShading restarts the count. The first UnapplyShading then makes it 1 and returns true
    // for another pass, the second makes it 2 and returns false.
    int unapplies = 0;

protected:
    void ApplyShading(TRenderContextInfo&, TGLAbstractLibMaterial*) override { unapplies = 0; }
    bool UnapplyShading(TRenderContextInfo&) override { return ++unapplies < 2; }
};

// Library materials applied by hand in one render pass on an off-screen context.
class LibraryPass : public OffscreenContextTest {
protected:
    void SetUp() override
    {
        OffscreenContextTest::SetUp();
        // The context info holds just a pointer to the cache, so both are members and live through
        // the whole test.
        rci.StateCache = &cache;
        cache.ResetCache();
        bitmap = std::make_unique<TBitmap>(4, 4, pf24bit);
    }
    static TMatrix TextureMatrixNow()
    {
        TMatrix m{};
        // GL hands its matrix over column by column, so each GL column lands in a row of TMatrix
        // and a translation is found in m[3]. The matrix read is that of the active texture unit.
        glGetFloatv(GL_TEXTURE_MATRIX, &m[0][0]);
        return m;
    }
    static bool Texture2DOn(int unit)
    {
        // The enable flag belongs to the active unit. Unit 0 is selected again afterwards, so that
        // a later TextureMatrixNow reads the matrix of unit 0.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const bool on = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
        glActiveTexture(GL_TEXTURE0);
        return on;
    }

    TGLStateCache cache;
    TRenderContextInfo rci;
    TGLMaterialLibrary library{nullptr};
    std::unique_ptr<TBitmap> bitmap;
};

TEST_F(LibraryPass, TextureMatrixHoldsThroughEveryPassAndGoesAfterTheLast)
{
    TGLLibMaterial* plain = library.AddTextureMaterial("plain", bitmap.get());
    plain->Material()->PrepareTextures();
    plain->Apply(rci);
    EXPECT_EQ(TextureMatrixNow(), IdentityMatrix) << "default offset and scale apply no matrix";
    EXPECT_FALSE(plain->Unapply(rci));

    TGLLibMaterial* scaled = library.AddTextureMaterial("scaled", bitmap.get());
    scaled->TextureScale()->SetVec4({2, 3, 1, 0});
    scaled->TextureOffset()->SetVec4({0.5f, 0, 0, 0});
    TTwoPassShader shader;
    scaled->SetShader(&shader);
    scaled->Apply(rci);
    EXPECT_EQ(TextureMatrixNow(), scaled->TextureMatrix());
    EXPECT_TRUE(scaled->Unapply(rci)) << "the shader asks for a second pass";
    EXPECT_EQ(TextureMatrixNow(), scaled->TextureMatrix());
    EXPECT_TRUE(Texture2DOn(0)) << "the material stays applied between passes";
    // The shader's count reaches 2 here, so this is the last pass, and matrix and texture must
    // both be gone after it.
    EXPECT_FALSE(scaled->Unapply(rci));
    EXPECT_EQ(TextureMatrixNow(), IdentityMatrix);
    EXPECT_FALSE(Texture2DOn(0));
    // The shader is a local and dies before the fixture's library, so the material has to let go
    // of it first.
    scaled->SetShader(nullptr);
}

TEST_F(LibraryPass, SecondTextureGoesOnUnitOneAndEverythingComesOffAgain)
{
    ASSERT_TRUE(CurrentGLExtensions().ARB_multitexture);
    library.AddTextureMaterial("detail", bitmap.get());
    TGLLibMaterial* base = library.Materials()->Add();
    base->SetName("base");
    base->SetTexture2Name("detail");
    // The material's own texture is off, yet its texture matrix is used with the second one.
    base->TextureScale()->SetVec4({4, 4, 1, 0});

    base->Apply(rci);
    // The second texture is set by name; after Apply the name has been resolved to the material
    // itself.
    EXPECT_EQ(base->LibMatTexture2(), library.FindLibMaterial("detail"));
    EXPECT_TRUE(Texture2DOn(1));
    EXPECT_FALSE(Texture2DOn(0));
    EXPECT_EQ(MapTexCoordMode(), mtcmSecond);
    EXPECT_EQ(TextureMatrixNow(), base->TextureMatrix());
    EXPECT_FALSE(base->Unapply(rci));
    EXPECT_FALSE(Texture2DOn(1));
    // The mapping mode is read without naming a material, so a mode left at mtcmSecond would carry
    // over to whatever is drawn next.
    EXPECT_EQ(MapTexCoordMode(), mtcmMain);
    EXPECT_EQ(TextureMatrixNow(), IdentityMatrix);

    // The second-texture material that goes takes the reference with it.
    library.Materials()->Delete(base->LibMatTexture2()->Index());
    EXPECT_EQ(base->Texture2Name(), "");
    EXPECT_EQ(base->LibMatTexture2(), nullptr);

    // A second texture that the library does not hold is forgotten at the next Apply.
    base->SetTexture2Name("nowhere");
    base->Apply(rci);
    EXPECT_EQ(base->Texture2Name(), "");
    EXPECT_FALSE(Texture2DOn(1));
    EXPECT_FALSE(base->Unapply(rci));
    EXPECT_EQ(TextureMatrixNow(), IdentityMatrix);
}

} // namespace
