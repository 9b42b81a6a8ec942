/*
 * Imports 3DS models into a free form placed in a lit scene, renders them and judges the pixels,
 * so that the path from file material to visible colour is covered. Small models are built in
 * memory by Model3DS and read through a stream, while the skeleton is generated on disk and loaded
 * by path. The material library is attached before each load, since the import puts the file's
 * materials there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "FileFormats/GLFile3DS.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "Framework/Graphics.h"
#include "FileFormats/ChunkWriter3DS.h"
#include "support/DemoDataSupport.h"
#include "support/LitSceneSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// Whether channel clearly dominates the colour.
bool Mostly(const TVector& c, int channel)
{
    // The modulo wraps round to the other two channels: for channel 2 they are 3 % 3 = 0 and 4 % 3
    // = 1.
    return c[channel] > 0.3f && c[(channel + 1) % 3] < 0.1f && c[(channel + 2) % 3] < 0.1f;
}

// Two unit squares side by side facing the camera, the left in material "Left", the right
// in "Right", with texture coordinates.
TMeshDesc3DS TwoSquares()
{
    TMeshDesc3DS m;
    m.name = "Squares";
    m.points = {{-1, -0.5f, 0}, {0, -0.5f, 0}, {0, 0.5f, 0}, {-1, 0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}};
    m.faces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
    m.groups = {{"Left", {0, 1}}, {"Right", {2, 3}}};
    // There is one coordinate per point, so the shared edge 1-2 has u = 1 for both squares, and
    // the right square runs back to u = 0 at its outer edge.
    m.texVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 1}};
    return m;
}

class Imported3DSScene : public LitSceneTest {
protected:
    Imported3DSScene() : LitSceneTest(64, 48, 10) {}
    void SetUp() override
    {
        LitSceneTest::SetUp();
        // The scene owns the form, and mesh only points to it, so Load may not be called before
        // SetUp.
        mesh = &scene->ObjectRoot()->AddNewChild<TGLFreeForm>();
        mesh->SetMaterialLibrary(&library);
    }
    void Load(const std::vector<TMaterialDesc3DS>& materials)
    {
        TMemoryStream stream(Model3DS(materials, {TwoSquares()}));
        mesh->LoadFromStream("squares.3ds", stream);
    }

    TGLMaterialLibrary library{nullptr};
    TGLFreeForm* mesh = nullptr;
    TTempDir dir;
};

} // namespace

TEST_F(Imported3DSScene, EachMaterialGroupShowsInTheColourOfItsFileMaterial)
{
    Load({{"Left", {}, {255, 0, 0}, {}, 0, 0, "", ""}, {"Right", {}, {0, 255, 0}, {}, 0, 0, "", ""}});
    EXPECT_TRUE(Mostly(RenderedPixel(24, 24), 0));
    EXPECT_TRUE(Mostly(RenderedPixel(40, 24), 1));
    EXPECT_FALSE(Mostly(RenderedPixel(2, 2), 0)) << "the background stays black";
}

TEST_F(Imported3DSScene, TextureMapOfTheFileMaterialModulatesItsDiffuse)
{
    TBitmap blue(2, 2, pf24bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* p = blue.ScanLine(y) + 3 * x;
            // A 24-bit pixel is stored blue first, so byte 0 is the blue channel.
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    // The bitmap must be on disk before Load, because the import opens it by the path stored in
    // the material.
    blue.SaveToFile(dir.File("blue.bmp"));
    Load({{"Left", {}, {255, 255, 255}, {}, 0, 0, dir.File("blue.bmp"), ""},
          {"Right", {}, {255, 255, 255}, {}, 0, 0, "", ""}});
    EXPECT_TRUE(Mostly(RenderedPixel(24, 24), 2));
    const TVector right = RenderedPixel(40, 24);
    EXPECT_GT(std::min({right[0], right[1], right[2]}), 0.3f) << "the untextured group stays white";
}

// The generated skeleton, scaled into view and centred, stands upright in its bone colours.
class SkeletonScene : public LitSceneTest {
protected:
    SkeletonScene() : LitSceneTest(48, 96, 12) {}
};

TEST_F(SkeletonScene, GeneratedSkeletonStandsUprightInBoneColours)
{
    TTempDir dir;
    const std::string skeleton = GenerateSkeletonFile(dir.Path());
    ASSERT_FALSE(skeleton.empty()) << "make-data did not run; is it built next to the tests?";
    TGLMaterialLibrary library(nullptr);
    auto* form = &scene->ObjectRoot()->AddNewChild<TGLFreeForm>();
    form->SetMaterialLibrary(&library);
    // The skeleton is about 170 units tall, which this brings down to about 1.7.
    form->AutoScaling()->AssignPoint(0.01f, 0.01f, 0.01f);
    form->SetAutoCentering(TMeshAutoCenterings{macCenterX, macCenterY, macCenterZ});
    form->LoadFromFile(skeleton);

    const std::vector<uint8_t> frame = RenderedFrame();
    int lit = 0, warm = 0, left = 48, right = -1, bottom = 96, top = -1;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* p = &frame[4 * (y * 48 + x)];
            if (p[0] + p[1] + p[2] < 30)
                continue;
            ++lit;
            warm += p[0] >= p[2];
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    // The threshold is 4608 / 50 = 92 pixels. This check also catches an empty frame, which the
    // others would pass: warm and lit are both 0, -97 is greater than -98, and the middle comes to
    // 47.5.
    EXPECT_GT(lit, 48 * 96 / 50);
    EXPECT_EQ(warm, lit) << "bone tones have more red than blue";
    EXPECT_GT(top - bottom, 2 * (right - left)) << "taller than wide";
    EXPECT_NEAR((top + bottom) / 2.0, 48, 6) << "centred";
}
