/*
 * Turns a TModel into the bytes of a 3DS file, built in memory as a tree of nested chunks.
 * Write3DS opens the root chunk and hands the same TChunkWriter3DS to Material, Mesh and Keyframes
 * in file order, so the position in that writer is their only shared state. A Begin needs its
 * matching End, because the chunk open at the time becomes the parent of whatever follows. Meshes
 * refer to materials by name, and keyframe nodes refer to meshes by name.
 */
#include "Writer3DS.h"

#include <algorithm>
#include <string>

#include "FileFormats/ChunkWriter3DS.h"
#include "FileFormats/Const3DS.h"
#include "Framework/SysUtils.h"
#include "SkeletonModel.h"

using namespace vornek;

namespace {

void Color(TChunkWriter3DS& w, uint16_t tag, const TVector3b& c)
{
    w.Begin(tag);
    w.Begin(COLOR_24);
    for (uint8_t v : c)
        w.U8(v);
    w.End();
    w.End();
}

// Stores a whole-number percentage as a 16-bit value in a chunk of its own inside tag. The cast
// does not clamp, so callers pass values that already fit.
void Percent(TChunkWriter3DS& w, uint16_t tag, int percent)
{
    w.Begin(tag);
    w.Begin(INT_PERCENTAGE);
    w.U16(static_cast<uint16_t>(percent));
    w.End();
    w.End();
}

void Material(TChunkWriter3DS& w, const TModelMaterial& m)
{
    w.Begin(MAT_ENTRY);
    w.Begin(MAT_NAME);
    w.Str(m.name);
    w.End();
    Color(w, MAT_AMBIENT, m.ambient);
    Color(w, MAT_DIFFUSE, m.diffuse);
    Color(w, MAT_SPECULAR, m.specular);
    Percent(w, MAT_SHININESS, m.shininessPercent);
    Percent(w, MAT_SHIN2PCT, m.strengthPercent);
    Percent(w, MAT_TRANSPARENCY, 0);
    w.Begin(MAT_SHADING);
    w.U16(3); // Phong
    w.End();
    w.End();
}

// Grows a box from the first vertex, so the mesh must have at least one. Starting from a vertex
// rather than from zero keeps the origin out of the box when the mesh lies away from it.
void Bounds(const TModelMesh& mesh, TAffineVector& low, TAffineVector& high)
{
    low = high = mesh.vertices.front();
    for (const TAffineVector& v : mesh.vertices)
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], v[i]);
            high[i] = std::max(high[i], v[i]);
        }
}

void Mesh(TChunkWriter3DS& w, const TModelMesh& mesh, const std::vector<TModelMaterial>& materials)
{
    // Vertex and face counts, and the face numbers in material groups, are written as 16-bit
    // values, so 65535 is the largest count that survives the casts below.
    VORNEK_ASSERT_MSG(mesh.vertices.size() < 65536 && mesh.faces.size() < 65536, "Mesh too large for a 3DS file");
    w.Begin(NAMED_OBJECT);
    w.Str(mesh.name);
    w.Begin(N_TRI_OBJECT);

    w.Begin(POINT_ARRAY);
    w.U16(static_cast<uint16_t>(mesh.vertices.size()));
    for (const TAffineVector& v : mesh.vertices)
        for (float f : v)
            w.F32(f);
    w.End();

    // The object's frame: world axes with its origin at the centre of its bounds.
    TAffineVector low, high;
    Bounds(mesh, low, high);
    w.Begin(MESH_MATRIX);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : axes)
        w.F32(f);
    // The last three of the matrix's twelve floats are its origin. Bounds from (-2, 0, -1) to (4,
    // 10, 1) give (1, 5, 0).
    for (int i = 0; i < 3; ++i)
        w.F32((low[i] + high[i]) / 2);
    w.End();

    w.Begin(FACE_ARRAY);
    w.U16(static_cast<uint16_t>(mesh.faces.size()));
    for (const TModelFace& f : mesh.faces) {
        w.U16(f.a);
        w.U16(f.b);
        w.U16(f.c);
        w.U16(7); // all three edges visible
    }
    // One pass over the faces per material collects the numbers of the faces that use it. Faces
    // with materials 0, 1, 0 give group 0 the faces 0 and 2, and group 1 the face 1. A material no
    // face uses gets no group, and a face whose index is outside the list lands in none.
    for (size_t m = 0; m < materials.size(); ++m) {
        std::vector<uint16_t> group;
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            if (mesh.faces[i].material == static_cast<int>(m))
                group.push_back(static_cast<uint16_t>(i));
        if (group.empty())
            continue;
        w.Begin(MSH_MAT_GROUP);
        w.Str(materials[m].name);
        w.U16(static_cast<uint16_t>(group.size()));
        for (uint16_t i : group)
            w.U16(i);
        w.End();
    }
    // No count is written here: there is one mask per face, in the order of the face list above,
    // so both loops must walk the faces alike.
    w.Begin(SMOOTH_GROUP);
    for (const TModelFace& f : mesh.faces)
        w.U32(f.smoothing);
    w.End();
    w.End(); // FACE_ARRAY

    w.End(); // N_TRI_OBJECT
    w.End(); // NAMED_OBJECT
}

void Keyframes(TChunkWriter3DS& w, const TModel& model)
{
    const uint32_t frames = 100;
    w.Begin(KFDATA);
    w.Begin(KFHDR);
    w.U16(5);
    w.Str("skeleton");
    w.U32(frames);
    w.End();
    w.Begin(KFSEG);
    w.U32(0);
    w.U32(frames);
    w.End();
    w.Begin(KFCURTIME);
    w.U32(0);
    w.End();
    // A node is tied to its object by the mesh name, which must match the one Mesh wrote; its
    // number is the mesh's index.
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        w.Begin(OBJECT_NODE_TAG);
        w.Begin(NODE_ID);
        w.U16(static_cast<uint16_t>(i));
        w.End();
        w.Begin(NODE_HDR);
        w.Str(model.meshes[i].name);
        w.U16(0);
        w.U16(0);
        w.U16(0xFFFF); // no parent
        w.End();
        w.Begin(PIVOT);
        for (int k = 0; k < 3; ++k)
            w.F32(0);
        w.End();
        w.End();
    }
    w.End();
}

} // namespace

std::vector<uint8_t> Write3DS(const TModel& model)
{
    TChunkWriter3DS w;
    w.Begin(M3DMAGIC);
    w.Begin(M3D_VERSION);
    w.U32(3);
    w.End();
    w.Begin(MDATA);
    w.Begin(MESH_VERSION);
    w.U32(3);
    w.End();
    for (const TModelMaterial& m : model.materials)
        Material(w, m);
    w.Begin(MASTER_SCALE);
    w.F32(1);
    w.End();
    for (const TModelMesh& mesh : model.meshes)
        Mesh(w, mesh, model.materials);
    w.End(); // MDATA
    Keyframes(w, model);
    w.End(); // M3DMAGIC
    return w.Bytes();
}
