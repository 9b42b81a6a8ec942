/*
 * Checks the material library without drawing: names and their hashes, the search for texture
 * files, change signals, references between materials, and the binary stream format. The stream
 * tests put bytes together by hand with TStreamBytes, so the writer and the reader are each held
 * against a layout spelled out here and not just against each other. Load and Save pass a library
 * through a memory stream, and refused streams are checked by exception type and message. Probes
 * and materials that refer to a library are detached, or go out of scope, before it does, except
 * where its destruction is the point.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Base/PersistentClasses.h"
#include "Base/VectorGeometry.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/SignalProbe.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// Bytes of a library stream, put together value by value with the tags the format uses.
struct TStreamBytes {
    std::vector<uint8_t> bytes;

    TStreamBytes& Raw(const void* data, size_t count)
    {
        // Values are copied as they lie in memory, so multi-byte numbers enter in the byte order
        // of the machine running the test.
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return *this;
    }
    TStreamBytes& Byte(uint8_t b) { return Raw(&b, 1); }
    TStreamBytes& Int32Raw(int32_t v) { return Raw(&v, 4); }
    // With tag 2, 3 or 4, whatever the value.
    TStreamBytes& Int(int32_t v, uint8_t tag = 2)
    {
        // The value is narrowed to the tag without a check. Tag 2 holds -128 to 127: Int(200)
        // would store a byte that reads back as -56, so larger values need tag 3 or 4.
        Byte(tag);
        if (tag == 2)
            return Byte(static_cast<uint8_t>(static_cast<int8_t>(v)));
        if (tag == 3) {
            const auto s = static_cast<int16_t>(v);
            return Raw(&s, 2);
        }
        return Int32Raw(v);
    }
    // A Boolean is its tag alone; no value byte follows.
    TStreamBytes& Bool(bool v) { return Byte(v ? 9 : 8); }
    // Tag 6 (byte length), 12 or 20 (32-bit length) with the bytes as they are.
    TStreamBytes& Str(const std::string& s, uint8_t tag = 6)
    {
        // With tag 6 just the low byte of the size is written, so a text of more than 255 bytes
        // must be given tag 12 or 20.
        Byte(tag);
        if (tag == 6)
            Byte(static_cast<uint8_t>(s.size()));
        else
            Int32Raw(static_cast<int32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    // Tag 18: 16-bit code units.
    TStreamBytes& WideStr(const std::vector<uint16_t>& units)
    {
        Byte(18);
        // The length counts code units, not bytes, so twice as many bytes follow it.
        Int32Raw(static_cast<int32_t>(units.size()));
        return Raw(units.data(), units.size() * 2);
    }
    TStreamBytes& Floats(std::initializer_list<float> values)
    {
        for (float f : values)
            Raw(&f, 4);
        return *this;
    }
    // Ambient, diffuse, emission and specular as the format stores them (52 bytes).
    TStreamBytes& FaceColors(const TVector& ambient, const TVector& diffuse, const TVector& emission,
                             const TVector& specular)
    {
        // Twelve bytes cover red, green and blue. The alpha passed for ambient, emission and
        // specular is dropped, and the diffuse colour alone keeps its fourth float.
        Raw(ambient.data(), 12);
        Raw(diffuse.data(), 16);
        Raw(emission.data(), 12);
        return Raw(specular.data(), 12);
    }
    TStreamBytes& DefaultFace()
    {
        FaceColors({0.2f, 0.2f, 0.2f, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 0, 0, 1}, {0, 0, 0, 1});
        // After the colours a face has its shininess as one plain byte and its polygon mode as a
        // tagged integer.
        return Byte(0).Int(pmFill);
    }
};

// Version 2 data of one plain library material with default settings, after its name, up
// to the number of extra texture units.
TStreamBytes& DefaultMaterialBody(TStreamBytes& s, int32_t unitCount = 0)
{
    // The order is fixed: image flag, front face, back face, blending mode, then the size of the
    // option set and its bits. Texture offset and scale, the second texture's name and the unit
    // count follow. With a unitCount above zero the caller has to append the units, unless a short
    // stream is wanted.
    s.Bool(false).DefaultFace().DefaultFace().Int(bmOpaque).Int(1).Byte(0);
    s.Floats({0, 0, 0}).Floats({1, 1, 1}).Str("").Int(unitCount);
    return s;
}

void Load(TGLMaterialLibrary& library, const std::vector<uint8_t>& bytes)
{
    TMemoryStream stream(bytes);
    library.LoadBinary(stream);
}

std::vector<uint8_t> Save(const TGLMaterialLibrary& library)
{
    TMemoryStream stream;
    library.SaveBinary(stream);
    return stream.Data();
}

std::vector<std::string> Names(const TGLMaterialLibrary& library)
{
    // The names come in library order, so comparing two such lists checks count and order as well.
    std::vector<std::string> names;
    for (int i = 0; i < library.Materials()->Count(); ++i)
        names.push_back(library.Materials()->Items(i)->Name());
    return names;
}

// A small bitmap whose pixels all differ.
std::unique_ptr<TBitmap> PatternBitmap(int width, int height)
{
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        // x runs over bytes, not pixels. The largest value for the sizes used here is 5·23 + 1 =
        // 116, in the 8 × 1 bitmap, so the cast to a byte cuts nothing off.
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<uint8_t>(17 * y + 5 * x + 1);
    }
    return bitmap;
}

void ExpectSamePixels(const TBitmap& a, const TBitmap& b)
{
    // A failed ASSERT leaves this helper, not the test that called it. It keeps the loop below
    // from comparing rows of different length.
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    // Rows are compared one by one over their pixel bytes, so padding at the end of a row plays no
    // part.
    for (int y = 0; y < a.Height(); ++y)
        EXPECT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.Width() * a.BytesPerPixel())), 0)
            << "row " << y;
}

// The bitmap held by a texture's persistent image, or none.
const TBitmap* TextureBitmap(TGLTexture* texture)
{
    // Null comes back in three cases: the image is not a persistent one, its picture has no
    // graphic, or the graphic is not a TBitmap.
    auto* image = dynamic_cast<TGLPersistentImage*>(texture->Image());
    return image ? dynamic_cast<const TBitmap*>(image->Picture()->Graphic()) : nullptr;
}

} // namespace

TEST(LibMaterialNameHash, DoublesAndAddsFromTheLengthWithWrapAround)
{
    struct Case {
        std::string name;
        int32_t hash;
    };
    // The hash starts with the length, and each character c turns h into 2h + c. For "ab" that is
    // 2, then 2·2 + 97 = 101, then 2·101 + 98 = 300. A string of n zero bytes therefore gives
    // n·2^n, which the wrap-around cases use.
    const Case cases[] = {
        {"", 0},
        {"a", 2 * 1 + 97},
        {"ab", 300},
        // 33·2^33 and 31·2^31 modulo 2^32: the sum wraps instead of saturating.
        {std::string(33, '\0'), 0},
        {std::string(31, '\0'), INT32_MIN},
        // Characters count as unsigned bytes.
        {"\xFF", 2 * 1 + 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibMaterialNameHash(c.name), c.hash) << '"' << c.name << '"';
}

TEST(LibMaterials, LookupComparesTheNameExactlyBehindTheHash)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* ab = library.Materials()->Add();
    ab->SetName("ab");
    // Same length and hash as "ab": 2·96 + 100 = 2·97 + 98.
    TGLLibMaterial* twin = library.Materials()->Add();
    twin->SetName("`d");
    ASSERT_EQ(twin->NameHash(), ab->NameHash());

    EXPECT_EQ(library.FindLibMaterial("ab"), ab);
    EXPECT_EQ(library.FindLibMaterial("`d"), twin);
    // Upper and lower case are different names.
    EXPECT_EQ(library.FindLibMaterial("AB"), nullptr);
    EXPECT_EQ(library.FindLibMaterial("a"), nullptr);
    EXPECT_EQ(library.FindLibMaterial(""), nullptr);
    EXPECT_EQ(library.Materials()->GetLibMaterialByName("ab"), ab);

    // Renaming has to refresh the stored hash too. With the old one left in place, a lookup that
    // compares hashes first would pass over the material under its new name.
    ab->SetName("renamed");
    EXPECT_EQ(library.FindLibMaterial("ab"), nullptr);
    EXPECT_EQ(library.FindLibMaterial("renamed"), ab);
    EXPECT_EQ(ab->NameHash(), LibMaterialNameHash("renamed"));
}

TEST(LibMaterials, NamesAreMadeUniqueExceptWhileLoading)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterials& materials = *library.Materials();
    for (int i = 0; i < 3; ++i)
        materials.Add();
    // Without a name given, Add uses a fixed base name and appends numbers from 1 once the bare
    // name is taken.
    EXPECT_EQ(Names(library), (std::vector<std::string>{"LibMaterial", "LibMaterial1", "LibMaterial2"}));

    // A taken name gets the first free number behind it.
    materials.Items(2)->SetName("LibMaterial");
    // The material's own old name, LibMaterial2, still counts as taken while the new one is
    // chosen, so 1 and 2 are skipped.
    EXPECT_EQ(materials.Items(2)->Name(), "LibMaterial3");
    materials.Items(1)->SetName("wood");
    // The previous rename freed number 1, and the lowest free number is used even though
    // LibMaterial3 exists.
    EXPECT_EQ(materials.Add()->Name(), "LibMaterial1");
    materials.Items(0)->SetName("wood");
    EXPECT_EQ(materials.Items(0)->Name(), "wood1");
    // Setting a material's own name changes nothing.
    materials.Items(1)->SetName("wood");
    EXPECT_EQ(materials.Items(1)->Name(), "wood");

    // Between BeginLoading and Loaded a name goes in unchecked, so from here on items 1 and 2 are
    // both called "wood".
    library.BeginLoading();
    materials.Items(2)->SetName("wood");
    library.Loaded();
    EXPECT_EQ(materials.Items(2)->Name(), "wood");
    // "wood1" belongs to item 0, which makes 2 the first free number.
    EXPECT_EQ(materials.MakeUniqueName("wood"), "wood2");
    EXPECT_EQ(materials.MakeUniqueName("stone"), "stone");
}

TEST(MaterialLibrary, TexturePathsAreTrimmedNonEmptyDirectories)
{
    struct Case {
        std::string paths;
        std::vector<std::string> list;
    };
    // Blanks, tabs and line ends go from both ends of an entry but stay inside it, as in "a b". A
    // slash is added where the entry does not end in one, so "maps/" is left alone.
    const Case cases[] = {
        {"textures; ;maps/", {"textures/", "maps/"}},
        {"", {}},
        {";;", {}},
        {" \ta b\r\n;/abs/dir", {"a b/", "/abs/dir/"}},
        {"one", {"one/"}},
    };
    TGLMaterialLibrary library(nullptr);
    for (const Case& c : cases) {
        // The library is reused for all cases, so each call must replace the earlier list and not
        // add to it.
        library.SetTexturePaths(c.paths);
        // The string itself is handed back as it was set; trimming shows in the list alone.
        EXPECT_EQ(library.TexturePaths(), c.paths);
        EXPECT_EQ(library.TexturePathList(), c.list) << '"' << c.paths << '"';
    }
}

TEST(MaterialLibrary, TextureFilesAreSearchedAlongThePathsAfterTheEvent)
{
    namespace fs = std::filesystem;
    const TTempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    // Each stream is a temporary that closes at the end of its statement, so the files are on disk
    // before the search. One byte is enough here, since the search does not decode them.
    std::ofstream(root / "second" / "wall.bmp") << "x";
    std::ofstream(root / "first" / "both.bmp") << "x";
    std::ofstream(root / "second" / "both.bmp") << "x";

    TGLMaterialLibrary library(nullptr);
    library.SetTexturePaths((root / "first").string() + ";" + (root / "second").string());
    TGLLibMaterial* libMaterial = library.Materials()->Add();
    const std::string first = (root / "first").string() + "/";
    const std::string second = (root / "second").string() + "/";

    struct Case {
        std::string asked;
        std::string found;
    };
    // "both.bmp" lies in both directories and the earlier path wins. A name found nowhere comes
    // back unchanged, not empty.
    const Case cases[] = {
        {"wall.bmp", second + "wall.bmp"},
        {"both.bmp", first + "both.bmp"},
        {"missing.bmp", "missing.bmp"},
        // Names with a drive or from the root are taken as they are.
        {"c:wall.bmp", "c:wall.bmp"},
        {"/wall.bmp", "/wall.bmp"},
    };
    for (const Case& c : cases) {
        std::string name = c.asked;
        // The name is passed by reference and overwritten with the path that was found.
        libMaterial->DoOnTextureNeeded(nullptr, name);
        EXPECT_EQ(name, c.found) << c.asked;
    }

    // The event sees the library and the name first and may replace the name.
    TObject* sender = nullptr;
    library.OnTextureNeeded = [&](TObject* s, std::string& fileName) {
        sender = s;
        if (fileName == "alias.bmp")
            fileName = "wall.bmp";
    };
    std::string name = "alias.bmp";
    libMaterial->DoOnTextureNeeded(nullptr, name);
    // The event names the library as sender, although the call above passed null.
    EXPECT_EQ(sender, &library);
    // The search runs on the name that the event put in, so the alias ends up as a full path in
    // the second directory.
    EXPECT_EQ(name, second + "wall.bmp");

    // The material's texture asks through its library material when its image reads a file.
    const auto bitmap = PatternBitmap(4, 2);
    // The one-byte placeholder is replaced by a real BMP file, because this time the content is
    // decoded.
    bitmap->SaveToFile(second + "wall.bmp");
    TGLTexture* texture = libMaterial->Material()->Texture();
    // The bare name does not say which directory the file is in. Loading works because the texture
    // has the name completed by the search along the library's paths.
    texture->Image()->LoadFromFile("wall.bmp");
    const TBitmap* loaded = TextureBitmap(texture);
    ASSERT_NE(loaded, nullptr);
    ExpectSamePixels(*loaded, *bitmap);
}

TEST(LibMaterial, TextureMatrixFollowsOffsetAndScaleBitForBit)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* libMaterial = library.Materials()->Add();
    TSignalProbe probe;
    libMaterial->AddUser(&probe);
    EXPECT_TRUE(libMaterial->TextureMatrixIsIdentity());
    EXPECT_EQ(libMaterial->TextureMatrix(), IdentityMatrix);

    libMaterial->TextureScale()->SetVec4({2, 3, 4, 0});
    libMaterial->TextureOffset()->SetVec4({0.5f, 0.25f, 0, 0});
    EXPECT_FALSE(libMaterial->TextureMatrixIsIdentity());
    // Scale is on the diagonal and offset in the last row, as for row vectors: a coordinate of 1
    // on the first axis becomes 2·1 + 0.5 = 2.5.
    const TMatrix expected{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0.5f, 0.25f, 0, 1}}};
    EXPECT_EQ(libMaterial->TextureMatrix(), expected);
    // One signal for the scale and one for the offset.
    EXPECT_EQ(probe.signals, 2);
    EXPECT_EQ(probe.lastSender, libMaterial);

    TGLCoordinates defaults(nullptr, {1, 1, 1, 0}, ckUnknown);
    libMaterial->SetTextureScale(&defaults);
    // The same object serves as scale and then as offset. The identity expected below holds only
    // if SetTextureScale copied the values, since otherwise this line would turn the scale to zero
    // as well.
    defaults.RawSet({0, 0, 0, 0});
    libMaterial->SetTextureOffset(&defaults);
    EXPECT_TRUE(libMaterial->TextureMatrixIsIdentity());
    EXPECT_EQ(probe.signals, 4);

    // -0 is not the default offset, nor is a w of 1.
    for (const TVector& offset : {TVector{-0.0f, 0, 0, 0}, TVector{0, 0, 0, 1}}) {
        // Compared as floats, -0 equals 0; the test for the default looks at the bits and so tells
        // them apart.
        libMaterial->TextureOffset()->SetVec4(offset);
        EXPECT_FALSE(libMaterial->TextureMatrixIsIdentity()) << offset[0] << " " << offset[3];
    }
    // The probe is declared after the library and dies first, so it must not stay registered.
    libMaterial->RemoveUser(&probe);
}

TEST(LibMaterial, UsersHearOfChangesToTheMaterialShaderAndSecondTexture)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* libMaterial = library.Materials()->Add();
    TSignalProbe probe;
    libMaterial->AddUser(&probe);

    // The change starts at a colour and climbs through face and material to the library material,
    // whose users hear of it once.
    libMaterial->Material()->FrontProperties()->Diffuse()->SetRed(0.5f);
    EXPECT_EQ(probe.signals, 1);
    libMaterial->Material()->SetBlendingMode(bmAdditive);
    EXPECT_EQ(probe.signals, 2);
    libMaterial->SetTexture2Name("other");
    EXPECT_EQ(probe.signals, 3);
    // Setting the name it already has is no change, so the count stays at 3.
    libMaterial->SetTexture2Name("other");
    EXPECT_EQ(probe.signals, 3);

    // Library materials that use each other pass changes on without running round.
    TGLLibMaterial* other = library.Materials()->Add();
    // The two materials now form a ring, with the probe listening at libMaterial. A change in
    // "other" goes to libMaterial, which signals the probe and "other" again; it must end there,
    // so that the probe hears of it once and the count goes from 3 to 4.
    other->AddUser(libMaterial);
    libMaterial->AddUser(other);
    other->Material()->SetFaceCulling(fcNoCull);
    EXPECT_EQ(probe.signals, 4);
    // Registering the same user twice is a caller's error and raises; it is not silently ignored.
    ExpectRaises<EAssertionFailed>([&] { libMaterial->AddUser(&probe); }, "Assertion failure");
    libMaterial->RemoveUser(other);
    other->RemoveUser(libMaterial);
    libMaterial->RemoveUser(&probe);
}

TEST(LibMaterial, DestructionDetachesMaterialsAndSecondTextureUsers)
{
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* shared = library.Materials()->Add();
    shared->SetName("shared");
    TGLLibMaterial* borrower = library.Materials()->Add();
    borrower->SetTexture2Name("shared");
    // Resolving the second texture registers the borrower with the shared material.
    shared->AddUser(borrower);

    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("shared");
    ASSERT_EQ(material.LibMaterial(), shared);

    library.Materials()->Delete(shared->Index());
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "");
    // The library is still alive, yet the material gives up its reference to it too. To use
    // another library material it has to be given a library again, as is done below.
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(borrower->Texture2Name(), "");

    // A library that goes takes its references with it.
    auto owned = std::make_unique<TGLMaterialLibrary>(nullptr);
    owned->Materials()->Add()->SetName("x");
    material.SetMaterialLibrary(owned.get());
    material.SetLibMaterialName("x");
    ASSERT_NE(material.LibMaterial(), nullptr);
    // Here the library goes while a material still refers to it, so it is the library that has to
    // clear the reference.
    owned.reset();
    EXPECT_EQ(material.LibMaterial(), nullptr);
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
}

TEST(MaterialLibrary, AssigningMaterialsCopiesEachLibraryMaterial)
{
    TGLMaterialLibrary source(nullptr);
    TGLLibMaterial* a = source.Materials()->Add();
    // Add hands out names of this form by itself. The copy must keep it exactly, without a clash
    // with an automatic name moving it to another number.
    a->SetName("LibMaterial1");
    a->Material()->FrontProperties()->Diffuse()->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    a->TextureOffset()->SetVec4({1, 2, 3, 0});
    // "b" is not in the library yet: the second texture is kept as a name and is not looked up
    // when set.
    a->SetTexture2Name("b");
    a->SetTag(7);
    source.Materials()->Add()->SetName("b");

    TGLMaterialLibrary copy(nullptr);
    // This material must be gone afterwards, as SetMaterials replaces the content and does not
    // append.
    copy.Materials()->Add()->SetName("stale");
    copy.SetMaterials(source.Materials());
    EXPECT_EQ(Names(copy), Names(source));
    const TGLLibMaterial* a2 = copy.FindLibMaterial("LibMaterial1");
    ASSERT_NE(a2, nullptr);
    // The copy is an object of its own, not the source's material shared by two libraries.
    EXPECT_NE(a2, a);
    EXPECT_EQ(a2->Material()->FrontProperties()->Diffuse()->Color(), (TVector{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(a2->TextureMatrix(), a->TextureMatrix());
    EXPECT_EQ(a2->Texture2Name(), "b");
    EXPECT_EQ(a2->Tag(), 7);
}

TEST(MaterialLibrary, AddTextureMaterialMakesAnEnabledModulatedMipmappedTexture)
{
    TGLMaterialLibrary library(nullptr);
    library.Materials()->Add()->SetName("brick");
    const auto bitmap = PatternBitmap(4, 2);
    // The bitmap is lent by plain pointer and the unique_ptr goes on owning it.
    TGLLibMaterial* libMaterial = library.AddTextureMaterial("brick", bitmap.get());
    // The name asked for was taken, so a caller should go on with the returned material and not
    // look it up under the requested name.
    EXPECT_EQ(libMaterial->Name(), "brick1");
    TGLTexture* texture = libMaterial->Material()->Texture();
    EXPECT_FALSE(texture->Disabled());
    EXPECT_EQ(texture->TextureMode(), tmModulate);
    EXPECT_EQ(texture->MinFilter(), miLinearMipmapLinear);
    EXPECT_EQ(texture->MagFilter(), maLinear);
    const TBitmap* held = TextureBitmap(texture);
    ASSERT_NE(held, nullptr);
    ExpectSamePixels(*held, *bitmap);
}

TEST(MaterialLibraryBinary, RoundTripKeepsEveryStoredField)
{
    TGLMaterialLibrary library(nullptr);
    const auto bitmap = PatternBitmap(4, 3);
    TGLLibMaterial* textured = library.AddTextureMaterial("textured", bitmap.get());
    TGLMaterial* m = textured->Material();
    TGLFaceProperties* front = m->FrontProperties();
    // Ambient, emission and specular are given alpha 1 throughout, because the format drops their
    // alpha and another value would not survive. The diffuse alpha is stored and may be 0.7.
    front->Ambient()->SetColor(0.1f, 0.2f, 0.3f, 1);
    front->Diffuse()->SetColor(0.4f, 0.5f, 0.6f, 0.7f);
    front->Emission()->SetColor(0.01f, 0.02f, 0.03f, 1);
    front->Specular()->SetColor(0.9f, 0.8f, 0.7f, 1);
    front->SetShininess(100);
    front->SetPolygonMode(pmLines);
    TGLFaceProperties* back = m->BackProperties();
    back->Ambient()->SetColor(0.3f, 0.2f, 0.1f, 1);
    back->Diffuse()->SetColor(0.6f, 0.5f, 0.4f, 0.3f);
    back->Emission()->SetColor(0.5f, 0, 0, 1);
    back->Specular()->SetColor(0, 0, 0.5f, 1);
    back->SetShininess(7);
    back->SetPolygonMode(pmPoints);
    m->SetBlendingMode(bmAlphaTest100);
    m->SetMaterialOptions({moIgnoreFog, moNoLighting});
    // Three floats are stored for offset and scale, so the fourth component has to stay at its
    // default of 0 to compare equal.
    textured->TextureOffset()->SetVec4({0.25f, -0.5f, 2, 0});
    textured->TextureScale()->SetVec4({3, 4, -1, 0});
    // Three hundred characters do not fit a one-byte length and force the 32-bit one.
    textured->SetTexture2Name(std::string(300, 'n'));
    // The size differs from that of the main bitmap, so mixing up the two images would show.
    const auto unitBitmap = PatternBitmap(8, 1);
    TGLTextureExItem* unit = m->TextureEx()->Add();
    unit->Texture()->Image()->Assign(unitBitmap.get());
    unit->Texture()->SetDisabled(false);
    unit->SetTextureIndex(3);
    unit->TextureOffset()->SetVec4({1, 2, 3, 0});
    unit->TextureScale()->SetVec4({4, 5, 6, 0});
    // A unit without an enabled texture keeps no image.
    TGLTextureExItem* bare = m->TextureEx()->Add();
    bare->Texture()->Image()->Assign(unitBitmap.get());
    // 40000 is beyond 16 bits with sign, which brings the widest integer encoding into the round
    // trip.
    bare->SetTextureIndex(40000);
    TGLLibMaterial* plain = library.Materials()->Add();
    // 255 is the longest name that a one-byte length can hold.
    plain->SetName(std::string(255, 'p'));
    plain->Material()->SetBlendingMode(bmModulate);

    TGLMaterialLibrary loaded(nullptr);
    // Loading replaces what the library held, so this name must not be in the list compared below.
    loaded.Materials()->Add()->SetName("replaced");
    Load(loaded, Save(library));
    ASSERT_EQ(Names(loaded), Names(library));

    const TGLLibMaterial* t = loaded.FindLibMaterial("textured");
    TGLMaterial* lm = t->Material();
    const TBitmap* held = TextureBitmap(lm->Texture());
    ASSERT_NE(held, nullptr);
    ExpectSamePixels(*held, *bitmap);
    EXPECT_FALSE(lm->Texture()->Disabled());
    for (bool isFront : {true, false}) {
        const TGLFaceProperties* want = isFront ? front : back;
        const TGLFaceProperties* got = isFront ? lm->FrontProperties() : lm->BackProperties();
        // Exact comparison is right here, since the floats are stored as their four bytes and
        // nothing is rounded.
        EXPECT_EQ(got->Ambient()->Color(), want->Ambient()->Color()) << isFront;
        EXPECT_EQ(got->Diffuse()->Color(), want->Diffuse()->Color()) << isFront;
        EXPECT_EQ(got->Emission()->Color(), want->Emission()->Color()) << isFront;
        EXPECT_EQ(got->Specular()->Color(), want->Specular()->Color()) << isFront;
        EXPECT_EQ(got->Shininess(), want->Shininess()) << isFront;
        EXPECT_EQ(got->PolygonMode(), want->PolygonMode()) << isFront;
    }
    EXPECT_EQ(lm->BlendingMode(), bmAlphaTest100);
    EXPECT_EQ(lm->MaterialOptions(), (TMaterialOptions{moIgnoreFog, moNoLighting}));
    EXPECT_EQ(t->TextureOffset()->Vec4(), (TVector{0.25f, -0.5f, 2, 0}));
    EXPECT_EQ(t->TextureScale()->Vec4(), (TVector{3, 4, -1, 0}));
    EXPECT_EQ(t->TextureMatrix(), textured->TextureMatrix());
    EXPECT_EQ(t->Texture2Name(), std::string(300, 'n'));

    ASSERT_TRUE(lm->HasTextureEx());
    ASSERT_EQ(lm->TextureEx()->Count(), 2);
    const TGLTextureExItem* unit2 = lm->TextureEx()->Items(0);
    EXPECT_FALSE(unit2->Texture()->Disabled());
    const TBitmap* unitHeld = TextureBitmap(unit2->Texture());
    ASSERT_NE(unitHeld, nullptr);
    ExpectSamePixels(*unitHeld, *unitBitmap);
    EXPECT_EQ(unit2->TextureIndex(), 3);
    EXPECT_EQ(unit2->TextureOffset()->Vec4(), (TVector{1, 2, 3, 0}));
    EXPECT_EQ(unit2->TextureScale()->Vec4(), (TVector{4, 5, 6, 0}));
    const TGLTextureExItem* bare2 = lm->TextureEx()->Items(1);
    EXPECT_TRUE(bare2->Texture()->Disabled());
    // The bitmap was assigned before saving, but the disabled texture stored just a false image
    // flag.
    EXPECT_EQ(TextureBitmap(bare2->Texture()), nullptr);
    EXPECT_EQ(bare2->TextureIndex(), 40000);
    EXPECT_EQ(bare2->TextureOffset()->Vec4(), (TVector{0, 0, 0, 0}));
    EXPECT_EQ(bare2->TextureScale()->Vec4(), (TVector{1, 1, 1, 0}));

    const TGLLibMaterial* p = loaded.Materials()->Items(1);
    EXPECT_EQ(p->Material()->BlendingMode(), bmModulate);
    EXPECT_TRUE(p->Material()->Texture()->Disabled());
    EXPECT_TRUE(p->TextureMatrixIsIdentity());
    // A unit count of zero leaves the loaded material without any extra units at all.
    EXPECT_FALSE(p->Material()->HasTextureEx());
    // The back face was never set, but version 2 stores both faces, so its default of 0.8 comes
    // from the stream.
    EXPECT_EQ(p->Material()->BackProperties()->Diffuse()->Color(), (TVector{0.8f, 0.8f, 0.8f, 1}));
}

TEST(MaterialLibraryBinary, WritesTheTaggedLayoutOfVersionTwo)
{
    TGLMaterialLibrary library(nullptr);
    library.Materials()->Add()->SetName("m");
    TGLLibMaterial* big = library.Materials()->Add();
    big->SetName(std::string(256, 'b'));
    big->Material()->SetBlendingMode(bmTransparency);
    big->Material()->SetMaterialOptions({moNoLighting});

    TStreamBytes expected;
    expected.Int(2).Int(2).Str("m");
    DefaultMaterialBody(expected);
    // A name of 256 characters is one too long for tag 6, hence tag 12 with a 32-bit length.
    expected.Str(std::string(256, 'b'), 12).Bool(false).DefaultFace().DefaultFace();
    // The option set is its size, 1, followed by its bits. moNoLighting is bit 1 and gives 2;
    // moIgnoreFog is bit 0.
    expected.Int(bmTransparency).Int(1).Byte(2).Floats({0, 0, 0}).Floats({1, 1, 1}).Str("").Int(0);
    EXPECT_EQ(Save(library), expected.bytes);
}

TEST(MaterialLibraryBinary, IntegersTakeTheSmallestOfThreeWidths)
{
    // The texture index of an extra unit is the last integer a library material writes.
    struct Case {
        int index;
        uint8_t tag;
    };
    // The values lie on both sides of the two limits: 127 is the largest signed 8-bit number and
    // 32767 the largest signed 16-bit one.
    for (const Case c : {Case{127, 2}, Case{128, 3}, Case{32767, 3}, Case{32768, 4}}) {
        TGLMaterialLibrary library(nullptr);
        TGLLibMaterial* libMaterial = library.Materials()->Add();
        libMaterial->SetName("m");
        libMaterial->Material()->TextureEx()->Add()->SetTextureIndex(c.index);
        TStreamBytes expected;
        expected.Int(2).Int(1).Str("m");
        DefaultMaterialBody(expected, 1);
        // A unit consists of its image flag, texture index, offset and scale; it has no name.
        expected.Bool(false).Int(c.index, c.tag).Floats({0, 0, 0}).Floats({1, 1, 1});
        EXPECT_EQ(Save(library), expected.bytes) << c.index;
    }
}

TEST(MaterialLibraryBinary, OlderVersionsReadWhatTheyHold)
{
    // The alphas other than 1 show which of them a load takes over.
    const TVector ambient{0.1f, 0.2f, 0.3f, 0.5f};
    const TVector diffuse{0.4f, 0.5f, 0.6f, 0.25f};
    const TVector emission{0.7f, 0.0f, 0.1f, 0.5f};
    const TVector specular{0.2f, 0.9f, 0.3f, 0.5f};

    // Version 0: names and front colours only, with the integers and the name in the wider
    // encodings a reader accepts as well.
    TStreamBytes v0;
    // Version 0 and a count of 2 would fit tag 2, so this checks that the reader goes by the tag
    // it finds.
    v0.Int(0, 4).Int(2, 3);
    v0.Str("wide", 20).Bool(false).FaceColors(ambient, diffuse, emission, specular);
    // The name is converted to UTF-8. 0x00E9 becomes C3 A9, and the surrogate pair D83D DE00 is
    // the single code point U+1F600, which takes the four bytes F0 9F 98 80.
    v0.WideStr({0x00E9, 0xD83D, 0xDE00}).Bool(false).FaceColors(ambient, diffuse, emission, specular);
    TGLMaterialLibrary library(nullptr);
    Load(library, v0.bytes);
    ASSERT_EQ(Names(library), (std::vector<std::string>{"wide", "\xC3\xA9\xF0\x9F\x98\x80"}));
    const TGLFaceProperties* front = library.Materials()->Items(0)->Material()->FrontProperties();
    // Alpha is stored for the diffuse colour only; the others keep their own.
    EXPECT_EQ(front->Ambient()->Color(), (TVector{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(front->Diffuse()->Color(), diffuse);
    EXPECT_EQ(front->Emission()->Color(), (TVector{0.7f, 0.0f, 0.1f, 1}));
    EXPECT_EQ(front->Specular()->Color(), (TVector{0.2f, 0.9f, 0.3f, 1}));
    // Version 0 has no back face data, and loading must not create a back face for it.
    EXPECT_FALSE(library.Materials()->Items(0)->Material()->HasBackProperties());

    // Version 1: everything but the extra texture units.
    TStreamBytes v1;
    v1.Int(1).Int(1).Str("one", 12).Bool(false);
    v1.FaceColors(ambient, diffuse, emission, specular).Byte(64).Int(pmLines);
    // The stream ends with the second texture's name. A reader that looked for a unit count in
    // version 1 as well would run into the end of the data.
    v1.DefaultFace().Int(bmAdditive).Int(1).Byte(1).Floats({1, 2, 3}).Floats({4, 5, 6}).Str("two");
    // The library still holds the two materials of version 0, which this load has to replace.
    Load(library, v1.bytes);
    ASSERT_EQ(Names(library), (std::vector<std::string>{"one"}));
    const TGLLibMaterial* one = library.FindLibMaterial("one");
    EXPECT_EQ(one->Material()->FrontProperties()->Shininess(), 64);
    EXPECT_EQ(one->Material()->FrontProperties()->PolygonMode(), pmLines);
    EXPECT_EQ(one->Material()->BlendingMode(), bmAdditive);
    EXPECT_EQ(one->Material()->MaterialOptions(), (TMaterialOptions{moIgnoreFog}));
    EXPECT_EQ(one->TextureOffset()->Vec4(), (TVector{1, 2, 3, 0}));
    EXPECT_EQ(one->TextureScale()->Vec4(), (TVector{4, 5, 6, 0}));
    // No material called "two" exists, and the name is kept all the same: loading does not resolve
    // it.
    EXPECT_EQ(one->Texture2Name(), "two");
}

TEST(MaterialLibraryBinary, MalformedStreamsAreRefusedWithTheirReason)
{
    const auto head = [](int32_t count) {
        TStreamBytes s;
        // The count is written with tag 4 so that values such as 1000 are not cut to a byte.
        s.Int(2).Int(count, 4);
        return s;
    };
    // Bytes behind the fault, so that a count of one material is not refused before it.
    const auto padded = [](TStreamBytes s) {
        // The added bytes are 64 zeros, so lengths meant to run past the end must be larger than
        // that.
        s.bytes.resize(s.bytes.size() + 64);
        return s.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    std::vector<Case> readErrors;
    readErrors.push_back({"empty", {}, "Stream read error"});
    {
        TStreamBytes s = head(1).Str("m");
        DefaultMaterialBody(s);
        // The body ends in 28 bytes: 12 for the offset, 12 for the scale, 2 for the empty name and
        // 2 for the unit count. Without the last 20 the stream stops after two of the three offset
        // floats.
        s.bytes.resize(s.bytes.size() - 20);
        readErrors.push_back({"truncated", s.bytes, "Stream read error"});
    }
    readErrors.push_back({"string for the version", TStreamBytes().Str("2").bytes, "TBinaryReader, read type error"});
    readErrors.push_back({"integer for the name", padded(head(1).Int(5)), "TBinaryReader, read type error"});
    readErrors.push_back({"bad Boolean tag", padded(head(1).Str("m").Byte(7)), "TBinaryReader, read type error"});
    {
        TStreamBytes s = head(1).Byte(12).Int32Raw(0x7FFFFFFF);
        readErrors.push_back({"long string past the end", padded(s), "String length 2147483647 does not fit"});
    }
    {
        // Twice this many bytes is 2147483648, one more than a signed 32-bit number holds, so a
        // byte count kept in that type would turn negative and seem to fit. The message gives the
        // length in code units.
        TStreamBytes s = head(1).Byte(18).Int32Raw(0x40000000);
        readErrors.push_back({"wide string past the end", padded(s), "String length 1073741824 does not fit"});
    }
    {
        // The short length is unsigned: the byte must count as 200, not as -56.
        TStreamBytes s = head(1).Byte(6).Byte(200);
        readErrors.push_back({"short string past the end", padded(s), "String length 200 does not fit"});
    }
    {
        // The true flag announces an image, which is stored as a string and has its length checked
        // like the others.
        TStreamBytes s = head(1).Str("m").Bool(true).Byte(20).Int32Raw(100);
        readErrors.push_back({"image string past the end", padded(s), "String length 100 does not fit"});
    }
    {
        // One complete material follows, but the count is held against the bytes that are left and
        // refused as a whole.
        TStreamBytes s = head(1000).Str("m");
        DefaultMaterialBody(s);
        readErrors.push_back({"count past the end", s.bytes, "Library material count 1000 does not fit"});
    }
    readErrors.push_back({"negative count", head(-1).bytes, "Library material count -1 does not fit"});
    for (int32_t size : {0, 2, 4}) {
        TStreamBytes s = head(1).Str("m").Bool(false).DefaultFace().DefaultFace().Int(bmOpaque).Int(size);
        // Four option bytes are there whatever size is claimed, followed by the rest of the
        // material. The stream is thus long enough for each size, and the size itself is what gets
        // refused.
        s.Byte(0).Byte(0).Byte(0).Byte(0).Floats({0, 0, 0}).Floats({1, 1, 1}).Str("").Int(0);
        readErrors.push_back(
            {"option set size", s.bytes, Format("Material option set of %d bytes instead of 1", size)});
    }
    {
        TStreamBytes s = head(1).Str("m").Bool(false).DefaultFace().DefaultFace().Int(6);
        readErrors.push_back({"blending mode", padded(s), "Blending mode value 6 is out of range"});
    }
    {
        TStreamBytes s = head(1).Str("m").Bool(false);
        // Minus one is stored as the byte 255 under tag 2 and has to be read back with its sign,
        // as the message shows.
        s.FaceColors({0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}).Byte(0).Int(-1);
        readErrors.push_back({"polygon mode", padded(s), "Polygon mode value -1 is out of range"});
    }
    {
        TStreamBytes s = head(1).Str("m");
        // The units are announced but none follows, so the stream ends right behind the count.
        DefaultMaterialBody(s, 100);
        readErrors.push_back({"texture unit count past the end", s.bytes, "Texture unit count 100 does not fit"});
    }

    for (const Case& c : readErrors) {
        SCOPED_TRACE(c.what);
        // A fresh library for each case keeps what a failed load may leave behind out of the next
        // one.
        TGLMaterialLibrary library(nullptr);
        ExpectRaises<EReadError>([&] { Load(library, c.bytes); }, c.message);
    }

    // The version is checked before the library is touched.
    for (int32_t version : {3, -1, 70000}) {
        TGLMaterialLibrary library(nullptr);
        library.Materials()->Add()->SetName("kept");
        // Apart from its version the stream is in order, with a count of zero. Had it been
        // accepted, the library would be empty afterwards, so finding "kept" shows that nothing
        // was cleared. 70000 needs more than 16 bits and must appear in full in the message.
        ExpectRaises<EFilerException>([&] { Load(library, TStreamBytes().Int(version, 4).Int(0).bytes); },
                                      "TGLMaterialLibrary : unknown archive version " + std::to_string(version));
        EXPECT_EQ(Names(library), (std::vector<std::string>{"kept"}));
    }

    // An embedded image that is no BMP file is the bitmap reader's to refuse.
    TGLMaterialLibrary library(nullptr);
    // The text has 12 bytes, fewer than the 14 of a BMP file header. The string itself is well
    // formed, so the error is EInvalidGraphic and not the EReadError that the loop above expects.
    const std::vector<uint8_t> notBmp = padded(head(1).Str("m").Bool(true).Str("not a bitmap"));
    ExpectRaises<EInvalidGraphic>([&] { Load(library, notBmp); }, "Invalid BMP image: truncated file header");
}
