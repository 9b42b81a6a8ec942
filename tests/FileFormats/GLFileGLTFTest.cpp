/*
 * Builds small glTF documents in memory, loads them through the mesh classes and compares the
 * resulting vertices, indices, materials, skins and animations with values worked out by hand.
 * Quad() and SkinnedStrip() return a good document as editable JSON plus a binary buffer; a test
 * changes either part, Glb() or Json() serializes the result, and Import() feeds it to a free form
 * or an actor. The fault tests rely on the fixed accessor and node numbers these two builders
 * produce, so reordering their Data() calls changes what the tests damage. The last tests load
 * randomly damaged copies and a directory of installed models, then pass what loaded to
 * ExpectConsistent().
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "FileFormats/GLFileGLTF.h"
#include "Framework/Graphics.h"
#include "GLActor.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLSkeleton.h"
#include "GLTexture.h"
#include "support/Expectations.h"
#include "support/TempFiles.h"

using namespace vornek;
using nlohmann::json;

namespace {

using Bytes = std::vector<uint8_t>;

// The numbers glTF uses for an accessor's componentType, as they appear in the JSON.
constexpr int UByte = 5121, UShort = 5123, UInt = 5125, Float = 5126;

// A glTF document being written: its JSON and the one binary buffer its views cut.
struct TGltf {
    // The asset version is the one entry glTF itself demands, so a fresh document already has it.
    // Views, accessors and the rest are added as tests need them; the buffers entry is absent here
    // and is written by Json().
    json doc = {{"asset", {{"version", "2.0"}}}};
    Bytes bin;

    // Appends size bytes (padded to 4) as a new buffer view; its index.
    int View(const void* data, size_t size)
    {
        // The offset has to be read before the insertion, since that is where the new view starts.
        // It is a multiple of 4 because the previous call padded the buffer.
        const size_t offset = bin.size();
        bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        // Rounds up to the next multiple of 4: two sparse index bytes take up 4 bytes of the
        // buffer, and a size already divisible by 4 stays as it is. The view below still records
        // the unpadded size, so the padding belongs to no view.
        bin.resize((bin.size() + 3) & ~size_t(3));
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
        return int(doc["bufferViews"].size()) - 1;
    }

    // A view and an accessor over values; the accessor's index.
    template <class T>
    int Data(const std::vector<T>& values, int componentType, const char* type, size_t count)
    {
        // The count is the number of elements, not of scalars, and is not checked against the
        // values: twelve floats of type VEC3 go with a count of 4. The caller has to keep the two
        // in step.
        const int view = View(values.data(), values.size() * sizeof(T));
        doc["accessors"].push_back(
            {{"bufferView", view}, {"componentType", componentType}, {"type", type}, {"count", count}});
        // Accessor and view numbers agree only as long as views are made through here. A direct
        // call of View(), as in AddSparse(), puts the view numbers ahead.
        return int(doc["accessors"].size()) - 1;
    }

    std::string Json() const
    {
        // Only the copy receives the buffers entry, so its byteLength fits the binary data at the
        // time of the call, and more views can be added to the document afterwards. An entry for
        // buffers made by a test in doc itself would be overwritten here.
        json d = doc;
        d["buffers"] = {{{"byteLength", bin.size()}}};
        return d.dump();
    }

    // The binary form: header, JSON chunk, BIN chunk.
    Bytes Glb() const
    {
        std::string text = Json();
        // Chunks of a binary glTF file are multiples of 4 bytes long. Trailing spaces are harmless
        // to a JSON parser, whereas zero bytes would not be. The binary data needs no such step,
        // as View() has already padded it.
        text.resize((text.size() + 3) & ~size_t(3), ' ');
        Bytes out;
        // Writes the lowest byte first by shifting, as the format requires, whatever the byte
        // order of the machine.
        const auto u32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        // The length of the whole file: 12 bytes of header, then 8 bytes in front of each chunk
        // for its length and type. For 100 bytes of JSON and 40 of data this is 12 + 8 + 100 + 8 +
        // 40 = 168. The padded text size counts, so the padding has to come first.
        u32(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
        u32(uint32_t(text.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        u32(uint32_t(bin.size()));
        u32(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }
};

// A unit square in z = 0 of two counter-clockwise triangles (seen from +z), with normals
// and texture coordinates, in material "Red" (0), placed by node 0 of scene 0.
TGltf Quad(bool normals = true)
{
    // The order of the calls fixes the accessor and view numbers that other tests use directly: 0
    // positions (bytes 0 to 47), 1 texture coordinates (48 to 79), 2 indices (80 to 91), 3 normals
    // (92 to 139).
    TGltf g;
    const int p = g.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, Float, "VEC3", 4);
    // The last corner has 0.25 where a plain square would have 1, so a vertical flip shows up as
    // 0.75, a value that occurs nowhere else.
    const int t = g.Data(std::vector<float>{0, 0, 1, 0, 1, 1, 0, 0.25f}, Float, "VEC2", 4);
    const int i = g.Data(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}, UShort, "SCALAR", 6);
    json attributes = {{"POSITION", p}, {"TEXCOORD_0", t}};
    // The normals come last so that leaving them out does not renumber the accessors before them.
    if (normals)
        attributes["NORMAL"] = g.Data(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, Float, "VEC3", 4);
    // In these brace lists, a list made up solely of pairs that start with a string becomes a JSON
    // object, and other lists become arrays. The extra pair of braces around a single object is
    // what makes it an array of one; without it the entry would be an object.
    g.doc["meshes"] = {{{"name", "Square"}, {"primitives", {{{"attributes", attributes}, {"indices", i}, {"material", 0}}}}}};
    g.doc["materials"] = {{{"name", "Red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}}};
    g.doc["nodes"] = {{{"mesh", 0}}};
    g.doc["scenes"] = {{{"nodes", {0}}}};
    g.doc["scene"] = 0;
    return g;
}

// Makes accessor 0 (the positions) sparse: the vertices targets take values, three floats each.
void AddSparse(TGltf& g, const std::vector<uint8_t>& targets, const std::vector<float>& values)
{
    // Target k takes floats 3k to 3k + 2 of the values. The targets are written as bytes, so they
    // cannot exceed 255, and the count is taken from the targets alone: too few values give a
    // value list that does not fill its view.
    const int indexView = g.View(targets.data(), targets.size());
    const int valueView = g.View(values.data(), values.size() * sizeof(float));
    g.doc["accessors"][0]["sparse"] = {{"count", targets.size()},
                                       {"indices", {{"bufferView", indexView}, {"componentType", UByte}}},
                                       {"values", {{"bufferView", valueView}}}};
}

void Import(TGLBaseMesh& mesh, const Bytes& bytes, const std::string& name = "model.glb")
{
    // The stream is read within the call, so nothing touches the disk, and a document loaded this
    // way has no directory of its own beside which to find other files.
    TMemoryStream stream(bytes);
    mesh.LoadFromStream(name, stream);
}

void Import(TGLBaseMesh& mesh, const TGltf& g) { Import(mesh, g.Glb()); }

TFGVertexIndexList& Group(const TMeshObject& object, int i)
{
    // A cast to a reference throws std::bad_cast when the group has another type, so a wrong class
    // ends the test with an exception instead of being read as the wrong type.
    return dynamic_cast<TFGVertexIndexList&>(*object.FaceGroups()->Items(i));
}

std::vector<int32_t> Indices(const TMeshObject& object, int group = 0)
{
    const TIntegerList& list = *Group(object, group).VertexIndices();
    // Returns a copy, which can be compared directly with a vector of expected indices and does
    // not depend on the mesh object staying alive.
    return std::vector<int32_t>(list.List(), list.List() + list.Count());
}

TMeshObject& Object(const TGLBaseMesh& mesh, int i = 0) { return *mesh.MeshObjects()->Items(i); }

// Every index of every group names a vertex, and each per-vertex list is empty or full.
void ExpectConsistent(const TGLBaseMesh& mesh)
{
    // A mesh without objects passes, which is what a load refused early may leave behind. That is
    // why the fault tests can call this after a failed import.
    for (int m = 0; m < mesh.MeshObjects()->Count(); ++m) {
        const TMeshObject& object = Object(mesh, m);
        const int n = object.Vertices()->Count();
        for (int g = 0; g < object.FaceGroups()->Count(); ++g)
            for (int32_t index : Indices(object, g)) {
                // ASSERT macros return from this helper only, not from the calling test. After a
                // bad index the remaining groups and objects go unchecked, but the test is already
                // marked as failed.
                ASSERT_GE(index, 0);
                ASSERT_LT(index, n);
            }
        EXPECT_TRUE(object.Normals()->Count() == 0 || object.Normals()->Count() == n);
        EXPECT_TRUE(object.TexCoords()->Count() == 0 || object.TexCoords()->Count() == n);
    }
}

TEST(GLGLTFVectorFile, RegistersBothExtensions)
{
    EXPECT_TRUE(GetVectorFileFormats().FindExt("gltf").Is<TGLGLTFVectorFile>());
    // Upper case on purpose of coverage: the lookup has to ignore the case of the extension.
    EXPECT_TRUE(GetVectorFileFormats().FindExt("GLB").Is<TGLGLTFVectorFile>());
}

TEST(GLGLTFVectorFile, ReadsPositionsNormalsTexCoordsAndIndicesInBothForms)
{
    const TGltf g = Quad();
    const std::string text = g.Json();
    // The JSON form carries its buffer as a data URI.
    json withUri = json::parse(text);
    std::string base64;
    static const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Encodes three bytes at a time into four characters. The 140 bytes of the quad are 46 full
    // groups and a rest of two, so the last round also exercises the padding.
    for (size_t i = 0; i < g.bin.size(); i += 3) {
        const size_t left = g.bin.size() - i;
        // Collects up to 24 bits with the first byte on top. Bytes missing in the last group stay
        // zero.
        uint32_t v = uint32_t(g.bin[i]) << 16;
        if (left > 1)
            v |= uint32_t(g.bin[i + 1]) << 8;
        if (left > 2)
            v |= g.bin[i + 2];
        // Takes 6 bits at a time from the top, at shifts 18, 12, 6 and 0. A group with n bytes
        // left yields n + 1 characters: two bytes left give three characters and one equals sign,
        // one byte left gives two and two.
        for (size_t k = 0; k < 4; ++k)
            base64 += k <= left ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    // Json() has already written buffer 0 with its byteLength, so only the uri has to be added to
    // the parsed copy.
    withUri["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64;
    const std::string uriText = withUri.dump();
    const std::vector<std::pair<std::string, Bytes>> forms{{"model.glb", g.Glb()},
                                                           {"model.gltf", Bytes(uriText.begin(), uriText.end())}};
    // Both forms have to pass the same expectations, and the trace names the one that failed.
    for (const auto& [name, bytes] : forms) {
        SCOPED_TRACE(name);
        // Declared before the form, so it is destroyed after the form that was given its address.
        // The other tests with a library keep this order too.
        TGLMaterialLibrary library(nullptr);
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&library);
        Import(form, bytes, name);
        ASSERT_EQ(form.MeshObjects()->Count(), 1);
        const TMeshObject& object = Object(form);
        EXPECT_EQ(object.Name(), "Square");
        ASSERT_EQ(object.Vertices()->Count(), 4);
        ExpectNear((*object.Vertices())[2], TAffineVector{1, 1, 0});
        ExpectNear((*object.Normals())[3], TAffineVector{0, 0, 1});
        // Rows count from the top of the image in the file and from the bottom here.
        ExpectNear((*object.TexCoords())[0], TAffineVector{0, 1, 0});
        // Corner 3 has 0.25 in the file, and 1 - 0.25 = 0.75.
        ExpectNear((*object.TexCoords())[3], TAffineVector{0, 0.75f, 0});
        EXPECT_EQ(Indices(object), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(Group(object, 0).MaterialName(), "Red");
        ASSERT_NE(library.FindLibMaterial("Red"), nullptr);
        const TGLColor& diffuse = *library.FindLibMaterial("Red")->Material()->FrontProperties()->Diffuse();
        EXPECT_FLOAT_EQ(diffuse.Red(), 1);
        EXPECT_FLOAT_EQ(diffuse.Green(), 0);
        EXPECT_TRUE(form.IgnoredFeatures().empty());
    }
}

TEST(GLGLTFVectorFile, ReadsExternalBuffersBesideTheFile)
{
    const TTempDir dir;
    const TGltf g = Quad();
    json doc = json::parse(g.Json());
    // The reference is percent-encoded and the file on disk has a plain space in its name, so the
    // load succeeds only if the reader decodes the URI and looks beside the model file.
    doc["buffers"][0]["uri"] = "square%20data.bin";
    dir.Write("square data.bin", std::string(g.bin.begin(), g.bin.end()));
    const std::string model = dir.Write("square.gltf", doc.dump());
    TGLFreeForm form(nullptr);
    form.LoadFromFile(model);
    EXPECT_EQ(form.MeshObjects()->TriangleCount(), 2);

    // The second load uses the same model file, so the missing buffer is the only difference from
    // the load that succeeded.
    std::filesystem::remove(dir.File("square data.bin"));
    TGLFreeForm missing(nullptr);
    try {
        missing.LoadFromFile(model);
        ADD_FAILURE() << "a missing buffer file loaded";
    } catch (const EInvalidVectorFile& e) {
        // The message has to name both the model and the buffer file, the latter in its decoded
        // form with the space.
        EXPECT_NE(e.Message().find(model), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("square data.bin"), std::string::npos) << e.Message();
    }
}

// Strips and fans become triangles of the same winding; any index component type reads.
TEST(GLGLTFVectorFile, ConvertsStripsAndFansAndReadsEveryIndexType)
{
    // One row for each drawing mode: the mode, the type its indices are stored in, and the index
    // of the source vertex expected at each output corner.
    struct TCase {
        const char* name;
        int mode;
        int componentType;
        std::vector<int32_t> expected;
    };
    // A strip of 0 1 2 3 4 0 holds the triangles 012, 123, 234 and 340. Each second one runs the
    // other way round, so its first two corners are swapped: 213 and 430. The fan joins vertex 0
    // to each following pair. Its last triangle, 0 4 0, has no area but is still expected.
    const std::vector<TCase> cases{
        {"triangles, bytes", 4, UByte, {0, 1, 2, 3, 4, 0}},
        {"strip, shorts", 5, UShort, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 0}},
        {"fan, ints", 6, UInt, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 0}},
    };
    // The same six indices serve all three modes: two separate triangles, or four as a strip or
    // fan.
    const std::vector<uint32_t> order{0, 1, 2, 3, 4, 0};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGltf g = Quad();
        g.doc["accessors"][0]["count"] = 4;
        // The square's four corners and a fifth vertex above them at (0.5, 2, 0), so that index 4
        // has something to name.
        const std::vector<float> five{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0};
        const int p = g.Data(five, Float, "VEC3", 5);
        int indices;
        if (c.componentType == UByte)
            indices = g.Data(std::vector<uint8_t>(order.begin(), order.end()), UByte, "SCALAR", 6);
        else if (c.componentType == UShort)
            indices = g.Data(std::vector<uint16_t>(order.begin(), order.end()), UShort, "SCALAR", 6);
        else
            indices = g.Data(order, UInt, "SCALAR", 6);
        // Replaces the whole primitive, which also drops the NORMAL attribute. This is what makes
        // the reader give out one vertex for each corner.
        g.doc["meshes"][0]["primitives"] = {{{"attributes", {{"POSITION", p}}}, {"indices", indices}, {"mode", c.mode}}};
        TGLFreeForm form(nullptr);
        Import(form, g);
        ASSERT_EQ(form.MeshObjects()->Count(), 1);
        // Without normals every corner is a vertex of its own, in corner order.
        const TMeshObject& object = Object(form);
        // Six corners for the separate triangles and twelve for the strip and the fan.
        ASSERT_EQ(object.Vertices()->Count(), int(c.expected.size()));
        // Looks up the source vertex of each corner: corner 5 of the strip is index 3, so floats 9
        // and 10 give (0, 1). The z is 0 for all five vertices.
        for (size_t k = 0; k < c.expected.size(); ++k)
            ExpectNear((*object.Vertices())[int(k)],
                       TAffineVector{five[3 * c.expected[k]], five[3 * c.expected[k] + 1], 0}, 1e-6f,
                       "corner " + std::to_string(k));
    }
}

TEST(GLGLTFVectorFile, GivesPrimitivesWithoutNormalsFlatOnes)
{
    TGltf g = Quad(false);
    TGLFreeForm form(nullptr);
    Import(form, g);
    const TMeshObject& object = Object(form);
    // Two triangles make six corners. Flat normals belong to a triangle, so the corners 0 and 2
    // that the triangles share are doubled, even though the normals happen to be equal in a flat
    // square.
    ASSERT_EQ(object.Vertices()->Count(), 6);
    ASSERT_EQ(object.Normals()->Count(), 6);
    ASSERT_EQ(object.TexCoords()->Count(), 6);
    // The vertices are already laid out in corner order, so the indices simply count up. Corner 5
    // stands for the file's index 3, whose texture coordinate 0.25 turns into 0.75.
    EXPECT_EQ(Indices(object), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    for (int i = 0; i < 6; ++i)
        ExpectNear((*object.Normals())[i], TAffineVector{0, 0, 1});
    // The texture coordinates follow their corners.
    ExpectNear((*object.TexCoords())[5], TAffineVector{0, 0.75f, 0});
}

TEST(GLGLTFVectorFile, AppliesNodeTransformsDownTheHierarchy)
{
    // The transforms of a parent node and its child, with the expected results for the mesh placed
    // by the child.
    struct TCase {
        const char* name;
        json parent, child;
        TAffineVector corner2;  // where (1, 1, 0) ends up
        TAffineVector normal;
        bool mirrored;
    };
    // In the third row the child acts first: (1, 1, 0) moves to (2, 1, 0), then the parent's scale
    // gives (4, 3, 0). The other order would give (3, 3, 0). Matrices are stored column by column,
    // so the last four numbers carry the translation: (1, 1, 0) + (5, 6, 7) = (6, 7, 7).
    // Quaternions are stored as x, y, z, w.
    const std::vector<TCase> cases{
        {"translation", {{"translation", {10, 0, 0}}}, json::object(), {11, 1, 0}, {0, 0, 1}, false},
        {"rotation about x by 90 degrees", {{"rotation", {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}}}, json::object(),
         {1, 0, 1}, {0, -1, 0}, false},
        {"scale then child translation", {{"scale", {2, 3, 1}}}, {{"translation", {1, 0, 0}}}, {4, 3, 0}, {0, 0, 1},
         false},
        {"matrix", {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}}}, json::object(), {6, 7, 7},
         {0, 0, 1}, false},
        {"mirror in x", {{"scale", {-1, 1, 1}}}, json::object(), {-1, 1, 0}, {0, 0, 1}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGltf g = Quad();
        // The cases are constant, so the links between the nodes are added to copies. Node 0, the
        // one listed in the scene, gets only the transform and node 1 the mesh.
        json parent = c.parent, child = c.child;
        parent["children"] = {1};
        child["mesh"] = 0;
        g.doc["nodes"] = {parent, child};
        TGLFreeForm form(nullptr);
        Import(form, g);
        const TMeshObject& object = Object(form);
        ExpectNear((*object.Vertices())[2], c.corner2, 1e-5f);
        ExpectNear((*object.Normals())[0], c.normal, 1e-5f);
        // A mirroring transform turns triangles inside out, so the reader has to swap the last two
        // corners of each: 0 1 2 becomes 0 2 1, and 0 2 3 becomes 0 3 2. The other cases keep the
        // file's order.
        EXPECT_EQ(Indices(object), c.mirrored ? (std::vector<int32_t>{0, 2, 1, 0, 3, 2})
                                              : (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    }
}

TEST(GLGLTFVectorFile, ReadsTheDefaultSceneOrElseEveryRootNode)
{
    TGltf g = Quad();
    // All three nodes use the one mesh, so the number of mesh objects tells how many nodes were
    // placed. Node 2 is the one that can be told apart by its position.
    g.doc["nodes"] = {{{"mesh", 0}, {"children", {1}}}, {{"mesh", 0}}, {{"mesh", 0}, {"translation", {5, 0, 0}}}};
    g.doc["scenes"] = {{{"nodes", {0}}}, {{"nodes", {2}}}};
    // Picks the second scene, which holds node 2 alone. A reader that took the first scene would
    // find nodes 0 and 1 instead.
    g.doc["scene"] = 1;
    TGLFreeForm form(nullptr);
    Import(form, g);
    ASSERT_EQ(form.MeshObjects()->Count(), 1);
    ExpectNear((*Object(form).Vertices())[0], TAffineVector{5, 0, 0});

    // Without a scene entry and without scenes, the nodes that are no one's child are the starting
    // points.
    g.doc.erase("scene");
    g.doc.erase("scenes");
    TGLFreeForm roots(nullptr);
    Import(roots, g);
    // Nodes 0 and 2 are roots; node 1 comes in as node 0's child.
    EXPECT_EQ(roots.MeshObjects()->Count(), 3);
}

TEST(GLGLTFVectorFile, MakesLibraryMaterialsOfAlphaModesAndSides)
{
    TGltf g = Quad();
    // Material 2 has no name and material 3 repeats the name of material 0. Both have to end up
    // under names made from their number in the file: material2 and Glass_3.
    g.doc["materials"] = {{{"name", "Glass"}, {"alphaMode", "BLEND"}},
                          {{"name", "Leaves"}, {"alphaMode", "MASK"}, {"doubleSided", true}},
                          {{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.25, 1, 0.5}}}}},
                          {{"name", "Glass"}}};
    // A copy, not a reference: the array it comes from is emptied on the next line.
    json primitive = g.doc["meshes"][0]["primitives"][0];
    g.doc["meshes"][0]["primitives"] = json::array();
    for (int m = 0; m < 4; ++m) {
        primitive["material"] = m;
        g.doc["meshes"][0]["primitives"].push_back(primitive);
    }
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(&library);
    Import(form, g);
    const TMeshObject& object = Object(form);
    ASSERT_EQ(object.FaceGroups()->Count(), 4);
    // All primitives of a mesh go into one mesh object, with a face group for each. The four
    // copies add four vertices each, although they share the same accessors.
    EXPECT_EQ(object.Vertices()->Count(), 16);
    // Indices are shifted by the vertices of the primitives before: group 3 starts at 3 * 4 = 12,
    // so 0 1 2 becomes 12 13 14.
    EXPECT_EQ(Indices(object, 3), (std::vector<int32_t>{12, 13, 14, 12, 14, 15}));
    const std::vector<std::string> names{"Glass", "Leaves", "material2", "Glass_3"};
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ(Group(object, m).MaterialName(), names[size_t(m)]);
    const auto material = [&library](const std::string& name) { return library.FindLibMaterial(name)->Material(); };
    EXPECT_EQ(material("Glass")->BlendingMode(), bmTransparency);
    EXPECT_EQ(material("Glass")->FaceCulling(), fcBufferDefault);
    // The file gives no cutoff for the mask, and the glTF default is 0.5.
    EXPECT_EQ(material("Leaves")->BlendingMode(), bmAlphaTest50);
    EXPECT_EQ(material("Leaves")->FaceCulling(), fcNoCull);
    // An alpha of 0.5 in the base colour does not make a material transparent. Only alphaMode
    // does, and it is OPAQUE when left out.
    EXPECT_EQ(material("material2")->BlendingMode(), bmOpaque);
    EXPECT_FLOAT_EQ(material("material2")->FrontProperties()->Diffuse()->Blue(), 1);
    EXPECT_FLOAT_EQ(material("material2")->FrontProperties()->Diffuse()->Alpha(), 0.5f);
}

TEST(GLGLTFVectorFile, DecodesEmbeddedPicturesThroughThePictureClasses)
{
    TBitmap bitmap(4, 2, pf32bit);
    TMemoryStream bmp;
    bitmap.SaveToStream(bmp);
    TGltf g = Quad();
    // A picture needs a buffer view but no accessor, so View() is called directly.
    const int view = g.View(bmp.Data().data(), bmp.Data().size());
    g.doc["images"] = {{{"bufferView", view}, {"mimeType", "image/bmp"}}};
    g.doc["textures"] = {{{"source", 0}}};
    // The link runs in three steps, from the material to texture 0, from there to image 0, and
    // from there to the view with the bytes.
    g.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(&library);
    Import(form, g);
    TGLTexture* texture = library.FindLibMaterial("Red")->Material()->Texture();
    EXPECT_FALSE(texture->Disabled());
    EXPECT_EQ(texture->Image()->Width(), 4);
    // Width and height differ, so a swap of the two would show.
    EXPECT_EQ(texture->Image()->Height(), 2);

    // A picture format no class reads is a texture error, or passed over when asked.
    g.doc["images"][0]["mimeType"] = "image/x-unknown";
    // Each load gets a library of its own, so that the material Red made by the earlier import,
    // with its working texture, cannot hide the result of this one.
    TGLMaterialLibrary library2(nullptr);
    TGLFreeForm strict(nullptr);
    strict.SetMaterialLibrary(&library2);
    EXPECT_THROW(Import(strict, g), ETexture);
    TGLMaterialLibrary library3(nullptr);
    TGLFreeForm lenient(nullptr);
    lenient.SetMaterialLibrary(&library3);
    lenient.SetIgnoreMissingTextures(true);
    Import(lenient, g);
    // The material is still made when its picture is passed over; only its texture stays disabled.
    EXPECT_TRUE(library3.FindLibMaterial("Red")->Material()->Texture()->Disabled());
}

TEST(GLGLTFVectorFile, AppliesTextureTransforms)
{
    TGltf g = Quad();
    g.doc["images"] = {{{"uri", "missing.png"}}};
    g.doc["textures"] = {{{"source", 0}}};
    g.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {
        {"index", 0}, {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0}}, {"scale", {2, 2}}}}}}};
    g.doc["extensionsUsed"] = {"KHR_texture_transform"};
    TGLMaterialLibrary library(nullptr);
    TGLFreeForm form(nullptr);
    form.SetMaterialLibrary(&library);
    // The picture does not exist, which would otherwise end the load. The transform changes the
    // mesh's texture coordinates and so does not depend on the picture.
    form.SetIgnoreMissingTextures(true);
    Import(form, g);
    // (1, 1) scaled by 2 and moved by (0.5, 0): (2.5, 2), then turned bottom-up.
    ExpectNear((*Object(form).TexCoords())[2], TAffineVector{2.5f, -1, 0});
    // The extension is named in extensionsUsed but must not be reported, since it is carried out.
    EXPECT_TRUE(form.IgnoredFeatures().empty());
}

// Sparse accessors: substitutions over the buffer's values, or over zeroes without a view.
TEST(GLGLTFVectorFile, ReadsSparseAccessors)
{
    for (const bool overView : {true, false}) {
        SCOPED_TRACE(overView ? "over a buffer view" : "over zeroes");
        TGltf g = Quad();
        // The first three values go to vertex 2 and the next three to vertex 0. Vertex 1 is not
        // named, so it shows what lies underneath: the buffer's (1, 0, 0) or, without a view,
        // zero.
        AddSparse(g, {2, 0}, {5, 5, 0, -1, -1, 0});
        if (!overView)
            g.doc["accessors"][0].erase("bufferView");
        TGLFreeForm form(nullptr);
        Import(form, g);
        const TAffineVectorList& v = *Object(form).Vertices();
        ExpectNear(v[0], TAffineVector{-1, -1, 0});
        ExpectNear(v[1], overView ? TAffineVector{1, 0, 0} : TAffineVector{0, 0, 0});
        ExpectNear(v[2], TAffineVector{5, 5, 0});
    }
}

TEST(GLGLTFVectorFile, NotesWhatItDoesNotImport)
{
    TGltf g = Quad();
    json primitive = g.doc["meshes"][0]["primitives"][0];
    json lines = primitive;
    // Mode 1 draws lines. The primitive is left out and noted, while the one after it still has to
    // load.
    lines["mode"] = 1;
    json morphed = primitive;
    morphed["targets"] = {{{"POSITION", 0}}};
    // Any valid accessor will do here, as the colours are reported and not used.
    morphed["attributes"]["COLOR_0"] = 0;
    g.doc["meshes"][0]["primitives"] = {lines, morphed};
    g.doc["animations"] = {{{"channels", json::array()}, {"samplers", json::array()}}};
    g.doc["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1}, {"znear", 0.1}}}}};
    g.doc["extensionsUsed"] = {"KHR_lights_punctual"};
    TGLFreeForm form(nullptr);
    Import(form, g);
    // Both triangles come from the second primitive, which loads in its basic shape without its
    // morph targets.
    EXPECT_EQ(form.MeshObjects()->TriangleCount(), 2);
    // Compares the whole list, so the order of the notes counts, and a feature noted twice would
    // fail as well.
    EXPECT_EQ(form.IgnoredFeatures(),
              (std::vector<std::string>{"animations", "cameras", "KHR_lights_punctual", "points and lines",
                                        "morph targets", "vertex colours"}));
}

// Each fault of a file, made in an otherwise good square, ends the load with a message
// saying what is wrong, and leaves no mesh object with a half-read primitive behind.
TEST(GLGLTFVectorFile, RefusesFaultsBeforeReadingThem)
{
    // One fault: a label for the trace, a function that damages a good document in place, and the
    // text expected in the error.
    struct TCase {
        const char* name;
        std::function<void(TGltf&)> damage;
        std::string message;
    };
    // The return type has to be spelled out as a reference. Without it the lambda would return a
    // copy, and the damage would not reach the document.
    const auto primitive = [](TGltf& g) -> json& { return g.doc["meshes"][0]["primitives"][0]; };
    // Each fault has to get past the earlier checks to reach its own. Positions take 4 * 12 = 48
    // bytes: a count of 5 needs 60, and an offset of 4 needs 52. The float indices are cut to
    // three, because 3 * 4 bytes just fill the 12 bytes of six shorts, which leaves the type as
    // the only fault.
    const std::vector<TCase> cases{
        {"accessor not in the file", [&](TGltf& g) { primitive(g)["attributes"]["POSITION"] = 42; },
         "the POSITION accessor 42 is not in the file"},
        {"buffer view not in the file", [](TGltf& g) { g.doc["accessors"][0]["bufferView"] = 9; },
         "accessor 0 names buffer view 9"},
        {"view past its buffer", [](TGltf& g) { g.doc["bufferViews"][0]["byteLength"] = 4096; },
         "buffer view 0 lies outside its buffer"},
        {"view offset past its buffer", [](TGltf& g) { g.doc["bufferViews"][0]["byteOffset"] = 4096; },
         "buffer view 0 lies outside its buffer"},
        {"accessor past its view", [](TGltf& g) { g.doc["accessors"][0]["count"] = 5; },
         "accessor 0 reaches outside buffer view 0"},
        {"accessor offset past its view", [](TGltf& g) { g.doc["accessors"][0]["byteOffset"] = 4; },
         "accessor 0 reaches outside buffer view 0"},
        {"stride shorter than an element", [](TGltf& g) { g.doc["bufferViews"][0]["byteStride"] = 4; },
         "buffer view 0 has a stride shorter"},
        {"index past the vertices",
         [](TGltf& g) {
             // Cuts positions, texture coordinates and normals alike to two elements, so that they
             // still agree with each other. Only the indices in accessor 2 are then wrong, and the
             // message names 3, the highest of them.
             for (int a : {0, 1, 3})
                 g.doc["accessors"][a]["count"] = 2;
         },
         "index 3 is outside the 2 vertices"},
        {"float indices", [](TGltf& g) { g.doc["accessors"][2]["componentType"] = Float; g.doc["accessors"][2]["count"] = 3; },
         "the index accessor does not hold unsigned integers"},
        {"unknown component type", [](TGltf& g) { g.doc["accessors"][0]["componentType"] = 5130; },
         "accessor 0 has an unknown component type"},
        {"positions of two components", [](TGltf& g) { g.doc["accessors"][0]["type"] = "VEC2"; },
         "the POSITION accessor does not hold 3-component vectors"},
        {"fewer normals than vertices", [](TGltf& g) { g.doc["accessors"][3]["count"] = 3; },
         "the NORMAL accessor does not hold one"},
        {"no positions", [&](TGltf& g) { primitive(g)["attributes"].erase("POSITION"); },
         "a primitive has no POSITION attribute"},
        {"a node cycle", [](TGltf& g) { g.doc["nodes"] = {{{"mesh", 0}, {"children", {1}}}, {{"children", {0}}}}; },
         "node 0 is placed more than once"},
        {"mesh not in the file", [](TGltf& g) { g.doc["nodes"][0]["mesh"] = 3; },
         "node 0 names mesh 3, which is not in the file"},
        {"material not in the file", [&](TGltf& g) { primitive(g)["material"] = 7; },
         "a primitive names material 7"},
        {"unknown mode", [&](TGltf& g) { primitive(g)["mode"] = 9; }, "a primitive of mesh \"Square\" has the unknown mode 9"},
        {"texture not in the file",
         [](TGltf& g) { g.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 2}}; },
         "a material names texture 2"},
        {"image outside its buffer",
         [](TGltf& g) {
             // Appends the view's entry without any bytes. It starts inside the 140 bytes of the
             // buffer but ends far past them.
             g.doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 100000}});
             // The quad has views 0 to 3, so the one just added is number 4.
             g.doc["images"] = {{{"bufferView", 4}, {"mimeType", "image/png"}}};
         },
         "image 0 lies outside its buffer"},
        {"sparse index past the elements", [](TGltf& g) { AddSparse(g, {9}, {0, 0, 0}); },
         "accessor 0 has a sparse index outside its 4 elements"},
        {"sparse values past their view",
         [](TGltf& g) {
             // Two targets need 24 bytes of values, but the view holds only one vertex's 12.
             AddSparse(g, {1, 2}, {0, 0, 0});
         },
         "the sparse value list of accessor 0 reaches outside buffer view"},
        {"a rotation of three numbers", [](TGltf& g) { g.doc["nodes"][0]["rotation"] = {0, 0, 1}; },
         "node 0 has an invalid rotation"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh square for each case, so that damage does not add up from one case to the next.
        TGltf g = Quad();
        c.damage(g);
        TGLMaterialLibrary library(nullptr);
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&library);
        ExpectRaises<EInvalidVectorFile>([&] { Import(form, g); }, c.message);
        // Runs on the form whose load has just failed: whatever it still holds must have valid
        // indices and complete lists.
        ExpectConsistent(form);
    }
}

// Two joints, the second one unit above the first, and a mesh of four vertices they move:
// v0 (0, 0, 0) and v1 (1, 0, 0) follow joint 0, v2 (0, 2, 0) joint 1, and v3 (1, 2, 0) both
// by half. The mesh's node is moved by (5, 0, 0), which a skinned mesh does not follow.
// Animation 0 moves joint 0 from 0 to (2, 0, 0) over two seconds and turns joint 1 a quarter
// turn about z over the first second.
TGltf SkinnedStrip()
{
    // The Data() calls number the accessors: 0 positions, 1 normals, 2 joints, 3 weights, 4
    // indices, 5 inverse bind matrices, 6 and 7 times and values of the move, 8 and 9 those of the
    // turn. The fault test below refers to some of them by number.
    TGltf g;
    const int p = g.Data(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 2, 0, 1, 2, 0}, Float, "VEC3", 4);
    const int n = g.Data(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, Float, "VEC3", 4);
    // Four joint slots for each vertex, which match the four weights in the next accessor. Slots
    // not in use name joint 0 with weight 0. A slot's number counts within the skin's joint list,
    // not among the nodes.
    const int j = g.Data(std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, UByte, "VEC4", 4);
    const int w = g.Data(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, Float, "VEC4", 4);
    const int i = g.Data(std::vector<uint16_t>{0, 1, 3, 0, 3, 2}, UShort, "SCALAR", 6);
    // Stored column by column, so the translation is in the last four numbers. Joint 1 rests at
    // (0, 1, 0), and its inverse therefore moves by (0, -1, 0).
    const int ibm = g.Data(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,   // joint 0
                                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}, // joint 1
                           Float, "MAT4", 2);
    // Sine and cosine of 45 degrees. The quaternion (0, 0, s, s), in x, y, z, w order, is a turn
    // by 90 degrees about z, twice the half angle.
    const float s = std::sqrt(0.5f);
    const int moveTimes = g.Data(std::vector<float>{0, 2}, Float, "SCALAR", 2);
    const int moves = g.Data(std::vector<float>{0, 0, 0, 2, 0, 0}, Float, "VEC3", 2);
    const int turnTimes = g.Data(std::vector<float>{0, 1}, Float, "SCALAR", 2);
    const int turns = g.Data(std::vector<float>{0, 0, 0, 1, 0, 0, s, s}, Float, "VEC4", 2);
    g.doc["meshes"] = {{{"name", "Strip"},
                        {"primitives",
                         {{{"attributes", {{"POSITION", p}, {"NORMAL", n}, {"JOINTS_0", j}, {"WEIGHTS_0", w}}},
                           {"indices", i}}}}}};
    // Node 2 carries the mesh and the skin and stands beside the joints, not below them. Node 1 is
    // the child of node 0, so moving joint 0 takes joint 1 along.
    g.doc["nodes"] = {{{"name", "Root"}, {"children", {1}}},
                      {{"name", "Tip"}, {"translation", {0, 1, 0}}},
                      {{"mesh", 0}, {"skin", 0}, {"translation", {5, 0, 0}}}};
    g.doc["skins"] = {{{"joints", {0, 1}}, {"inverseBindMatrices", ibm}}};
    // Sampler 0 names no interpolation and sampler 1 names LINEAR. The default in glTF is linear,
    // so both channels blend in the same way.
    g.doc["animations"] = {
        {{"name", "Bend"},
         {"channels",
          {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
           {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}}}},
         {"samplers", {{{"input", moveTimes}, {"output", moves}}, {{"input", turnTimes}, {"output", turns}, {"interpolation", "LINEAR"}}}}}};
    g.doc["scenes"] = {{{"nodes", {0, 2}}}};
    g.doc["scene"] = 0;
    return g;
}

// A mesh that reads any file as far as it can: an actor (also handed out through actor) or a
// free form, with a library and no complaint about missing textures.
std::unique_ptr<TGLBaseMesh> LenientMesh(bool actorWanted, TGLMaterialLibrary& library, TGLActor*& actor)
{
    std::unique_ptr<TGLBaseMesh> mesh;
    // Stays null for a free form, and callers use that to decide whether there is anything to
    // play.
    actor = nullptr;
    // The returned pointer owns the actor. The one handed out through the parameter is only a
    // second view of it and is valid no longer than the returned mesh.
    if (actorWanted)
        mesh.reset(actor = new TGLActor(nullptr));
    else
        mesh = std::make_unique<TGLFreeForm>(nullptr);
    mesh->SetMaterialLibrary(&library);
    mesh->SetIgnoreMissingTextures(true);
    return mesh;
}

std::vector<TAffineVector> VerticesAt(TGLActor& actor, double seconds)
{
    // Setting the time poses the mesh, and its vertex list is then read back. The result is a
    // copy, so an earlier pose can still be compared after a later call. The callers choose an
    // animation first, and only the first mesh object is read.
    actor.SetAnimationTime(seconds);
    const TAffineVectorList& v = *actor.MeshObjects()->Items(0)->Vertices();
    return std::vector<TAffineVector>(v.List(), v.List() + v.Count());
}

// The skin's joints become bones with their parents and inverse bind matrices, the rest pose
// leaves the vertices where the file puts them, and the animation moves them as the joints'
// transforms, worked out by hand, say.
TEST(GLGLTFVectorFile, PlaysSkinsIntoAnActor)
{
    TGLActor actor(nullptr);
    Import(actor, SkinnedStrip());
    EXPECT_TRUE(actor.IgnoredFeatures().empty());
    const TSkeleton& skeleton = *actor.Skeleton();
    ASSERT_EQ(skeleton.BoneCount(), 2);
    EXPECT_EQ(skeleton.Bones(0)->Name(), "Root");
    EXPECT_EQ(skeleton.Bones(0)->ParentIndex(), -1);
    EXPECT_EQ(skeleton.Bones(1)->ParentIndex(), 0);
    // Row 3 holds the translation here, so the file's sixteen numbers arrive in the order in which
    // they were stored.
    ExpectNear(skeleton.Bones(1)->InverseBindMatrix()[3], TVector{0, -1, 0, 1});
    ASSERT_EQ(actor.MeshObjects()->Count(), 1);
    ASSERT_NE(dynamic_cast<TSkeletonMeshObject*>(actor.MeshObjects()->Items(0)), nullptr);
    ASSERT_EQ(actor.KeyedAnimations().size(), 1u);
    EXPECT_EQ(actor.KeyedAnimations()[0].Name, "Bend");
    EXPECT_EQ(actor.KeyedAnimations()[0].Channels.size(), 2u);
    // The length is that of the longest channel: the move ends at 2 seconds, the turn at 1.
    EXPECT_DOUBLE_EQ(actor.KeyedAnimations()[0].Duration(), 2.0);

    const std::vector<TAffineVector> rest{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}};
    const TAffineVectorList& loaded = *actor.MeshObjects()->Items(0)->Vertices();
    // The vertices stay at the file's positions: the node's (5, 0, 0) must not show, and each
    // joint's rest transform cancels its inverse bind matrix.
    for (int k = 0; k < 4; ++k)
        ExpectNear(loaded[k], rest[size_t(k)], 1e-5f, "rest vertex " + std::to_string(k));

    actor.SwitchToKeyedAnimation(0);
    const float s = std::sqrt(0.5f);
    struct TCase {
        double time;
        std::vector<TAffineVector> expected;
    };
    // At 1 second joint 1 is at (1, 1, 0), and the quarter turn takes (x, y) to (-y, x). So v2,
    // which is (0, 1) from the joint, lands at (0, 1, 0). v3 is halfway between (2, 2, 0) from
    // joint 0 and (0, 2, 0) from joint 1, which is (1, 2, 0).
    const std::vector<TCase> cases{
        {0, rest},
        // Joint 0 at (0.5, 0, 0), joint 1 turned an eighth: v2 is (0, 1, 0) from joint 1, v3
        // half (1.5, 2, 0) from joint 0 and half (0.5, 1 + 2 s, 0) from joint 1.
        {0.5, {{0.5f, 0, 0}, {1.5f, 0, 0}, {0.5f - s, 1 + s, 0}, {1, 1.5f + s, 0}}},
        // Joint 0 at (1, 0, 0), joint 1 turned a quarter.
        {1, {{1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 2, 0}}},
        // Past the last keys both channels hold: joint 0 at (2, 0, 0).
        {2, {{2, 0, 0}, {3, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
    };
    for (const TCase& c : cases) {
        const std::vector<TAffineVector> v = VerticesAt(actor, c.time);
        ASSERT_EQ(v.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            ExpectNear(v[k], c.expected[k], 1e-5f, "time " + std::to_string(c.time) + " vertex " + std::to_string(k));
    }
}

// The three samplers of the format, on joint 0's translation: at a quarter of the way the
// step holds the first key, the line is a quarter along and the cubic spline with flat
// tangents is at 3 (1/4)^2 - 2 (1/4)^3.
TEST(GLGLTFVectorFile, ReadsStepLinearAndCubicSplineSamplers)
{
    struct TCase {
        const char* interpolation;
        std::vector<float> values;
        float expected;
    };
    // A cubic spline stores three vectors for each key: incoming tangent, value, outgoing tangent.
    // Two keys thus make six vectors, with the 4 in the fifth. The expected factor is 3/16 - 2/64
    // = 0.15625, so joint 0 is at x = 0.625.
    const std::vector<TCase> cases{
        {"STEP", {0, 0, 0, 4, 0, 0}, 0},
        {"LINEAR", {0, 0, 0, 4, 0, 0}, 1},
        {"CUBICSPLINE", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}, 4 * 0.15625f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.interpolation);
        TGltf g = SkinnedStrip();
        // Puts a new sampler in the place of number 0, so channel 0 uses it without being changed.
        // The keys are at 0 and 4 seconds, which makes the pose at 1 second a quarter of the way.
        g.doc["animations"][0]["samplers"][0] = {
            {"input", g.Data(std::vector<float>{0, 4}, Float, "SCALAR", 2)},
            {"output", g.Data(c.values, Float, "VEC3", c.values.size() / 3)},
            {"interpolation", c.interpolation}};
        TGLActor actor(nullptr);
        Import(actor, g);
        actor.SwitchToKeyedAnimation(0);
        // v0 follows joint 0 alone.
        ExpectNear(VerticesAt(actor, 1)[0], TAffineVector{c.expected, 0, 0});
    }
}

// A quad with two morph targets under a node that doubles it: target 0 lifts every vertex
// by 1 in z, target 1 moves vertex 2 by 1 in x. The mesh's default weights are the shape
// after loading; the weights channel then blends from (0, 0) to (1, 1).
TEST(GLGLTFVectorFile, PlaysMorphTargetWeightsIntoAnActor)
{
    TGltf g = Quad();
    // This reference stays good during the Data() calls below, because they append to the views
    // and accessors and leave the meshes array alone.
    json& primitive = g.doc["meshes"][0]["primitives"][0];
    const int lift = g.Data(std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, Float, "VEC3", 4);
    const int push = g.Data(std::vector<float>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, Float, "VEC3", 4);
    primitive["targets"] = {{{"POSITION", lift}}, {{"POSITION", push}}};
    g.doc["meshes"][0]["weights"] = {0.5, 0};
    g.doc["nodes"][0]["scale"] = {2, 2, 2};
    // A weights channel stores one scalar for each target at each key: two keys with two targets
    // make four, read as (0, 0) and then (1, 1).
    g.doc["animations"] = {
        {{"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}},
         {"samplers",
          {{{"input", g.Data(std::vector<float>{0, 1}, Float, "SCALAR", 2)},
            {"output", g.Data(std::vector<float>{0, 0, 1, 1}, Float, "SCALAR", 4)}}}}}};
    TGLActor actor(nullptr);
    Import(actor, g);
    EXPECT_TRUE(actor.IgnoredFeatures().empty());
    auto* morph = dynamic_cast<TMorphableMeshObject*>(actor.MeshObjects()->Items(0));
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->MorphTargets()->Count(), 2);
    EXPECT_EQ(morph->MorphWeights(), (std::vector<float>{0.5f, 0}));
    // The default weight of 0.5 lifts the vertex to z = 0.5, and the node's scale then doubles it
    // to 1. The offsets of the targets have to be scaled along with the positions.
    ExpectNear((*morph->Vertices())[0], TAffineVector{0, 0, 1});
    ASSERT_EQ(actor.KeyedAnimations().size(), 1u);
    actor.SwitchToKeyedAnimation(0);
    const std::vector<TAffineVector> v = VerticesAt(actor, 0.5);
    ExpectNear(v[0], TAffineVector{0, 0, 1});
    // At half time both weights are 0.5: (1, 1, 0) becomes (1.5, 1, 0.5), doubled (3, 2, 1). With
    // both at 1 it is (2, 1, 1), doubled (4, 2, 2).
    ExpectNear(v[2], TAffineVector{3, 2, 1});
    ExpectNear(VerticesAt(actor, 1)[2], TAffineVector{4, 2, 2});
}

// Into a plain free form the skin and the animation stay noted as ignored; the vertices are
// where the file's nodes put them.
TEST(GLGLTFVectorFile, LeavesSkinsAndAnimationsOutOfAFreeForm)
{
    TGLFreeForm form(nullptr);
    Import(form, SkinnedStrip());
    EXPECT_EQ(form.IgnoredFeatures(), (std::vector<std::string>{"animations", "skins"}));
    EXPECT_EQ(dynamic_cast<TSkeletonMeshObject*>(form.MeshObjects()->Items(0)), nullptr);
    // With the skin left out, the mesh does follow its own node and is moved by (5, 0, 0). The
    // same file loaded into an actor leaves this vertex at the origin.
    ExpectNear((*form.MeshObjects()->Items(0)->Vertices())[0], TAffineVector{5, 0, 0});
}

// Each fault of a skin or an animation ends the load with a message saying what is wrong.
TEST(GLGLTFVectorFile, RefusesFaultySkinsAndAnimations)
{
    struct TCase {
        const char* name;
        std::function<void(TGltf&)> damage;
        std::string message;
    };
    // These two return references for the same reason as in the test of faulty squares: the damage
    // has to reach the document itself. Both pick the move of joint 0.
    const auto channel = [](TGltf& g) -> json& { return g.doc["animations"][0]["channels"][0]; };
    const auto sampler = [](TGltf& g) -> json& { return g.doc["animations"][0]["samplers"][0]; };
    // The skin has two matrices. With a single joint they are more than enough, so that load gets
    // as far as v2, which names joint 1; with three joints the matrices themselves are too few.
    // For the float joints, one VEC4 of floats fills the same 16 bytes as four of bytes, so the
    // accessor still fits its view.
    const std::vector<TCase> cases{
        {"sampler not in the animation", [&](TGltf& g) { channel(g)["sampler"] = 5; },
         "animation 0 channel 0 names sampler 5, which is not in its animation"},
        {"target node not in the file", [&](TGltf& g) { channel(g)["target"]["node"] = 9; },
         "animation 0 channel 0 targets node 9, which is not in the file"},
        {"unknown interpolation", [&](TGltf& g) { sampler(g)["interpolation"] = "SMOOTH"; },
         "animation 0 channel 0 has the unknown interpolation \"SMOOTH\""},
        {"times that go back",
         [&](TGltf& g) { sampler(g)["input"] = g.Data(std::vector<float>{1, 0}, Float, "SCALAR", 2); },
         "animation 0 channel 0 has key times that are not finite and ascending"},
        {"times that are not numbers",
         [&](TGltf& g) {
             // Comparisons with a NaN are false, so a check that merely looks for a time smaller
             // than the one before would let this pass.
             sampler(g)["input"] =
                 g.Data(std::vector<float>{0, std::numeric_limits<float>::quiet_NaN()}, Float, "SCALAR", 2);
         },
         "animation 0 channel 0 has key times that are not finite and ascending"},
        {"fewer values than times",
         [&](TGltf& g) { sampler(g)["output"] = g.Data(std::vector<float>{0, 0, 0}, Float, "VEC3", 1); },
         "animation 0 channel 0 has 1 output values for 2 key times"},
        {"linear values for a cubic spline", [&](TGltf& g) { sampler(g)["interpolation"] = "CUBICSPLINE"; },
         "animation 0 channel 0 has 2 output values for 2 key times"},
        {"rotations for a translation",
         [&](TGltf& g) { sampler(g)["output"] = g.doc["animations"][0]["samplers"][1]["output"]; },
         "animation 0 channel 0 has output values of the wrong type"},
        {"input accessor not in the file", [&](TGltf& g) { sampler(g)["input"] = 77; },
         "the animation input accessor 77 is not in the file"},
        {"weights of a node without targets", [&](TGltf& g) { channel(g)["target"]["path"] = "weights"; },
         "animation 0 channel 0 animates the weights of node 0, which has no morph targets"},
        {"joint past the skin's joints", [](TGltf& g) { g.doc["skins"][0]["joints"] = {0}; },
         "joint 1 of a vertex is outside the 1 joints of its skin"},
        {"joint node not in the file", [](TGltf& g) { g.doc["skins"][0]["joints"] = {0, 8}; },
         "skin 0 names node 8 as a joint, which is not in the file"},
        {"fewer inverse bind matrices than joints", [](TGltf& g) { g.doc["skins"][0]["joints"] = {0, 1, 2}; },
         "skin 0 does not have a 4 x 4 float matrix for each of its joints"},
        {"skin not in the file", [](TGltf& g) { g.doc["nodes"][2]["skin"] = 3; },
         "node 2 names skin 3, which is not in the file"},
        {"no weights", [](TGltf& g) { g.doc["meshes"][0]["primitives"][0]["attributes"].erase("WEIGHTS_0"); },
         "a primitive of a skinned mesh has no JOINTS_0 or no WEIGHTS_0 attribute"},
        {"joints of floats", [](TGltf& g) { g.doc["accessors"][2]["componentType"] = Float; g.doc["accessors"][2]["count"] = 1; },
         "the JOINTS_0 accessor does not hold"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TGltf g = SkinnedStrip();
        c.damage(g);
        TGLActor actor(nullptr);
        ExpectRaises<EInvalidVectorFile>([&] { Import(actor, g); }, c.message);
        ExpectConsistent(actor);
    }
}

TEST(GLGLTFVectorFile, RefusesValuesThatAreNotFinite)
{
    TGltf g = Quad();
    const float infinity = std::numeric_limits<float>::infinity();
    // Overwrites bytes 4 to 7 of the buffer, the y of vertex 0, since the positions are the first
    // view. The JSON is untouched, so the fault lies in the data alone.
    std::memcpy(g.bin.data() + 4, &infinity, 4);
    TGLFreeForm form(nullptr);
    ExpectRaises<EInvalidVectorFile>([&] { Import(form, g); }, "the positions hold a value that is not finite");
}

TEST(GLGLTFVectorFile, RefusesFilesThatAreNoGLTF)
{
    // The last string is given its length because the zero bytes in it would otherwise end it
    // early. Its length field, octal 14, is the same 12 bytes: a header that is consistent in
    // itself but has no chunk after it.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"text", "hello"},
        {"JSON without an asset", "{}"},
        {"binary header only", std::string("glTF\2\0\0\0\14\0\0\0", 12)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TGLFreeForm form(nullptr);
        EXPECT_THROW(Import(form, Bytes(text.begin(), text.end())), EInvalidVectorFile);
    }
    // Nesting that would run the parser's recursion out of stack, as text and in a binary
    // file; brackets inside strings do not count.
    const std::string deep = R"({"asset": {"version": "2.0"}, "extras": )" + std::string(100000, '[') +
                             std::string(100000, ']') + "}";
    // A hundred thousand brackets would need as many nested calls in a recursive parser, so the
    // depth has to be checked before parsing.
    TGLFreeForm deepText(nullptr);
    ExpectRaises<EInvalidVectorFile>([&] { Import(deepText, Bytes(deep.begin(), deep.end()), "deep.gltf"); },
                                     "the JSON nests deeper than 256 levels");
    // The binary form has to apply the same limit to its JSON chunk. The document's object, the
    // extras array and the 300 arrays in it make 302 levels, above the limit of 256.
    TGltf nested = Quad();
    nested.doc["extras"] = json::array();
    json* inner = &nested.doc["extras"];
    for (int i = 0; i < 300; ++i) {
        inner->push_back(json::array());
        // Steps into the array just added. The pointer stays good because each array receives only
        // this one element, so nothing is moved later.
        inner = &inner->back();
    }
    TGLFreeForm deepBinary(nullptr);
    ExpectRaises<EInvalidVectorFile>([&] { Import(deepBinary, nested); }, "the JSON nests deeper");
    TGltf quoted = Quad();
    // The name ends in a backslash and a quote, which are both escaped in the JSON. A depth count
    // that mistook the escaped quote for the end of the string, or counted the brackets in it,
    // would go wrong on this valid file.
    quoted.doc["meshes"][0]["name"] = std::string(1000, '[') + "\\\"";
    TGLFreeForm quotedBrackets(nullptr);
    Import(quotedBrackets, quoted);
    EXPECT_EQ(quotedBrackets.MeshObjects()->Count(), 1);

    // A binary file cut short.
    Bytes cut = Quad().Glb();
    // The bytes come off the binary chunk, while the lengths in the headers still state the full
    // size.
    cut.resize(cut.size() - 20);
    TGLFreeForm form(nullptr);
    EXPECT_THROW(Import(form, cut), EInvalidVectorFile);
}

// Random damage to a small binary file may load or fail, but only with the reader's error
// (or a texture error), and what loads indexes only vertices it has.
TEST(GLGLTFVectorFileFuzz, DamagedFilesImportOrFailCleanly)
{
    TGltf g = Quad();
    // A child below a scaled parent gives the damage a node hierarchy to hit as well.
    g.doc["nodes"] = {{{"mesh", 0}, {"children", {1}}, {"scale", {1, 2, 3}}}, {{"mesh", 0}}};
    // The quad into a free form; the skinned, animated strip into an actor, posed after
    // each load that succeeds.
    const std::vector<std::pair<Bytes, bool>> sources{{g.Glb(), false}, {SkinnedStrip().Glb(), true}};
    for (const auto& [valid, animated] : sources) {
        SCOPED_TRACE(animated ? "actor" : "free form");
        // The fixed seed makes each run produce the same damage, so the iteration number in a
        // failure message is enough to find the bytes again.
        std::mt19937 random(2027);
        int imported = 0;
        for (int iteration = 0; iteration < 3000; ++iteration) {
            Bytes bytes = valid;
            for (int e = 0; e < 3; ++e) {
                // Half the damage lands in the JSON text, where numbers and names are.
                const size_t at = (iteration % 2 ? random() % bytes.size() : 20 + random() % (bytes.size() / 2));
                // In one iteration of three the new byte is a digit, which can turn a number in
                // the JSON into another valid one and so get past the parser to the checks behind
                // it. The other iterations write an arbitrary byte. The positions start at 20 in
                // even iterations, just after the file header and the first chunk's header.
                bytes[at] = iteration % 3 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>('0' + random() % 10);
            }
            TGLMaterialLibrary library(nullptr);
            TGLActor* actor = nullptr;
            const std::unique_ptr<TGLBaseMesh> form = LenientMesh(animated, library, actor);
            try {
                Import(*form, bytes);
                ++imported;
                // Damage can rename or empty the animations in a file that still loads, so their
                // presence has to be tested before one is chosen.
                if (actor && !actor->KeyedAnimations().empty()) {
                    actor->SwitchToKeyedAnimation(0);
                    // Lies between the keys of both channels, so the pose is blended from two keys
                    // of each.
                    actor->SetAnimationTime(0.7);
                }
                ExpectConsistent(*form);
            } catch (const EInvalidVectorFile&) {
            } catch (const std::exception& e) {
                // Another exception type ends the whole test at once, with the number needed to
                // repeat it.
                FAIL() << "iteration " << iteration << " raised " << e.what();
            }
        }
        // Guards against a run that proves nothing: if each damaged file were refused, the checks
        // after a load would not have run at all.
        EXPECT_GT(imported, 0);
    }
}

// The glTF 2.0 models of Debian's assimp-testmodels, good and bad: each loads or is refused
// with the reader's error, into a free form and into an actor (which then plays each of
// its animations half-way).
TEST(GLGLTFVectorFile, LoadsOrRefusesEveryTestModel)
{
    const std::filesystem::path root = "/usr/share/assimp/models/glTF2";
    // The models are an optional package, so their absence skips the test and does not fail it.
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << root << " is not installed";
    int loaded = 0, refused = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".gltf" && extension != ".glb")
            continue;
        SCOPED_TRACE(entry.path().string());
        // Each file is loaded twice, and the two counters below count loads, not files.
        for (const bool animated : {false, true}) {
            TGLMaterialLibrary library(nullptr);
            TGLActor* actor = nullptr;
            const std::unique_ptr<TGLBaseMesh> form = LenientMesh(animated, library, actor);
            try {
                form->LoadFromFile(entry.path().string());
                ++loaded;
                // The test for the actor ends the loop at once for a free form, which has no
                // animations to play.
                for (int a = 0; actor && a < int(actor->KeyedAnimations().size()); ++a) {
                    actor->SwitchToKeyedAnimation(a);
                    actor->SetAnimationTime(actor->KeyedAnimations()[size_t(a)].Duration() / 2);
                }
                ExpectConsistent(*form);
            } catch (const EInvalidVectorFile& e) {
                ++refused;
                // Searching backwards from position 0 can match only at the very start, so this
                // requires the message to begin with the file's path.
                EXPECT_EQ(e.Message().rfind(entry.path().string() + ": ", 0), 0u) << e.Message();
            }
        }
    }
    // Lower bounds, so that a reader that refused nearly all the models, or accepted the bad ones,
    // would not pass unnoticed. A file that loads both ways adds two to the count.
    EXPECT_GT(loaded, 60);
    EXPECT_GT(refused, 6);
}

} // namespace
