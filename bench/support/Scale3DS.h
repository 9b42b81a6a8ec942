// Files whose cost lies in their count of objects or keyframer nodes: one one-triangle
// object per item, each in the same material, and optionally one object node per object,
// either all at the top (flat) or each the child of the one before (chained). Shared by
// the scale benchmark and the tests that check the reader on such files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FileFormats/ChunkWriter3DS.h"
#include "FileFormats/Const3DS.h"

namespace vornek {

enum class TScaleNodes3DS { None, Flat, Chained };

inline std::vector<uint8_t> ScaleFile3DS(int objects, TScaleNodes3DS nodes)
{
    TChunkWriter3DS b;
    const auto name = [](int i) { return "Obj" + std::to_string(i); };
    b.Chunk(M3DMAGIC, [&] {
        b.Chunk(M3D_VERSION, [&] { b.U32(3); });
        b.Chunk(MDATA, [&] {
            WriteMaterial3DS(b, {"Grey", {80, 80, 80}, {160, 160, 160}, {255, 255, 255}, 30, 10, "", ""});
            for (int i = 0; i < objects; ++i) {
                // Spread on a grid, so an octree over the scene has something to divide.
                const float x = static_cast<float>(i % 300), z = static_cast<float>(i / 300);
                TMeshDesc3DS mesh;
                mesh.name = name(i);
                mesh.points = {{x, 0, z}, {x + 0.5f, 0, z}, {x, 0.5f, z + 0.5f}};
                mesh.faces = {{0, 1, 2}};
                mesh.groups = {{"Grey", {0}}};
                mesh.smoothing = {1};
                WriteMesh3DS(b, mesh);
            }
        });
        if (nodes == TScaleNodes3DS::None)
            return;
        b.Chunk(KFDATA, [&] {
            b.Chunk(KFHDR, [&] { b.U16(5).Str("scale").U32(100); });
            for (int i = 0; i < objects; ++i)
                b.Chunk(OBJECT_NODE_TAG, [&] {
                    b.Chunk(NODE_ID, [&] { b.U16(static_cast<uint16_t>(i)); });
                    const int parent = nodes == TScaleNodes3DS::Chained ? i - 1 : -1;
                    b.Chunk(NODE_HDR, [&] { b.Str(name(i)).U16(0).U16(0).U16(static_cast<uint16_t>(parent)); });
                    b.Chunk(PIVOT, [&] { b.F32(0).F32(0).F32(0); });
                });
        });
    });
    return b.Bytes();
}

} // namespace vornek
