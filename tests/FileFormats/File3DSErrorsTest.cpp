// What a broken 3DS file's load error says: its fixed sentence first, then a line that
// starts with the file's name and says which chunk or item is wrong and what did not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileFormats/ChunkWriter3DS.h"
#include "FileFormats/Const3DS.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/GLFile3DS.h"
#include "FileFormats/Utils3DS.h"
#include "GLMaterialLibrary.h"
#include "GLVectorFileObjects.h"
#include "support/TempFiles.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// Building the string from iterators keeps zero bytes, which a chunk file is full of; a conversion
// through a C string would stop at the first one.
std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TMeshDesc3DS Triangle()
{
    TMeshDesc3DS mesh;
    mesh.name = "Tri";
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2}};
    return mesh;
}

// A model whose MDATA holds what body writes.
std::string Model(const std::function<void(TChunkWriter3DS&)>& body)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] { b.Chunk(MDATA, [&] { body(b); }); });
    return AsText(b.Bytes());
}

// bytes with the 32-bit little-endian value at offset replaced.
std::string WithU32(std::string bytes, size_t offset, uint32_t value)
{
    // The lowest byte goes first, as chunk sizes are stored: 5000 is 0x1388 and becomes 88 13 00
    // 00. The length stays the same, so the offsets of what follows still hold.
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// One damaged file and the two parts of the message it must raise. The path is left out of cause
// because it is known only once the file has been written to the test's directory.
struct TBrokenFile {
    const char* name;
    std::string bytes;
    const char* sentence;
    // What the line after the sentence says after "<file>: ".
    std::string cause;
};

// The order of the entries matters: TheChunkDatabaseNamesTheFileItWasOpenedFrom picks its cases by
// position, so a new case belongs at the end.
std::vector<TBrokenFile> BrokenFiles()
{
    const std::string good = Model([](TChunkWriter3DS& b) { WriteMesh3DS(b, Triangle()); });
    // M3DMAGIC header 0..5, MDATA header 6..11, NAMED_OBJECT at 12 with "Tri\0", N_TRI_OBJECT
    // at 22, POINT_ARRAY at 28.
    const size_t pointArray = 28;
    std::string deep;
    {
        // Begin and End are called by hand because the nesting is a loop. The 70 MDATA chunks and
        // the root need 71 calls of End. With nothing but 6-byte headers, the first chunk below
        // the 64 permitted ones starts at 64 * 6 = 384, the position in the expected message.
        TChunkWriter3DS b;
        b.Begin(M3DMAGIC);
        for (int i = 0; i < 70; ++i)
            b.Begin(MDATA);
        for (int i = 0; i <= 70; ++i)
            b.End();
        deep = AsText(b.Bytes());
    }
    TMeshDesc3DS badFace = Triangle();
    badFace.faces = {{0, 1, 2}, {0, 9, 2}};
    TMeshDesc3DS badGroup = Triangle();
    badGroup.groups = {{"Grey", {0, 5}}};
    TMeshDesc3DS unknownMaterial = Triangle();
    unknownMaterial.groups = {{"Nowhere", {0}}};
    // Offset 8 in the size cases is the size field of MDATA, two bytes into its header at 6. In
    // points-cut the count at 28 + 6 = 34 becomes 0x64, or 100 points of 12 bytes: 1,200 bytes
    // wanted from byte 36, where the three real points end at 72.
    return {
        {"empty.3ds", "", Err3DSInvalidChunk, "the chunk header at byte 0 needs 6 bytes, the file ends at byte 0"},
        {"truncated.3ds", good.substr(0, 40), Err3DSInvalidChunk,
         "chunk 0x4D4D at byte 0 claims " + std::to_string(good.size()) + " bytes, the file holds 40"},
        {"child-too-big.3ds", WithU32(good, 8, 5000), Err3DSInvalidChunk,
         "chunk 0x3D3D at byte 6 claims 5,000 bytes, its parent ends at byte " + std::to_string(good.size())},
        {"child-too-small.3ds", WithU32(good, 8, 2), Err3DSInvalidChunk,
         "chunk 0x3D3D at byte 6 claims 2 bytes, less than its own 6-byte header"},
        {"name-unterminated.3ds",
         Model([](TChunkWriter3DS& b) { b.Chunk(NAMED_OBJECT, [&] { b.U8('A').U8('B'); }); }), Err3DSInvalidChunk,
         "chunk 0x4000 at byte 12: the string at byte 18 has no terminator before the chunk ends "
         "at byte 20"},
        {"points-cut.3ds",
         good.substr(0, pointArray + 6) + std::string("\x64\x00", 2) + good.substr(pointArray + 8),
         Err3DSInvalidChunk,
         "chunk 0x4110 at byte 28: its data needs 1,200 bytes at byte 36, the chunk ends at byte 72"},
        {"too-deep.3ds", deep, Err3DSInvalidChunk, "chunk 0x3D3D at byte 384 lies deeper than 64 chunks"},
        {"bad-face.3ds", Model([&](TChunkWriter3DS& b) { WriteMesh3DS(b, badFace); }), Err3DSInvalidChunk,
         "mesh \"Tri\": face 1 refers to vertex 9 of 3"},
        {"bad-group.3ds", Model([&](TChunkWriter3DS& b) {
             // The material is defined so that the group's name resolves and face 5, in a mesh of
             // one face, is the sole fault.
             WriteMaterial3DS(b, {"Grey", {}, {}, {}, 0, 0, "", ""});
             WriteMesh3DS(b, badGroup);
         }),
         Err3DSInvalidChunk, "mesh \"Tri\": the face group of material \"Grey\" refers to face 5 of 1"},
        {"odd-material.3ds", Model([&](TChunkWriter3DS& b) {
             b.Chunk(MAT_ENTRY, [&] {
                 b.Chunk(MAT_NAME, [&] { b.Str("Grey"); });
                 // Three headers end at 18, the MAT_NAME header at 24 and "Grey" with its
                 // terminator at 29, which is where the message places this chunk.
                 b.Chunk(0xA999, [&] { b.U8(1); });
             });
             // This changes the shared description. It does not disturb the bad-group case,
             // because the entries of a braced list are evaluated in order and that file's bytes
             // are already written.
             badGroup.groups = {{"Grey", {0}}};
             WriteMesh3DS(b, badGroup);
         }),
         Err3DSInvalidChunk, "chunk 0xA999 at byte 29 is not a part of a material"},
        {"not-3ds.3ds", "no model in here", Err3DSNoMainChunk,
         "chunk 0x6F6E at byte 0 is no model, material library or project"},
        {"no-material.3ds", Model([&](TChunkWriter3DS& b) { WriteMesh3DS(b, unknownMaterial); }),
         "A face group names the material \"Nowhere\", which the file does not define.",
         "the file defines 0 materials, none of that name"},
    };
}

TEST(File3DSErrors, EachBrokenFileNamesItselfAndTheCause)
{
    const TTempDir dir;
    for (const TBrokenFile& c : BrokenFiles()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        const std::string detail = path + ": " + c.cause;
        // The form gets a material library because the face groups of a mesh refer to materials by
        // name. Both objects are new for each case, so nothing carries over from a load that
        // failed halfway.
        TGLMaterialLibrary library(nullptr);
        TGLFreeForm form(nullptr);
        form.SetMaterialLibrary(&library);
        try {
            form.LoadFromFile(path);
            ADD_FAILURE() << "nothing raised";
        } catch (const E3DSError& e) {
            EXPECT_EQ(e.Message(), std::string(c.sentence) + "\n" + detail);
        }
    }
}

TEST(File3DSErrors, TheChunkDatabaseNamesTheFileItWasOpenedFrom)
{
    const TTempDir dir;
    // Opening the database alone reads the chunk tree but no mesh or material, so cases such as
    // bad-face, whose chunks are well formed, would raise nothing here.
    const std::vector<TBrokenFile> files = BrokenFiles();
    // The cases whose fault lies in the chunk tree itself, found before any record is read.
    for (const TBrokenFile& c : {files[0], files[1], files[2], files[3], files[6]}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name, c.bytes);
        try {
            TFile3DS::CreateFromFile(path);
            ADD_FAILURE() << "nothing raised";
        } catch (const E3DSError& e) {
            EXPECT_EQ(e.Message(), std::string(c.sentence) + "\n" + path + ": " + c.cause);
        }
    }
}

} // namespace
