/*
 * Serialises a model into the nested chunks of a 3DS file, held in a byte buffer. A chunk writer
 * appends little-endian values and keeps a stack of open chunks, whose sizes are filled in as they
 * close, so each Begin needs its End in nesting order. Materials come first, then meshes, then one
 * keyframe node per mesh. Names tie the sections together: face groups refer to materials by name,
 * and nodes refer to meshes the same way.
 */
#include "Writer3DS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Framework/SysUtils.h"
#include "SkeletonModel.h"

namespace {

enum : uint16_t {
    M3DMAGIC = 0x4D4D,
    M3D_VERSION = 0x0002,
    MDATA = 0x3D3D,
    MESH_VERSION = 0x3D3E,
    MASTER_SCALE = 0x0100,
    COLOR_24 = 0x0011,
    INT_PERCENTAGE = 0x0030,
    MAT_ENTRY = 0xAFFF,
    MAT_NAME = 0xA000,
    MAT_AMBIENT = 0xA010,
    MAT_DIFFUSE = 0xA020,
    MAT_SPECULAR = 0xA030,
    MAT_SHININESS = 0xA040,
    MAT_SHIN2PCT = 0xA041,
    MAT_TRANSPARENCY = 0xA050,
    MAT_SHADING = 0xA100,
    NAMED_OBJECT = 0x4000,
    N_TRI_OBJECT = 0x4100,
    POINT_ARRAY = 0x4110,
    FACE_ARRAY = 0x4120,
    MSH_MAT_GROUP = 0x4130,
    SMOOTH_GROUP = 0x4150,
    MESH_MATRIX = 0x4160,
    KFDATA = 0xB000,
    OBJECT_NODE_TAG = 0xB002,
    KFSEG = 0xB008,
    KFCURTIME = 0xB009,
    KFHDR = 0xB00A,
    NODE_HDR = 0xB010,
    PIVOT = 0xB013,
    NODE_ID = 0xB030,
};

// Chunks are opened and closed like brackets; closing one writes its size, header included.
class TChunkWriter {
public:
    void Begin(uint16_t tag)
    {
        U16(tag);
        // Remembers where the size field starts, as an index because the buffer may move while it
        // grows; the zero holds the place until End.
        open_.push_back(bytes_.size());
        U32(0);
    }
    void End()
    {
        Assert(!open_.empty());
        const size_t at = open_.back();
        open_.pop_back();
        // The size field starts 2 bytes into the chunk, after the tag, hence the + 2. An empty
        // chunk at offset 0 has at = 2 and 6 bytes written: 6 - 2 + 2 = 6.
        const uint32_t size = static_cast<uint32_t>(bytes_.size() - at + 2);
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    void U8(uint8_t v) { bytes_.push_back(v); }
    // Keeps only the low 16 bits, low byte first; callers must check larger counts themselves.
    void U16(uint32_t v)
    {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F32(float f)
    {
        uint32_t v;
        // Copies the bit pattern, so the float goes through U32 and gets the same byte order as
        // integers.
        std::memcpy(&v, &f, sizeof v);
        U32(v);
    }
    void Str(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        U8(0);
    }
    std::vector<uint8_t> Finish()
    {
        // A chunk still open would leave a zero size behind.
        Assert(open_.empty());
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

void Color(TChunkWriter& w, uint16_t tag, const TVector3b& c)
{
    w.Begin(tag);
    w.Begin(COLOR_24);
    for (uint8_t v : c)
        w.U8(v);
    w.End();
    w.End();
}

void Percent(TChunkWriter& w, uint16_t tag, int percent)
{
    w.Begin(tag);
    w.Begin(INT_PERCENTAGE);
    w.U16(static_cast<uint16_t>(percent));
    w.End();
    w.End();
}

void Material(TChunkWriter& w, const TModelMaterial& m)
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

void Bounds(const TModelMesh& mesh, TAffineVector& low, TAffineVector& high)
{
    // Starts from the first vertex, so the mesh must not be empty.
    low = high = mesh.vertices.front();
    for (const TAffineVector& v : mesh.vertices)
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], v[i]);
            high[i] = std::max(high[i], v[i]);
        }
}

void Mesh(TChunkWriter& w, const TModelMesh& mesh, const std::vector<TModelMaterial>& materials)
{
    // Counts and face indices are stored in 16 bits; those of a larger mesh would be cut silently.
    AssertMsg(mesh.vertices.size() < 65536 && mesh.faces.size() < 65536, "Mesh too large for a 3DS file");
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
    // The vertices above stay in world coordinates; the frame is written beside them and not
    // applied.
    w.Begin(MESH_MATRIX);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : axes)
        w.F32(f);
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
    // Material groups and smoothing masks are nested in FACE_ARRAY, so that chunk stays open until
    // both are written.
    for (size_t m = 0; m < materials.size(); ++m) {
        std::vector<uint16_t> group;
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            if (mesh.faces[i].material == static_cast<int>(m))
                group.push_back(static_cast<uint16_t>(i));
        // A material unused by the mesh gets no group, as with BoneShadow outside the skull.
        if (group.empty())
            continue;
        w.Begin(MSH_MAT_GROUP);
        w.Str(materials[m].name);
        w.U16(static_cast<uint16_t>(group.size()));
        for (uint16_t i : group)
            w.U16(i);
        w.End();
    }
    // One mask per face, in face order and without a count of its own, so a reader relies on the
    // face count above.
    w.Begin(SMOOTH_GROUP);
    for (const TModelFace& f : mesh.faces)
        w.U32(f.smoothing);
    w.End();
    w.End(); // FACE_ARRAY

    w.End(); // N_TRI_OBJECT
    w.End(); // NAMED_OBJECT
}

void Keyframes(TChunkWriter& w, const TModel& model)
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
    for (size_t i = 0; i < model.meshes.size(); ++i) {
        w.Begin(OBJECT_NODE_TAG);
        w.Begin(NODE_ID);
        // The node's number is the mesh's index, which equals its place among the meshes in the
        // file.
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
    TChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(M3D_VERSION);
    w.U32(3);
    w.End();
    w.Begin(MDATA);
    w.Begin(MESH_VERSION);
    w.U32(3);
    w.End();
    // Materials go ahead of the meshes, so a name is defined before a face group uses it.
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
    return w.Finish();
}
