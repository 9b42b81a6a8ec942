/*
 * Builds a 3DS file in memory as one growing byte vector. Each chunk header first goes out with a
 * zero size, and a stack of size-field offsets lets the closing call fill in the real size once
 * the contents are known, so chunks must close innermost first. The mesh, material and model
 * functions nest chunks through lambdas that append to the same writer, and the finished bytes are
 * copied out at the end.
 */
#include "FileFormats/ChunkWriter3DS.h"

#include <cstring>

#include "FileFormats/Const3DS.h"
#include "Framework/SysUtils.h"

namespace vornek {

TChunkWriter3DS& TChunkWriter3DS::Begin(uint16_t tag)
{
    U16(tag);
    // Taken after the tag, this is the offset of the size field. An offset stays valid when the
    // vector reallocates, where a pointer would not.
    open_.push_back(bytes_.size());
    return U32(0);
}

TChunkWriter3DS& TChunkWriter3DS::End()
{
    VORNEK_ASSERT(!open_.empty());
    const size_t at = open_.back();
    open_.pop_back();
    // The 2 adds back the tag in front of the size field: a chunk begun at offset 0 with 3 payload
    // bytes has at = 2 and 9 bytes written, so its size is 9 - 2 + 2 = 9.
    const uint32_t size = static_cast<uint32_t>(bytes_.size() - at + 2);
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = static_cast<uint8_t>(size >> (8 * i));
    return *this;
}

TChunkWriter3DS& TChunkWriter3DS::Chunk(uint16_t tag, const std::function<void()>& body)
{
    Begin(tag);
    // Calling an empty std::function would throw; without a body the chunk is its six-byte header
    // alone.
    if (body)
        body();
    return End();
}

TChunkWriter3DS& TChunkWriter3DS::U8(uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

TChunkWriter3DS& TChunkWriter3DS::U16(uint16_t v)
{
    U8(static_cast<uint8_t>(v));
    return U8(static_cast<uint8_t>(v >> 8));
}

TChunkWriter3DS& TChunkWriter3DS::U32(uint32_t v)
{
    U16(static_cast<uint16_t>(v));
    return U16(static_cast<uint16_t>(v >> 16));
}

TChunkWriter3DS& TChunkWriter3DS::F32(float v)
{
    uint32_t bits;
    // Copies the bit pattern instead of converting the value, so 1.0f goes out as 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

TChunkWriter3DS& TChunkWriter3DS::Str(const std::string& s)
{
    // No length is stored, so a zero byte inside s would end the string early for a reader.
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return U8(0);
}

std::vector<uint8_t> TChunkWriter3DS::Bytes() const
{
    VORNEK_ASSERT(open_.empty());
    return bytes_;
}

void WriteMesh3DS(TChunkWriter3DS& b, const TMeshDesc3DS& mesh)
{
    b.Chunk(NAMED_OBJECT, [&] {
        b.Str(mesh.name);
        if (mesh.hidden)
            b.Chunk(OBJ_HIDDEN);
        b.Chunk(N_TRI_OBJECT, [&] {
            b.Chunk(POINT_ARRAY, [&] {
                // The count field has 16 bits, which limits a mesh to 65535 points; faces and
                // texture vertices have the same limit.
                b.U16(static_cast<uint16_t>(mesh.points.size()));
                for (const auto& p : mesh.points)
                    b.F32(p[0]).F32(p[1]).F32(p[2]);
            });
            if (!mesh.texVerts.empty())
                b.Chunk(TEX_VERTS, [&] {
                    b.U16(static_cast<uint16_t>(mesh.texVerts.size()));
                    for (const auto& t : mesh.texVerts)
                        b.F32(t[0]).F32(t[1]);
                });
            b.Chunk(FACE_ARRAY, [&] {
                b.U16(static_cast<uint16_t>(mesh.faces.size()));
                for (const auto& f : mesh.faces)
                    b.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
                // Groups and smoothing masks are children of FACE_ARRAY, placed after the face
                // records, so its size covers them too.
                for (const auto& [material, faces] : mesh.groups)
                    b.Chunk(MSH_MAT_GROUP, [&] {
                        b.Str(material).U16(static_cast<uint16_t>(faces.size()));
                        for (uint16_t f : faces)
                            b.U16(f);
                    });
                if (!mesh.smoothing.empty())
                    b.Chunk(SMOOTH_GROUP, [&] {
                        // No count precedes the masks, so a reader has to take their number from
                        // the face count or the chunk size.
                        for (uint32_t mask : mesh.smoothing)
                            b.U32(mask);
                    });
            });
        });
    });
}

void WriteMaterial3DS(TChunkWriter3DS& b, const TMaterialDesc3DS& m)
{
    auto colour = [&](uint16_t tag, const std::array<uint8_t, 3>& c) {
        b.Chunk(tag, [&] { b.Chunk(COLOR_24, [&] { b.U8(c[0]).U8(c[1]).U8(c[2]); }); });
    };
    auto percent = [&](uint16_t tag, int value) {
        b.Chunk(tag, [&] { b.Chunk(INT_PERCENTAGE, [&] { b.U16(static_cast<uint16_t>(value)); }); });
    };
    auto map = [&](uint16_t tag, const std::string& file) {
        if (!file.empty())
            b.Chunk(tag, [&] { b.Chunk(MAT_MAPNAME, [&] { b.Str(file); }); });
    };
    b.Chunk(MAT_ENTRY, [&] {
        b.Chunk(MAT_NAME, [&] { b.Str(m.name); });
        colour(MAT_AMBIENT, m.ambient);
        colour(MAT_DIFFUSE, m.diffuse);
        colour(MAT_SPECULAR, m.specular);
        percent(MAT_SHININESS, m.shininessPercent);
        percent(MAT_SHIN2PCT, m.strengthPercent);
        map(MAT_TEXMAP, m.textureMap);
        map(MAT_SELFIMAP, m.illumMap);
    });
}

std::vector<uint8_t> Model3DS(const std::vector<TMaterialDesc3DS>& materials, const std::vector<TMeshDesc3DS>& meshes)
{
    TChunkWriter3DS b;
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(M3D_VERSION, [&] { b.U32(3); });
        b.Chunk(MDATA, [&] {
            for (const auto& m : materials)
                WriteMaterial3DS(b, m);
            for (const auto& mesh : meshes)
                WriteMesh3DS(b, mesh);
        });
    });
    // Every chunk is closed by now, as Bytes requires. With both lists empty the result is 22
    // bytes: 6 for the root, 10 for the version chunk and 6 for MDATA.
    return b.Bytes();
}

} // namespace vornek
