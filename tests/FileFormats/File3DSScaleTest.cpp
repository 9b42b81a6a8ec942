// The reader's lookups by index, name and node ID on files with many items: the same
// answers as a scan from the start would give, duplicates and missing parents included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../bench/support/Scale3DS.h"
#include "FileFormats/ChunkWriter3DS.h"
#include "FileFormats/Const3DS.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/Utils3DS.h"

using namespace vornek;

namespace {

struct TLoadedFile {
    explicit TLoadedFile(const std::vector<uint8_t>& bytes) : stream(bytes) { file.LoadFromStream(stream); }
    TMemoryStream stream;
    TFile3DS file;
};

// The parent name stored under each keyframe node's header, "" where there is none.
std::vector<std::string> ParentNames(TFile3DS& file)
{
    std::vector<std::string> names;
    TChunk3DS* kfdata = FindChunk(file.Database().TopChunk, KFDATA);
    for (TChunk3DS* node = kfdata ? kfdata->Children : nullptr; node; node = node->Sibling) {
        if (node->Tag == KFHDR)
            continue;
        TChunk3DS* parent = FindChunk(FindChunk(node, NODE_HDR), PARENT_NAME);
        names.push_back(parent && parent->Data ? dynamic_cast<TStringData3DS&>(*parent->Data).Value : "");
    }
    return names;
}

TEST(File3DSScale, MeshesComeByIndexInFileOrder)
{
    TLoadedFile f(ScaleFile3DS(2000, TScaleNodes3DS::None));
    ASSERT_EQ(f.file.Objects().MeshCount(), 2000);
    TMesh3DS mesh;
    for (int i : {0, 1, 999, 1999}) {
        GetMeshByIndex(f.file.Database(), i, mesh);
        EXPECT_EQ(mesh.Name, "Obj" + std::to_string(i));
        EXPECT_EQ(mesh.NFaces(), 1);
    }
    // Past the last mesh the record stays all zero, as before.
    GetMeshByIndex(f.file.Database(), 2000, mesh);
    EXPECT_EQ(mesh.Name, "");
    EXPECT_EQ(mesh.NVertices(), 0);
}

TEST(File3DSScale, ObjectsWithoutATriangleMeshAreNoMeshes)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(MDATA, [&] {
            b.Chunk(NAMED_OBJECT, [&] { b.Str("Light").Chunk(N_DIRECT_LIGHT, [&] { b.F32(0).F32(0).F32(0); }); });
            WriteMesh3DS(b, {"First", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {}, {}, false});
            b.Chunk(NAMED_OBJECT, [&] {
                b.Str("Camera").Chunk(N_CAMERA, [&] {
                    for (int i = 0; i < 8; ++i)
                        b.F32(0);
                });
            });
            WriteMesh3DS(b, {"Second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {}, {}, {}, false});
        });
    });
    TLoadedFile f(b.Bytes());
    ASSERT_EQ(f.file.Objects().MeshCount(), 2);
    EXPECT_EQ(f.file.Objects().Mesh(0)->Name, "First");
    EXPECT_EQ(f.file.Objects().Mesh(1)->Name, "Second");
}

TEST(File3DSScale, ChainedAndFlatNodesGetTheirParentsNames)
{
    TLoadedFile chained(ScaleFile3DS(3000, TScaleNodes3DS::Chained));
    const std::vector<std::string> names = ParentNames(chained.file);
    ASSERT_EQ(names.size(), 3000u);
    EXPECT_EQ(names[0], "");
    for (size_t i : {size_t(1), size_t(2), size_t(1500), size_t(2999)})
        EXPECT_EQ(names[i], "Obj" + std::to_string(i - 1)) << "node " << i;

    TLoadedFile flat(ScaleFile3DS(3000, TScaleNodes3DS::Flat));
    for (const std::string& name : ParentNames(flat.file))
        ASSERT_EQ(name, "");
}

// Node IDs as a file may give them: the first node of an ID is the one the ID names, a
// parent that is not there gives no name, and a parent's instance follows its name.
TEST(File3DSScale, DuplicateIDsNameTheFirstNodeAndMissingParentsNone)
{
    struct TNode {
        const char* name;
        int id;
        int parent;
        const char* instance;
    };
    const std::vector<TNode> nodes = {
        {"A", 1, -1, "left"}, {"B", 1, 1, ""}, {"C", 2, 7, ""}, {"D", 3, 1, ""}, {"E", 4, 3, ""}, {"F", 5, 2, ""},
        {"G", -3, 5, ""},     {"H", 6, -3, ""},
    };
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(KFDATA, [&] {
            for (const TNode& n : nodes)
                b.Chunk(OBJECT_NODE_TAG, [&] {
                    b.Chunk(NODE_ID, [&] { b.U16(static_cast<uint16_t>(n.id)); });
                    b.Chunk(NODE_HDR, [&] { b.Str(n.name).U16(0).U16(0).U16(static_cast<uint16_t>(n.parent)); });
                    if (*n.instance)
                        b.Chunk(INSTANCE_NAME, [&] { b.Str(n.instance); });
                });
        });
    });
    TLoadedFile f(b.Bytes());
    // B's own ID names A, which has no parent; D and E find theirs; C's parent 7 is absent;
    // F's parent 2 is C; an ID below -1 (G's) is an ID like any other.
    EXPECT_EQ(ParentNames(f.file), (std::vector<std::string>{"", "", "", "A.left", "D", "C", "F", "G"}));
}

TEST(File3DSScale, MaterialsByNameTakeTheFirstOfAnyLetterCase)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(MDATA, [&] {
            WriteMaterial3DS(b, {"Red", {1, 0, 0}, {}, {}, 0, 0, "", ""});
            WriteMaterial3DS(b, {"Blue", {2, 0, 0}, {}, {}, 0, 0, "", ""});
            WriteMaterial3DS(b, {"RED", {3, 0, 0}, {}, {}, 0, 0, "", ""});
            WriteMaterial3DS(b, {"Green", {4, 0, 0}, {}, {}, 0, 0, "", ""});
        });
    });
    TLoadedFile f(b.Bytes());
    TMaterialList& materials = f.file.Materials();
    // Asked in an order where later lookups meet names an earlier one passed over.
    struct TAsk {
        const char* name;
        int ambient;
    };
    for (const TAsk& ask : {TAsk{"blue", 2}, TAsk{"rEd", 1}, TAsk{"GREEN", 4}, TAsk{"Red", 1}, TAsk{"red", 1}}) {
        SCOPED_TRACE(ask.name);
        const TMaterial3DS* m = materials.MaterialByName(ask.name);
        ASSERT_NE(m, nullptr);
        EXPECT_FLOAT_EQ(m->Ambient.r * 255, static_cast<float>(ask.ambient));
    }
    EXPECT_EQ(materials.MaterialByName("Yellow"), nullptr);
    EXPECT_EQ(materials.MaterialByName("green")->Name, "Green");
}

} // namespace
