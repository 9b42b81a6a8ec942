/*
 * Checks how a texture keeps its settings, tells its owner about changes, and loads, saves and
 * converts the image behind it. Most tests build a TGLTexture with no owner or with a probe that
 * counts signals, change it through its setters, then read back both the stored value and what the
 * owner heard. Image tests choose an image class by name through SetImageClassName, cast Image()
 * to that class and run it against real files in the fixture's temporary directory. The later
 * tests go through TGLMaterial, where a change in an extra unit travels from its texture up to the
 * material's owner. The stream hooks are state shared by the whole process, so the fixture clears
 * them after each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApplicationFileIO.h"
#include "Base/VectorGeometry.h"
#include "GLMaterial.h"
#include "GLScene.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/SignalProbe.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// A bitmap of one colour (blue, green, red bytes).
std::unique_ptr<TBitmap> SolidBitmap(int width, int height, uint8_t blue, uint8_t green, uint8_t red)
{
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // In pf24bit a pixel takes three bytes, so pixel x starts at byte x * 3. Asking
            // ScanLine for every row spares the loop any assumption about row order or padding.
            uint8_t* p = bitmap->ScanLine(y) + x * 3;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    return bitmap;
}

// Collects what SaveToStream writes into a string, so a test can keep the file's bytes and build a
// fresh stream from them for each open. The range constructor keeps zero bytes, which a bitmap
// header contains.
std::string BmpBytes(const TBitmap& bitmap)
{
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return std::string(stream.Data().begin(), stream.Data().end());
}

// GoogleTest builds a new fixture object for each test, so every test gets its own directory and
// may reuse file names from other tests.
class Textures : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Hooks are installed through free functions and outlast the test that set them. One of
        // them captures a local string by reference, so a hook left in place would later read a
        // destroyed object. TearDown also runs when an ASSERT has ended the test early.
        SetCreateFileStreamHook(nullptr);
        SetFileStreamExistsHook(nullptr);
    }
    TTempDir dir;
};

} // namespace

TEST_F(Textures, StartsDisabledWithAPersistentImageAndEverythingPending)
{
    TGLTexture texture(nullptr);
    EXPECT_TRUE(texture.Disabled());
    EXPECT_EQ(texture.PendingChanges(), tchImage | tchParameters);
    EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
    // GL_TEXTURE_2D is a plain integer literal while the target is an unsigned GLenum; the cast
    // keeps the comparison between equal types.
    EXPECT_EQ(texture.TextureTarget(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(texture.MinFilter(), miLinearMipmapLinear);
    EXPECT_EQ(texture.RequiredMemory(), -1);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside TVector{...} would otherwise split the macro's arguments.
    EXPECT_EQ(texture.EnvColor()->Color(), (TVector{0, 0, 0, 0}));
    EXPECT_EQ(texture.MappingSCoordinates()->Vec4(), (TVector{1, 0, 0, 0}));
    EXPECT_EQ(texture.MappingTCoordinates()->Vec4(), (TVector{1, 0, 0, 0})) << "T starts on the S plane";
}

TEST_F(Textures, SettersSignalTheOwnerOnlyOnChange)
{
    // Each row holds a setter call as a plain function pointer, which works because the lambdas
    // capture nothing. The value in a new row must differ from the texture's initial one, or the
    // first call would give 0 signals instead of 1.
    struct Case {
        const char* name;
        void (*set)(TGLTexture&);
    };
    const Case cases[] = {
        {"TextureMode", [](TGLTexture& t) { t.SetTextureMode(tmModulate); }},
        {"TextureWrap", [](TGLTexture& t) { t.SetTextureWrap(twVertical); }},
        {"TextureFormat", [](TGLTexture& t) { t.SetTextureFormat(tfRGB16); }},
        {"Compression", [](TGLTexture& t) { t.SetCompression(tcHighSpeed); }},
        {"MinFilter", [](TGLTexture& t) { t.SetMinFilter(miNearest); }},
        {"MagFilter", [](TGLTexture& t) { t.SetMagFilter(maNearest); }},
        {"FilteringQuality", [](TGLTexture& t) { t.SetFilteringQuality(tfAnisotropic); }},
        {"ImageAlpha", [](TGLTexture& t) { t.SetImageAlpha(tiaOpaque); }},
        {"ImageBrightness", [](TGLTexture& t) { t.SetImageBrightness(2); }},
        {"ImageGamma", [](TGLTexture& t) { t.SetImageGamma(0.5f); }},
    };
    for (const Case& c : cases) {
        // A fresh pair for every row lets the count start from zero. The owner is declared before
        // the texture so that it is destroyed after it, since the texture is given a pointer to
        // it.
        TSignalProbe owner;
        TGLTexture texture(&owner);
        c.set(texture);
        EXPECT_EQ(owner.signals, 1) << c.name;
        EXPECT_EQ(owner.lastSender, &texture) << c.name;
        c.set(texture);
        EXPECT_EQ(owner.signals, 1) << c.name << " set again to the same value";
    }

    TSignalProbe owner;
    TGLTexture texture(&owner);
    texture.SetNormalMapScale(0.5f);
    EXPECT_EQ(owner.signals, 0) << "the normal-map scale matters only for normal maps";
    EXPECT_EQ(texture.NormalMapScale(), 0.5f);
    // From here the count runs: the format change gives signal 1, and the scale going from 0.5 to
    // 0.25 gives signal 2, because the format is now tfNormalMap. The earlier scale change was
    // stored but added nothing.
    texture.SetTextureFormat(tfNormalMap);
    texture.SetNormalMapScale(0.25f);
    EXPECT_EQ(owner.signals, 2);

    texture.SetDisabled(false);
    texture.SetMappingMode(tmmSphere);
    EXPECT_EQ(owner.signals, 2) << "an owner that is no material is not told of Disabled or of leaving tmmUser";
}

TEST_F(Textures, SwitchingAndMappingChangesReachTheMaterialOwner)
{
    TProbeObject object;
    TGLMaterial material(&object);
    TGLTexture* texture = material.Texture();
    // Switching a texture on counts as a structure change of the material's owner, not just as a
    // plain signal.
    texture->SetDisabled(false);
    EXPECT_EQ(object.structureChanges, 1);

    texture->SetMappingMode(tmmEyeLinear);
    EXPECT_EQ(object.structureChanges, 2) << "leaving tmmUser changes the texture mapping";
    // The earlier steps may have signalled too, so the next check compares with this baseline
    // instead of a fixed number.
    const int signals = object.signals;
    texture->SetMappingMode(tmmSphere);
    EXPECT_EQ(object.structureChanges, 2);
    EXPECT_EQ(object.signals, signals + 1) << "between two generated modes it is a plain change";
    // Going back to tmmUser crosses the line between user and generated coordinates again, so the
    // structure count goes from 2 to 3.
    texture->SetMappingMode(tmmUser);
    EXPECT_EQ(object.structureChanges, 3);
}

// An owner that implements the texture-owner interface hears which kind of change happened,
// whatever its class.
TEST_F(Textures, ATextureOwnerHearsEachKindOfChangeThroughTheInterface)
{
    // Notes one letter per call, in order: 'c' for a plain change, 's' for switching, 'm' for a
    // new source of coordinates. The sender is kept as well, to check that the texture passes
    // itself.
    struct TRecordingOwner : TGLUpdateAbleObject, TGLTextureOwner {
        TRecordingOwner() : TGLUpdateAbleObject(nullptr) {}
        void TextureChanged(TGLTexture* sender) override { heard.push_back({'c', sender}); }
        void TextureSwitched(TGLTexture* sender) override { heard.push_back({'s', sender}); }
        void TextureCoordinateSourceChanged(TGLTexture* sender) override { heard.push_back({'m', sender}); }
        std::vector<std::pair<char, TGLTexture*>> heard;
    };
    struct Case {
        const char* name;
        void (*change)(TGLTexture&);
        // The letters expected from this change, in the order they should be heard.
        std::string kinds;
    };
    const Case cases[] = {
        {"a parameter", [](TGLTexture& t) { t.SetMagFilter(maNearest); }, "c"},
        {"switched on", [](TGLTexture& t) { t.SetDisabled(false); }, "s"},
        {"generated coordinates", [](TGLTexture& t) { t.SetMappingMode(tmmSphere); }, "m"},
        {"between generated modes", [](TGLTexture& t) {
             // A new texture starts in tmmUser, so the first call leaves it and gives 'm'; the
             // second moves between two generated modes and gives 'c'.
             t.SetMappingMode(tmmSphere);
             t.SetMappingMode(tmmEyeLinear);
         }, "mc"},
        {"the image", [](TGLTexture& t) { t.Image()->Invalidate(); }, "c"},
    };
    for (const Case& c : cases) {
        TRecordingOwner owner;
        TGLTexture texture(&owner);
        c.change(texture);
        // Joining the letters checks number and order in a single comparison: a missing, extra or
        // swapped call makes a different string.
        std::string kinds;
        for (const auto& [kind, sender] : owner.heard) {
            kinds += kind;
            EXPECT_EQ(sender, &texture) << c.name;
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

// Resizing reaches the images whose size is a setting; the others keep the size of their pixels.
TEST_F(Textures, ResizeSetsTheSizeOfSizedImagesOnly)
{
    // sized is true for classes whose width and height are settings of their own, so that Resize
    // can change them.
    struct Case {
        const char* imageClass;
        bool sized;
    };
    const Case cases[] = {
        {"TGLBlankImage", true},
        {"TGLFloatDataImage", true},
        {"TGLPersistentImage", false},
        {"TGLPicFileImage", false},
        {"TGLCubeMapImage", false},
    };
    for (const Case& c : cases) {
        TGLTexture texture(nullptr);
        texture.SetImageClassName(c.imageClass);
        ASSERT_EQ(texture.ImageClassName(), c.imageClass);
        TGLTextureImage* image = texture.Image();
        // Read before Resize, because for the unsized classes the expected result is whatever they
        // reported until then.
        const int width = image->Width();
        const int height = image->Height();
        // One usable side and one below the range, so a single call covers both storing a size and
        // raising it to 1.
        image->Resize(32, 0);
        EXPECT_EQ(image->Width(), c.sized ? 32 : width) << c.imageClass;
        EXPECT_EQ(image->Height(), c.sized ? 1 : height) << c.imageClass << ": a size below 1 is stored as 1";
    }
}

TEST_F(Textures, AssignCopiesTheSettingsTheTextMeansAndSignalsOnce)
{
    TGLTexture source(nullptr);
    source.SetImageAlpha(tiaLuminance);
    source.SetTextureMode(tmBlend);
    source.SetTextureWrap(twNone);
    source.SetTextureFormat(tfLuminance);
    source.SetCompression(tcStandard);
    source.SetMinFilter(miNearestMipmapNearest);
    source.SetMagFilter(maNearest);
    source.SetMappingMode(tmmObjectLinear);
    source.MappingTCoordinates()->SetVec4({0, 1, 0, 0.5f});
    source.SetDisabled(false);
    // This setting and the next three are ones that Assign leaves out. Each gets a value unlike
    // its initial one, so the checks at the end would notice if it were copied after all.
    source.SetImageBrightness(3);
    source.SetImageGamma(2);
    source.SetFilteringQuality(tfAnisotropic);
    source.EnvColor()->SetColor(1, 1, 1, 1);
    source.SetImageClassName("TGLBlankImage");
    // The cast is valid only because the line above has just made the image a TGLBlankImage. Width
    // 32 differs from that class's initial 256, so it must come from the source when it turns up
    // in the copy.
    static_cast<TGLBlankImage*>(source.Image())->SetWidth(32);

    TSignalProbe owner;
    TGLTexture copy(&owner);
    // The source never touches its S plane. Moving the copy's plane away from the default shows
    // that Assign writes default planes too, rather than skipping them.
    copy.MappingSCoordinates()->SetVec4({0, 0, 1, 0});
    // Clears anything counted while preparing the copy, so the single signal checked below belongs
    // to Assign alone, however many settings it changes.
    owner.signals = 0;
    copy.Assign(&source);
    EXPECT_EQ(owner.signals, 1);
    EXPECT_EQ(copy.ImageAlpha(), tiaLuminance);
    EXPECT_EQ(copy.TextureMode(), tmBlend);
    EXPECT_EQ(copy.TextureWrap(), twNone);
    EXPECT_EQ(copy.TextureFormat(), tfLuminance);
    EXPECT_EQ(copy.Compression(), tcStandard);
    EXPECT_EQ(copy.MinFilter(), miNearestMipmapNearest);
    EXPECT_EQ(copy.MagFilter(), maNearest);
    EXPECT_EQ(copy.MappingMode(), tmmObjectLinear);
    EXPECT_EQ(copy.MappingSCoordinates()->Vec4(), (TVector{1, 0, 0, 0})) << "the source's S plane is the default";
    EXPECT_EQ(copy.MappingTCoordinates()->Vec4(), (TVector{0, 1, 0, 0.5f}));
    EXPECT_FALSE(copy.Disabled());
    ASSERT_EQ(copy.ImageClassName(), "TGLBlankImage");
    // The image is duplicated, not shared: the copy has an object of its own with the same class
    // and width.
    EXPECT_NE(copy.Image(), source.Image());
    EXPECT_EQ(copy.Image()->Width(), 32);
    EXPECT_EQ(copy.PendingChanges(), tchImage | tchParameters);
    // Not copied.
    EXPECT_EQ(copy.ImageBrightness(), 1.0f);
    EXPECT_EQ(copy.ImageGamma(), 1.0f);
    EXPECT_EQ(copy.FilteringQuality(), tfIsotropic);
    EXPECT_EQ(copy.EnvColor()->Color(), (TVector{0, 0, 0, 0}));

    // The same bitmap is offered twice. At first the copy holds a TGLBlankImage and the assignment
    // raises; once Assign(nullptr) has brought back TGLPersistentImage, it is accepted and the
    // image measures 8 x 4.
    const std::unique_ptr<TBitmap> bitmap = SolidBitmap(8, 4, 1, 2, 3);
    ExpectRaises<EConvertAssign>([&] { copy.Assign(bitmap.get()); }, "Cannot assign");
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Disabled());
    ASSERT_EQ(copy.ImageClassName(), "TGLPersistentImage");
    copy.Assign(bitmap.get());
    EXPECT_EQ(copy.Image()->Width(), 8);
    EXPECT_EQ(copy.Image()->Height(), 4);
}

TEST_F(Textures, ImageClassesAreRegisteredAndFoundByExactName)
{
    std::vector<std::string> names;
    for (TGLTextureImageClass imageClass : TextureImageClasses())
        names.push_back(imageClass->ClassName);
    // Stops the test before begin() + 5 could run past the end. More than five classes are
    // allowed, as long as these five come first and in this order.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"TGLBlankImage", "TGLPersistentImage", "TGLPicFileImage", "TGLCubeMapImage",
                                        "TGLFloatDataImage"}));
    EXPECT_EQ(FindTextureImageClass("TGLCubeMapImage"), TGLCubeMapImage::Class());
    EXPECT_EQ(FindTextureImageClass("tglcubemapimage"), nullptr);
    EXPECT_EQ(FindTextureImageClass(""), nullptr);
    EXPECT_EQ(TGLFloatDataImage::Class()->DisplayName, "FloatData Image");
    EXPECT_EQ(TGLBlankImage::Class()->DisplayDescription, "Blank Image (Width x Height)");

    TSignalProbe owner;
    TGLTexture texture(&owner);
    texture.SetImageClassName("TGLBlankImage");
    // dynamic_cast looks at the object itself, so this checks that the image was really replaced
    // and not merely renamed.
    ASSERT_NE(dynamic_cast<TGLBlankImage*>(texture.Image()), nullptr);
    EXPECT_EQ(texture.Image()->Width(), 256);
    EXPECT_EQ(texture.Image()->Height(), 256);
    EXPECT_EQ(owner.signals, 1);
    // Neither call may do anything: the first names the class already in use, the second one that
    // is not registered. The signal count therefore stays at 1.
    texture.SetImageClassName("TGLBlankImage");
    texture.SetImageClassName("TNoSuchImage");
    EXPECT_EQ(texture.ImageClassName(), "TGLBlankImage");
    EXPECT_EQ(owner.signals, 1);
    texture.SetImageClassName("TGLFloatDataImage");
    // The target follows the image class, so choosing another class can change which GL target the
    // texture uses.
    EXPECT_EQ(texture.TextureTarget(), GLenum(GL_TEXTURE_RECTANGLE_NV));
}

TEST_F(Textures, BlankImageDescriptionRoundTrip)
{
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLBlankImage");
    auto* blank = static_cast<TGLBlankImage*>(texture.Image());
    blank->SetWidth(300);
    blank->SetHeight(0);
    EXPECT_EQ(blank->Height(), 1) << "sizes <= 0 are stored as 1";
    blank->SetHeight(7);
    blank->SaveToFile(dir.File("blank.txt"));
    // Lines are joined by CR LF and the last one has no line end; the comparison is byte for byte.
    EXPECT_EQ(ReadFileBytes(dir.File("blank.txt")), "[BlankImage]\r\nWidth=300\r\nHeight=7");

    TGLTexture other(nullptr);
    other.SetImageClassName("TGLFloatDataImage");
    auto* floatImage = static_cast<TGLFloatDataImage*>(other.Image());
    // The file is headed [BlankImage], yet the float image takes its Width and Height. When it
    // saves, it writes its own heading.
    floatImage->LoadFromFile(dir.File("blank.txt"));
    EXPECT_EQ(floatImage->Width(), 300);
    EXPECT_EQ(floatImage->Height(), 7);
    floatImage->SaveToFile(dir.File("float.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("float.txt")), "[FloatDataImage]\r\nWidth=300\r\nHeight=7");

    // The pixel buffer is made once, 4-pixel aligned, and dropped on release.
    blank->SetWidth(0);
    TGLBitmap32* bitmap = blank->AcquireBitmap(GL_TEXTURE_2D);
    // Width 0 was stored as 1, and 1 rounded up to a multiple of 4 gives 4.
    EXPECT_EQ(bitmap->Width(), 4);
    EXPECT_EQ(blank->AcquireBitmap(GL_TEXTURE_2D), bitmap);
}

TEST_F(Textures, MalformedImageDescriptionsAreRejected)
{
    struct Case {
        const char* text;
        // Picks the expected exception: true for text that does not parse as an integer
        // (EConvertError), false for numbers that parse but make an unacceptable size (ETexture).
        bool conversion;
        const char* message;
    };
    // A missing Height line reads as empty text, and the trailing space in '4 ' is not trimmed.
    // Unlike SetWidth, which turns 0 into 1, loading refuses 0. 20000 x 4 is only 80000 pixels and
    // still fails, while 16384 x 16384 would be 268435456 pixels.
    const Case cases[] = {
        {"[BlankImage]\r\nWidth=abc\r\nHeight=4", true, "'abc' is not a valid integer value"},
        {"[BlankImage]\r\nWidth=4", true, "'' is not a valid integer value"},
        {"[BlankImage]\r\nWidth=4\r\nHeight=99999999999", true, "'99999999999' is not a valid integer value"},
        {"[BlankImage]\r\nWidth=4 \r\nHeight=4", true, "'4 ' is not a valid integer value"},
        {"[BlankImage]\r\nWidth=-5\r\nHeight=4", false, "Image size -5 x 4 in "},
        {"[BlankImage]\r\nWidth=0\r\nHeight=4", false, "Image size 0 x 4 in "},
        {"[BlankImage]\r\nWidth=20000\r\nHeight=4", false, "Image size 20000 x 4 in "},
        {"[BlankImage]\r\nWidth=16384\r\nHeight=16384", false, "Image size 16384 x 16384 in "},
    };
    for (const Case& c : cases) {
        // Adds the row's text to any failure reported in this scope, including those raised inside
        // ExpectRaises.
        SCOPED_TRACE(c.text);
        TGLTexture texture(nullptr);
        texture.SetImageClassName("TGLBlankImage");
        const std::string file = dir.Write("bad.txt", c.text);
        if (c.conversion)
            ExpectRaises<EConvertError>([&] { texture.Image()->LoadFromFile(file); }, c.message);
        else
            ExpectRaises<ETexture>([&] { texture.Image()->LoadFromFile(file); }, c.message);
        // Both values must be accepted before either is stored: with "Width=4" and no Height, the
        // valid 4 is not kept and the width stays 256.
        EXPECT_EQ(texture.Image()->Width(), 256) << "the size is left as it was";
    }

    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLBlankImage");
    // A description file that does not exist raises EAssertionFailed, a different class from the
    // two used for bad contents.
    const std::string missing = dir.File("missing.txt");
    ExpectRaises<EAssertionFailed>([&] { texture.Image()->LoadFromFile(missing); }, "Could not open file: " + missing);
}

TEST_F(Textures, PersistentImagesLoadFilesAndReportMissingOnes)
{
    const std::string file = dir.File("floor.bmp");
    SolidBitmap(6, 2, 10, 20, 30)->SaveToFile(file);

    TGLTexture texture(nullptr);
    std::vector<std::string> asked;
    // The handler receives the name by reference and may replace it before the file is opened. It
    // records the name first, so asked holds what was requested and not the path put in its place.
    texture.OnTextureNeeded = [&](TObject* sender, std::string& name) {
        EXPECT_EQ(sender, &texture);
        asked.push_back(name);
        if (name == "alias.bmp")
            name = file;
    };
    auto* image = static_cast<TGLPersistentImage*>(texture.Image());
    image->LoadFromFile("alias.bmp");
    EXPECT_EQ(asked, std::vector<std::string>{"alias.bmp"});
    EXPECT_EQ(image->Width(), 6);
    EXPECT_EQ(image->Height(), 2);
    EXPECT_TRUE(texture.PendingChanges() & tchImage);

    // The handler leaves this name alone, so the load fails under the name given. The 6 x 2
    // picture loaded before does not survive the failure.
    const std::string missing = dir.File("missing.bmp");
    ExpectRaises<ETexture>([&] { image->LoadFromFile(missing); }, "Could not open file: " + missing);
    EXPECT_EQ(image->Picture()->Graphic(), nullptr) << "the picture is emptied";

    // With both hooks the file comes from the hooked streams.
    const std::string bytes = BmpBytes(*SolidBitmap(3, 5, 1, 1, 1));
    SetFileStreamExistsHook([](const std::string& name) { return name == "pack/wall.bmp"; });
    // Every open gets a new stream over its own copy of the bytes, so each read starts at the
    // beginning. The caller owns the stream.
    SetCreateFileStreamHook([&](const std::string&, uint16_t) -> std::unique_ptr<TStream> {
        return std::make_unique<TMemoryStream>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    });
    image->LoadFromFile("pack/wall.bmp");
    EXPECT_EQ(image->Width(), 3);
    // This file is on disk and loaded earlier through the alias. It fails now because the exists
    // hook, which knows only pack/wall.bmp, answers in place of the disk.
    ExpectRaises<ETexture>([&] { image->LoadFromFile(file); }, "Could not open file: " + file);
}

TEST_F(Textures, GraphicFilesAreReadByTheirExtension)
{
    // The upper-case extension shows that letter case does not matter when the graphic class is
    // looked up.
    const std::string bmp = dir.File("upper.BMP");
    SolidBitmap(4, 4, 0, 0, 0)->SaveToFile(bmp);
    std::unique_ptr<TGraphic> graphic = LoadGraphicFile(bmp);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Width(), 4);
    EXPECT_EQ(LoadGraphicFile(dir.File("absent.bmp")), nullptr);
    EXPECT_EQ(LoadGraphicFile(dir.Write("notes.txt", "text")), nullptr) << "no graphic class reads .txt";

    const std::string pic = dir.File("face.PIC");
    SolidBitmap(2, 3, 0, 0, 0)->SaveToFile(pic);
    // The contents are a valid bitmap, but no class is registered for the extension yet, so the
    // result is null and not an exception.
    EXPECT_EQ(LoadGraphicFile(pic), nullptr);
    // Registered as ".Pic" and then found for "face.PIC", so case is ignored for registered
    // extensions too. The factory supplies an empty graphic, which the loader fills from the file.
    RegisterPictureExtension(".Pic", [] { return std::make_unique<TBitmap>(); });
    graphic = LoadGraphicFile(pic);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->Height(), 3);

    // A known extension with unreadable contents raises, whereas an absent file or an unknown
    // extension gives null. Callers have to handle both outcomes.
    ExpectRaises<EInvalidGraphic>([&] { LoadGraphicFile(dir.Write("broken.bmp", "BM garbage")); }, "");
}

TEST_F(Textures, PictureFileImagesNameTheirFileAndReadItWhenSent)
{
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLPicFileImage");
    auto* image = static_cast<TGLPicFileImage*>(texture.Image());

    const std::string picture = dir.File("p.bmp");
    SolidBitmap(8, 2, 0, 0, 255)->SaveToFile(picture);
    // The path itself becomes the contents of name.txt, which must stay small to be taken as a
    // file name. A very deep temporary directory would break that, and this stops the test with a
    // clear cause.
    ASSERT_LT(picture.size(), 512u);
    image->LoadFromFile(dir.Write("name.txt", picture));
    EXPECT_EQ(image->PictureFileName(), picture) << "a small text file names the picture";
    // Size alone does not settle the matter: 8 x 2 pixels at three bytes are just 48 bytes plus
    // headers, yet this file is taken as the picture and not read as a name.
    image->LoadFromFile(picture);
    EXPECT_EQ(image->PictureFileName(), picture) << "a picture file is taken as it is";
    image->LoadFromFile(dir.File("none.txt"));
    EXPECT_EQ(image->PictureFileName(), "") << "a missing file reads as empty text";

    image->SetPictureFileName(picture);
    image->SaveToFile(dir.File("saved.txt"));
    EXPECT_EQ(ReadFileBytes(dir.File("saved.txt")), picture);

    TGLBitmap32* bitmap = image->AcquireBitmap(GL_TEXTURE_2D);
    EXPECT_EQ(bitmap->Width(), 8);
    // The source row holds blue, green, red, with red at byte 2. Finding 255 at byte 0 shows that
    // the conversion reorders the channels.
    EXPECT_EQ(bitmap->Data()[0], 255) << "red";
    EXPECT_EQ(image->Picture()->Graphic(), nullptr) << "only the converted pixels are kept";
    // Drops the converted pixels, so that the next AcquireBitmap has to read the newly named file
    // instead of returning these.
    image->ReleaseBitmap();

    const std::string missing = dir.File("gone.bmp");
    image->SetPictureFileName(missing);
    ExpectRaises<EAssertionFailed>([&] { image->AcquireBitmap(GL_TEXTURE_2D); }, "Could not open file: " + missing);
    EXPECT_TRUE(image->AcquireBitmap(GL_TEXTURE_2D)->IsEmpty()) << "warned once per name";
    image->ReleaseBitmap();
    // A different missing name raises again, so the warning is remembered for a name and not for
    // the image as a whole.
    image->SetPictureFileName(dir.File("gone-too.bmp"));
    ExpectRaises<EAssertionFailed>([&] { image->AcquireBitmap(GL_TEXTURE_2D); }, "Could not open file: ");
}

TEST_F(Textures, CubeMapFilesHoldSixBitmapsAfterTheirHeader)
{
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLCubeMapImage");
    auto* cube = static_cast<TGLCubeMapImage*>(texture.Image());
    // With no pictures set, the faces do not count as square and equal.
    EXPECT_FALSE(cube->FacesAreSquareAndEqual());
    // Each face gets its own green value, from 0 to 200 in steps of 40, so swapped or repeated
    // faces would show after loading. 5 * 40 = 200 still fits in a byte.
    for (int face = 0; face < TGLCubeMapImage::FaceCount; ++face)
        cube->Picture(face)->SetGraphic(SolidBitmap(4, 4, 0, static_cast<uint8_t>(face * 40), 0));
    EXPECT_TRUE(cube->FacesAreSquareAndEqual());
    EXPECT_EQ(cube->Width(), 4);

    const std::string file = dir.File("sky.cub");
    cube->SaveToFile(file);
    // The length is given because the literal starts with a zero byte; without it the string would
    // end up empty.
    EXPECT_EQ(ReadFileBytes(file).substr(0, 2), std::string("\x00\x01", 2));

    TGLTexture other(nullptr);
    other.SetImageClassName("TGLCubeMapImage");
    auto* loaded = static_cast<TGLCubeMapImage*>(other.Image());
    loaded->LoadFromFile(file);
    for (int face = 0; face < TGLCubeMapImage::FaceCount; ++face) {
        // OpenGL numbers the six cube face targets consecutively from POSITIVE_X, so adding the
        // face index gives the target.
        const TGLBitmap32* bitmap = loaded->AcquireBitmap(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face));
        EXPECT_TRUE(bitmap->VerticalReverse());
        // Green is the middle channel in both blue-green-red and red-green-blue order, so index 1
        // is right whichever way the pixels were converted.
        EXPECT_EQ(bitmap->Data()[1], face * 40) << "face " << face;
    }
    EXPECT_EQ(loaded->AcquireBitmap(GL_TEXTURE_2D)->Data()[1], 0) << "other targets take face 0";

    std::string bytes = ReadFileBytes(file);
    // Only the second header byte changes, from 1 to 2, and the six bitmaps stay intact, so the
    // rejection must come from the header.
    bytes[1] = 2;
    const std::string bad = dir.Write("bad.cub", bytes);
    ExpectRaises<EAssertionFailed>([&] { loaded->LoadFromFile(bad); }, "Assertion failure");
}

TEST_F(Textures, ExtraUnitsKeepTheirIndexMatrixAndTellTheMaterial)
{
    TProbeObject object;
    TGLMaterial material(&object);
    TGLTextureEx* units = material.TextureEx();
    TGLTextureExItem* first = units->Add();
    TGLTextureExItem* second = units->Add();
    EXPECT_EQ(first->TextureIndex(), 0);
    EXPECT_EQ(second->TextureIndex(), 1) << "the unit starts as the item's id";
    EXPECT_EQ(second->DisplayName(), "Tex [1]");
    second->SetTextureIndex(-3);
    EXPECT_EQ(second->TextureIndex(), 0);
    // The item at position 1 now serves unit 2. With the two numbers apart, the checks below can
    // tell a lookup by unit from a lookup by position.
    second->SetTextureIndex(2);

    // Adding the units and changing their indexes may have signalled already; clearing both fields
    // ties the next checks to the scale change.
    object.signals = 0;
    object.lastSender = nullptr;
    EXPECT_TRUE(second->TextureMatrixIsIdentity());
    second->TextureScale()->SetVec4({2, 3, 1, 0});
    EXPECT_EQ(object.signals, 1);
    // The object hears the material as sender, not the unit or its coordinates, since the signal
    // is passed on level by level.
    EXPECT_EQ(object.lastSender, &material);
    EXPECT_FALSE(second->TextureMatrixIsIdentity());
    second->TextureOffset()->SetX(0.5f);
    // The matrix is read after both changes and must combine them, so the offset set last has to
    // show up although the matrix was already asked for its identity.
    EXPECT_EQ(second->TextureMatrix(), MatScalingTranslation({2, 3, 1}, {0.5f, 0, 0}));

    object.signals = 0;
    second->Texture()->SetTextureMode(tmReplace);
    EXPECT_EQ(object.signals, 1) << "a change of the unit's texture reaches the material";
    EXPECT_EQ(object.lastSender, &material);
    const int structure = object.structureChanges;
    // An item for unit 2 exists, but its texture is still disabled; a unit counts as enabled only
    // when both hold.
    EXPECT_FALSE(units->IsUnitEnabled(2));
    second->Texture()->SetDisabled(false);
    EXPECT_EQ(object.structureChanges, structure + 1);
    EXPECT_TRUE(units->IsUnitEnabled(2));
    EXPECT_FALSE(units->IsUnitEnabled(0));

    TGLMaterial copy(nullptr);
    copy.Assign(&material);
    // Asked before TextureEx(), because that call hands out a usable collection even on a fresh
    // material and would not show that the units were copied.
    ASSERT_TRUE(copy.HasTextureEx());
    ASSERT_EQ(copy.TextureEx()->Count(), 2);
    // Items() takes the position in the collection, while IsUnitEnabled() takes the unit number:
    // position 1 holds unit 2, just as in the source.
    EXPECT_EQ(copy.TextureEx()->Items(1)->TextureIndex(), 2);
    EXPECT_EQ(copy.TextureEx()->Items(1)->TextureMatrix(), second->TextureMatrix());
    EXPECT_TRUE(copy.TextureEx()->IsUnitEnabled(2));
}
