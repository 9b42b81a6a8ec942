// The Wavefront OBJ vector-file format: one mesh object per object or group of the file,
// one face group per material used in it, polygons fan-triangulated, and library
// materials made from the file's MTL material libraries.
#pragma once

#include <memory>
#include <string>

#include "GLVectorFileObjects.h"

namespace vornek {

class TGLLibMaterial;
struct TOBJModel;

// Reads an OBJ file (and the MTL files it names, found beside it) into the mesh objects of
// the base mesh that owns it. Every mesh vertex is one distinct combination of position,
// texture coordinate and normal the faces use; faces without normals get their flat normal.
class TGLOBJVectorFile : public TVectorFile {
public:
    explicit TGLOBJVectorFile(TGLBaseMesh* owner);
    explicit TGLOBJVectorFile(TPersistent* owner);
    ~TGLOBJVectorFile() override;

    static TDataFileCapabilities Capabilities() { return dfcRead; }
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override;

    // Appends the file's meshes to the owner's mesh objects; points, lines and free-form
    // geometry are skipped and noted with the owner's NoteIgnoredFeature. A malformed file
    // raises EInvalidVectorFile "line <n>: <what is wrong>" before any mesh object is made.
    void LoadFromStream(TStream& stream) override;

    // The library material name for a material the file uses, adding a library material
    // made from its MTL entry (Kd and d as diffuse colour, d < 1 blending for transparency,
    // map_Kd as texture) when the owner's MaterialLibrary has none of that name. Empty
    // without a MaterialLibrary.
    std::string ResolveMaterial(const std::string& name);

    // Where a file the model names (a texture, a material library) is: beside the model,
    // also under another letter case, else the name as written.
    std::string FindBeside(const std::string& name) const;

private:
    void ReadMaterialLibraries(const TOBJModel& model);
    void BuildMeshes(const TOBJModel& model);

    // The materials of the file's MTL libraries, by name.
    struct TMaterialTable;
    std::unique_ptr<TMaterialTable> materials_;
};

// Registers "obj" ("Wavefront OBJ files") once, however often it is called. The base mesh
// calls it too, so a program that only links the library has the format.
bool RegisterGLOBJVectorFile();

// A program that includes this header has the format registered at start.
inline const bool GLOBJVectorFileRegistered = RegisterGLOBJVectorFile();

} // namespace vornek
