// The glTF 2.0 vector-file format, as JSON (.gltf, with data-URI or external buffers) or as
// one binary file (.glb): one mesh object per mesh a node of the scene places, its vertices
// moved by the node's transforms, one face group per triangle primitive, and library
// materials made from the file's materials (base colour and its texture, alpha mode,
// double-sided). Into an actor, also the skins, morph targets and animations. What the mesh
// objects cannot hold is passed over and noted on the owner.
#pragma once

#include <memory>
#include <string>

#include "GLVectorFileObjects.h"

namespace vornek {

// Reads a glTF 2.0 file into the mesh objects of the base mesh that owns it.
//
// The scene read is the file's default scene, or else every node that is no other node's
// child. Triangle strips and fans become triangles; points and lines are left out. A
// primitive without normals gets flat ones (its vertices are then split per triangle).
// Texture coordinates are the first set, turned to OpenGL's bottom-up rows.
//
// Every accessor, buffer view, image and index is checked against the data it points
// into before anything is read from it; a file that fails a check raises
// EInvalidVectorFile saying what is wrong. Cameras and extensions other than texture
// transforms do not fail the load: each kind is named once through the owner's
// NoteIgnoredFeature.
//
// When the owner is a TGLActor (it names itself as the file's Actor) and the file has skins
// or animations, the actor's skeleton and keyed animations are replaced: every skin joint
// becomes a bone (the first skin's joint indices are its bone indices), and so does every
// node above a joint; the nodes' local transforms are the rest pose, frame 0. A skinned mesh becomes a TSkeletonMeshObject in
// the space its joints place it in (its own node's transform does not apply), a mesh with
// morph targets a TMorphableMeshObject with the mesh's default weights, and each animation
// a TActorKeyedAnimation whose channels drive bones (translation, rotation, scale) or
// morphed mesh objects (weights). Channels of other nodes, morph targets of skinned meshes
// and, into any other base mesh, skins, morph targets and animations are noted as ignored.
class TGLGLTFVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;

    static TDataFileCapabilities Capabilities() { return dfcRead; }
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override;

    // Appends the file's meshes to the owner's mesh objects. External buffers and images
    // are looked up beside ResourceName (the file's name) through the program's file
    // hooks. Errors end the import; mesh objects made before stay.
    void LoadFromStream(TStream& stream) override;
};

// Registers "gltf" ("glTF 2.0 files") and "glb" ("glTF 2.0 binary files") once, however
// often it is called. The base mesh calls it too, so a program that only links the library
// has the formats.
bool RegisterGLGLTFVectorFile();

// A program that includes this header has the formats registered at start.
inline const bool GLGLTFVectorFileRegistered = RegisterGLGLTFVectorFile();

} // namespace vornek
