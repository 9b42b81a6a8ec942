// Writes 3DS chunk files: chunks that nest like brackets, and the named triangle objects and
// materials of a model, with the tags of Const3DS. The data tool and the tests write with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Framework/Classes.h"

namespace vornek {

// Chunks open and close like brackets; closing one writes its size, header included.
class TChunkWriter3DS {
public:
    TChunkWriter3DS& Begin(uint16_t tag);
    TChunkWriter3DS& End();
    // A whole chunk: its header, then whatever body writes.
    TChunkWriter3DS& Chunk(uint16_t tag, const std::function<void()>& body = {});

    TChunkWriter3DS& U8(uint8_t v);
    TChunkWriter3DS& U16(uint16_t v);
    TChunkWriter3DS& U32(uint32_t v);
    TChunkWriter3DS& F32(float v);
    TChunkWriter3DS& Str(const std::string& s);

    // Offset of the next byte written.
    size_t Offset() const { return bytes_.size(); }
    // The bytes written so far; every chunk must be closed.
    std::vector<uint8_t> Bytes() const;
    TMemoryStream Stream() const { return TMemoryStream(Bytes()); }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

// The parts of a triangle mesh as a named object writes them.
struct TMeshDesc3DS {
    std::string name;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<uint16_t, 3>> faces;
    // Material name and the faces of the group.
    std::vector<std::pair<std::string, std::vector<uint16_t>>> groups;
    // One mask per face, or none.
    std::vector<uint32_t> smoothing;
    std::vector<std::array<float, 2>> texVerts;
    bool hidden = false;
};

// A NAMED_OBJECT holding an N_TRI_OBJECT.
void WriteMesh3DS(TChunkWriter3DS& b, const TMeshDesc3DS& mesh);

// A MAT_ENTRY with a name, byte colours, percentages and optionally a texture and a
// self-illumination map.
struct TMaterialDesc3DS {
    std::string name;
    std::array<uint8_t, 3> ambient{}, diffuse{}, specular{};
    int shininessPercent = 0, strengthPercent = 0;
    std::string textureMap, illumMap;
};
void WriteMaterial3DS(TChunkWriter3DS& b, const TMaterialDesc3DS& material);

// A whole model file: materials and meshes under MDATA.
std::vector<uint8_t> Model3DS(const std::vector<TMaterialDesc3DS>& materials, const std::vector<TMeshDesc3DS>& meshes);

} // namespace vornek
