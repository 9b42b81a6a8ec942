// The 3D Studio vector-file format: one mesh object per visible triangle mesh of the file,
// with per-vertex normals split along the smoothing groups, one face group per material
// group, and library materials (and light-map materials) made from the file's materials.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "GLVectorFileObjects.h"

namespace vornek {

class TMaterialList;

// Reads a 3D Studio file into the mesh objects of the base mesh that owns it.
class TGL3DSVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;

    static TDataFileCapabilities Capabilities() { return dfcRead; }
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override;

    // Appends the file's meshes to the owner's mesh objects. Reader errors end the import;
    // mesh objects made before stay.
    void LoadFromStream(TStream& stream) override;

    // The library material name for a material of the file (which must exist in it: an
    // assertion otherwise), adding a library material made from it when the owner's
    // MaterialLibrary has none of that name. Empty without a MaterialLibrary.
    std::string ResolveMaterial(TMaterialList& materials, const std::string& name);
    // Index in the owner's LightmapLibrary of the material for the self-illumination map of
    // the file's material name, added when absent; -1 without a library or map.
    int32_t ResolveLightMap(TMaterialList& materials, const std::string& name);

private:
    // Set while importing a mesh once one of its groups has a light map.
    bool lightmapped_ = false;
};

// Registers "3ds" ("3D Studio files") and "prj" ("3D Studio project files") once, however
// often it is called.
bool RegisterGL3DSVectorFile();

// A program that includes this header has the formats registered at start.
inline const bool GL3DSVectorFileRegistered = RegisterGL3DSVectorFile();

} // namespace vornek
