/*
 * Checks the 3DS reader from the bytes up: most tests compose a file in memory with
 * TChunkWriter3DS, load it through TFile3DS and compare what the reader answers with what was
 * written. Loading builds a tree of chunk headers, while mesh, material and data records are read
 * from the stream later, on request. The stream therefore has to outlive the file object, and a
 * damaged file may fail either at loading or at the first query that touches the damage. The small
 * builders at the top give the shared models, of which RichFile also feeds the random mutations at
 * the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "FileFormats/Const3DS.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/Utils3DS.h"
#include "FileFormats/ChunkWriter3DS.h"
#include "support/DemoDataSupport.h"
#include "support/Expectations.h"
#include "support/GLContextSupport.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// A file read from bytes; the stream lives as long as the database that reads from it.
struct TLoaded {
    // A load that fails throws out of this constructor, so tests that look at the file object
    // after a failed load create the stream and the TFile3DS themselves.
    explicit TLoaded(Bytes bytes) : stream(std::move(bytes)) { file.LoadFromStream(stream); }
    // Declared before file on purpose: members are destroyed in reverse order, so the database
    // goes first and its stream is still there until then.
    TMemoryStream stream;
    TFile3DS file;
};

// Needs a loaded file. Before a load, or after one that failed, TopChunk is null and there is
// nothing to refer to.
TChunk3DS& Root(TFile3DS& file)
{
    return *file.Database().TopChunk;
}

// Lists the direct children in file order by going to the first child and then along the sibling
// links; grandchildren are left out. The pointers lead into the file's own tree and hold only as
// long as that tree does.
std::vector<TChunk3DS*> ChildrenOf(TChunk3DS& chunk)
{
    std::vector<TChunk3DS*> out;
    for (TChunk3DS* c = chunk.Children; c; c = c->Sibling)
        out.push_back(c);
    return out;
}

std::vector<uint16_t> TagsOf(TChunk3DS& chunk)
{
    std::vector<uint16_t> tags;
    for (TChunk3DS* c : ChildrenOf(chunk))
        tags.push_back(c->Tag);
    return tags;
}

// A model holding one material entry whose body is written by body.
Bytes MaterialFile(const std::function<void(TChunkWriter3DS&)>& body)
{
    // The name chunk comes first and body adds its siblings after it, inside the same MAT_ENTRY.
    // An empty body thus still gives a valid material named "m" with default values.
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(MDATA, [&] {
            b.Chunk(MAT_ENTRY, [&] {
                b.Chunk(MAT_NAME, [&] { b.Str("m"); });
                body(b);
            });
        });
    });
    return b.Bytes();
}

// A model holding one named object whose triangle mesh body is written by body.
Bytes MeshFile(const std::function<void(TChunkWriter3DS&)>& objectBody)
{
    // The callback writes directly behind the object's name, so it has to open N_TRI_OBJECT
    // itself. That leaves room for flag chunks beside the mesh, or for an object whose mesh is
    // misplaced.
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] { b.Chunk(MDATA, [&] { b.Chunk(NAMED_OBJECT, [&] { b.Str("obj"); objectBody(b); }); }); });
    return b.Bytes();
}

void Percentage(TChunkWriter3DS& b, uint16_t tag, bool asFloat, float value)
{
    b.Chunk(tag, [&] {
        if (asFloat)
            b.Chunk(FLOAT_PERCENTAGE, [&] { b.F32(value); });
        else
            b.Chunk(INT_PERCENTAGE, [&] { b.U16(static_cast<uint16_t>(value)); });
    });
}

// Two triangles share the diagonal from point 0 to point 2. Each has its own face group and
// smoothing value, and the groups name the materials Red and Blue, which RichFile defines.
TMeshDesc3DS Quad()
{
    TMeshDesc3DS quad;
    quad.name = "Quad";
    quad.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.faces = {{0, 1, 2}, {0, 2, 3}};
    quad.groups = {{"Red", {0}}, {"Blue", {1}}};
    quad.smoothing = {1, 2};
    quad.texVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return quad;
}

// A model with two materials, a textured quad, a camera object, an application-data
// section and keyframes with a parent: the base of the malformed-file and mutation tests.
Bytes RichFile()
{
    // Other tests rely on details of this file: two materials in the order Red, Blue, one mesh
    // among two named objects, and three children under KFDATA. Change those together with the
    // tests that count them.
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(M3D_VERSION, [&] { b.U32(3); });
        b.Chunk(MDATA, [&] {
            b.Chunk(MESH_VERSION, [&] { b.U32(3); });
            WriteMaterial3DS(b, {"Red", {50, 0, 0}, {255, 0, 0}, {255, 255, 255}, 40, 10, "red.bmp", ""});
            b.Chunk(MAT_ENTRY, [&] {
                b.Chunk(MAT_NAME, [&] { b.Str("Blue"); });
                b.Chunk(MAT_DIFFUSE, [&] { b.Chunk(COLOR_F, [&] { b.F32(0).F32(0).F32(1); }); });
                Percentage(b, MAT_TRANSPARENCY, true, 0.25f);
                b.Chunk(MAT_TWO_SIDE);
                b.Chunk(MAT_BUMPMAP, [&] {
                    b.Chunk(MAT_MAPNAME, [&] { b.Str("bump.bmp"); });
                    b.Chunk(MAT_MAP_TILING, [&] { b.U16(0x11); });
                    b.Chunk(MAT_MAP_USCALE, [&] { b.F32(2); });
                    b.Chunk(MAT_BUMP_PERCENT, [&] { b.U16(30); });
                });
                b.Chunk(MAT_ACUBIC, [&] { b.U8(0).U8(0).U16(0x01).U32(64).U32(2); });
                // These bytes have no map chunk around them. The reader stores them as the data of
                // the texture map, which ListReadsOnRequestAndFindsNamesIgnoringCase checks.
                b.Chunk(MAT_SXP_TEXT_DATA, [&] { b.U8(1).U8(2).U8(3); });
            });
            WriteMesh3DS(b, Quad());
            b.Chunk(NAMED_OBJECT, [&] {
                b.Str("Camera01");
                // The eight floats are the fixed lead of the camera chunk. CAM_RANGES can be found
                // as a child only if the reader skips exactly those 32 bytes first.
                b.Chunk(N_CAMERA, [&] {
                    for (int i = 0; i < 8; ++i)
                        b.F32(static_cast<float>(i));
                    b.Chunk(CAM_RANGES, [&] { b.F32(1).F32(100); });
                });
            });
        });
        b.Chunk(XDATA_SECTION, [&] {
            b.Chunk(XDATA_ENTRY, [&] {
                b.Chunk(XDATA_APPNAME, [&] { b.Str("app"); });
                b.Chunk(XDATA_STRING, [&] { b.Str("text"); });
            });
        });
        b.Chunk(KFDATA, [&] {
            b.Chunk(KFHDR, [&] { b.U16(5).Str("scene").U32(100); });
            b.Chunk(OBJECT_NODE_TAG, [&] {
                b.Chunk(NODE_ID, [&] { b.U16(0); });
                // The last word is the parent's node ID, and 0xFFFF, which is -1 as a signed word,
                // means no parent. The second node gives 0 there and so hangs under this one.
                b.Chunk(NODE_HDR, [&] { b.Str("Quad").U16(0).U16(0).U16(0xFFFF); });
                b.Chunk(INSTANCE_NAME, [&] { b.Str("left"); });
            });
            b.Chunk(OBJECT_NODE_TAG, [&] {
                b.Chunk(NODE_ID, [&] { b.U16(1); });
                b.Chunk(NODE_HDR, [&] { b.Str("Quad").U16(0).U16(0).U16(0); });
                b.Chunk(POS_TRACK_TAG, [&] {
                    // A track starts with its flags, two longs and the key count, here 2. Each key
                    // has a time and a flag word before its values.
                    b.U16(0).U32(0).U32(0).U32(2);
                    b.U32(0).U16(0).F32(1).F32(2).F32(3);
                    // The two bits set in 0x05 announce two extra floats, 0.5 and 0.25, between
                    // the flag word and the position 4, 5, 6. A reader that ignored the flags
                    // would take them for coordinates.
                    b.U32(10).U16(0x05).F32(0.5f).F32(0.25f).F32(4).F32(5).F32(6);
                });
            });
        });
    });
    return b.Bytes();
}

// Reads everything the reader can answer: every mesh, every material, every chunk's data.
void QueryEverything(TFile3DS& file)
{
    // Meshes and materials are asked for first, then the data of single chunks, so damage that
    // loading did not notice is met by whichever query reads it. An error from any of them leaves
    // this function at once.
    for (int32_t i = 0; i < file.Objects().MeshCount(); ++i)
        file.Objects().Mesh(i);
    for (int32_t i = 0; i < file.Materials().Count(); ++i)
        file.Materials().Material(i);
    // Siblings are walked in a loop and only children cost a recursive call. The call depth is
    // therefore bounded by the nesting limit that loading enforces, however many chunks lie side
    // by side.
    std::function<void(TChunk3DS*)> visit = [&](TChunk3DS* c) {
        for (; c; c = c->Sibling) {
            ReadData(file.Database(), *c);
            visit(c->Children);
        }
    };
    visit(file.Database().TopChunk);
}

} // namespace

// Unlike the other tests, this one reads a file made by the project's own generator, so it checks
// properties that a skeleton must have, such as ranges and sums, and not exact contents.
TEST(File3DSSkeleton, GeneratedSkeletonGivesEveryBoneMeshWithItsMaterialsGroupsAndFrame)
{
    TTempDir dir;
    const std::string skeleton = GenerateSkeletonFile(dir.Path());
    // An empty path means that the generator did not run. Stopping here gives that cause instead
    // of a confusing file error further down.
    ASSERT_FALSE(skeleton.empty()) << "make-data did not run; is it built next to the tests?";
    auto file = TFile3DS::CreateFromFile(skeleton);
    EXPECT_TRUE(file->OwnsStream());
    EXPECT_EQ(file->FileName(), skeleton);
    EXPECT_EQ(Root(*file).Tag, M3DMAGIC);
    // The root chunk spans the whole file, header included, so its size has to equal the length on
    // disk.
    EXPECT_EQ(Root(*file).Size, ReadFileBytes(skeleton).size());

    std::set<std::string> materials;
    for (int32_t i = 0; i < file->Materials().Count(); ++i) {
        const TMaterial3DS& m = *file->Materials().Material(i);
        materials.insert(m.Name);
        EXPECT_EQ(m.Shading, 3) << m.Name;
        EXPECT_GT(m.Diffuse.r + m.Diffuse.g + m.Diffuse.b, 0.0f) << m.Name;
    }
    EXPECT_TRUE(materials.count("Bone"));

    const int32_t meshes = file->Objects().MeshCount();
    EXPECT_GE(meshes, 10);
    size_t triangles = 0;
    // The sentinels lie far outside any bone, so the first vertex replaces both ends. This pair
    // covers the whole skeleton, while lo and hi further down start afresh for each mesh.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    std::set<std::string> names;
    for (int32_t i = 0; i < meshes; ++i) {
        const TMesh3DS& mesh = *file->Objects().Mesh(i);
        SCOPED_TRACE(mesh.Name);
        // insert reports false for a name already in the set, which makes this a check that no two
        // bones share a name.
        EXPECT_TRUE(names.insert(mesh.Name).second);
        ASSERT_GE(mesh.NVertices(), 3);
        ASSERT_GT(mesh.NFaces(), 0);
        EXPECT_EQ(mesh.SmoothArray.size(), mesh.NFaces());
        for (const TFace3DS& f : mesh.FaceArray)
            ASSERT_TRUE(f.A < mesh.NVertices() && f.B < mesh.NVertices() && f.C < mesh.NVertices());
        // Adds up the faces of the groups. Together with the comparison below it catches faces
        // left without a material as well as faces listed twice, unless the two happen to cancel
        // out.
        size_t grouped = 0;
        for (const TObjMat3DS& group : mesh.MatArray) {
            EXPECT_TRUE(materials.count(group.Name)) << group.Name;
            EXPECT_NE(file->Materials().MaterialByName(group.Name), nullptr);
            grouped += group.NFaces();
        }
        EXPECT_EQ(grouped, mesh.NFaces()) << "every face in one group";
        triangles += mesh.NFaces();

        // Each object's frame has the world axes and its origin at the centre of its bounds.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const TPoint3DS& p : mesh.VertexArray)
            for (int k = 0; k < 3; ++k) {
                const float v = (&p.x)[k];
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
                low[k] = std::min(low[k], v);
                high[k] = std::max(high[k], v);
            }
        // The first nine values are a 3 by 3 matrix stored in sequence, so the diagonal sits at 0,
        // 4 and 8, the multiples of 4. The last three, 9 to 11, are the origin.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(mesh.LocMatrix[k], k % 4 == 0 ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh.LocMatrix[9 + k], (lo[k] + hi[k]) / 2, 1e-3);
    }
    EXPECT_GE(triangles, 2000u);
    EXPECT_LE(triangles, 12000u);
    // Axis 1 is the height: the feet stand near 0 and the top is near 170. On axis 0 the lowest
    // and highest values cancel, so the figure is centred from side to side.
    EXPECT_NEAR(low[1], 0, 0.5);
    EXPECT_NEAR(high[1], 170, 10);
    EXPECT_NEAR(low[0] + high[0], 0, 0.5);

    // The same file read from a stream answers the same.
    TMemoryStream stream;
    // The path and stream entry points must lead to the same reading. The stream is declared
    // before the second file object because meshes are still read from it after loading.
    stream.LoadFromFile(skeleton);
    TFile3DS again;
    again.LoadFromStream(stream);
    ASSERT_EQ(again.Objects().MeshCount(), meshes);
    for (int32_t i = 0; i < meshes; ++i) {
        EXPECT_EQ(again.Objects().Mesh(i)->Name, file->Objects().Mesh(i)->Name);
        EXPECT_EQ(again.Objects().Mesh(i)->NFaces(), file->Objects().Mesh(i)->NFaces());
    }
}

TEST(File3DSTree, HeadersNestAsTheFileDoesAndAreFoundDepthFirst)
{
    TChunkWriter3DS b;
    // The offsets are noted just before a chunk is begun, so they are the positions of its header.
    // MDATA comes to 16, after the root's 6 bytes and a version chunk of 10, and the second object
    // to 48.
    size_t mdataAt = 0, secondObjectAt = 0;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(M3D_VERSION, [&] { b.U32(3); });
        mdataAt = b.Offset();
        b.Chunk(MDATA, [&] {
            b.Chunk(NAMED_OBJECT, [&] { b.Str("a"); b.Chunk(N_DIRECT_LIGHT, [&] { b.F32(1).F32(2).F32(3); }); });
            secondObjectAt = b.Offset();
            b.Chunk(NAMED_OBJECT, [&] { b.Str("bb"); b.Chunk(N_TRI_OBJECT); });
            b.Chunk(0x7777, [&] { b.U32(0xDEADBEEF); });
        });
    });
    TLoaded f(b.Bytes());
    TChunk3DS& root = Root(f.file);
    EXPECT_EQ(TagsOf(root), (std::vector<uint16_t>{M3D_VERSION, MDATA}));
    TChunk3DS* mdata = FindChunk(&root, MDATA);
    ASSERT_NE(mdata, nullptr);
    EXPECT_EQ(mdata->Position, mdataAt);
    EXPECT_EQ(TagsOf(*mdata), (std::vector<uint16_t>{NAMED_OBJECT, NAMED_OBJECT, 0x7777}));

    // Depth first: the light inside the first object is found before the second object's mesh.
    EXPECT_EQ(FindChunk(&root, N_DIRECT_LIGHT), ChildrenOf(*ChildrenOf(*mdata)[0])[0]);
    EXPECT_EQ(FindChunk(&root, NAMED_OBJECT), ChildrenOf(*mdata)[0]);
    // The search includes the chunk it starts from, and a null start gives null. Calls can
    // therefore be nested without testing the inner result.
    EXPECT_EQ(FindChunk(&root, M3DMAGIC), &root);
    EXPECT_EQ(FindChunk(&root, KFDATA), nullptr);
    EXPECT_EQ(FindChunk(nullptr, MDATA), nullptr);
    // FindNextChunk also examines the chunk it is given. To go on from a match, pass its sibling;
    // passing the match itself would return it again.
    TChunk3DS* second = FindNextChunk(ChildrenOf(*mdata)[0]->Sibling, NAMED_OBJECT);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Position, secondObjectAt);
    // The size counts the header: 6 bytes for it, 3 for "bb" with its terminator and 6 for the
    // empty mesh chunk.
    EXPECT_EQ(second->Size, 6u + 3 + 6);
    EXPECT_EQ(FindNextChunk(second->Sibling, NAMED_OBJECT), nullptr);

    // Only the object holding a triangle mesh is a mesh.
    EXPECT_EQ(f.file.Objects().MeshCount(), 1);
    EXPECT_EQ(f.file.Objects().Mesh(0)->Name, "bb");
    // A mesh without MESH_MATRIX has an all-zero frame.
    for (float v : f.file.Objects().Mesh(0)->LocMatrix)
        EXPECT_EQ(v, 0.0f);

    // The unknown tag is raw data.
    TChunk3DS* unknown = FindChunk(&root, 0x7777);
    // Loading leaves the contents of an unknown chunk alone; this call reads them. The bytes come
    // back in file order, so the long 0xDEADBEEF appears with its lowest byte first.
    ReadData(f.file.Database(), *unknown);
    auto* raw = dynamic_cast<TRawData3DS*>(unknown->Data.get());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->Bytes, (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
    // Freeing drops the record but keeps the chunk in the tree, where its header can still be
    // used.
    FreeChunkData(*unknown);
    EXPECT_EQ(unknown->Data, nullptr);
}

TEST(File3DSTree, DataRecordsFollowTheLayoutOfTheirTag)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        // The width 9 is stored ahead of the target, yet the record lists the target first.
        // Distinct numbers make that reordering visible.
        b.Chunk(VIEW_LEFT, [&] { b.F32(9).F32(1).F32(2).F32(3); });
        b.Chunk(VIEW_USER, [&] { b.F32(9).F32(10).F32(11).F32(12).F32(1).F32(2).F32(3); });
        b.Chunk(KFHDR, [&] { b.U16(5).Str("scene").U32(100); });
        b.Chunk(VIEWPORT_DATA, [&] {
            // Writes 0 down to -6 as 16-bit words. The expected negative numbers show that the
            // reader treats these fields as signed; unsigned reading would turn -1 into 65535.
            for (int i = 0; i < 7; ++i)
                b.U16(static_cast<uint16_t>(-i));
            b.F32(2).F32(1).F32(2).F32(3).F32(45).F32(30).Str("cam");
        });
        b.Chunk(ROT_TRACK_TAG, [&] {
            // One key at time 7 whose flag word 0x12 has two bits set, so two floats come before
            // the rotation. What remains, 90 and then 0, 1, 0, is an angle followed by its axis.
            b.U16(3).U32(0).U32(0).U32(1);
            b.U32(7).U16(0x12).F32(0.5f).F32(0.75f).F32(90).F32(0).F32(1).F32(0);
        });
        b.Chunk(MORPH_TRACK_TAG, [&] { b.U16(0).U32(0).U32(0).U32(1).U32(3).U16(0).Str("target"); });
        b.Chunk(0x6666);
    });
    TLoaded f(b.Bytes());
    // Finds the first chunk of a tag, reads it and returns its record; this suffices because each
    // tag asked for occurs once in the file. The cast to a reference throws when the record is of
    // another type, which fails the test. Tags asked for twice, such as KFHDR, also show that
    // reading a chunk again gives the same answer.
    auto fields = [&](uint16_t tag) -> TFieldsData3DS& {
        TChunk3DS* c = FindChunk(&Root(f.file), tag);
        ReadData(f.file.Database(), *c);
        return dynamic_cast<TFieldsData3DS&>(*c->Data);
    };
    EXPECT_EQ(fields(VIEW_LEFT).Numbers, (std::vector<double>{1, 2, 3, 9})) << "target, then width";
    EXPECT_EQ(fields(VIEW_USER).Numbers, (std::vector<double>{1, 2, 3, 9, 10, 11, 12})) << "target, then angles";
    EXPECT_EQ(fields(KFHDR).Numbers, (std::vector<double>{5, 100}));
    EXPECT_EQ(fields(KFHDR).Strings, (std::vector<std::string>{"scene"}));
    EXPECT_EQ(fields(VIEWPORT_DATA).Numbers,
              (std::vector<double>{0, -1, -2, -3, -4, -5, -6, 2, 1, 2, 3, 45, 30}));
    EXPECT_EQ(fields(VIEWPORT_DATA).Strings, (std::vector<std::string>{"cam"}));

    TChunk3DS* rot = FindChunk(&Root(f.file), ROT_TRACK_TAG);
    ReadData(f.file.Database(), *rot);
    auto& track = dynamic_cast<TTrackData3DS&>(*rot->Data);
    EXPECT_EQ(track.Flags, 3);
    ASSERT_EQ(track.Keys.size(), 1u);
    EXPECT_EQ(track.Keys[0].Time, 7);
    // Flag bits 0x02 and 0x10: continuity and ease-from, in bit order.
    EXPECT_EQ(track.Keys[0].Tension, 0.0f);
    EXPECT_EQ(track.Keys[0].Continuity, 0.5f);
    EXPECT_EQ(track.Keys[0].EaseFrom, 0.75f);
    EXPECT_EQ(track.Values, (std::vector<float>{90, 0, 1, 0}));
    TChunk3DS* morph = FindChunk(&Root(f.file), MORPH_TRACK_TAG);
    ReadData(f.file.Database(), *morph);
    EXPECT_EQ(dynamic_cast<TTrackData3DS&>(*morph->Data).Names, (std::vector<std::string>{"target"}));

    // A chunk of an unknown tag without bytes has no data.
    TChunk3DS* empty = FindChunk(&Root(f.file), 0x6666);
    // ReadData accepts a chunk that has nothing to read. Callers must therefore be ready for a
    // null Data after a successful call.
    ReadData(f.file.Database(), *empty);
    EXPECT_EQ(empty->Data, nullptr);
}

TEST(File3DSTree, KeyframeNodesGetTheirParentNameWithTheParentsInstance)
{
    TLoaded f(RichFile());
    TChunk3DS* kf = FindChunk(&Root(f.file), KFDATA);
    ASSERT_NE(kf, nullptr);
    std::vector<TChunk3DS*> nodes = ChildrenOf(*kf);
    // The keyframe header is a child like the nodes, so the nodes themselves are at 1 and 2.
    ASSERT_EQ(nodes.size(), 3u);
    TChunk3DS* rootHeader = FindChunk(nodes[1], NODE_HDR);
    TChunk3DS* childHeader = FindChunk(nodes[2], NODE_HDR);
    EXPECT_EQ(FindChunk(rootHeader, PARENT_NAME), nullptr) << "the first node has no parent";
    // The file holds no PARENT_NAME chunk. Loading adds one under the node header after matching
    // the parent ID 0 to the first node, and joins that node's name and instance with a dot. Its
    // data is already there, so no ReadData call is needed.
    TChunk3DS* parent = FindChunk(childHeader, PARENT_NAME);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(dynamic_cast<TStringData3DS&>(*parent->Data).Value, "Quad.left");
}

TEST(File3DSTree, ApplicationEntryKeepsItsStringsUpToTheFirstOtherChunk)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(XDATA_SECTION, [&] {
            b.Chunk(XDATA_ENTRY, [&] {
                b.Chunk(XDATA_APPNAME, [&] { b.Str("app"); });
                // A chunk other than the two string kinds ends the list of the entry. The string
                // behind it is well formed and still must not appear in the tree.
                b.Chunk(0x8010, [&] { b.U32(1); });
                b.Chunk(XDATA_STRING, [&] { b.Str("lost"); });
            });
            b.Chunk(XDATA_ENTRY, [&] {
                // Claims more than its entry holds: dropped, and reading goes on after its header.
                b.U16(XDATA_STRING).U32(1000);
                b.Chunk(XDATA_STRING, [&] { b.Str("kept"); });
            });
        });
    });
    TLoaded f(b.Bytes());
    // An oversized string inside an application entry is tolerated, unlike an oversized child
    // elsewhere. Only its 6-byte header is passed over, so the proper string that starts right
    // after it is found.
    std::vector<TChunk3DS*> entries = ChildrenOf(*FindChunk(&Root(f.file), XDATA_SECTION));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(TagsOf(*entries[0]), (std::vector<uint16_t>{XDATA_APPNAME}));
    ASSERT_EQ(TagsOf(*entries[1]), (std::vector<uint16_t>{XDATA_STRING}));
    ReadData(f.file.Database(), *entries[1]->Children);
    EXPECT_EQ(dynamic_cast<TStringData3DS&>(*entries[1]->Children->Data).Value, "kept");
}

TEST(File3DSMaterial, PercentagesAndColoursTakeTheLastFormFound)
{
    // Each case writes the body of one material and checks the record read from it, so a new rule
    // needs just a body and a check.
    struct Case {
        const char* name;
        std::function<void(TChunkWriter3DS&)> body;
        std::function<void(const TMaterial3DS&)> check;
    };
    const std::vector<Case> cases = {
        {"integer percentage", [](TChunkWriter3DS& b) { Percentage(b, MAT_SHININESS, false, 75); },
         [](const TMaterial3DS& m) { EXPECT_FLOAT_EQ(m.Shininess, 0.75f); }},
        {"float percentage as stored", [](TChunkWriter3DS& b) { Percentage(b, MAT_SHININESS, true, 75); },
         [](const TMaterial3DS& m) { EXPECT_FLOAT_EQ(m.Shininess, 75.0f); }},
        {"other percentages",
         [](TChunkWriter3DS& b) {
             // Four different values go to four different fields, so two that were swapped would
             // show up.
             Percentage(b, MAT_SHIN2PCT, false, 10);
             Percentage(b, MAT_REFBLUR, false, 20);
             Percentage(b, MAT_XPFALL, false, 30);
             Percentage(b, MAT_SELF_ILPCT, false, 40);
         },
         [](const TMaterial3DS& m) {
             EXPECT_FLOAT_EQ(m.ShinStrength, 0.1f);
             EXPECT_FLOAT_EQ(m.Blur, 0.2f);
             EXPECT_FLOAT_EQ(m.TransFalloff, 0.3f);
             EXPECT_FLOAT_EQ(m.SelfIllumPct, 0.4f);
         }},
        {"falloff-in after transparency negates it",
         [](TChunkWriter3DS& b) {
             // Chunks take effect in file order. Here 40 is read as 0.4 and then negated; in the
             // next case the negation meets the initial 0 and the later 0.4 replaces it.
             Percentage(b, MAT_TRANSPARENCY, false, 40);
             b.Chunk(MAT_XPFALLIN);
         },
         [](const TMaterial3DS& m) { EXPECT_FLOAT_EQ(m.Transparency, -0.4f); }},
        {"falloff-in before transparency negates 0",
         [](TChunkWriter3DS& b) {
             b.Chunk(MAT_XPFALLIN);
             Percentage(b, MAT_TRANSPARENCY, false, 40);
         },
         [](const TMaterial3DS& m) { EXPECT_FLOAT_EQ(m.Transparency, 0.4f); }},
        {"byte then float colour",
         [](TChunkWriter3DS& b) {
             // Both forms lie in one colour chunk and the later one decides. Red would be 1 if the
             // bytes won, but the floats leave it at 0 and green at 0.5.
             b.Chunk(MAT_DIFFUSE, [&] {
                 b.Chunk(COLOR_24, [&] { b.U8(255).U8(0).U8(0); });
                 b.Chunk(COLOR_F, [&] { b.F32(0).F32(0.5f).F32(0); });
             });
         },
         [](const TMaterial3DS& m) {
             EXPECT_FLOAT_EQ(m.Diffuse.r, 0);
             EXPECT_FLOAT_EQ(m.Diffuse.g, 0.5f);
         }},
        {"linear byte colour wins",
         [](TChunkWriter3DS& b) {
             // The linear form is an exception to the last one winning: the plain byte colour
             // behind it is ignored. Blue is 51 / 255 = 0.2, and red stays 0 although the last
             // chunk sets it to 255.
             b.Chunk(MAT_SPECULAR, [&] {
                 b.Chunk(COLOR_F, [&] { b.F32(0).F32(0.5f).F32(0); });
                 b.Chunk(LIN_COLOR_24, [&] { b.U8(0).U8(0).U8(51); });
                 b.Chunk(COLOR_24, [&] { b.U8(255).U8(0).U8(0); });
             });
         },
         [](const TMaterial3DS& m) {
             EXPECT_FLOAT_EQ(m.Specular.r, 0);
             EXPECT_FLOAT_EQ(m.Specular.b, 0.2f);
         }},
        {"defaults",
         [](TChunkWriter3DS&) {},
         [](const TMaterial3DS& m) {
             // An entry with nothing but a name still gets usable values: scales of 1 instead of
             // 0, tints that leave colours as they are, and shading 3.
             EXPECT_EQ(m.Name, "m");
             EXPECT_EQ(m.Shading, 3);
             EXPECT_EQ(m.WireSize, 1.0f);
             EXPECT_EQ(m.Texture.Map.UScale, 1.0f);
             EXPECT_EQ(m.Reflect.Mask.Tint2.g, 1.0f);
             EXPECT_EQ(m.IllumMap.Mask.GreenTint.g, 1.0f);
             EXPECT_EQ(m.Reflect.AutoMap.Size, 100);
             EXPECT_EQ(m.Reflect.AutoMap.NthFrame, 1);
             EXPECT_FALSE(m.TwoSided);
         }},
        {"flags, wire and shading",
         [](TChunkWriter3DS& b) {
             for (uint16_t tag : {MAT_SELF_ILLUM, MAT_TWO_SIDE, MAT_ADDITIVE, MAT_FACEMAP, MAT_PHONGSOFT,
                                  MAT_WIREABS, MAT_USE_XPFALL, MAT_USE_REFBLUR, MAT_SHADING, MAT_WIRE})
                 b.Chunk(tag, [&] {
                     // The other tags are switches that count by being present, without any
                     // content. MAT_SHADING needs its word, and the 1 given here is then
                     // overridden by MAT_WIRE, the last tag of the list.
                     if (tag == MAT_SHADING)
                         b.U16(1);
                 });
             b.Chunk(MAT_WIRESIZE, [&] { b.F32(2.5f); });
             // No field is checked for this chunk or the next two. They are here because the
             // reader must accept them, whereas a tag it does not know makes it refuse the entire
             // entry.
             b.Chunk(MAT_SHIN3PCT, [&] { b.Chunk(INT_PERCENTAGE, [&] { b.U16(5); }); });
             b.Chunk(MAT_DECAL);
             b.Chunk(XDATA_SECTION);
         },
         [](const TMaterial3DS& m) {
             EXPECT_TRUE(m.SelfIllum && m.TwoSided && m.Additive && m.FaceMap && m.Soften && m.UseWireAbs &&
                         m.UseFall && m.UseBlur);
             EXPECT_EQ(m.Shading, 0) << "the wire flag after the shading";
             EXPECT_EQ(m.WireSize, 2.5f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLoaded f(MaterialFile(c.body));
        ASSERT_EQ(f.file.Materials().Count(), 1);
        c.check(*f.file.Materials().Material(0));
    }
}

TEST(File3DSMaterial, MapsReadTheirNameTilingScaleAndTints)
{
    // One flag word and the fields it must decode to. Bit 0x01 alone gives tiling 2, and together
    // with 0x10 it gives 1. The bits 0x40 and 0x80 yield sources 1 to 3, and 0x200 yields 4. In
    // 0x0280 the 0x80 takes precedence, so the source is 2.
    struct TilingCase {
        uint16_t flags;
        int32_t tiling, source, filter;
        bool ignoreAlpha, mirror, negative;
    };
    const TilingCase tilings[] = {
        {0x0000, 0, 0, 0, false, false, false}, {0x0011, 1, 0, 0, false, false, false},
        {0x0001, 2, 0, 0, false, false, false}, {0x012A, 0, 0, 1, true, true, true},
        {0x0040, 0, 1, 0, false, false, false}, {0x0080, 0, 2, 0, false, false, false},
        {0x00C0, 0, 3, 0, false, false, false}, {0x0200, 0, 4, 0, false, false, false},
        {0x0280, 0, 2, 0, false, false, false},
    };
    for (const TilingCase& t : tilings) {
        SCOPED_TRACE(t.flags);
        TLoaded f(MaterialFile([&](TChunkWriter3DS& b) {
            // The flags are tested on a mask and the remaining map fields on a map further down,
            // so both halves of a map pair are covered.
            b.Chunk(MAT_OPACMASK, [&] {
                b.Chunk(MAT_MAPNAME, [&] { b.Str("mask.bmp"); });
                b.Chunk(MAT_MAP_TILING, [&] { b.U16(t.flags); });
            });
        }));
        const TBitmap3DS& mask = f.file.Materials().Material(0)->Opacity.Mask;
        EXPECT_EQ(mask.MapName, "mask.bmp");
        EXPECT_EQ(mask.Tiling, t.tiling);
        EXPECT_EQ(mask.Source, t.source);
        EXPECT_EQ(mask.Filter, t.filter);
        EXPECT_EQ(mask.IgnoreAlpha, t.ignoreAlpha);
        EXPECT_EQ(mask.Mirror, t.mirror);
        EXPECT_EQ(mask.Negative, t.negative);
    }

    TLoaded f(MaterialFile([](TChunkWriter3DS& b) {
        // The percentage lies directly in the map chunk. Each float is the low byte of its own
        // tag, so a value that landed in a neighbouring field would not match.
        b.Chunk(MAT_REFLMAP, [&] {
            b.Chunk(MAT_MAPNAME, [&] { b.Str("sky.bmp"); });
            b.Chunk(INT_PERCENTAGE, [&] { b.U16(60); });
            for (uint16_t tag : {MAT_MAP_TEXBLUR, MAT_MAP_USCALE, MAT_MAP_VSCALE, MAT_MAP_UOFFSET, MAT_MAP_VOFFSET,
                                 MAT_MAP_ANG})
                b.Chunk(tag, [&] { b.F32(static_cast<float>(tag & 0xFF)); });
            // Map tints are three bare bytes without a colour chunk around them, and 255 and 51
            // become 1.0 and 0.2.
            b.Chunk(MAT_MAP_COL1, [&] { b.U8(255).U8(0).U8(0); });
            b.Chunk(MAT_MAP_BCOL, [&] { b.U8(0).U8(51).U8(0); });
        });
        // The flag word 0x10 sets Flat and leaves FirstFrame off, while UseAuto is expected to be
        // on as well. The longs after it are the size and the frame step.
        b.Chunk(MAT_ACUBIC, [&] { b.U8(0).U8(0).U16(0x10).U32(256).U32(3); });
        b.Chunk(MAT_BUMPMAP, [&] {
            b.Chunk(FLOAT_PERCENTAGE, [&] { b.F32(0.9f); });
            b.Chunk(MAT_BUMP_PERCENT, [&] { b.U16(30); });
        });
        // The mask bytes are kept exactly as stored, although the entry has no specular mask chunk
        // that they could belong to.
        b.Chunk(MAT_SXP_SPEC_MASKDATA, [&] { b.U8(9).U8(8); });
        b.Chunk(MAT_TEX2MAP, [&] { b.Chunk(MAT_MAPNAME, [&] { b.Str("second.bmp"); }); });
    }));
    const TMaterial3DS& m = *f.file.Materials().Material(0);
    const TBitmap3DS& r = m.Reflect.Map;
    EXPECT_EQ(r.MapName, "sky.bmp");
    EXPECT_FLOAT_EQ(r.Percent, 0.6f);
    EXPECT_EQ(r.Blur, float(MAT_MAP_TEXBLUR & 0xFF));
    EXPECT_EQ(r.UScale, float(MAT_MAP_USCALE & 0xFF));
    EXPECT_EQ(r.VScale, float(MAT_MAP_VSCALE & 0xFF));
    EXPECT_EQ(r.UOffset, float(MAT_MAP_UOFFSET & 0xFF));
    EXPECT_EQ(r.VOffset, float(MAT_MAP_VOFFSET & 0xFF));
    EXPECT_EQ(r.Rotation, float(MAT_MAP_ANG & 0xFF));
    EXPECT_EQ(r.Tint1.r, 1.0f);
    EXPECT_FLOAT_EQ(r.BlueTint.g, 0.2f);
    EXPECT_EQ(r.BlueTint.b, 0.0f);
    EXPECT_EQ(r.Tint2.r, 1.0f) << "an unread tint keeps its default";
    const TACubic3DS& cubic = m.Reflect.AutoMap;
    EXPECT_TRUE(cubic.UseAuto);
    EXPECT_FALSE(cubic.FirstFrame);
    EXPECT_TRUE(cubic.Flat);
    EXPECT_EQ(cubic.Size, 256);
    EXPECT_EQ(cubic.NthFrame, 3);
    EXPECT_FLOAT_EQ(m.Bump.Map.Percent, 0.3f) << "the bump percentage overrides the map's own";
    EXPECT_EQ(m.SpecMap.Mask.Data, (Bytes{9, 8}));
    EXPECT_EQ(m.Texture2.Map.MapName, "second.bmp");
    // The second texture must not spill over into the first, which this material does not have.
    EXPECT_TRUE(m.Texture.Map.MapName.empty());
}

TEST(File3DSMaterial, ListReadsOnRequestAndFindsNamesIgnoringCase)
{
    TLoaded f(RichFile());
    TMaterialList& list = f.file.Materials();
    ASSERT_EQ(list.Count(), 2);
    // The lookup ignores letter case and returns the same record as access by index. Callers share
    // that one cached object, so a change made through one pointer is seen through the other.
    TMaterial3DS* blue = list.MaterialByName("bLUE");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue, list.Material(1)) << "cached per index";
    EXPECT_EQ(list.MaterialByName("Green"), nullptr);
    EXPECT_FLOAT_EQ(list.Material(0)->Diffuse.r, 1.0f);
    EXPECT_EQ(list.Material(0)->Texture.Map.MapName, "red.bmp");
    EXPECT_FLOAT_EQ(blue->Transparency, 0.25f);
    EXPECT_TRUE(blue->TwoSided);
    EXPECT_EQ(blue->Bump.Map.Tiling, 1);
    EXPECT_EQ(blue->Texture.Map.Data, (Bytes{1, 2, 3}));
    // The list raises its own index error here, in contrast to GetMaterialByIndex, which raises
    // the reader's error for a bad index.
    ExpectRaises<EListError>([&] { list.Material(2); }, "List index out of bounds (2)");
}

TEST(File3DSMesh, MeshRecordHoldsEveryArrayAndFlagOfItsObject)
{
    TLoaded f(MeshFile([](TChunkWriter3DS& b) {
        // Four of the object's flags are present and four are absent; the absent ones are checked
        // too, so a flag that was set for the wrong tag is noticed. These chunks lie beside the
        // mesh, not inside it.
        for (uint16_t tag : {OBJ_HIDDEN, OBJ_MATTE, OBJ_FROZEN, OBJ_PROCEDURAL})
            b.Chunk(tag);
        b.Chunk(N_TRI_OBJECT, [&] {
            // The coordinates count up from 0, so the third point is 6, 7, 8. The other arrays
            // follow the same idea: the value tells which position it came from.
            b.Chunk(POINT_ARRAY, [&] { b.U16(3).F32(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8); });
            b.Chunk(POINT_FLAG_ARRAY, [&] { b.U16(3).U16(1).U16(2).U16(3); });
            b.Chunk(TEX_VERTS, [&] { b.U16(1).F32(0.5f).F32(0.25f); });
            b.Chunk(MESH_MATRIX, [&] {
                for (int i = 0; i < 12; ++i)
                    b.F32(static_cast<float>(i));
            });
            b.Chunk(MESH_COLOR, [&] { b.U8(7); });
            // After the map type come 21 floats counting from 10. Six single fields take 10 to 15,
            // the matrix takes 16 to 27, and the last three fields take 28 to 30.
            b.Chunk(MESH_TEXTURE_INFO, [&] {
                b.U16(2);
                for (int i = 0; i < 21; ++i)
                    b.F32(static_cast<float>(10 + i));
            });
            b.Chunk(FACE_ARRAY, [&] {
                // Two faces of four words each: corners 0, 1, 2 with flags 7, then 2, 1, 0 with
                // flags 0. Everything after these words is a child chunk.
                b.U16(2).U16(0).U16(1).U16(2).U16(7).U16(2).U16(1).U16(0).U16(0);
                // Smoothing values come without a count of their own. There is one long per face,
                // so their number follows from the face array.
                b.Chunk(SMOOTH_GROUP, [&] { b.U32(1).U32(6); });
                b.Chunk(MSH_MAT_GROUP, [&] { b.Str("A").U16(1).U16(1); });
                // The six names stand between two material groups, which shows that the children
                // of a face array may come in mixed order.
                b.Chunk(MSH_BOXMAP, [&] {
                    for (const char* n : {"f", "b", "l", "r", "t", "u"})
                        b.Str(n);
                });
                // Face 1 is already in group A. The reader keeps the lists as they are stored and
                // does not force a face into a single group.
                b.Chunk(MSH_MAT_GROUP, [&] { b.Str("B").U16(2).U16(0).U16(1); });
            });
            b.Chunk(PROC_NAME, [&] { b.Str("proc"); });
            b.Chunk(PROC_DATA, [&] { b.U8(4).U8(5); });
        });
    }));
    ASSERT_EQ(f.file.Objects().MeshCount(), 1);
    const TMesh3DS& m = *f.file.Objects().Mesh(0);
    EXPECT_EQ(m.Name, "obj");
    EXPECT_TRUE(m.IsHidden && m.IsMatte && m.IsFrozen && m.UseProc);
    EXPECT_FALSE(m.IsVisLofter || m.IsNoCast || m.IsFast || m.IsNoRcvShad);
    ASSERT_EQ(m.NVertices(), 3);
    EXPECT_EQ(m.VertexArray[2].x, 6.0f);
    EXPECT_EQ(m.VertexArray[2].z, 8.0f);
    EXPECT_EQ(m.VFlagArray, (std::vector<uint16_t>{1, 2, 3}));
    ASSERT_EQ(m.NTextVerts(), 1);
    EXPECT_EQ(m.TextArray[0].v, 0.25f);
    EXPECT_EQ(m.LocMatrix[11], 11.0f);
    EXPECT_EQ(m.MeshColor, 7);
    EXPECT_TRUE(m.UseMapInfo);
    EXPECT_EQ(m.MapInfo.MapType, 2);
    EXPECT_EQ(m.MapInfo.TileX, 10.0f);
    EXPECT_EQ(m.MapInfo.Scale, 15.0f);
    EXPECT_EQ(m.MapInfo.Matrix[0], 16.0f);
    EXPECT_EQ(m.MapInfo.CH, 30.0f);
    ASSERT_EQ(m.NFaces(), 2);
    EXPECT_EQ(m.FaceArray[1].A, 2);
    EXPECT_EQ(m.FaceArray[0].Flags, 7);
    EXPECT_EQ(m.SmoothArray, (std::vector<uint32_t>{1, 6}));
    ASSERT_EQ(m.NMats(), 2);
    EXPECT_EQ(m.MatArray[0].Name, "A");
    EXPECT_EQ(m.MatArray[1].FaceIndex, (std::vector<uint16_t>{0, 1}));
    EXPECT_TRUE(m.UseBoxMap);
    EXPECT_EQ(m.BoxMapNames[5], "u");
    EXPECT_EQ(m.ProcName, "proc");
    EXPECT_EQ(m.ProcData, (Bytes{4, 5}));
    EXPECT_EQ(m.MapInfo.PW, 28.0f);
}

// Every field of a mesh record as text, so that two records compare whole.
std::string Describe(const TMesh3DS& m)
{
    // Comparing text has the advantage that a failed test prints both records, and the labels show
    // which field differs.
    std::ostringstream out;
    // The colour is a single byte, which a stream would print as a character; the cast makes it a
    // number.
    out << m.Name << " flags " << m.IsHidden << m.IsVisLofter << m.IsMatte << m.IsNoCast << m.IsFast
        << m.IsNoRcvShad << m.IsFrozen << m.UseMapInfo << m.UseBoxMap << m.UseProc << " colour " << int(m.MeshColor)
        << "\nvertices";
    for (const TPoint3DS& v : m.VertexArray)
        out << ' ' << v.x << ',' << v.y << ',' << v.z;
    out << "\nflags";
    for (uint16_t f : m.VFlagArray)
        out << ' ' << f;
    out << "\ntexture";
    for (const TTexVert3DS& t : m.TextArray)
        out << ' ' << t.u << ',' << t.v;
    out << "\nfaces";
    for (const TFace3DS& f : m.FaceArray)
        out << ' ' << f.A << ',' << f.B << ',' << f.C << ',' << f.Flags;
    out << "\nsmoothing";
    for (uint32_t s : m.SmoothArray)
        out << ' ' << s;
    out << "\ngroups";
    for (const TObjMat3DS& g : m.MatArray) {
        // The brackets mark where a group begins and ends, so a group without faces is still
        // visible and its neighbours' numbers cannot run together.
        out << " [" << g.Name << ':';
        for (uint16_t f : g.FaceIndex)
            out << ' ' << f;
        out << ']';
    }
    const TMapInfo3DS& i = m.MapInfo;
    out << "\nmap " << i.MapType << ' ' << i.TileX << ' ' << i.TileY << ' ' << i.CenX << ' ' << i.CenY << ' '
        << i.CenZ << ' ' << i.Scale << ' ' << i.PW << ' ' << i.PH << ' ' << i.CH << " matrix";
    for (float f : i.Matrix)
        out << ' ' << f;
    out << "\nlocal";
    for (float f : m.LocMatrix)
        out << ' ' << f;
    out << "\nbox";
    for (const std::string& n : m.BoxMapNames)
        out << " [" << n << ']';
    out << "\nproc " << m.ProcName << ' ' << m.ProcData.size();
    return out.str();
}

// The record of one mesh index is the same whether it is read into a new record or into
// one that held other meshes before (whose lists and groups are filled again in place).
TEST(File3DSMesh, RecordReadAgainHoldsOnlyTheMeshReadLast)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(MDATA, [&] {
            for (const char* name : {"A", "B", "C"})
                WriteMaterial3DS(b, {name, {}, {}, {}, 0, 0, "", ""});
            b.Chunk(NAMED_OBJECT, [&] {
                // This mesh fills nearly every part of the record and has a long name, so whatever
                // a smaller mesh fails to clear afterwards remains visible.
                b.Str("Rich with a long name beyond the short-string size");
                for (uint16_t tag : {OBJ_HIDDEN, OBJ_FAST, OBJ_PROCEDURAL})
                    b.Chunk(tag);
                b.Chunk(N_TRI_OBJECT, [&] {
                    b.Chunk(POINT_ARRAY, [&] {
                        b.U16(4);
                        for (int k = 0; k < 12; ++k)
                            b.F32(static_cast<float>(k));
                    });
                    b.Chunk(POINT_FLAG_ARRAY, [&] { b.U16(2).U16(5).U16(6); });
                    b.Chunk(TEX_VERTS, [&] { b.U16(2).F32(0.5f).F32(0.25f).F32(1).F32(0); });
                    b.Chunk(MESH_MATRIX, [&] {
                        for (int k = 0; k < 12; ++k)
                            b.F32(static_cast<float>(k + 1));
                    });
                    b.Chunk(MESH_COLOR, [&] { b.U8(9); });
                    b.Chunk(MESH_TEXTURE_INFO, [&] {
                        b.U16(3);
                        for (int k = 0; k < 21; ++k)
                            b.F32(static_cast<float>(k + 2));
                    });
                    b.Chunk(FACE_ARRAY, [&] {
                        b.U16(3).U16(0).U16(1).U16(2).U16(1).U16(1).U16(2).U16(3).U16(0).U16(0).U16(2).U16(3).U16(4);
                        b.Chunk(SMOOTH_GROUP, [&] { b.U32(1).U32(2).U32(4); });
                        b.Chunk(MSH_MAT_GROUP, [&] { b.Str("A").U16(2).U16(0).U16(2); });
                        // No material of this name is written. Reading a mesh record copies group
                        // names without looking them up, so this raises nothing here.
                        b.Chunk(MSH_MAT_GROUP, [&] { b.Str("Blue and more than fifteen letters").U16(1).U16(1); });
                        // A group with no faces still counts as a group and has to end up with an
                        // empty list, even when its place in a reused record held faces before.
                        b.Chunk(MSH_MAT_GROUP, [&] { b.Str("C").U16(0); });
                        b.Chunk(MSH_BOXMAP, [&] {
                            for (const char* n : {"f", "b", "l", "r", "t", "u"})
                                b.Str(n);
                        });
                    });
                    // A second face array replaces the faces and adds its groups to the first's.
                    b.Chunk(FACE_ARRAY, [&] {
                        b.U16(1).U16(3).U16(2).U16(1).U16(0);
                        b.Chunk(MSH_MAT_GROUP, [&] { b.Str("B").U16(1).U16(0); });
                    });
                    b.Chunk(PROC_NAME, [&] { b.Str("proc"); });
                    b.Chunk(PROC_DATA, [&] { b.U8(4).U8(5).U8(6); });
                });
            });
            // A mesh without groups, smoothing or texture vertices: read after the first one, it
            // must empty those lists and not merely overwrite their beginnings.
            WriteMesh3DS(b, {"Plain", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {}, {}, false});
            WriteMesh3DS(b, {"OneGroup", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}},
                             {{"C", {1}}}, {8, 8}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false});
        });
    });
    TLoaded f(b.Bytes());
    ASSERT_EQ(GetMeshCount(f.file.Database()), 3);
    TMesh3DS fresh;
    GetMeshByIndex(f.file.Database(), 0, fresh);
    // Three groups from the first array and one from the second make four, while the faces are
    // those of the second array alone. Face numbers in the earlier groups are thus not checked
    // against the face count at this level.
    ASSERT_EQ(fresh.NMats(), 4) << "the second face array's group follows the first's";
    EXPECT_EQ(fresh.MatArray[3].Name, "B");
    EXPECT_EQ(fresh.NFaces(), 1);

    TMesh3DS reused;
    // The order goes from large to small and back, so the lists have to shrink as well as grow.
    // Index 3 lies past the last mesh and blanks the record just before mesh 2 is read into it.
    for (int index : {0, 1, 2, 0, 2, 1, 0, 3, 2}) {
        SCOPED_TRACE(index);
        TMesh3DS expected;
        GetMeshByIndex(f.file.Database(), index, expected);
        GetMeshByIndex(f.file.Database(), index, reused);
        EXPECT_EQ(Describe(reused), Describe(expected));
    }
    // Past the last mesh, and after a query that fails, the record is all zero.
    GetMeshByIndex(f.file.Database(), 0, reused);
    GetMeshByIndex(f.file.Database(), 3, reused);
    EXPECT_EQ(Describe(reused), Describe(TMesh3DS()));
    // The record is filled once more because index 3 has just blanked it. Without this, the check
    // after the failing query would pass even if the failure left the record untouched.
    GetMeshByIndex(f.file.Database(), 0, reused);
    TFile3DS empty;
    EXPECT_THROW(GetMeshByIndex(empty.Database(), 0, reused), E3DSError);
    EXPECT_EQ(Describe(reused), Describe(TMesh3DS()));
}

TEST(File3DSQueries, FailuresNameTheirCause)
{
    // A file object that never loaded anything: the direct queries raise an error, while the list
    // simply counts 0.
    TFile3DS empty;
    TMesh3DS mesh;
    TMaterial3DS material;
    ExpectRaises<E3DSError>([&] { GetMeshByIndex(empty.Database(), 0, mesh); }, Err3DSNoDatabase);
    ExpectRaises<E3DSError>([&] { GetMaterialByIndex(empty.Database(), 0, material); }, Err3DSNoDatabase);
    EXPECT_EQ(empty.Objects().MeshCount(), 0);

    TChunkWriter3DS library;
    // A material library has its entries directly under the root. Its materials can be read, but
    // asking it for a mesh is an error and not merely an empty answer.
    library.Chunk(MLIBMAGIC, [&] { WriteMaterial3DS(library, {"Lib", {}, {1, 2, 3}, {}, 0, 0, "", ""}); });
    TLoaded lib(library.Bytes());
    ExpectRaises<E3DSError>([&] { GetMeshByIndex(lib.file.Database(), 0, mesh); }, Err3DSWrongDatabase);
    ASSERT_EQ(lib.file.Materials().Count(), 1) << "a library's materials are read without MDATA";
    EXPECT_EQ(lib.file.Materials().Material(0)->Name, "Lib");

    TLoaded rich(RichFile());
    // The two queries treat an index past the end differently: a material raises an error, while a
    // mesh yields a blank record. The name set beforehand proves that the old content is really
    // removed.
    ExpectRaises<E3DSError>([&] { GetMaterialByIndex(rich.file.Database(), 5, material); }, "Invalid index 5.");
    mesh.Name = "stale";
    GetMeshByIndex(rich.file.Database(), 7, mesh);
    EXPECT_TRUE(mesh.Name.empty() && mesh.VertexArray.empty()) << "past the last mesh: a zeroed record";
    EXPECT_EQ(mesh.MapInfo.Scale, 0.0f);

    // The triangle mesh must be a direct part of the named object.
    TLoaded nested(MeshFile([](TChunkWriter3DS& b) { b.Chunk(0x4FFF, [&] {}); b.Chunk(N_DIRECT_LIGHT, [&] {
        b.F32(0).F32(0).F32(0);
        b.Chunk(N_TRI_OBJECT);
    }); }));
    ASSERT_EQ(nested.file.Objects().MeshCount(), 1);
    ExpectRaises<E3DSError>([&] { nested.file.Objects().Mesh(0); }, Err3DSWrongObject);

    // A material reader meeting a chunk it does not know rejects the entry.
    TLoaded odd(MaterialFile([](TChunkWriter3DS& b) { b.Chunk(0xA086); }));
    ExpectRaises<E3DSError>([&] { odd.file.Materials().Material(0); }, Err3DSInvalidChunk);
    // The entry reader is handed the root chunk instead of a material entry and has to refuse it
    // in the same way.
    ExpectRaises<E3DSError>([&] { ReadMatEntryChunk(odd.file.Database(), Root(odd.file), material); }, Err3DSInvalidChunk);
}

TEST(File3DSLoad, RootOfAnotherKindIsAnEmptyDatabase)
{
    TChunkWriter3DS b;
    b.Chunk(0x1234, [&] { WriteMesh3DS(b, Quad()); });
    Bytes bytes = b.Bytes();
    // Its size is not even looked at.
    bytes[2] = bytes[3] = bytes[4] = bytes[5] = 0xFF;
    TLoaded f(bytes);
    // TFile3DS accepts such a file and keeps just the root's header, so the mesh inside stays
    // unseen. Code that needs a model has to check the root's tag itself.
    EXPECT_EQ(Root(f.file).Tag, 0x1234);
    EXPECT_EQ(Root(f.file).Children, nullptr);
    EXPECT_EQ(f.file.Objects().MeshCount(), 0);
    EXPECT_EQ(f.file.Materials().Count(), 0);
    // With no material at all the list answers null, not the index error it raises when materials
    // exist.
    EXPECT_EQ(f.file.Materials().Material(0), nullptr);
}

TEST(File3DSLoad, LoadingAgainStartsAtTheStreamStartFromScratch)
{
    std::vector<std::pair<int32_t, int32_t>> progress;
    TFile3DS file;
    file.OnProgress = [&](int32_t position, int32_t total) { progress.emplace_back(position, total); };
    TMemoryStream first(RichFile());
    // Moves the stream off its start. Loading has to rewind it, or it would take bytes in the
    // middle of a chunk for the root header.
    first.SetPosition(17);
    file.LoadFromStream(first);
    ASSERT_FALSE(progress.empty());
    // The first call reports the total size at position 0, and later ones give a position with a
    // total of 0. A handler has to remember the total from the first call.
    EXPECT_EQ(progress[0], std::make_pair(0, static_cast<int32_t>(first.Size())));
    EXPECT_EQ(progress[1], std::make_pair(6, 0)) << "the first chunk after the root header";
    // Pairs compare by position first, so this shows that the reported position does not go
    // backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));
    EXPECT_EQ(file.Objects().Mesh(0)->Name, "Quad");
    EXPECT_EQ(file.Materials().Count(), 2);

    // The second file has one material and no mesh. Since the first one's lists were already in
    // use, stale counts or cached records would show up here.
    TMemoryStream second(Model3DS({{"Only", {}, {}, {}, 0, 0, "", ""}}, {}));
    file.LoadFromStream(second);
    EXPECT_FALSE(file.OwnsStream());
    EXPECT_EQ(file.Stream(), &second);
    EXPECT_EQ(file.Objects().MeshCount(), 0);
    ASSERT_EQ(file.Materials().Count(), 1);
    EXPECT_EQ(file.Materials().Material(0)->Name, "Only");
}

TEST(File3DSLoad, MissingFileRaisesTheFileAccessError)
{
    TTempDir dir;
    // The missing file is reported as a plain file error and not as a fault in a 3DS file, so a
    // handler for E3DSError alone need not see it.
    ExpectRaises<Exception>([&] { TFile3DS::CreateFromFile(dir.File("none.3ds")); },
                            "File not found: \"" + dir.File("none.3ds") + "\"");
}

// Sizes, counts and strings that do not fit are rejected, at loading for the header tree
// and at the query for data read on demand; nothing reads past the chunk it belongs to.
TEST(File3DSMalformed, StructuresThatDoNotFitAreRejectedAsCorrupt)
{
    using Build = std::function<Bytes()>;
    // Wraps a body into a builder that runs later. The body is captured by value because the
    // argument is gone by the time the builder is called.
    auto model = [](const std::function<void(TChunkWriter3DS&)>& inside) {
        return [inside] {
            TChunkWriter3DS b;
            b.Chunk(M3DMAGIC, [&] { inside(b); });
            return b.Bytes();
        };
    };
    // Overwrites a size field in a finished file. Offset 2 is the size of the root and offset 8
    // the size of its first child, each two bytes past the start of the header.
    auto setU32 = [](Bytes bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return bytes;
    };
    // Names the first step that must notice the damage. What shapes the header tree fails at
    // loading, while counts inside data records show only when the record is read.
    enum Stage { atLoad, atMeshQuery, atMaterialQuery, atDataRead };
    struct Case {
        const char* name;
        Build build;
        Stage stage;
    };
    const std::vector<Case> cases = {
        {"empty stream", [] { return Bytes(); }, atLoad},
        {"stream shorter than a header", [] { return Bytes{0x4D, 0x4D, 6, 0}; }, atLoad},
        {"root larger than the stream", [&] { return setU32(RichFile(), 2, uint32_t(RichFile().size() + 1)); }, atLoad},
        {"root smaller than its header", [&] { return setU32(RichFile(), 2, 5); }, atLoad},
        {"child runs past its parent",
         [&] {
             // MDATA ends at byte 22 and the file at 32. The inner version chunk starts at 12, so
             // a claimed size of 20 ends exactly with the file and yet runs past MDATA. Checking
             // against the stream's length alone would let it through.
             TChunkWriter3DS b;
             b.Chunk(M3DMAGIC, [&] {
                 b.Chunk(MDATA, [&] { b.Chunk(MESH_VERSION, [&] { b.U32(3); }); });
                 b.Chunk(M3D_VERSION, [&] { b.U32(3); });
             });
             // The version inside MDATA claims the chunk after MDATA as well.
             return setU32(b.Bytes(), 6 + 6 + 2, 20);
         },
         atLoad},
        {"child size smaller than its header", [&] { return setU32(model([](TChunkWriter3DS& b) { b.Chunk(MDATA); })(), 8, 0); }, atLoad},
        {"header cut by its parent's end",
         model([](TChunkWriter3DS& b) { b.Chunk(MDATA, [&] { b.U16(0x1234).U8(0); }); }), atLoad},
        {"fixed lead longer than its chunk", model([](TChunkWriter3DS& b) { b.Chunk(M3D_VERSION, [&] { b.U16(3); }); }),
         atLoad},
        {"object name without terminator",
         model([](TChunkWriter3DS& b) { b.Chunk(MDATA, [&] { b.Chunk(NAMED_OBJECT, [&] { b.U8('a').U8('b'); }); }); }),
         atLoad},
        {"face count larger than the face array",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(FACE_ARRAY, [&] { b.U16(2).U16(0).U16(1).U16(2).U16(0); }); }); }); },
         atLoad},
        {"nesting deeper than any file",
         model([](TChunkWriter3DS& b) {
             // Builds the nesting by recursion, since a chunk's size is known only after its
             // content is written. One level more than the limit is placed below the root.
             std::function<void(int)> nest = [&](int depth) {
                 if (depth > 0)
                     b.Chunk(MDATA, [&] { nest(depth - 1); });
             };
             nest(MaxChunkDepth3DS + 1);
         }),
         atLoad},
        {"node header cut short",
         model([](TChunkWriter3DS& b) {
             // Three words should follow the node's name and only one does, so the parent ID is
             // missing. Loading needs that ID to find parent names, hence the failure at that
             // stage.
             b.Chunk(KFDATA, [&] { b.Chunk(OBJECT_NODE_TAG, [&] { b.Chunk(NODE_HDR, [&] { b.Str("n").U16(0); }); }); });
         }),
         atLoad},
        {"application entry holding a chunk smaller than its header",
         model([](TChunkWriter3DS& b) { b.Chunk(XDATA_ENTRY, [&] { b.U16(XDATA_STRING).U32(2); }); }), atLoad},
        {"point count larger than the points",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(POINT_ARRAY, [&] { b.U16(1000).F32(0).F32(0).F32(0); }); }); }); },
         atMeshQuery},
        {"texture vertex count larger than the data",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(TEX_VERTS, [&] { b.U16(2).F32(0); }); }); }); },
         atMeshQuery},
        {"point array without its count",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(POINT_ARRAY, [&] { b.U8(1); }); }); }); },
         atMeshQuery},
        {"material group count larger than its faces",
         [] {
             return MeshFile([](TChunkWriter3DS& b) {
                 // The count promises 65535 faces and a single one follows. It has to be checked
                 // against the bytes left in the chunk before the list is read.
                 b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(FACE_ARRAY, [&] { b.U16(0); b.Chunk(MSH_MAT_GROUP, [&] { b.Str("m").U16(65535).U16(0); }); }); });
             });
         },
         atMeshQuery},
        {"material group name without terminator",
         [] {
             return MeshFile([](TChunkWriter3DS& b) {
                 b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(FACE_ARRAY, [&] { b.U16(0); b.Chunk(MSH_MAT_GROUP, [&] { b.U8('m'); }); }); });
             });
         },
         atMeshQuery},
        {"mesh matrix cut short",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(MESH_MATRIX, [&] { b.F32(1); }); }); }); },
         atLoad},
        {"mesh colour without its byte",
         [] { return MeshFile([](TChunkWriter3DS& b) { b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(MESH_COLOR); }); }); },
         atMeshQuery},
        {"box map with five names",
         [] {
             return MeshFile([](TChunkWriter3DS& b) {
                 // A box map has six names. The sixth would have to come from beyond the end of
                 // the chunk.
                 b.Chunk(N_TRI_OBJECT, [&] { b.Chunk(FACE_ARRAY, [&] { b.U16(0); b.Chunk(MSH_BOXMAP, [&] { for (int i = 0; i < 5; ++i) b.Str("x"); }); }); });
             });
         },
         atMeshQuery},
        {"map name without terminator",
         [] { return MaterialFile([](TChunkWriter3DS& b) { b.Chunk(MAT_TEXMAP, [&] { b.Chunk(MAT_MAPNAME, [&] { b.U8('t'); }); }); }); },
         atLoad},
        {"colour cut short",
         [] { return MaterialFile([](TChunkWriter3DS& b) { b.Chunk(MAT_AMBIENT, [&] { b.Chunk(LIN_COLOR_24, [&] { b.U8(1); }); }); }); },
         atMaterialQuery},
        {"percentage without its value",
         [] { return MaterialFile([](TChunkWriter3DS& b) { b.Chunk(MAT_SHININESS, [&] { b.Chunk(FLOAT_PERCENTAGE); }); }); },
         atLoad},
        {"shading without its value",
         [] { return MaterialFile([](TChunkWriter3DS& b) { b.Chunk(MAT_SHADING, [&] { b.U8(1); }); }); },
         atMaterialQuery},
        {"track key count larger than its keys",
         model([](TChunkWriter3DS& b) { b.Chunk(POS_TRACK_TAG, [&] { b.U16(0).U32(0).U32(0).U32(0x7FFFFFFF).U32(0).U16(0); }); }),
         atDataRead},
        {"track key cut short",
         model([](TChunkWriter3DS& b) { b.Chunk(SCL_TRACK_TAG, [&] { b.U16(0).U32(0).U32(0).U32(1).U32(0).U16(0).F32(1); }); }),
         atDataRead},
        {"morph key name without terminator",
         model([](TChunkWriter3DS& b) { b.Chunk(MORPH_TRACK_TAG, [&] { b.U16(0).U32(0).U32(0).U32(1).U32(0).U16(0).U8('x'); }); }),
         atDataRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is created before the file object and so outlives it, as later queries read
        // from it.
        TMemoryStream stream(c.build());
        TFile3DS file;
        auto load = [&] { file.LoadFromStream(stream); };
        if (c.stage == atLoad) {
            ExpectRaises<E3DSError>(load, Err3DSInvalidChunk);
            EXPECT_EQ(file.Database().TopChunk, nullptr) << "a failed load leaves no database";
            continue;
        }
        // A case meant for a later step has to load without complaint; otherwise the query below
        // would not be what found the damage.
        ASSERT_NO_THROW(load());
        switch (c.stage) {
        case atMeshQuery:
            // Counting needs no more than the tree, so it still works, and the error is raised
            // when the record itself is read. The materials below behave the same way.
            ASSERT_EQ(file.Objects().MeshCount(), 1);
            ExpectRaises<E3DSError>([&] { file.Objects().Mesh(0); }, Err3DSInvalidChunk);
            break;
        case atMaterialQuery:
            ASSERT_EQ(file.Materials().Count(), 1);
            ExpectRaises<E3DSError>([&] { file.Materials().Material(0); }, Err3DSInvalidChunk);
            break;
        default:
            // In these cases the damaged track is the first chunk under the root, so it is reached
            // without a search.
            ExpectRaises<E3DSError>([&] { ReadData(file.Database(), *Root(file).Children); }, Err3DSInvalidChunk);
        }
    }
}

// Random damage to a small valid file may make it load or fail, but only ever with the
// reader's own error, and every query on what loads is answered or refused the same way.
TEST(File3DSFuzz, MutatedFilesLoadOrRaiseOnlyTheReadersError)
{
    const Bytes valid = RichFile();
    // The fixed seed makes the sequence the same on every run, so the iteration number in a
    // failure message is enough to reproduce the damage.
    std::mt19937 random(1234);
    int loaded = 0, refused = 0;
    for (int iteration = 0; iteration < 5000; ++iteration) {
        Bytes bytes = valid;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position is drawn from the current length, because an earlier edit may have cut
            // the file short.
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(random()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 2: bytes[at] = (random() % 2) ? 0xFF : 0x00; break;
            // Cuts the file at the chosen position but keeps at least one byte. With an empty file
            // the next edit would compute a remainder by zero.
            default: bytes.resize(std::max<size_t>(at, 1)); break;
            }
        }
        try {
            TMemoryStream stream(bytes);
            TFile3DS file;
            file.LoadFromStream(stream);
            // Queries count as part of the attempt: a file that loads but fails in one of them is
            // counted as refused. Without this call, damage inside data records would go
            // unnoticed.
            QueryEverything(file);
            ++loaded;
        } catch (const E3DSError&) {
            ++refused;
        } catch (const std::exception& e) {
            // Any other exception, such as a failed allocation from an absurd count or a range
            // error from a container, ends the test at once with its iteration number.
            FAIL() << "iteration " << iteration << " raised " << e.what();
        }
    }
    // Both outcomes occur, so the mutations neither all break nor all miss the structure.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}
