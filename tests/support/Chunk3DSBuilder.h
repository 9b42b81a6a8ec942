// Writes small 3DS chunk files for the reader and import tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Framework/Classes.h"

// Chunks open and close like brackets; closing one writes its size, header included.
class TChunkBuilder3DS {
public:
    TChunkBuilder3DS& Begin(uint16_t tag);
    TChunkBuilder3DS& End();
    // A whole chunk: its header, then whatever body writes.
    TChunkBuilder3DS& Chunk(uint16_t tag, const std::function<void()>& body = {});

    TChunkBuilder3DS& U8(uint8_t v);
    TChunkBuilder3DS& U16(uint16_t v);
    TChunkBuilder3DS& U32(uint32_t v);
    TChunkBuilder3DS& F32(float v);
    TChunkBuilder3DS& Str(const std::string& s);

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
void WriteMesh3DS(TChunkBuilder3DS& b, const TMeshDesc3DS& mesh);

// A MAT_ENTRY with a name, byte colours, percentages and optionally a texture and a
// self-illumination map.
struct TMaterialDesc3DS {
    std::string name;
    std::array<uint8_t, 3> ambient{}, diffuse{}, specular{};
    int shininessPercent = 0, strengthPercent = 0;
    std::string textureMap, illumMap;
};
void WriteMaterial3DS(TChunkBuilder3DS& b, const TMaterialDesc3DS& material);

// Runs the data generator next to the test program into directory; answers the path of
// the skeleton model it writes, or an empty string when it failed.
std::string GenerateSkeletonFile(const std::string& directory);

// A whole model file: materials and meshes under MDATA.
std::vector<uint8_t> Model3DS(const std::vector<TMaterialDesc3DS>& materials, const std::vector<TMeshDesc3DS>& meshes);
