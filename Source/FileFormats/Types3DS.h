// Records of the 3DS chunk reader: the chunk tree, the data read from a chunk, and the
// mesh and material records it answers with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vornek {

// A point or vector as a 3DS file stores it (the file's own axes, not yet converted).
struct TPoint3DS {
    float x, y, z;
};

// A colour as a 3DS file stores it: red, green, blue from 0 to 1.
struct TFColor3DS {
    float r, g, b;
};

// A texture coordinate pair of one vertex as a 3DS file stores it.
struct TTexVert3DS {
    float u, v;
};

// One triangle: three vertex indices and the file's edge and wrap flags.
struct TFace3DS {
    uint16_t A, B, C, Flags;
};

// Data read from one chunk; what it holds depends on the tag.
struct TChunkData3DS {
    virtual ~TChunkData3DS() = default;
};

// The chunk's bytes after its header, for tags read as raw data.
struct TRawData3DS : TChunkData3DS {
    std::vector<uint8_t> Bytes;
};

// One NUL-terminated string (names, file names, parent names).
struct TStringData3DS : TChunkData3DS {
    std::string Value;
};

// A fixed layout of numbers and strings, each kept in file order within its kind
// (integers and floats alike in Numbers, exactly representable there).
struct TFieldsData3DS : TChunkData3DS {
    std::vector<double> Numbers;
    std::vector<std::string> Strings;

    float Float(size_t i) const { return static_cast<float>(Numbers.at(i)); }
    int32_t Int(size_t i) const { return static_cast<int32_t>(Numbers.at(i)); }
};

// A counted array: points, vertex flags, texture vertices, faces or smoothing masks.
template <class T>
struct TArrayData3DS : TChunkData3DS {
    std::vector<T> Items;
};

// A material group: the material's name and the indices of its faces.
struct TMshMatGroup3DS : TChunkData3DS {
    std::string MatName;
    std::vector<uint16_t> Faces;
};

// Key header of an animation track: frame, spline flags and the five spline values.
struct TKeyHeader3DS {
    int32_t Time = 0;
    uint16_t RFlags = 0;
    float Tension = 0, Continuity = 0, Bias = 0, EaseTo = 0, EaseFrom = 0;
};

// An animation track: its header, one key header per key and the keys' values in order
// (floats for numeric tracks, names for morph tracks, nothing for hide tracks).
struct TTrackData3DS : TChunkData3DS {
    uint16_t Flags = 0;
    uint32_t Nu1 = 0, Nu2 = 0;
    uint32_t KeyCount = 0;
    std::vector<TKeyHeader3DS> Keys;
    std::vector<float> Values;
    std::vector<std::string> Names;
};

// One chunk of the tree held in memory. The chunk and the ones it links to live in the
// database's chunk pool; the data is read on demand and usually released right after use.
struct TChunk3DS {
    uint16_t Tag = 0;
    uint32_t Size = 0;
    uint32_t Position = 0;
    std::unique_ptr<TChunkData3DS> Data;
    // Next chunk on the same level and first sub-chunk, or none.
    TChunk3DS* Sibling = nullptr;
    TChunk3DS* Children = nullptr;
};

// Owns the chunks of one tree: handed out one at a time from blocks that double in size,
// so a tree of n chunks costs about log n allocations, its chunks lie in the order they
// were read, and memory is first written where a chunk is made. Chunks stay where they
// are until Clear.
class TChunkPool3DS {
public:
    TChunkPool3DS() = default;
    TChunkPool3DS(TChunkPool3DS&& other) noexcept { Swap(other); }
    TChunkPool3DS& operator=(TChunkPool3DS&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Swap(other);
        }
        return *this;
    }
    ~TChunkPool3DS() { Clear(); }

    // A chunk with the defaults, valid until Clear.
    TChunk3DS* New()
    {
        if (used_ == blockSize_)
            Grow();
        return new (blocks_.back() + used_++) TChunk3DS();
    }
    // Destroys every chunk handed out.
    void Clear();
    size_t Count() const { return count_ + used_; }

private:
    void Grow();
    void Swap(TChunkPool3DS& other) noexcept;

    // Blocks of 256, 512, ... chunks; all made but those of the last beyond used_.
    std::vector<TChunk3DS*> blocks_;
    size_t blockSize_ = 0;
    size_t used_ = 0;
    // Chunks in the blocks before the last.
    size_t count_ = 0;
};

// A name and the chunk it names (not owned: the chunk lives in the tree).
struct TChunkListEntry3DS {
    std::string Name;
    TChunk3DS* Chunk = nullptr;
};

// Named chunks collected from the tree (the meshes or the materials of a file), in file order.
struct TChunkList3DS {
    std::vector<TChunkListEntry3DS> List;
    // Of a named-object list: the chunks of the entries that hold a triangle mesh, in order.
    std::vector<TChunk3DS*> Meshes;
    size_t Count() const { return List.size(); }
};

