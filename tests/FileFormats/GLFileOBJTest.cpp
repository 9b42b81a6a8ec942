/*
 * Tests an OBJ importer at two levels: meshes loaded from memory or from files, and the parsed
 * model that ParseOBJ returns. The mesh tests check face groups, materials, normals, refused input
 * and randomly damaged input. DrawnCorners flattens a mesh into the corners it would draw, so that
 * vertex numbering and sharing drop out of a comparison. The reference test relies on this to
 * compare our triangles with those tinyobjloader reads, material by material. The ParseOBJ tests
 * require the same model and the same error line whatever the thread count.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include <tiny_obj_loader.h>

#include "FileFormats/FileOBJ.h"
#include "FileFormats/GLFileOBJ.h"
#include "Framework/Graphics.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"
#include "support/Expectations.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

// Copies the text byte for byte into a memory stream, so zero bytes, byte-order marks and damaged
// characters reach the loader unchanged.
void Import(TGLBaseMesh& mesh, const std::string& text)
{
    TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
    mesh.LoadFromStream("model.obj", stream);
}

// A free form that makes its materials in a library of its own.
struct TWithLibrary {
    // The mesh is handed the address of this library, so the library is declared first: members
    // are destroyed in reverse order, and the mesh goes before what it points to.
    TGLMaterialLibrary library{nullptr};
    TGLFreeForm mesh{nullptr};
    TWithLibrary() { mesh.SetMaterialLibrary(&library); }
};

// The cast is to a reference, so a face group of another type throws std::bad_cast instead of
// yielding a null pointer. In the damage tests that counts as a failure, because only
// EInvalidVectorFile is accepted there.
TFGVertexIndexList& Group(const TMeshObject& object, int i)
{
    return dynamic_cast<TFGVertexIndexList&>(*object.FaceGroups()->Items(i));
}

// One corner of a triangle as drawn: position, normal and texture coordinate.
struct TDrawnCorner {
    TAffineVector Position, Normal, TexCoord;
};

// The triangles of every face group of the mesh using material, in mesh object order;
// groups whose material is not among known count as using no material.
std::vector<TDrawnCorner> DrawnCorners(const TGLBaseMesh& mesh, const std::string& material,
                                       const std::vector<std::string>* known = nullptr)
{
    std::vector<TDrawnCorner> corners;
    for (int i = 0; i < mesh.MeshObjects()->Count(); ++i) {
        const TMeshObject& object = *mesh.MeshObjects()->Items(i);
        for (int g = 0; g < object.FaceGroups()->Count(); ++g) {
            const TFGVertexIndexList& group = Group(object, g);
            // A copy, because the name may be cleared below without touching the group.
            std::string name = group.MaterialName();
            // A null list keeps the names as they are, while an empty list clears every name, so
            // that all groups fall together under the empty material. CompareWithReference uses
            // the empty list to fold materials.
            if (known && std::find(known->begin(), known->end(), name) == known->end())
                name.clear();
            if (name != material)
                continue;
            for (int k = 0; k < group.VertexIndices()->Count(); ++k) {
                const int v = (*group.VertexIndices())[k];
                // A file without vt lines leaves the list empty, and its corners then get zeros.
                // Otherwise the list runs parallel to the vertices and takes the same index.
                const TAffineVector t =
                    object.TexCoords()->Count() > 0 ? (*object.TexCoords())[v] : TAffineVector{0, 0, 0};
                // Normals are indexed like vertices without a check, which needs one normal for
                // each vertex. The damage test asserts that equality for whatever loads.
                corners.push_back({(*object.Vertices())[v], (*object.Normals())[v], t});
            }
        }
    }
    return corners;
}

// The first two faces carry texture coordinates and normals, the other four only vertex indices,
// so both kinds of corner meet in one object. Red is selected twice with Glass between, which
// shows whether a returning material joins its earlier group. The damage tests start from this
// text too.
const char kCube[] = R"(# a unit cube of quads in two materials
mtllib cube.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
o Cube
usemtl Red
f 1/1/1 4/4/1 3/3/1 2/2/1
f 5/1/2 6/2/2 7/3/2 8/4/2
usemtl Glass
f 1 2 6 5
f 4 8 7 3
f 1 5 8 4
usemtl Red
f 2 3 7 6
)";

// Red has a texture but no d line, Glass has d 0.25 but no texture, so each covers what the other
// leaves at its default.
const char kCubeMaterials[] = R"(newmtl Red
Kd 1 0 0
map_Kd RED.BMP
newmtl Glass
Kd 0.5 0.5 1
d 0.25
)";

// Loads the cube from disk because the material library and the texture are looked up beside the
// model. Every quad becomes two triangles, so the three quads of each material give 18 indices.
TEST(GLOBJVectorFile, ImportsGroupsMaterialsAndNormals)
{
    TTempDir dir;
    dir.Write("cube.obj", kCube);
    dir.Write("cube.mtl", kCubeMaterials);
    TBitmap picture(2, 2, pf24bit);
    // Named in another letter case than the material library writes it.
    picture.SaveToFile(dir.File("red.bmp"));
    TWithLibrary loaded;
    TGLMaterialLibrary& library = loaded.library;
    TGLFreeForm& mesh = loaded.mesh;
    mesh.LoadFromFile(dir.File("cube.obj"));

    ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
    const TMeshObject& cube = *mesh.MeshObjects()->Items(0);
    EXPECT_EQ(cube.Name(), "Cube");
    ASSERT_EQ(cube.FaceGroups()->Count(), 2);
    EXPECT_EQ(Group(cube, 0).MaterialName(), "Red");
    EXPECT_EQ(Group(cube, 1).MaterialName(), "Glass");
    EXPECT_EQ(Group(cube, 0).VertexIndices()->Count(), 3 * 6) << "three quads, two triangles each";
    EXPECT_EQ(Group(cube, 1).VertexIndices()->Count(), 3 * 6);
    // The two quads with normals share their 8 vertices; the four flat ones have 4 each.
    EXPECT_EQ(cube.Vertices()->Count(), 8 + 4 * 4);
    // Only two of the six faces carry texture coordinates, yet the list must have an entry for
    // every vertex, since DrawnCorners reads both with one index.
    EXPECT_EQ(cube.TexCoords()->Count(), cube.Vertices()->Count());

    const std::vector<TDrawnCorner> red = DrawnCorners(mesh, "Red");
    // The first quad fans from its first corner: (1 4 3), (1 3 2).
    const std::array<TAffineVector, 3> first{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}};
    // All three corners name vn 1, which is 0 0 -1.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(red[k].Position, first[k]);
        EXPECT_EQ(red[k].Normal, (TAffineVector{0, 0, -1}));
    }
    // Corner 1 of the drawn triangles is 4/4/1 in the file, and vt 4 is 0 1. The third component,
    // absent from the file, is 0.
    EXPECT_EQ(red[1].TexCoord, (TAffineVector{0, 1, 0}));
    // The last quad has no normals: x = 1 faces +x.
    for (size_t k = red.size() - 6; k < red.size(); ++k)
        EXPECT_EQ(red[k].Normal, (TAffineVector{1, 0, 0}));

    TGLLibMaterial* redMaterial = library.FindLibMaterial("Red");
    TGLLibMaterial* glass = library.FindLibMaterial("Glass");
    ASSERT_TRUE(redMaterial && glass);
    // Kd gives three components and alpha stays 1 without a d line, which goes with opaque
    // blending.
    EXPECT_EQ(redMaterial->Material()->FrontProperties()->Diffuse()->Color(), (TVector{1, 0, 0, 1}));
    EXPECT_EQ(redMaterial->Material()->BlendingMode(), bmOpaque);
    EXPECT_FALSE(redMaterial->Material()->Texture()->Disabled()) << "the texture beside the model was found";
    // The d value 0.25 ends up as the alpha of the diffuse colour, and an alpha below 1 switches
    // the material to transparent blending.
    EXPECT_EQ(glass->Material()->FrontProperties()->Diffuse()->Color(), (TVector{0.5f, 0.5f, 1, 0.25f}));
    EXPECT_EQ(glass->Material()->BlendingMode(), bmTransparency);
    EXPECT_TRUE(glass->Material()->Texture()->Disabled());
}

// No picture is written to the folder, so the map_Kd line of Red cannot be satisfied. The load
// must fail by default, and with the setting on it must succeed with the texture disabled.
TEST(GLOBJVectorFile, MissingTextureFailsUnlessIgnored)
{
    TTempDir dir;
    dir.Write("cube.obj", kCube);
    dir.Write("cube.mtl", kCubeMaterials);
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        // A new library and mesh for each pass, so nothing left by the failed load can affect the
        // second one.
        TWithLibrary loaded;
        TGLMaterialLibrary& library = loaded.library;
        TGLFreeForm& mesh = loaded.mesh;
        mesh.SetIgnoreMissingTextures(ignore);
        if (ignore) {
            mesh.LoadFromFile(dir.File("cube.obj"));
            EXPECT_TRUE(library.FindLibMaterial("Red")->Material()->Texture()->Disabled());
        } else {
            // The message starts with the path of the model, not of the material library, and
            // gives the texture name in the letter case the MTL file uses.
            ExpectRaises<ETexture>([&] { mesh.LoadFromFile(dir.File("cube.obj")); },
                                   dir.File("cube.obj") + ": Could not open file: RED.BMP");
        }
    }
}

TEST(GLOBJVectorFile, RelativeIndicesGroupsAndIgnoredFeatures)
{
    TGLFreeForm mesh(nullptr);
    // A negative index counts back from the vertices read so far. With three vertices, -3 -2 -1
    // means 1 2 3. The fourth vertex comes before the second face, so -1 there means 4, the point
    // 0 0 1.
    Import(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                 "g first\nf -3 -2 -1\n"
                 "p 1\nl 1 2\n"
                 "v 0 0 1\ng second\nf 1 -1 2\n"
                 "g empty\n");
    ASSERT_EQ(mesh.MeshObjects()->Count(), 2) << "a group without faces makes no mesh object";
    const TMeshObject& first = *mesh.MeshObjects()->Items(0);
    const TMeshObject& second = *mesh.MeshObjects()->Items(1);
    EXPECT_EQ(first.Name(), "first");
    EXPECT_EQ(second.Name(), "second");
    EXPECT_EQ((*second.Vertices())[1], (TAffineVector{0, 0, 1})) << "-1 is the newest vertex at that line";
    // The file has no vn lines, so this normal is computed: counter-clockwise corners in the xy
    // plane face +z.
    EXPECT_EQ((*first.Normals())[0], (TAffineVector{0, 0, 1}));
    EXPECT_EQ(first.TexCoords()->Count(), 0) << "no texture coordinates in the file";
    // Points and lines do not make the load fail; they are skipped and reported by kind, in this
    // order.
    EXPECT_EQ(mesh.IgnoredFeatures(), (std::vector<std::string>{"points", "lines"}));
}

// Names as exporters write them: with blanks inside and around, a '#' inside a word, and
// a comment after them; the MTL file on Windows line ends.
TEST(GLOBJVectorFile, NamesMatchWithoutSurroundingBlanks)
{
    TTempDir dir;
    dir.Write("named.mtl", "newmtl  Shiny Red \r\nKd 1 0 0\r\n");
    dir.Write("named.obj", "mtllib named.mtl\ng Box#1 # the first box\nusemtl   Shiny Red   # red\n"
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    TWithLibrary loaded;
    TGLMaterialLibrary& library = loaded.library;
    TGLFreeForm& mesh = loaded.mesh;
    mesh.LoadFromFile(dir.File("named.obj"));
    ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
    const TMeshObject& box = *mesh.MeshObjects()->Items(0);
    // A '#' inside a word belongs to the name, while one after a blank starts a comment.
    EXPECT_EQ(box.Name(), "Box#1");
    EXPECT_EQ(Group(box, 0).MaterialName(), "Shiny Red");
    const TGLLibMaterial* red = library.FindLibMaterial("Shiny Red");
    ASSERT_TRUE(red);
    // The colour shows that usemtl met the entry read from the MTL file, although the two lines
    // have different blanks around the name. The carriage return after Kd 1 0 0 must not spoil the
    // last number.
    EXPECT_EQ(red->Material()->FrontProperties()->Diffuse()->Color(), (TVector{1, 0, 0, 1}));
}

// Text editors on Windows save with a byte-order mark, some in UTF-16.
TEST(GLOBJVectorFile, ReadsTextWithByteOrderMarks)
{
    const std::string text = "g T\xC3\xA4il\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // Rewrites the UTF-8 text as UTF-16 behind its mark, FE FF for big endian and FF FE for little
    // endian. It handles plain ASCII and one two-byte sequence, so it is no general converter.
    const auto utf16 = [&](bool big) {
        std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
        for (size_t i = 0; i < text.size(); ++i) {
            // Through unsigned char, since a plain char may be signed and would turn bytes from
            // 0x80 up into huge values. The pair C3 A4 becomes 0xC0 | 0x24 = 0xE4, and ++i steps
            // over its second byte.
            unsigned unit = static_cast<unsigned char>(text[i]);
            if (unit == 0xC3) // the one two-byte sequence of the text
                unit = 0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F);
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            out += big ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + text}, {"UTF-16 BE", utf16(true)}, {"UTF-16 LE", utf16(false)}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TGLFreeForm mesh(nullptr);
        Import(mesh, bytes);
        ASSERT_EQ(mesh.MeshObjects()->Count(), 1);
        // The name comes back in UTF-8 whatever encoding the file had.
        EXPECT_EQ(mesh.MeshObjects()->Items(0)->Name(), "T\xC3\xA4il");
        EXPECT_EQ(mesh.MeshObjects()->Items(0)->TriangleCount(), 1);
    }
}

TEST(GLOBJVectorFile, InvertedOrientationFlipsComputedNormals)
{
    TGLFreeForm mesh(nullptr);
    mesh.SetNormalsOrientation(mnoInvert);
    Import(mesh, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1 2 3\nf 1//1 2//1 3//1\n");
    const TMeshObject& object = *mesh.MeshObjects()->Items(0);
    // The corners would give +z, and the setting turns that to -z. The flat face owns vertices 0
    // to 2, so index 3 below is the first corner of the face that brings its own normals.
    EXPECT_EQ((*object.Normals())[0], (TAffineVector{0, 0, -1}));
    EXPECT_EQ((*object.Normals())[3], (TAffineVector{0, 0, 1})) << "the file's own normals stay";
}

// Each damaged file is refused with the line and what is wrong, and nothing is loaded.
TEST(GLOBJVectorFile, RefusesBadInput)
{
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Indices in the file count from 1, so 0 is refused. With three vertices -3 is the first, and
    // -4 would lie before it. Both 1e999 and nan count as out of range, since neither gives a
    // finite coordinate. In the last case the carriage returns must neither become part of the
    // index nor shift the line count.
    const Case cases[] = {
        {"vertex past the end", triangle + "f 1 2 9\n", "line 4: face refers to vertex 9 of 3"},
        {"texture coordinate past the end", triangle + "vt 0 0\nf 1/1 2/2 3/1\n",
         "line 5: face refers to texture coordinate 2 of 1"},
        {"normal past the end", triangle + "f 1//1 2//1 3//1\n", "line 4: face refers to normal 1 of 0"},
        {"relative index before the first", triangle + "f -1 -2 -4\n", "line 4: face refers to a vertex before"},
        {"index 0", triangle + "f 0 1 2\n", "line 4: index 0"},
        {"huge index", triangle + "f 1 2 99999999999999999999\n", "line 4: index out of range"},
        {"malformed index", triangle + "f 1 2 3x\n", "line 4: malformed index '3x'"},
        {"malformed corner", triangle + "f 1 2 3/1/1/1\n", "line 4: malformed face corner"},
        {"malformed number", "v 0 0 0\nv 1 abc 0\n", "line 2: malformed number 'abc'"},
        {"number out of range", "v 0 0 1e999\n", "line 1: number out of range"},
        {"not a number", "v 0 nan 0\n", "line 1: number out of range"},
        {"too few coordinates", "v 0 0\n", "line 1: vertex needs 3 numbers"},
        {"normal with too few", "vn 1\n", "line 1: normal needs 3 numbers"},
        {"Windows line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 4\r\n", "line 4: face refers to vertex 4 of 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLFreeForm mesh(nullptr);
        ExpectRaises<EInvalidVectorFile>([&] { Import(mesh, c.text); }, c.message);
        // Faults are often found only after good lines have been read, so this checks that no
        // half-built mesh object remains.
        EXPECT_EQ(mesh.MeshObjects()->Count(), 0);
    }
}

TEST(GLOBJVectorFile, ErrorNamesTheFile)
{
    TTempDir dir;
    // Vertex 1 exists and may be repeated within a face; only 900 is at fault, and the error is
    // expected to carry the full path before the line.
    const std::string path = dir.Write("cube.obj", "v 0 0 0\nf 1 1 900\n");
    TGLFreeForm mesh(nullptr);
    ExpectRaises<EInvalidVectorFile>([&] { mesh.LoadFromFile(path); },
                                     path + ": line 2: face refers to vertex 900 of 1");
}

// Random damage to a small model loads or is refused as an invalid vector file, and what
// loads indexes only vertices that are there.
TEST(GLOBJVectorFileFuzz, MutatedModelsImportOrFailCleanly)
{
    const std::string valid = kCube;
    const std::string alphabet = "0123456789-+./ e#\nfvtn";
    // A fixed seed gives the same damage in every run, so the iteration number in a failure is
    // enough to reproduce it.
    std::mt19937 random(23);
    int imported = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // Up to four characters are overwritten, never inserted or removed. The length stays the
        // same, though a replaced or added line end can still split or join lines.
        std::string text = valid;
        for (int e = 0; e < 4; ++e) {
            const size_t at = random() % text.size();
            // Half plain bytes, half characters that keep the file looking like OBJ.
            text[at] = random() % 2 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        }
        TGLFreeForm mesh(nullptr);
        try {
            Import(mesh, text);
            ++imported;
            for (int i = 0; i < mesh.MeshObjects()->Count(); ++i) {
                const TMeshObject& object = *mesh.MeshObjects()->Items(i);
                // Drawing takes position and normal by the same index, so the two lists must be
                // equally long.
                ASSERT_EQ(object.Normals()->Count(), object.Vertices()->Count());
                for (int g = 0; g < object.FaceGroups()->Count(); ++g) {
                    const TIntegerList& indices = *Group(object, g).VertexIndices();
                    // Groups hold separate triangles, three indices each, so a remainder would
                    // mean a cut-off triangle.
                    ASSERT_EQ(indices.Count() % 3, 0);
                    for (int k = 0; k < indices.Count(); ++k)
                        ASSERT_TRUE(indices[k] >= 0 && indices[k] < object.Vertices()->Count());
                }
            }
        } catch (const EInvalidVectorFile&) {
        } catch (const std::exception& e) {
            // Only EInvalidVectorFile is a proper refusal. Any other exception, even one thrown by
            // the checks above, fails the test.
            FAIL() << "iteration " << iteration << " raised " << e.what();
        }
    }
    // If every damaged model were refused, the checks on loaded meshes would never have run.
    EXPECT_GT(imported, 0);
}

// Random damage to the material library loads or ends in a texture error: the MTL reader
// and the materials made from what it reads stay within their data.
TEST(GLOBJVectorFileFuzz, MutatedMaterialLibrariesLoadOrFailCleanly)
{
    TTempDir dir;
    dir.Write("cube.obj", kCube);
    // The added lines land in the Glass material, the last one in the text. The options before the
    // picture name give the damage more of the map_Kd syntax to hit.
    const std::string valid = std::string(kCubeMaterials) + "Ka 0.1 0.1 0.1\nmap_Kd -s 1 1 1 -o 0 0 0 -clamp on x.bmp\n";
    const std::string alphabet = "0123456789-+. e#\nKdmap_ \t";
    std::mt19937 random(41);
    int loaded = 0;
    for (int iteration = 0; iteration < 500; ++iteration) {
        std::string text = valid;
        for (int e = 0; e < 4; ++e)
            text[random() % text.size()] =
                random() % 2 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
        dir.Write("cube.mtl", text);
        TWithLibrary w;
        // No picture exists in the folder, so missing textures must be tolerated here. With that
        // set, every damaged library has to load, and any exception fails the test.
        w.mesh.SetIgnoreMissingTextures(true);
        try {
            w.mesh.LoadFromFile(dir.File("cube.obj"));
            ++loaded;
            for (int i = 0; i < w.library.Materials()->Count(); ++i) {
                // Damage can turn 0.5 into a number far above 1 or below 0, or into no number at
                // all. Colours must still end up within 0 to 1, and a NaN fails both comparisons.
                const TVector& c = w.library.Materials()->Items(i)->Material()->FrontProperties()->Diffuse()->Color();
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(c[k] >= 0 && c[k] <= 1) << "component " << k << " is " << c[k];
            }
        } catch (const std::exception& e) {
            FAIL() << "iteration " << iteration << " raised " << e.what();
        }
    }
    EXPECT_EQ(loaded, 500);
}

// A file large enough to be parsed in several blocks, with relative indices reaching back
// across block boundaries, groups and materials.
std::string LargeModel(int rows)
{
    std::string text;
    // Each row adds four vertices, one texture coordinate, one normal and one face.
    for (int r = 0; r < rows; ++r) {
        // The material follows r % 3, and 997 leaves 1 when divided by 3, so successive groups
        // cycle through m0, m1 and m2.
        if (r % 997 == 0)
            text += "g part" + std::to_string(r) + "\nusemtl m" + std::to_string(r % 3) + "\n";
        for (int c = 0; c < 4; ++c)
            text += "v " + std::to_string(c) + " " + std::to_string(r) + ".25 " + std::to_string(c * r % 7) + "\n";
        text += "vt 0.5 " + std::to_string(r % 10) + "\nvn 0 0 1\n";
        // Odd rows make a quad of their own four vertices with relative indices alone. Even rows
        // mix both kinds: row 2 writes 9 10 -2, and as 12 vertices have been read by then, -2 is
        // vertex 11.
        text += r % 2 ? "f -4/-1/-1 -3/-1/-1 -2/-1/-1 -1/-1/-1\n"
                      : "f " + std::to_string(4 * r + 1) + " " + std::to_string(4 * r + 2) + " -2\n";
    }
    return text;
}

// Parses one text with one thread and with seven and compares the results field by field. A block
// cannot know by itself how many vertices or lines precede it, so relative indices and line
// numbers are what a wrong merge would upset.
TEST(ParseOBJ, BlocksOnThreadsGiveTheSameModel)
{
    const std::string text = LargeModel(60000);
    // Guards the test itself: a shorter text might be parsed in one piece, and the comparison
    // would then prove nothing.
    ASSERT_GT(text.size(), size_t(4) << 20) << "large enough for several blocks";
    const TOBJModel one = ParseOBJ(text.data(), text.size(), 1);
    const TOBJModel many = ParseOBJ(text.data(), text.size(), 7);
    EXPECT_EQ(one.Positions, many.Positions);
    EXPECT_EQ(one.TexCoords, many.TexCoords);
    EXPECT_EQ(one.Normals, many.Normals);
    ASSERT_EQ(one.Corners.size(), many.Corners.size());
    for (size_t i = 0; i < one.Corners.size(); ++i) {
        // ASSERT instead of EXPECT, so that a shift in one block stops at the first wrong corner
        // and does not report every one after it.
        ASSERT_EQ(one.Corners[i].Vertex, many.Corners[i].Vertex) << i;
        ASSERT_EQ(one.Corners[i].TexCoord, many.Corners[i].TexCoord) << i;
        ASSERT_EQ(one.Corners[i].Normal, many.Corners[i].Normal) << i;
    }
    ASSERT_EQ(one.Polygons.size(), many.Polygons.size());
    for (size_t i = 0; i < one.Polygons.size(); ++i) {
        // First is where the polygon starts among the corners and Line is its place in the whole
        // file, so both have to be right across blocks.
        ASSERT_EQ(one.Polygons[i].First, many.Polygons[i].First);
        ASSERT_EQ(one.Polygons[i].Line, many.Polygons[i].Line);
    }
    // A change ties a name to a polygon number, which must also count the polygons of earlier
    // blocks.
    ASSERT_EQ(one.Changes.size(), many.Changes.size());
    for (size_t i = 0; i < one.Changes.size(); ++i) {
        EXPECT_EQ(one.Changes[i].Polygon, many.Changes[i].Polygon);
        EXPECT_EQ(one.Changes[i].Name, many.Changes[i].Name);
    }
    // The last relative quad refers to the last four vertices.
    EXPECT_EQ(many.Corners.back().Vertex, int32_t(many.PositionCount() - 1));
}

TEST(ParseOBJ, FaultInALaterBlockNamesItsLine)
{
    std::string text = LargeModel(60000);
    // The text ends with a line end, so the count of line ends is the count of lines, and the face
    // added next stands on the line after them.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    text += "f 1 2 999999999\n";
    for (const unsigned threads : {1u, 7u}) {
        SCOPED_TRACE(threads);
        ExpectRaises<EInvalidVectorFile>([&] { ParseOBJ(text.data(), text.size(), threads); },
                                         "line " + std::to_string(lines + 1) + ": face refers to vertex 999999999");
    }
}

// Our meshes against tinyobjloader's reading of the same file: per material, the same
// triangles in file order, each polygon fanned from its first corner.
// Where the reference is known to read a test model wrong, the comparison folds the
// materials together (usemtl names with spaces: the reference keeps only the first word
// and finds no material), or checks the triangle count we read instead (a face of 936
// corners on one long line, which the reference cuts short; a file in UTF-16, which the
// reference reads as nothing).
struct TReferenceFault {
    // Compared with the file name alone, so the folder of the model does not matter.
    const char* file;
    // Leaves the list of known names empty, which puts the triangles of both sides under the empty
    // material.
    bool foldMaterials;
    int triangles;  // > 0: compare only this count
};
// A polygon of n corners makes n - 2 triangles: 934 for the face of 936 corners, plus two for each
// of the five quads, 944 in all.
const TReferenceFault kReferenceFaults[] = {
    {"box_mat_with_spaces.obj", true, 0},
    {"space_in_material_name.obj", true, 0},
    {"box_longline.obj", false, 934 + 5 * 2},
    {"box_UTF16BE.obj", false, 12},
};

// Loads one file with both readers, fans the reference's polygons into triangles itself and
// compares corner by corner within each material. A failed ASSERT leaves only this function, so
// the caller goes on with the next file.
void CompareWithReference(const std::string& path)
{
    const TReferenceFault* fault = nullptr;
    for (const TReferenceFault& f : kReferenceFaults)
        if (std::filesystem::path(path).filename() == f.file)
            fault = &f;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    const std::string folder = std::filesystem::path(path).parent_path().string() + "/";
    // The last argument turns off the reference's own triangulation. Its polygons must arrive
    // whole, because it could split them differently from the fan expected here.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str(), folder.c_str(), false)) {
        // Then ours may refuse it too, but only naming the file.
        std::cout << "the reference does not read " << path << ": " << error << "\n";
        TGLFreeForm mesh(nullptr);
        try {
            mesh.LoadFromFile(path);
        } catch (const EInvalidVectorFile& e) {
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the path and a line.
            EXPECT_EQ(e.Message().rfind(path + ": line ", 0), 0u) << e.Message();
        }
        return;
    }
    TWithLibrary loaded;
    TGLFreeForm& mesh = loaded.mesh;
    // The reference does not open pictures, so a texture that is not there must not stop our side
    // either.
    mesh.SetIgnoreMissingTextures(true);
    mesh.LoadFromFile(path);

    if (fault && fault->triangles > 0) {
        int triangles = 0;
        for (int i = 0; i < mesh.MeshObjects()->Count(); ++i)
            triangles += mesh.MeshObjects()->Items(i)->TriangleCount();
        EXPECT_EQ(triangles, fault->triangles);
        return;
    }
    // The reference gives faces whose material no MTL file defines no material.
    std::vector<std::string> names;
    if (!(fault && fault->foldMaterials))
        for (const tinyobj::material_t& m : materials)
            names.push_back(m.name);
    // Keyed by name, not by shape, so triangles of one material gather in file order even when
    // they are spread over several shapes.
    std::map<std::string, std::vector<TDrawnCorner>> expected;
    const auto position = [&](int i) {
        return TAffineVector{attrib.vertices[3 * i], attrib.vertices[3 * i + 1], attrib.vertices[3 * i + 2]};
    };
    for (const tinyobj::shape_t& shape : shapes) {
        size_t at = 0;
        for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
            const size_t n = shape.mesh.num_face_vertices[f];
            const tinyobj::index_t* c = &shape.mesh.indices[at];
            // Moves on before faces with fewer than three corners are skipped; otherwise the next
            // face would read the corners of the skipped one.
            at += n;
            if (n < 3)
                continue;
            // An id of -1 means the reference found no material. An empty names list stands for
            // folding and sends everything to the empty name.
            const int m = shape.mesh.material_ids[f];
            std::string material = m >= 0 && !names.empty() ? materials[size_t(m)].name : std::string();
            // Newell's normal for corners without one.
            TAffineVector flat{0, 0, 0};
            for (size_t k = 0; k < n; ++k) {
                // The remainder closes the polygon from its last corner to the first. For (0,0,0),
                // (1,0,0), (0,1,0) only the second edge adds to z, (1 - 0) * (0 + 1) = 1, so the
                // normal points to +z.
                const TAffineVector a = position(c[k].vertex_index), b = position(c[(k + 1) % n].vertex_index);
                flat[0] += (a[1] - b[1]) * (a[2] + b[2]);
                flat[1] += (a[2] - b[2]) * (a[0] + b[0]);
                flat[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            const float length = std::sqrt(flat[0] * flat[0] + flat[1] * flat[1] + flat[2] * flat[2]);
            // A face without area keeps the zero normal, which avoids a division by zero, and our
            // mesh is expected to agree.
            if (length > 0)
                flat = {flat[0] / length, flat[1] / length, flat[2] / length};
            const auto corner = [&](size_t k) {
                // Reference indices count from 0, and a negative one means the corner has no such
                // value. Normals take three floats each, texture coordinates two.
                const tinyobj::index_t& i = c[k];
                TDrawnCorner d{position(i.vertex_index), flat, {0, 0, 0}};
                if (i.normal_index >= 0)
                    d.Normal = {attrib.normals[3 * i.normal_index], attrib.normals[3 * i.normal_index + 1],
                                attrib.normals[3 * i.normal_index + 2]};
                if (i.texcoord_index >= 0)
                    d.TexCoord = {attrib.texcoords[2 * i.texcoord_index], attrib.texcoords[2 * i.texcoord_index + 1], 0};
                return d;
            };
            // For a quad, k takes 1 and 2, giving corners (0 1 2) and (0 2 3), the order in which
            // DrawnCorners lists ours.
            for (size_t k = 1; k + 1 < n; ++k)
                for (const size_t j : {size_t(0), k, k + 1})
                    expected[material].push_back(corner(j));
        }
    }
    size_t total = 0;
    for (const auto& [material, corners] : expected) {
        SCOPED_TRACE("material '" + material + "'");
        // With the known names passed in, a group of ours whose material no MTL file defines
        // counts under the empty name, as it does on the reference's side.
        const std::vector<TDrawnCorner> ours = DrawnCorners(mesh, material, &names);
        ASSERT_EQ(ours.size(), corners.size());
        for (size_t i = 0; i < ours.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                // Positions and texture coordinates come straight from the file and must be equal.
                // Normals may be computed on both sides by different steps, so they get a small
                // tolerance.
                ASSERT_EQ(ours[i].Position[a], corners[i].Position[a]) << "corner " << i;
                ASSERT_NEAR(ours[i].Normal[a], corners[i].Normal[a], 1e-5) << "corner " << i;
                ASSERT_EQ(ours[i].TexCoord[a], corners[i].TexCoord[a]) << "corner " << i;
            }
        total += ours.size();
    }
    // The loop above visits only materials the reference has. Counting all our indices catches
    // triangles under any other name.
    size_t drawn = 0;
    for (int i = 0; i < mesh.MeshObjects()->Count(); ++i)
        for (int g = 0; g < mesh.MeshObjects()->Items(i)->FaceGroups()->Count(); ++g)
            drawn += size_t(Group(*mesh.MeshObjects()->Items(i), g).VertexIndices()->Count());
    EXPECT_EQ(drawn, total) << "no triangles beyond the reference's";
}

TEST(GLOBJVectorFileReference, MatchesTinyObjLoaderOnTheTestModels)
{
    const std::filesystem::path root = "/usr/share/assimp/models";
    std::vector<std::string> files;
    std::error_code error;
    // The error_code forms do not throw, so a missing folder ends the loop at once and leads to
    // the skip below.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::string ext = it->path().extension().string();
        // Lower case, so that files ending in .OBJ are found too. The parameter is unsigned char
        // because std::tolower is undefined for negative values.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".obj")
            files.push_back(it->path().string());
    }
    if (files.empty())
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // Directory order is unspecified; sorting makes the order of the reports repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        CompareWithReference(file);
    }
}

} // namespace