// The chunk tree, the bytes of the file it was read from and the name lists built from it.
struct TDatabase3DS {
    TChunkPool3DS Chunks;
    TChunk3DS* TopChunk = nullptr;
    bool ObjListDirty = true;
    bool MatListDirty = true;
    std::unique_ptr<TChunkList3DS> ObjList;
    std::unique_ptr<TChunkList3DS> MatList;
    // The file's bytes, read in one piece; none while no stream is open.
    std::unique_ptr<uint8_t[]> Bytes;
    uint64_t ByteCount = 0;
    // Told (position, 0) per chunk while the tree is read, when set; not owned.
    const std::function<void(int32_t position, int32_t total)>* Progress = nullptr;
    // The first model-data and keyframer sections of the tree in depth-first order, noted
    // while the tree is read (none when there is none).
    TChunk3DS* FirstMData = nullptr;
    TChunk3DS* FirstKFData = nullptr;
};

// A keyframe node while parent names are assigned; all zero until its header is read.
struct TNodeList {
    int16_t ID = 0;
    uint16_t Tag = 0;
    std::string Name;
    std::string InstStr;
    int16_t ParentID = 0;
};

// The faces of a mesh that one material paints, by their index in the mesh's face list.
struct TObjMat3DS {
    std::string Name;
    std::vector<uint16_t> FaceIndex;
    uint16_t NFaces() const { return static_cast<uint16_t>(FaceIndex.size()); }
};

// How a mesh's texture coordinates were projected (planar, cylindrical, spherical) and
// where: the mapping icon's tiling, centre, scale and orientation.
struct TMapInfo3DS {
    uint16_t MapType = 0;
    float TileX = 0, TileY = 0;
    float CenX = 0, CenY = 0, CenZ = 0;
    float Scale = 0;
    std::array<float, 12> Matrix{};
    float PW = 0, PH = 0, CH = 0;
};

// A triangle mesh as stored in one named object. A default-made record is all zero.
struct TMesh3DS {
    std::string Name;
    bool IsHidden = false, IsVisLofter = false, IsMatte = false, IsNoCast = false, IsFast = false,
         IsNoRcvShad = false, IsFrozen = false;
    std::vector<TPoint3DS> VertexArray;
    std::vector<uint16_t> VFlagArray;
    std::vector<TTexVert3DS> TextArray;
    bool UseMapInfo = false;
    TMapInfo3DS MapInfo;
    std::array<float, 12> LocMatrix{};
    std::vector<TFace3DS> FaceArray;
    // One mask per face, or empty when the mesh has no smoothing groups.
    std::vector<uint32_t> SmoothArray;
    bool UseBoxMap = false;
    std::array<std::string, 6> BoxMapNames;
    uint8_t MeshColor = 0;
    std::vector<TObjMat3DS> MatArray;
    bool UseProc = false;
    std::string ProcName;
    std::vector<uint8_t> ProcData;

    uint16_t NVertices() const { return static_cast<uint16_t>(VertexArray.size()); }
    uint16_t NVFlags() const { return static_cast<uint16_t>(VFlagArray.size()); }
    uint16_t NTextVerts() const { return static_cast<uint16_t>(TextArray.size()); }
    uint16_t NFaces() const { return static_cast<uint16_t>(FaceArray.size()); }
    uint16_t NMats() const { return static_cast<uint16_t>(MatArray.size()); }
    uint32_t ProcSize() const { return static_cast<uint32_t>(ProcData.size()); }
};

// One map or mask of a material. Defaults come from InitBitmap.
struct TBitmap3DS {
    std::string MapName;
    float Percent = 0;
    int32_t Tiling = 0;
    bool IgnoreAlpha = false;
    int32_t Filter = 0;
    float Blur = 0;
    bool Mirror = false, Negative = false;
    float UScale = 0, VScale = 0, UOffset = 0, VOffset = 0, Rotation = 0;
    int32_t Source = 0;
    TFColor3DS Tint1{}, Tint2{}, RedTint{}, GreenTint{}, BlueTint{};
    // Procedural map data.
    std::vector<uint8_t> Data;
    uint32_t DataSize() const { return static_cast<uint32_t>(Data.size()); }
};

// One texture slot of a material (texture, opacity, bump, specular ... map) and its mask.
struct TMapSet3DS {
    TBitmap3DS Map;
    TBitmap3DS Mask;
};

// Automatic cubic reflection settings.
struct TACubic3DS {
    bool UseAuto = false, FirstFrame = false, Flat = false;
    int32_t Size = 0, NthFrame = 0;
};

// The reflection slot of a material: its map, the automatic cubic reflection, its mask.
struct TRMapSet3DS {
    TBitmap3DS Map;
    TACubic3DS AutoMap;
    TBitmap3DS Mask;
};

// A material entry. A default-made record is all zero; InitMaterial sets the defaults.
struct TMaterial3DS {
    std::string Name;
    TFColor3DS Ambient{}, Diffuse{}, Specular{};
    float Shininess = 0, ShinStrength = 0, Blur = 0, Transparency = 0, TransFalloff = 0, SelfIllumPct = 0;
    float WireSize = 0;
    int32_t Shading = 0;
    bool UseBlur = false, UseFall = false, TwoSided = false, SelfIllum = false, Additive = false,
         UseWireAbs = false, FaceMap = false, Soften = false;
    TMapSet3DS Texture, Texture2, Opacity, Bump, SpecMap, ShinMap, IllumMap;
    TRMapSet3DS Reflect;
};

} // namespace vornek
