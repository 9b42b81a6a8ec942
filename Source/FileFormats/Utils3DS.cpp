/*
 * Turns the bytes of a 3DS file into a tree of tagged chunks, and the chunks into meshes,
 * materials and node headers. ReadChildren walks headers only: LayoutOf tells how many bytes
 * precede a chunk's sub-chunks, and the walk recurses from there. Data is decoded later, either
 * into chunk.Data by ReadData or straight into a caller's record through a TChunkCursor, which
 * checks its reads against the chunk's end. The Take functions hand a value over and drop the
 * chunk's decoded copy, since the file's bytes stay in the database. Object and material lists are
 * rebuilt when their dirty flag is set, so the tree must be read before they are asked for.
 */
#include "FileFormats/Utils3DS.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstring>
#include <new>
#include <type_traits>

#include "FileFormats/Const3DS.h"
#include "Framework/Classes.h"

namespace vornek {

namespace {

// The message is the general invalid-chunk text, a line break, then the detail, so the detail has
// to read as a line of its own.
[[noreturn]] void Corrupt(const std::string& detail)
{
    throw E3DSError(std::string(Err3DSInvalidChunk) + "\n" + detail);
}

// Little-endian values at p.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened before its shift because p[3] promotes to a signed int, where a byte of
// 0x80 or more shifted by 24 does not fit. The bytes 00 00 00 80 give 0x80000000.
uint32_t LoadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
float LoadF32(const uint8_t* p)
{
    const uint32_t bits = LoadU32(p);
    float f;
    // Copying the bits is the defined way to view an integer as a float. A pointer cast would
    // break the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads little-endian values of one chunk from the file's bytes inside one window
// [position, end). Any read past the window's end is a corrupt chunk, reported with the
// chunk's tag and position and what did not fit.
class TChunkCursor {
public:
    // position must not exceed end: Left() subtracts them unsigned, and a reversed window would
    // look almost endless. DataCursor ensures this by refusing sizes below the header's.
    TChunkCursor(const uint8_t* bytes, uint64_t position, uint64_t end, uint16_t tag, uint64_t chunkPosition)
        : bytes_(bytes), pos_(position), end_(end), tag_(tag), chunk_(chunkPosition)
    {
    }

    uint64_t Pos() const { return pos_; }
    uint64_t Left() const { return end_ - pos_; }
    // Compares with what is left instead of adding count to the position, so that a huge count
    // cannot wrap the sum and pass.
    void Need(uint64_t count, const char* what = "its data") const
    {
        if (count > Left())
            Short(count, what);
    }
    // Raises the invalid-chunk error for this chunk, the detail after its name.
    [[noreturn]] void Fail(const std::string& detail) const { Corrupt(ChunkText3DS(tag_, chunk_) + detail); }
    void Skip(uint64_t count)
    {
        Need(count);
        pos_ += count;
    }

    uint8_t U8() { return *Take(1); }
    uint16_t U16() { return LoadU16(Take(2)); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() { return LoadU32(Take(4)); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return LoadF32(Take(4)); }
    // A NUL-terminated string; its terminator must lie inside the window.
    std::string Str()
    {
        std::string text;
        StrInto(text);
        return text;
    }
    // The same into out, whose storage is kept where it is large enough.
    void StrInto(std::string& out)
    {
        const uint8_t* start = bytes_ + pos_;
        // An empty window is not searched at all; it counts as a missing terminator and fails just
        // below.
        const void* nul = Left() ? std::memchr(start, 0, Left()) : nullptr;
        if (!nul)
            Fail(": the string at byte " + Grouped3DS(pos_) + " has no terminator before the chunk ends at byte " +
                 Grouped3DS(end_));
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - start);
        // The position moves past the terminator too, so the next field starts right after it. For
        // "Box" and its NUL the cursor advances 4 bytes, while the text keeps 3.
        pos_ += length + 1;
        out.assign(reinterpret_cast<const char*>(start), length);
    }
    // The next count bytes, valid while the file's bytes are.
    const uint8_t* Span(uint64_t count) { return Take(count); }
    void Bytes(std::vector<uint8_t>& out, uint64_t count)
    {
        // Checked before the resize, so that a false count ends as a corrupt chunk and not as a
        // huge allocation. Read checks again, which costs only a compare.
        Need(count);
        out.resize(count);
        Read(out.data(), count);
    }
    void Read(void* out, uint64_t count)
    {
        Need(count);
        // The data pointer of an empty vector may be null, which memcpy does not accept even for
        // zero bytes.
        if (count == 0)
            return;
        std::memcpy(out, bytes_ + pos_, count);
        pos_ += count;
    }

private:
    // Kept out of line, so that every field read stays a compare and a load.
    [[noreturn]] __attribute__((noinline, cold)) void Short(uint64_t count, const char* what) const
    {
        Fail(Format(": %s needs ", what) + Grouped3DS(count) + " bytes at byte " + Grouped3DS(pos_) +
             ", the chunk ends at byte " + Grouped3DS(end_));
    }

    // All the fixed-size reads go through here. The check comes before the position moves, so a
    // failed read leaves the cursor where the error message says it is. The pointer returned
    // points into the file's bytes and owns nothing.
    const uint8_t* Take(uint64_t count)
    {
        Need(count);
        const uint8_t* p = bytes_ + pos_;
        pos_ += count;
        return p;
    }

    const uint8_t* bytes_;
    uint64_t pos_, end_;
    uint16_t tag_;
    uint64_t chunk_;
};

// The chunk's bytes after its header. Chunks of the tree lie within their parents; this
// also holds a root of another kind, whose size is never checked, to the file.
TChunkCursor DataCursor(TDatabase3DS& db, const TChunk3DS& chunk)
{
    if (!db.Bytes)
        throw E3DSError(Err3DSNoDatabase);
    // Widened to 64 bits before adding: a position of 0xFFFFFFF0 with a size of 0x20 would wrap to
    // 0x10 in 32 bits and pass the check against the file's length.
    const uint64_t end = uint64_t(chunk.Position) + chunk.Size;
    const uint64_t available = db.ByteCount;
    if (chunk.Size < ChunkHeaderSize3DS || end > available)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) + " claims " + Grouped3DS(chunk.Size) +
                " bytes, the file ends at byte " + Grouped3DS(available));
    return TChunkCursor(db.Bytes.get(), uint64_t(chunk.Position) + ChunkHeaderSize3DS, end, chunk.Tag,
                        chunk.Position);
}

// Layouts are written as fields, each an optional repeat count and a letter:
// b byte, h 16-bit signed, H 16-bit unsigned, i 32-bit signed, f float, s string.
// Reads them into out, or skips them when out is none.
void ReadFields(TChunkCursor& c, const char* layout, TFieldsData3DS* out)
{
    // Each turn takes one field off the layout. "3fi" gives repeat 3 with kind f, then repeat 0
    // with kind i, which is raised to 1 below. An empty layout reads nothing.
    for (const char* f = layout; *f;) {
        int repeat = 0;
        while (*f >= '0' && *f <= '9')
            repeat = repeat * 10 + (*f++ - '0');
        const char kind = *f++;
        repeat = std::max(repeat, 1);
        // Numbers have a fixed width and are skipped in one step: "12f" skips 48 bytes. A string's
        // length is known only from its terminator, so strings are walked through even when
        // nothing is kept.
        if (!out && kind != 's') {
            c.Skip(uint64_t(repeat) * (kind == 'b' ? 1 : kind == 'h' || kind == 'H' ? 2 : 4));
            continue;
        }
        for (int i = 0; i < repeat; ++i) {
            // A double holds each of the 8, 16 and 32-bit integers and the 32-bit floats exactly,
            // so one list can serve them all.
            double number = 0;
            switch (kind) {
            case 'b': number = c.U8(); break;
            case 'h': number = c.I16(); break;
            case 'H': number = c.U16(); break;
            case 'i': number = c.I32(); break;
            case 'f': number = c.F32(); break;
            case 's': {
                std::string text = c.Str();
                if (out)
                    out->Strings.push_back(std::move(text));
                // Goes on with the repeat loop and so passes over the push to Numbers. Strings and
                // numbers are therefore indexed apart: for "hsi" the h is number 0, the i is
                // number 1 and the text is string 0.
                continue;
            }
            default: VORNEK_ASSERT(false);
            }
            if (out)
                out->Numbers.push_back(number);
        }
    }
}

// Selects the branch of ReadDataRecord, and with it the record type in chunk.Data that DataOf
// later casts to. A new kind needs a branch there, or its chunks get no data.
enum TDataKind3DS {
    dkNone,
    dkRaw,
    dkString,
    dkFields,
    dkViewTop,  // width then target; kept as target, width
    dkViewUser, // four angles then target; kept as target, angles
    dkPoints,
    dkVertexFlags,
    dkTexVerts,
    dkFaces,
    dkMatGroup,
    dkSmooth,
    dkTrack,
};

// What comes ahead of a chunk's sub-chunks, and what its data is. Lead is a field layout,
// LeadAll (the whole chunk is data) or LeadFaces (a counted face array).
struct TLayout3DS {
    const char* Lead;
    TDataKind3DS Kind;
    // Read for dkFields, dkViewTop and dkViewUser only; the other kinds leave it empty. It may
    // differ from Lead: a chunk can have LeadAll, and so no sub-chunks, and still have its first
    // bytes decoded as fields.
    const char* Fields;
};

// These markers are told apart by their first character, so neither may be a digit or one of the
// field letters b, h, H, i, f and s.
constexpr const char* LeadAll = "*";
constexpr const char* LeadFaces = "F";

// The one table that both the tree walk and the data reader depend on. A Lead that is too short or
// too long makes the walk take data for chunk headers, so a wrong entry shows up as corrupt chunks
// further on, not at the tag itself.
TLayout3DS LayoutOf(uint16_t tag)
{
    switch (tag) {
    case M3D_VERSION: case MESH_VERSION: return {"i", dkFields, "i"};
    case COLOR_F: return {"3f", dkFields, "3f"};
    case COLOR_24: return {"3b", dkFields, "3b"};
    case LIN_COLOR_24: return {LeadAll, dkFields, "3b"};
    case LIN_COLOR_F: return {LeadAll, dkFields, "3f"};
    case INT_PERCENTAGE: case SHADOW_MAP_SIZE: case SHADOW_SAMPLES: return {"h", dkFields, "h"};
    case FLOAT_PERCENTAGE: case MASTER_SCALE: case V_GRADIENT: case LO_SHADOW_BIAS: case HI_SHADOW_BIAS:
    case MORPH_SMOOTH:
        return {"f", dkFields, "f"};
    case BIT_MAP: case VIEW_CAMERA: case NAMED_OBJECT: case PROC_NAME: case MAT_NAME: case MAT_MAPNAME:
    case INSTANCE_NAME:
        return {"s", dkString, ""};
    case SOLID_BGND: case AMBIENT_LIGHT: case DEFAULT_VIEW: case MDATA: case MLIBMAGIC: case N_TRI_OBJECT:
    case M3DMAGIC: case XDATA_SECTION: case MAT_AMBIENT: case MAT_DIFFUSE: case MAT_SPECULAR: case MAT_SHININESS:
    case MAT_SHIN2PCT: case MAT_SHIN3PCT: case MAT_TRANSPARENCY: case MAT_XPFALL: case MAT_REFBLUR:
    case MAT_SELF_ILPCT: case MAT_TEXMAP: case MAT_SPECMAP: case MAT_OPACMAP: case MAT_REFLMAP: case MAT_BUMPMAP:
    case MAT_TEX2MAP: case MAT_SHINMAP: case MAT_SELFIMAP: case MAT_TEXMASK: case MAT_TEX2MASK: case MAT_OPACMASK:
    case MAT_BUMPMASK: case MAT_SHINMASK: case MAT_SPECMASK: case MAT_SELFIMASK: case MAT_REFLMASK:
    case MAT_ENTRY: case KFDATA: case AMBIENT_NODE_TAG: case OBJECT_NODE_TAG: case CAMERA_NODE_TAG:
    case TARGET_NODE_TAG: case LIGHT_NODE_TAG: case L_TARGET_NODE_TAG: case SPOTLIGHT_NODE_TAG: case CMAGIC:
        return {"", dkNone, ""};
    case SHADOW_RANGE: return {LeadAll, dkFields, "i"};
    case SHADOW_FILTER: case RAY_BIAS: case MAT_WIRESIZE: case MAT_MAP_TEXBLUR: case MAT_MAP_USCALE:
    case MAT_MAP_VSCALE: case MAT_MAP_UOFFSET: case MAT_MAP_VOFFSET: case MAT_MAP_ANG:
    case 0x4656: case 0x4657: case 0x4658: case 0x4659: case 0x465A: case 0x465B:
        return {LeadAll, dkFields, "f"};
    case O_CONSTS: case N_DIRECT_LIGHT: case PIVOT: return {"3f", dkFields, "3f"};
    case FOG: case DISTANCE_CUE: return {"4f", dkFields, "4f"};
    case LAYER_FOG: return {"3fi", dkFields, "3fi"};
    // With an empty lead and raw data the same bytes serve twice: the walk looks for sub-chunks
    // right after the header, and ReadData copies everything after the header, sub-chunks
    // included.
    case 0x2D2D: case 0x2D3D: case 0x3DFF: return {"", dkRaw, ""};
    case VIEW_TOP: case VIEW_BOTTOM: case VIEW_LEFT: case VIEW_RIGHT: case VIEW_FRONT: case VIEW_BACK:
        return {"4f", dkViewTop, "4f"};
    case VIEW_USER: return {"7f", dkViewUser, "7f"};
    case OBJ_HIDDEN: case OBJ_VIS_LOFTER: case OBJ_DOESNT_CAST: case OBJ_MATTE: case OBJ_FAST: case OBJ_PROCEDURAL:
    case OBJ_FROZEN: case OBJ_DONT_RCVSHADOW: case XDATA_GROUP: case PARENT_NAME:
        return {LeadAll, dkNone, ""};
    case POINT_ARRAY: return {LeadAll, dkPoints, ""};
    case POINT_FLAG_ARRAY: return {LeadAll, dkVertexFlags, ""};
    // Face arrays are the one lead whose length depends on the data: the face count has to be read
    // before the start of the sub-chunks is known.
    case FACE_ARRAY: return {LeadFaces, dkFaces, ""};
    case MSH_MAT_GROUP: return {LeadAll, dkMatGroup, ""};
    case TEX_VERTS: return {LeadAll, dkTexVerts, ""};
    case SMOOTH_GROUP: return {LeadAll, dkSmooth, ""};
    case MESH_MATRIX: return {"12f", dkFields, "12f"};
    case MESH_COLOR: return {LeadAll, dkFields, "b"};
    // 2 bytes for the h and 84 for the 21 floats, 86 in all. ReadMeshFields takes the numbers by
    // their index in this layout, so the two must change together.
    case MESH_TEXTURE_INFO: return {LeadAll, dkFields, "h21f"};
    case PROC_DATA: return {LeadAll, dkRaw, ""};
    case XDATA_ENTRY: return {"", dkRaw, ""};
    case MSH_BOXMAP: return {LeadAll, dkFields, "6s"};
    case DL_SPOTLIGHT: return {"5f", dkFields, "5f"};
    case 0x4641: return {"2fh", dkFields, "2fh"};
    case 0x4653: case 0x4654: case XDATA_APPNAME: case XDATA_STRING: return {LeadAll, dkString, ""};
    case N_CAMERA: return {"8f", dkFields, "8f"};
    case CAM_RANGES: return {LeadAll, dkFields, "2f"};
    case VIEWPORT_LAYOUT: return {"7h", dkFields, "7h"};
    case VIEWPORT_DATA: case VIEWPORT_DATA_3: return {LeadAll, dkFields, "7hf3f2fs"};
    case VIEWPORT_SIZE: return {LeadAll, dkFields, "4H"};
    case MAT_SHADING: case MAT_BUMP_PERCENT: return {LeadAll, dkFields, "h"};
    case MAT_ACUBIC: return {"2bH2i", dkFields, "2bH2i"};
    case MAT_SXP_TEXT_DATA: case MAT_SXP_TEXT2_DATA: case MAT_SXP_OPAC_DATA: case MAT_SXP_BUMP_DATA:
    case MAT_SXP_SPEC_DATA: case MAT_SXP_SHIN_DATA: case MAT_SXP_SELFI_DATA: case MAT_SXP_TEXT_MASKDATA:
    case MAT_SXP_TEXT2_MASKDATA: case MAT_SXP_OPAC_MASKDATA: case MAT_SXP_BUMP_MASKDATA:
    case MAT_SXP_SPEC_MASKDATA: case MAT_SXP_SHIN_MASKDATA: case MAT_SXP_SELFI_MASKDATA:
    case MAT_SXP_REFL_MASKDATA:
        return {LeadAll, dkRaw, ""};
    case MAT_MAP_TILING: return {LeadAll, dkFields, "H"};
    case MAT_MAP_COL1: case MAT_MAP_COL2: case MAT_MAP_RCOL: case MAT_MAP_GCOL: case MAT_MAP_BCOL:
        return {LeadAll, dkFields, "3b"};
    case KFSEG: return {"2i", dkFields, "2i"};
    case KFCURTIME: return {"i", dkFields, "i"};
    case KFHDR: return {"hsi", dkFields, "hsi"};
    case NODE_HDR: return {"sHHh", dkFields, "sHHh"};
    case BOUNDBOX: return {"6f", dkFields, "6f"};
    case POS_TRACK_TAG: case ROT_TRACK_TAG: case SCL_TRACK_TAG: case FOV_TRACK_TAG: case ROLL_TRACK_TAG:
    case COL_TRACK_TAG: case MORPH_TRACK_TAG: case HOT_TRACK_TAG: case FALL_TRACK_TAG: case HIDE_TRACK_TAG:
        return {LeadAll, dkTrack, ""};
    case NODE_ID: return {"h", dkFields, "h"};
    case 0xD000: return {"i", dkRaw, ""};
    // An unknown tag is data throughout, so the walk steps over it by its size and never takes its
    // content for chunks. Its bytes remain available as raw data.
    default: return {LeadAll, dkRaw, ""};
    }
}

// Leaves the cursor at the first sub-chunk, or at the end of the chunk for LeadAll. A face array
// holds 8 bytes for each face after its 16-bit count, so 12 faces put the sub-chunks 2 + 96 bytes
// past the header.
void SkipLead(TChunkCursor& c, const char* lead)
{
    if (*lead == *LeadAll)
        c.Skip(c.Left());
    else if (*lead == *LeadFaces)
        c.Skip(8 * uint64_t(c.U16()));
    else
        ReadFields(c, lead, nullptr);
}

// Values of one key by track tag: floats, or a morph target name.
int TrackValueCount(uint16_t tag)
{
    // A morph key carries a name in place of floats, and a hide key nothing beyond its header, so
    // both give 0 here.
    switch (tag) {
    case POS_TRACK_TAG: case SCL_TRACK_TAG: case COL_TRACK_TAG: return 3;
    case ROT_TRACK_TAG: return 4;
    case FOV_TRACK_TAG: case ROLL_TRACK_TAG: case HOT_TRACK_TAG: case FALL_TRACK_TAG: return 1;
    default: return 0;
    }
}

// Values is one flat list with TrackValueCount floats for each key: the floats of key k in a
// rotation track start at index 4 * k. Names grows by one for each key of a morph track, so it
// runs parallel to Keys.
std::unique_ptr<TChunkData3DS> ReadTrack(TChunkCursor& c, uint16_t tag)
{
    auto track = std::make_unique<TTrackData3DS>();
    track->Flags = c.U16();
    track->Nu1 = c.U32();
    track->Nu2 = c.U32();
    track->KeyCount = c.U32();
    // A key takes at least its frame and flag word.
    if (track->KeyCount > c.Left() / 6)
        c.Fail(": its track claims " + Grouped3DS(track->KeyCount) + " keys, " + Grouped3DS(c.Left()) +
               " bytes are left");
    // The claimed key count has been held against the bytes left by now: with 60 bytes left more
    // than 10 keys are refused. The resize is thus bounded by the chunk's real size.
    track->Keys.resize(track->KeyCount);
    const int values = TrackValueCount(tag);
    track->Values.reserve(size_t(track->KeyCount) * values);
    for (TKeyHeader3DS& key : track->Keys) {
        key.Time = c.I32();
        key.RFlags = c.U16();
        // The low five bits of RFlags tell which spline values are stored, in this order, and the
        // others take no bytes. RFlags 0x05 means that Tension and Bias follow as 8 bytes, while
        // the other three keep the values the key was made with. The order of this array is
        // therefore part of the file format.
        float* spline[] = {&key.Tension, &key.Continuity, &key.Bias, &key.EaseTo, &key.EaseFrom};
        for (int bit = 0; bit < 5; ++bit)
            if (key.RFlags & (1 << bit))
                *spline[bit] = c.F32();
        for (int i = 0; i < values; ++i)
            track->Values.push_back(c.F32());
        if (tag == MORPH_TRACK_TAG)
            track->Names.push_back(c.Str());
    }
    return track;
}

// count items of itemSize bytes each into items, decoded from the chunk's bytes taken in one
// piece; items is made count long in one step and keeps its storage where that is large
// enough. On a little-endian host items whose record has exactly the file's layout are
// copied into place.
template <class T, class Decode>
void FillArray(TChunkCursor& c, uint64_t count, uint64_t itemSize, Decode decode, std::vector<T>& items)
{
    // Tested before the resize, so the allocation is bounded by the bytes the chunk really has.
    // The product cannot overflow: the callers pass a 16-bit count or one derived from the bytes
    // left.
    c.Need(count * itemSize);
    items.resize(count);
    if (count == 0)
        return;
    // Raw bytes may only be copied into trivially copyable types, and only where the host's byte
    // order is the file's. Otherwise each item goes through decode, which gives the same values by
    // assembling the bytes.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && std::is_trivially_copyable_v<T>) {
        if (sizeof(T) == itemSize) {
            c.Read(items.data(), count * itemSize);
            return;
        }
    }
    // One bounds check covers the whole block, so decode itself works on bare pointers and must
    // not look beyond itemSize bytes.
    const uint8_t* p = c.Span(count * itemSize);
    for (T& item : items) {
        item = decode(p);
        p += itemSize;
    }
}

// The items of an array chunk by their record: a 16-bit count and the items, or (smoothing
// masks) as many items as the chunk holds.
void ReadItems(TChunkCursor& c, std::vector<TPoint3DS>& items)
{
    // The cursor is passed by reference, so it already stands behind the count when FillArray
    // checks what is left. The 12 is the size of three floats and has to match the offsets used in
    // the decoder; the overloads below follow the same pattern.
    FillArray(c, c.U16(), 12, [](const uint8_t* p) { return TPoint3DS{LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)}; },
              items);
}
void ReadItems(TChunkCursor& c, std::vector<uint16_t>& items)
{
    FillArray(c, c.U16(), 2, [](const uint8_t* p) { return LoadU16(p); }, items);
}
void ReadItems(TChunkCursor& c, std::vector<TTexVert3DS>& items)
{
    FillArray(c, c.U16(), 8, [](const uint8_t* p) { return TTexVert3DS{LoadF32(p), LoadF32(p + 4)}; }, items);
}
void ReadItems(TChunkCursor& c, std::vector<TFace3DS>& items)
{
    FillArray(c, c.U16(), 8, [](const uint8_t* p) {
        return TFace3DS{LoadU16(p), LoadU16(p + 2), LoadU16(p + 4), LoadU16(p + 6)};
    }, items);
}
void ReadItems(TChunkCursor& c, std::vector<uint32_t>& items)
{
    // No count is stored, so it comes from the bytes left, and a remainder of 1 to 3 bytes is
    // ignored: 14 bytes give 3 masks. The number is not compared with the number of faces.
    FillArray(c, c.Left() / 4, 4, [](const uint8_t* p) { return LoadU32(p); }, items);
}

template <class T>
std::unique_ptr<TChunkData3DS> ArrayRecord(TChunkCursor& c)
{
    auto data = std::make_unique<TArrayData3DS<T>>();
    // The element type picks the ReadItems overload, which carries the file's record size and
    // decoder. A new array kind needs an overload of its own.
    ReadItems(c, data->Items);
    return data;
}

// A material group's name and face indices into group, keeping its storage.
void ReadMatGroup(TChunkCursor& c, TObjMat3DS& group)
{
    c.StrInto(group.Name);
    // The file order matters: the count can only be found after the name's terminator. The indices
    // are stored as they are, without a check against the mesh's face count.
    FillArray(c, c.U16(), 2, [](const uint8_t* p) { return LoadU16(p); }, group.FaceIndex);
}

// Expects a cursor right after the chunk's header, not after its lead. A null result is no error
// here: the chunk simply has no data, and it is DataOf that refuses it when a record was required.
std::unique_ptr<TChunkData3DS> ReadDataRecord(TChunkCursor& c, const TChunk3DS& chunk)
{
    const TLayout3DS layout = LayoutOf(chunk.Tag);
    switch (layout.Kind) {
    case dkNone:
        return nullptr;
    case dkRaw: {
        if (chunk.Size <= ChunkHeaderSize3DS)
            return nullptr;
        auto raw = std::make_unique<TRawData3DS>();
        c.Bytes(raw->Bytes, c.Left());
        return raw;
    }
    case dkString: {
        auto text = std::make_unique<TStringData3DS>();
        text->Value = c.Str();
        return text;
    }
    case dkFields: case dkViewTop: case dkViewUser: {
        auto fields = std::make_unique<TFieldsData3DS>();
        ReadFields(c, layout.Fields, fields.get());
        // The target point is read last and kept first.
        auto& n = fields->Numbers;
        // A top view read as width, x, y, z becomes x, y, z, width. A user view's seven numbers
        // turn by four, so its target moves from places 4 to 6 to places 0 to 2. Callers can thus
        // take the target from the same place in both.
        if (layout.Kind == dkViewTop)
            std::rotate(n.begin(), n.begin() + 1, n.end());
        else if (layout.Kind == dkViewUser)
            std::rotate(n.begin(), n.begin() + 4, n.end());
        return fields;
    }
    case dkPoints: return ArrayRecord<TPoint3DS>(c);
    case dkVertexFlags: return ArrayRecord<uint16_t>(c);
    case dkTexVerts: return ArrayRecord<TTexVert3DS>(c);
    case dkFaces: return ArrayRecord<TFace3DS>(c);
    case dkSmooth: return ArrayRecord<uint32_t>(c);
    case dkMatGroup: {
        // Read through the mesh's own group record so that both paths share one decoder, then
        // moved into the chunk's record without copying the index list.
        TObjMat3DS read;
        ReadMatGroup(c, read);
        auto group = std::make_unique<TMshMatGroup3DS>();
        group->MatName = std::move(read.Name);
        group->Faces = std::move(read.FaceIndex);
        return group;
    }
    case dkTrack:
        return ReadTrack(c, chunk.Tag);
    }
    return nullptr;
}

// The chunk's data record of the expected kind; a chunk without it is corrupt.
template <class T>
T& DataOf(TDatabase3DS& db, TChunk3DS& chunk)
{
    // Does nothing when the data is already loaded. The cast below gives null both for a chunk
    // without data and for a record of another type, so one test covers both. The reference
    // returned is good only until the chunk's data is freed.
    ReadData(db, chunk);
    T* data = dynamic_cast<T*>(chunk.Data.get());
    if (!data)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) +
                " does not hold the data its place in the file calls for");
    return *data;
}

std::string StringOf(TDatabase3DS& db, TChunk3DS& chunk)
{
    return DataOf<TStringData3DS>(db, chunk).Value;
}

// The string of a string chunk into out. Read from the file's bytes unless the chunk
// already holds its data, so that nothing is allocated but out's storage.
void ReadStringInto(TDatabase3DS& db, TChunk3DS& chunk, std::string& out)
{
    // Data already held by the chunk takes precedence over the file's bytes. A tag that is not a
    // string chunk also goes this way, so that DataOf raises the error unless the chunk holds a
    // string record.
    if (chunk.Data || LayoutOf(chunk.Tag).Kind != dkString) {
        out = StringOf(db, chunk);
        return;
    }
    DataCursor(db, chunk).StrInto(out);
}

// Reads an array chunk straight into items (which keeps its storage where it is large
// enough) and releases any data the chunk held.
template <class T>
void TakeArrayInto(TDatabase3DS& db, TChunk3DS& chunk, std::vector<T>& items)
{
    // The items come from the file's bytes even when the chunk has decoded data. That data is
    // dropped only after the read has succeeded, so a corrupt array leaves the chunk as it was.
    TChunkCursor c = DataCursor(db, chunk);
    ReadItems(c, items);
    FreeChunkData(chunk);
}

// Raw bytes of a chunk, empty when it has none.
std::vector<uint8_t> TakeRaw(TDatabase3DS& db, TChunk3DS& chunk)
{
    // Chunks without raw data, such as one that is only a header, give an empty list here and not
    // an error, unlike TakeFields and TakeString.
    ReadData(db, chunk);
    std::vector<uint8_t> bytes;
    if (auto* raw = dynamic_cast<TRawData3DS*>(chunk.Data.get()))
        bytes = std::move(raw->Bytes);
    FreeChunkData(chunk);
    return bytes;
}

TFColor3DS ByteColor(const TFieldsData3DS& f)
{
    // Maps the byte range 0 to 255 onto 0 to 1: 255 gives 1.0 and 51 gives 0.2.
    return {f.Float(0) / 255.0f, f.Float(1) / 255.0f, f.Float(2) / 255.0f};
}

void ReadColor(TDatabase3DS& db, TChunk3DS& chunk, TFColor3DS& color)
{
    // Later forms override earlier ones.
    if (TChunk3DS* c = FindChunk(&chunk, COLOR_24))
        color = ByteColor(TakeFields(db, *c));
    if (TChunk3DS* c = FindChunk(&chunk, COLOR_F)) {
        const TFieldsData3DS f = TakeFields(db, *c);
        color = {f.Float(0), f.Float(1), f.Float(2)};
    }
    if (TChunk3DS* c = FindChunk(&chunk, LIN_COLOR_24))
        color = ByteColor(TakeFields(db, *c));
}

// One map set's map and mask with the tags that fill them: map chunk, mask chunk, and
// their procedural data chunks (0 where there is none).
struct TMapSetSlots3DS {
    uint16_t Map, Mask, MapData, MaskData;
    TBitmap3DS* MapBitmap;
    TBitmap3DS* MaskBitmap;
};

// The table holds pointers into m, so it must not outlive the material it was made for.
// BitmapOfTag builds it anew for each lookup.
std::array<TMapSetSlots3DS, 8> MapSetsOf(TMaterial3DS& m)
{
    return {{
        {MAT_TEXMAP, MAT_TEXMASK, MAT_SXP_TEXT_DATA, MAT_SXP_TEXT_MASKDATA, &m.Texture.Map, &m.Texture.Mask},
        {MAT_TEX2MAP, MAT_TEX2MASK, MAT_SXP_TEXT2_DATA, MAT_SXP_TEXT2_MASKDATA, &m.Texture2.Map, &m.Texture2.Mask},
        {MAT_OPACMAP, MAT_OPACMASK, MAT_SXP_OPAC_DATA, MAT_SXP_OPAC_MASKDATA, &m.Opacity.Map, &m.Opacity.Mask},
        {MAT_BUMPMAP, MAT_BUMPMASK, MAT_SXP_BUMP_DATA, MAT_SXP_BUMP_MASKDATA, &m.Bump.Map, &m.Bump.Mask},
        {MAT_SPECMAP, MAT_SPECMASK, MAT_SXP_SPEC_DATA, MAT_SXP_SPEC_MASKDATA, &m.SpecMap.Map, &m.SpecMap.Mask},
        {MAT_SHINMAP, MAT_SHINMASK, MAT_SXP_SHIN_DATA, MAT_SXP_SHIN_MASKDATA, &m.ShinMap.Map, &m.ShinMap.Mask},
        {MAT_SELFIMAP, MAT_SELFIMASK, MAT_SXP_SELFI_DATA, MAT_SXP_SELFI_MASKDATA, &m.IllumMap.Map, &m.IllumMap.Mask},
        {MAT_REFLMAP, MAT_REFLMASK, 0, MAT_SXP_REFL_MASKDATA, &m.Reflect.Map, &m.Reflect.Mask},
    }};
}

// The bitmap a map or mask chunk fills, or (procedural set) the one a procedural data chunk fills.
TBitmap3DS* BitmapOfTag(TMaterial3DS& m, uint16_t tag, bool procedural)
{
    for (const TMapSetSlots3DS& set : MapSetsOf(m)) {
        if (tag == (procedural ? set.MapData : set.Map))
            return set.MapBitmap;
        if (tag == (procedural ? set.MaskData : set.Mask))
            return set.MaskBitmap;
    }
    return nullptr;
}

// Pairs a tag with a pointer to member, so one table serves every record of the type. The array
// behind an initializer_list lives as long as the list it initializes, so the tables at namespace
// scope below stay valid while the program runs.
template <class Record, class T>
using TTagFields3DS = std::initializer_list<std::pair<uint16_t, T Record::*>>;

// Null means that the tag is not in the table, which lets the readers below chain lookups as if
// conditions. The pointer refers into r.
template <class Record, class T>
T* FieldOfTag(Record& r, TTagFields3DS<Record, T> fields, uint16_t tag)
{
    for (const auto& [fieldTag, field] : fields)
        if (fieldTag == tag)
            return &(r.*field);
    return nullptr;
}

const TTagFields3DS<TMaterial3DS, float> MaterialPercentages = {
    {MAT_SHININESS, &TMaterial3DS::Shininess}, {MAT_SHIN2PCT, &TMaterial3DS::ShinStrength},
    {MAT_REFBLUR, &TMaterial3DS::Blur},        {MAT_TRANSPARENCY, &TMaterial3DS::Transparency},
    {MAT_XPFALL, &TMaterial3DS::TransFalloff}, {MAT_SELF_ILPCT, &TMaterial3DS::SelfIllumPct},
};

// These chunks carry no value for the reader: being present sets the flag, and a flag whose chunk
// is absent keeps the value from InitMaterial.
const TTagFields3DS<TMaterial3DS, bool> MaterialFlags = {
    {MAT_SELF_ILLUM, &TMaterial3DS::SelfIllum}, {MAT_TWO_SIDE, &TMaterial3DS::TwoSided},
    {MAT_ADDITIVE, &TMaterial3DS::Additive},     {MAT_FACEMAP, &TMaterial3DS::FaceMap},
    {MAT_PHONGSOFT, &TMaterial3DS::Soften},      {MAT_WIREABS, &TMaterial3DS::UseWireAbs},
    {MAT_USE_XPFALL, &TMaterial3DS::UseFall},    {MAT_USE_REFBLUR, &TMaterial3DS::UseBlur},
};

const TTagFields3DS<TBitmap3DS, float> BitmapFloats = {
    {MAT_MAP_TEXBLUR, &TBitmap3DS::Blur},       {MAT_MAP_USCALE, &TBitmap3DS::UScale},
    {MAT_MAP_VSCALE, &TBitmap3DS::VScale},      {MAT_MAP_UOFFSET, &TBitmap3DS::UOffset},
    {MAT_MAP_VOFFSET, &TBitmap3DS::VOffset},    {MAT_MAP_ANG, &TBitmap3DS::Rotation},
};

const TTagFields3DS<TBitmap3DS, TFColor3DS> BitmapTints = {
    {MAT_MAP_COL1, &TBitmap3DS::Tint1},     {MAT_MAP_COL2, &TBitmap3DS::Tint2},
    {MAT_MAP_RCOL, &TBitmap3DS::RedTint},   {MAT_MAP_GCOL, &TBitmap3DS::GreenTint},
    {MAT_MAP_BCOL, &TBitmap3DS::BlueTint},
};

const TTagFields3DS<TMesh3DS, bool> MeshFlags = {
    {OBJ_HIDDEN, &TMesh3DS::IsHidden},     {OBJ_VIS_LOFTER, &TMesh3DS::IsVisLofter},
    {OBJ_MATTE, &TMesh3DS::IsMatte},       {OBJ_DOESNT_CAST, &TMesh3DS::IsNoCast},
    {OBJ_FAST, &TMesh3DS::IsFast},         {OBJ_DONT_RCVSHADOW, &TMesh3DS::IsNoRcvShad},
    {OBJ_FROZEN, &TMesh3DS::IsFrozen},     {OBJ_PROCEDURAL, &TMesh3DS::UseProc},
};

void ApplyTilingFlags(TBitmap3DS& b, uint16_t flags)
{
    // Bit 0x10 counts only together with 0x01: flags 0x11 give 1, 0x01 alone gives 2, and 0x10
    // alone gives 0.
    b.Tiling = !(flags & 0x01) ? 0 : (flags & 0x10) ? 1 : 2;
    b.IgnoreAlpha = flags & 0x100;
    b.Filter = (flags & 0x20) ? 1 : 0;
    b.Mirror = flags & 0x02;
    b.Negative = flags & 0x08;
    // Bit 0x80 is tested first and outranks 0x200. 0xC0 gives 3, 0x80 gives 2, 0x200 gives 4
    // whether or not 0x40 is set, 0x40 alone gives 1, and none of them gives 0.
    if (flags & 0x80)
        b.Source = (flags & 0x40) ? 3 : 2;
    else if (flags & 0x200)
        b.Source = 4;
    else
        b.Source = (flags & 0x40) ? 1 : 0;
}

TChunkList3DS& RebuildList(std::unique_ptr<TChunkList3DS>& list)
{
    // The old list is destroyed here, so references into it must not be kept across an update.
    list = std::make_unique<TChunkList3DS>();
    return *list;
}

// Runs a query, reporting an allocation failure as the reader's own error.
template <class F>
auto Guarded(F f) -> decltype(f())
{
    // Only allocation failures are translated. E3DSError passes through unchanged, so calls may be
    // nested and a corrupt chunk keeps its own message.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw E3DSError(std::string(Err3DSNotEnoughMemory) + "\na record of the file did not fit in memory");
    }
}

// A chunk whose tag gives no data of the kind asked for is refused as DataOf refuses it.
void ExpectKind(const TChunk3DS& chunk, TDataKind3DS kind)
{
    // Needed by readers that decode the file's bytes directly and so never reach DataOf, which
    // would otherwise notice a chunk of the wrong kind.
    if (LayoutOf(chunk.Tag).Kind != kind)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) + " does not hold the data its place in the file calls for");
}

void CheckDatabase(TDatabase3DS& db, bool acceptLibrary)
{
    const TChunk3DS* top = db.TopChunk;
    if (!top)
        throw E3DSError(Err3DSNoDatabase);
    if (top->Tag != M3DMAGIC && top->Tag != CMAGIC && !(acceptLibrary && top->Tag == MLIBMAGIC))
        throw E3DSError(Err3DSWrongDatabase);
}

// The mapping defaults of a mesh record: unit tiling and scale, the icon matrix's first
// two axes, unit planar and cylinder sizes.
void SetMapInfoDefaults(TMapInfo3DS& info)
{
    // Sets only the fields that differ from zero and leaves the rest alone, so MapInfo has to be
    // freshly reset before the call.
    info.TileX = info.TileY = info.Scale = 1.0f;
    info.Matrix[0] = info.Matrix[4] = 1.0f;
    info.PW = info.PH = info.CH = 1.0f;
}

// Gives mesh the values of a default-made record but for its material groups, which are
// left as they are; the storage of its name and lists is kept.
void ResetMeshButGroups(TMesh3DS& mesh)
{
    // Resets field by field because assigning a new record would give up the lists' storage;
    // clear() empties them and keeps their capacity. A field added to TMesh3DS must be added here
    // as well, or its value from the previous mesh shows through in the next.
    mesh.Name.clear();
    mesh.IsHidden = mesh.IsVisLofter = mesh.IsMatte = mesh.IsNoCast = mesh.IsFast = mesh.IsNoRcvShad =
        mesh.IsFrozen = false;
    mesh.VertexArray.clear();
    mesh.VFlagArray.clear();
    mesh.TextArray.clear();
    mesh.UseMapInfo = false;
    mesh.MapInfo = TMapInfo3DS();
    mesh.LocMatrix = {};
    mesh.FaceArray.clear();
    mesh.SmoothArray.clear();
    mesh.UseBoxMap = false;
    for (std::string& name : mesh.BoxMapNames)
        name.clear();
    mesh.MeshColor = 0;
    mesh.UseProc = false;
    mesh.ProcName.clear();
    mesh.ProcData.clear();
}

// The sub-chunks of a face array: its material groups, read into the records of mesh's
// MatArray from slot groupCount on (records there keep their storage; groupCount grows by
// the groups read), and its smoothing masks and box map.
void ReadFaceArrayChildren(TDatabase3DS& db, TChunk3DS& faceArray, TMesh3DS& mesh, size_t& groupCount)
{
    // The room for this array's groups is made in one step, and the list only ever grows here.
    // Surplus records left from an earlier mesh are cut off by ReadMeshInto at the end.
    const size_t needed = groupCount + GetMeshMatCount(faceArray);
    if (mesh.MatArray.size() < needed)
        mesh.MatArray.resize(needed);
    for (TChunk3DS* g = FindChunk(&faceArray, MSH_MAT_GROUP); g; g = FindNextChunk(g->Sibling, MSH_MAT_GROUP)) {
        TChunkCursor c = DataCursor(db, *g);
        // The slot is counted before its content is read. If the read fails, the count already
        // includes the partly filled record, and ReadMeshInto keeps it when it trims the list.
        ReadMatGroup(c, mesh.MatArray[groupCount++]);
        FreeChunkData(*g);
    }
    if (TChunk3DS* s = FindNextChunk(faceArray.Children, SMOOTH_GROUP))
        TakeArrayInto(db, *s, mesh.SmoothArray);
    if (TChunk3DS* b = FindNextChunk(faceArray.Children, MSH_BOXMAP)) {
        TFieldsData3DS names = TakeFields(db, *b);
        // The layout "6s" yields exactly six names or fails before this point, so BoxMapNames
        // needs room for six.
        std::move(names.Strings.begin(), names.Strings.end(), mesh.BoxMapNames.begin());
        mesh.UseBoxMap = true;
    }
}

// The parts of a named object and of its triangle mesh tri; see ReadMeshInto.
void ReadMeshFields(TDatabase3DS& db, TChunk3DS& chunk, TChunk3DS& tri, TMesh3DS& mesh, size_t& groupCount)
{
    // The name is the object chunk's own lead, while the geometry lies under tri and the object
    // flags beside it. Should a part occur twice under tri, the later one replaces the earlier,
    // except for material groups, which add up over the face arrays.
    ReadStringInto(db, chunk, mesh.Name);
    for (TChunk3DS* c = tri.Children; c; c = c->Sibling) {
        switch (c->Tag) {
        case POINT_ARRAY: TakeArrayInto(db, *c, mesh.VertexArray); break;
        case POINT_FLAG_ARRAY: TakeArrayInto(db, *c, mesh.VFlagArray); break;
        case TEX_VERTS: TakeArrayInto(db, *c, mesh.TextArray); break;
        case FACE_ARRAY:
            // Has to come before the children are handled only as far as the data goes: the
            // sub-chunks are already linked in the tree, so freeing the array's data does not
            // affect them.
            TakeArrayInto(db, *c, mesh.FaceArray);
            if (c->Children)
                ReadFaceArrayChildren(db, *c, mesh, groupCount);
            break;
        case MESH_MATRIX: {
            const TFieldsData3DS f = TakeFields(db, *c);
            for (size_t i = 0; i < mesh.LocMatrix.size(); ++i)
                mesh.LocMatrix[i] = f.Float(i);
            break;
        }
        case MESH_COLOR: mesh.MeshColor = static_cast<uint8_t>(TakeFields(db, *c).Int(0)); break;
        case MESH_TEXTURE_INFO: {
            // The layout gives 22 numbers: 0 is the map type, 1 to 6 fill the tiling, center and
            // scale, the 12 matrix values take 7 to 18, and 19 to 21 are the three sizes. The
            // running index i depends on this order of assignment.
            const TFieldsData3DS f = TakeFields(db, *c);
            TMapInfo3DS& info = mesh.MapInfo;
            info.MapType = static_cast<uint16_t>(f.Int(0));
            float* values[] = {&info.TileX, &info.TileY, &info.CenX, &info.CenY, &info.CenZ, &info.Scale};
            size_t i = 1;
            for (float* v : values)
                *v = f.Float(i++);
            for (float& m : info.Matrix)
                m = f.Float(i++);
            info.PW = f.Float(i++);
            info.PH = f.Float(i++);
            info.CH = f.Float(i++);
            mesh.UseMapInfo = true;
            break;
        }
        case PROC_NAME:
            mesh.ProcName = TakeString(db, *c);
            break;
        case PROC_DATA: mesh.ProcData = TakeRaw(db, *c); break;
        default: break;
        }
    }
    // The flags are given by the presence of their chunks among the object's sub-chunks.
    for (const TChunk3DS* c = chunk.Children; c; c = c->Sibling)
        for (const auto& [tag, flag] : MeshFlags)
            if (c->Tag == tag)
                mesh.*flag = true;
}

// Reads the named object chunk into mesh, reusing the storage of mesh's lists and the
// material-group records in groups (which may be mesh's own); a chunk without a triangle
// mesh leaves both untouched.
void ReadMeshInto(TDatabase3DS& db, TChunk3DS& chunk, TMesh3DS& mesh, std::vector<TObjMat3DS>& groups)
{
    // Looked up before anything is changed, which is what keeps mesh and groups untouched for an
    // object of another kind. Only direct sub-chunks count.
    TChunk3DS* tri = FindNextChunk(chunk.Children, N_TRI_OBJECT);
    if (!tri)
        throw E3DSError(Err3DSWrongObject);
    // The group records are filled again from the first; those not filled go at the end.
    if (&groups != &mesh.MatArray)
        mesh.MatArray = std::move(groups);
    ResetMeshButGroups(mesh);
    SetMapInfoDefaults(mesh.MapInfo);
    size_t groupCount = 0;
    // The group list may still hold records of an earlier, larger mesh. Trimming on failure too
    // means the caller never sees those mixed with the groups of this one.
    try {
        ReadMeshFields(db, chunk, *tri, mesh, groupCount);
    } catch (...) {
        mesh.MatArray.resize(groupCount);
        throw;
    }
    mesh.MatArray.resize(groupCount);
}

} // namespace

TFieldsData3DS TakeFields(TDatabase3DS& db, TChunk3DS& chunk)
{
    // Moved out before the free below, which destroys the record. A later request decodes the
    // chunk again from the file's bytes.
    TFieldsData3DS fields = std::move(DataOf<TFieldsData3DS>(db, chunk));
    FreeChunkData(chunk);
    return fields;
}

std::string TakeString(TDatabase3DS& db, TChunk3DS& chunk)
{
    std::string value = StringOf(db, chunk);
    FreeChunkData(chunk);
    return value;
}

void ReadNodeHeader(TDatabase3DS& db, TChunk3DS& header, std::string& name, int16_t& parentID)
{
    ExpectKind(header, dkFields);
    Guarded([&] {
        // Reads the fields of the layout "sHHh" by hand, so that name keeps its storage and no
        // record is allocated. The two words between name and parent must still be read to reach
        // the parent ID.
        TChunkCursor c = DataCursor(db, header);
        c.StrInto(name);
        c.U16();
        c.U16();
        parentID = c.I16();
    });
    FreeChunkData(header);
}

int16_t ReadNodeID(TDatabase3DS& db, TChunk3DS& id)
{
    ExpectKind(id, dkFields);
    const int16_t value = DataCursor(db, id).I16();
    FreeChunkData(id);
    return value;
}

std::string Grouped3DS(uint64_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so the places still to be handled keep their index. 1234567 becomes
    // 1234,567 at i = 7 and 1,234,567 at i = 4, then the loop ends at i = 1. Three digits or fewer
    // stay as they are.
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

std::string ChunkText3DS(uint16_t tag, uint64_t position)
{
    return Format("chunk 0x%04X at byte ", tag) + Grouped3DS(position);
}

bool IsMainChunkTag(uint16_t tag) { return tag == M3DMAGIC || tag == MLIBMAGIC || tag == CMAGIC; }

TChunk3DS* InitChunk(TDatabase3DS& db)
{
    // The chunk comes from the database's own store, as the chunks made by the reader do. It is
    // not part of the tree until it is linked, for example by AddChild.
    return db.Chunks.New();
}

TChunk3DS* AddChild(TChunk3DS& parent, TChunk3DS* child)
{
    // Holding the address of the link makes the first child no special case. Each call walks the
    // whole sibling list, which is why the tree readers keep their own tail.
    TChunk3DS** slot = &parent.Children;
    while (*slot)
        slot = &(*slot)->Sibling;
    *slot = child;
    return child;
}

// Searches depth first, parents before children, and starts with top itself, so a chunk that has
// the wanted tag is its own result. Null is accepted and gives null, so lookups can be chained
// without a test between them.
TChunk3DS* FindChunk(TChunk3DS* top, uint16_t tag)
{
    if (!top)
        return nullptr;
    if (top->Tag == tag)
        return top;
    for (TChunk3DS* c = top->Children; c; c = c->Sibling)
        if (TChunk3DS* found = FindChunk(c, tag))
            return found;
    return nullptr;
}

// Starts with the given chunk and never looks below it. To move on from a match a caller must pass
// its Sibling; passing the match again returns it again.
TChunk3DS* FindNextChunk(TChunk3DS* chunk, uint16_t tag)
{
    while (chunk && chunk->Tag != tag)
        chunk = chunk->Sibling;
    return chunk;
}

void FreeChunkData(TChunk3DS& chunk)
{
    // Drops only the decoded record. The chunk stays in the tree, and ReadData can decode it
    // again.
    chunk.Data.reset();
}

TChunk3DS* ReadChunkHeader(TDatabase3DS& db, uint32_t position, uint64_t end, bool checkSize)
{
    if (!db.Bytes)
        throw E3DSError(Err3DSNoDatabase);
    const uint64_t limit = std::min<uint64_t>(end, db.ByteCount);
    // The order of the two tests matters: the unsigned subtraction is only meaningful once limit
    // is known not to lie before position.
    if (limit < position || limit - position < ChunkHeaderSize3DS)
        Corrupt("the chunk header at byte " + Grouped3DS(position) + " needs 6 bytes, " +
                (limit == db.ByteCount ? "the file ends at byte " : "its parent ends at byte ") +
                Grouped3DS(std::max<uint64_t>(limit, position)));
    const uint8_t* header = db.Bytes.get() + position;
    const uint16_t tag = LoadU16(header);
    const uint32_t size = LoadU32(header + 2);
    // With the check on, a size of at least 6 also ensures that a walk stepping by the size moves
    // forward. With it off the size is taken as it stands, and DataCursor is what later holds it
    // to the file.
    if (checkSize && size < ChunkHeaderSize3DS)
        Corrupt(ChunkText3DS(tag, position) + " claims " + Grouped3DS(size) +
                " bytes, less than its own 6-byte header");
    // The size counts the header too: at position 100 in a parent ending at 150, up to 50 is
    // accepted. end cannot lie before position here, as the limit test has already passed.
    if (checkSize && size > end - position)
        Corrupt(ChunkText3DS(tag, position) + " claims " + Grouped3DS(size) + " bytes, its parent ends at byte " +
                Grouped3DS(end));
    TChunk3DS* chunk = db.Chunks.New();
    chunk->Tag = tag;
    chunk->Size = size;
    chunk->Position = position;
    return chunk;
}

namespace {

// ReadChildren for a chunk whose lead (its layout's, looked up once) is given.
void ReadChildrenAfterLead(TDatabase3DS& db, TChunk3DS& chunk, const char* lead, int depth)
{
    // Bounds the recursion, so that deeply nested chunks end in an error and not in an exhausted
    // stack.
    if (depth >= MaxChunkDepth3DS)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) + Format(" lies deeper than %d chunks", MaxChunkDepth3DS));
    TChunkCursor c = DataCursor(db, chunk);
    SkipLead(c, lead);
    const uint64_t end = uint64_t(chunk.Position) + chunk.Size;
    uint64_t pos = c.Pos();
    // Appending at a kept tail keeps a long run of siblings linear.
    TChunk3DS** tail = &chunk.Children;
    // New chunks go behind those already there, so reading the same chunk a second time would list
    // its sub-chunks twice.
    while (*tail)
        tail = &(*tail)->Sibling;
    // Both the pointer and the callback it points to may be empty. Tested once here, not for each
    // chunk.
    const auto* progress = db.Progress && *db.Progress ? db.Progress : nullptr;
    // The sub-chunks must fill their parent exactly: 1 to 5 bytes left over are too few for a
    // header, and ReadChunkHeader reports them as corrupt.
    while (pos < end) {
        if (progress)
            (*progress)(static_cast<int32_t>(pos), 0);
        TChunk3DS* added = ReadChunkHeader(db, static_cast<uint32_t>(pos), end);
        *tail = added;
        // The chunk is linked before its own sub-chunks are read, so after an error the tree holds
        // what was read up to that point.
        tail = &added->Sibling;
        // Chunks are met here in depth-first order, so the first one seen is the first in the tree.
        if (added->Tag == KFDATA && !db.FirstKFData)
            db.FirstKFData = added;
        if (added->Tag == XDATA_ENTRY) {
            ReadXDataChildren(db, *added, depth + 1);
        } else {
            const char* childLead = LayoutOf(added->Tag).Lead;
            // A chunk that is data throughout has no sub-chunks, and its header lies within
            // its parent; only the depth limit is left to check.
            if (depth + 1 >= MaxChunkDepth3DS || *childLead != *LeadAll)
                ReadChildrenAfterLead(db, *added, childLead, depth + 1);
        }
        pos += added->Size;
    }
}

} // namespace

void ReadChildren(TDatabase3DS& db, TChunk3DS& chunk, int depth)
{
    ReadChildrenAfterLead(db, chunk, LayoutOf(chunk.Tag).Lead, depth);
}

void ReadXDataChildren(TDatabase3DS& db, TChunk3DS& chunk, int depth)
{
    if (depth >= MaxChunkDepth3DS)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) + Format(" lies deeper than %d chunks", MaxChunkDepth3DS));
    // More forgiving than ReadChildren: leftover bytes too short for a header end the loop, and a
    // chunk that does not fit is stepped over. Most application data has LeadAll as its layout, so
    // the cursor is then at the end and the loop does not run.
    TChunkCursor c = DataCursor(db, chunk);
    SkipLead(c, LayoutOf(chunk.Tag).Lead);
    const uint64_t end = uint64_t(chunk.Position) + chunk.Size;
    uint64_t pos = c.Pos();
    TChunk3DS** tail = &chunk.Children;
    while (*tail)
        tail = &(*tail)->Sibling;
    while (end - pos >= ChunkHeaderSize3DS) {
        TChunkCursor header(db.Bytes.get(), pos, end, chunk.Tag, chunk.Position);
        const uint16_t tag = header.U16();
        const uint32_t size = header.U32();
        // The rest of the entry is skipped from the first chunk that is not application data.
        if (tag < XDATA_APPNAME || tag > XDATA_LAST)
            break;
        if (size < ChunkHeaderSize3DS)
            Corrupt(ChunkText3DS(tag, pos) + " claims " + Grouped3DS(size) +
                    " bytes, less than its own 6-byte header");
        // No chunk is made for a size that overruns the entry; only its 6 header bytes are passed,
        // and the next header is tried there. With 40 bytes left and a claimed size of 100,
        // reading goes on with 34 left.
        if (size > end - pos) {
            pos += ChunkHeaderSize3DS;
            continue;
        }
        TChunk3DS* child = db.Chunks.New();
        child->Tag = tag;
        child->Size = size;
        child->Position = static_cast<uint32_t>(pos);
        *tail = child;
        tail = &child->Sibling;
        ReadXDataChildren(db, *child, depth + 1);
        pos += size;
    }
}

void ReadData(TDatabase3DS& db, TChunk3DS& chunk)
{
    // Decodes once and keeps the result until FreeChunkData. If decoding throws, Data stays empty.
    // A chunk without data also stays empty, so each call for it looks again.
    if (chunk.Data)
        return;
    Guarded([&] {
        TChunkCursor c = DataCursor(db, chunk);
        chunk.Data = ReadDataRecord(c, chunk);
    });
}

void InitBitmap(TBitmap3DS& bitmap)
{
    // These values stand for whatever a map chunk leaves out, since ReadBitmapChunk only
    // overwrites what it finds sub-chunks for.
    bitmap = TBitmap3DS();
    bitmap.UScale = bitmap.VScale = 1.0f;
    bitmap.Tint2 = {1, 1, 1};
    bitmap.RedTint = {1, 0, 0};
    bitmap.GreenTint = {0, 1, 0};
    bitmap.BlueTint = {0, 0, 1};
}

void InitMaterial(TMaterial3DS& material)
{
    material = TMaterial3DS();
    // The entry's chunks overwrite these defaults where they are present, as MAT_WIRESIZE does the
    // wire size and MAT_ACUBIC the automatic map's size and frame step.
    material.WireSize = 1.0f;
    material.Shading = 3;
    for (TMapSet3DS* set : {&material.Texture, &material.Texture2, &material.Opacity, &material.Bump,
                            &material.SpecMap, &material.ShinMap, &material.IllumMap}) {
        InitBitmap(set->Map);
        InitBitmap(set->Mask);
    }
    InitBitmap(material.Reflect.Map);
    InitBitmap(material.Reflect.Mask);
    material.Reflect.AutoMap.Size = 100;
    material.Reflect.AutoMap.NthFrame = 1;
}

void InitMesh(TMesh3DS& mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t flags)
{
    // Drops the former content and its storage. The flag bits decide which optional lists exist:
    // 0x12 gives texture vertices and smoothing masks but no vertex flags. Each list has the
    // length of the vertex or face list it belongs to.
    mesh = TMesh3DS();
    SetMapInfoDefaults(mesh.MapInfo);
    mesh.VertexArray.resize(vertexCount, TPoint3DS{0, 0, 0});
    mesh.FaceArray.resize(faceCount, TFace3DS{0, 1, 2, 0});
    if (flags & 0x02)
        mesh.TextArray.resize(vertexCount, TTexVert3DS{0, 0});
    if (flags & 0x10)
        mesh.SmoothArray.resize(faceCount, 0);
    if (flags & 0x40)
        mesh.VFlagArray.resize(vertexCount, 0);
}

float ReadPercentageChunk(TDatabase3DS& db, TChunk3DS& chunk)
{
    // The integer form is in hundredths, so 50 gives 0.5, and it wins when both are present. The
    // float form is used as it is, and a chunk with neither counts as 0.
    if (TChunk3DS* c = FindChunk(&chunk, INT_PERCENTAGE))
        return TakeFields(db, *c).Float(0) / 100.0f;
    if (TChunk3DS* c = FindChunk(&chunk, FLOAT_PERCENTAGE))
        return TakeFields(db, *c).Float(0);
    return 0.0f;
}

void ReadBitmapChunk(TDatabase3DS& db, TChunk3DS& chunk, TBitmap3DS& bitmap)
{
    // Does not reset the bitmap, so the caller has to initialize it first. If both percentage
    // forms occur, the later one in the file counts, unlike in ReadPercentageChunk.
    for (TChunk3DS* c = chunk.Children; c; c = c->Sibling) {
        if (float* value = FieldOfTag(bitmap, BitmapFloats, c->Tag))
            *value = TakeFields(db, *c).Float(0);
        else if (TFColor3DS* tint = FieldOfTag(bitmap, BitmapTints, c->Tag))
            *tint = ByteColor(TakeFields(db, *c));
        else if (c->Tag == MAT_MAPNAME)
            bitmap.MapName = TakeString(db, *c);
        else if (c->Tag == INT_PERCENTAGE)
            bitmap.Percent = TakeFields(db, *c).Float(0) / 100.0f;
        else if (c->Tag == FLOAT_PERCENTAGE)
            bitmap.Percent = TakeFields(db, *c).Float(0);
        else if (c->Tag == MAT_MAP_TILING)
            ApplyTilingFlags(bitmap, static_cast<uint16_t>(TakeFields(db, *c).Int(0)));
    }
}

void ReadMatEntryChunk(TDatabase3DS& db, TChunk3DS& chunk, TMaterial3DS& material)
{
    if (chunk.Tag != MAT_ENTRY)
        Corrupt(ChunkText3DS(chunk.Tag, chunk.Position) + " is not a material entry");
    InitMaterial(material);
    // The parts are taken in file order, so where two of them set the same field, such as MAT_WIRE
    // and MAT_SHADING, the later one holds. A tag that is neither passed over below nor known to a
    // table or the switch is refused as corrupt.
    for (TChunk3DS* c = chunk.Children; c; c = c->Sibling) {
        const uint16_t tag = c->Tag;
        if ((tag >= XDATA_SECTION && tag <= 0x80FF) || tag == MAT_SHIN3PCT || tag == MAT_DECAL)
            continue;
        if (float* percent = FieldOfTag(material, MaterialPercentages, tag)) {
            *percent = ReadPercentageChunk(db, *c);
        } else if (bool* flag = FieldOfTag(material, MaterialFlags, tag)) {
            *flag = true;
        } else if (TBitmap3DS* map = BitmapOfTag(material, tag, false)) {
            // The bump amount is looked up after this call because it has to override the
            // percentage the map's own sub-chunks may have set. It is stored in hundredths: 30
            // gives 0.3.
            ReadBitmapChunk(db, *c, *map);
            if (tag == MAT_BUMPMAP)
                if (TChunk3DS* bump = FindChunk(c, MAT_BUMP_PERCENT))
                    material.Bump.Map.Percent = TakeFields(db, *bump).Float(0) / 100.0f;
        } else if (TBitmap3DS* procedural = BitmapOfTag(material, tag, true)) {
            procedural->Data = TakeRaw(db, *c);
        } else {
            switch (tag) {
            case MAT_NAME:
                material.Name = TakeString(db, *c);
                break;
            case MAT_AMBIENT: ReadColor(db, *c, material.Ambient); break;
            case MAT_DIFFUSE: ReadColor(db, *c, material.Diffuse); break;
            case MAT_SPECULAR: ReadColor(db, *c, material.Specular); break;
            case MAT_WIRE: material.Shading = 0; break;
            case MAT_SHADING: material.Shading = TakeFields(db, *c).Int(0); break;
            case MAT_WIRESIZE: material.WireSize = TakeFields(db, *c).Float(0); break;
            // Kept as the sign of Transparency: 0.4 becomes -0.4. It acts on the value read so
            // far, so it relies on MAT_TRANSPARENCY standing earlier in the entry.
            case MAT_XPFALLIN: material.Transparency = -material.Transparency; break;
            case MAT_ACUBIC: {
                // The layout "2bH2i" gives two bytes as numbers 0 and 1, a 16-bit word as number
                // 2, and the size and frame step as numbers 3 and 4. The low byte of the word is
                // the one stored first, which is why the mask picks the third byte.
                const TFieldsData3DS f = TakeFields(db, *c);
                TACubic3DS& a = material.Reflect.AutoMap;
                // The flags byte is the third byte of the data.
                const int flags = f.Int(2) & 0xFF;
                a.UseAuto = true;
                a.FirstFrame = (flags & 0x09) != 0;
                a.Flat = (flags & 0x11) != 0;
                a.Size = f.Int(3);
                a.NthFrame = f.Int(4);
                break;
            }
            default: Corrupt(ChunkText3DS(tag, c->Position) + " is not a part of a material");
            }
        }
    }
}

void ReadMeshChunk(TDatabase3DS& db, TChunk3DS& chunk, TMesh3DS& mesh)
{
    // Hands over the mesh's own group list, so its records and their storage are used again.
    ReadMeshInto(db, chunk, mesh, mesh.MatArray);
}

void UpdateNamedObjectList(TDatabase3DS& db)
{
    if (!db.ObjListDirty)
        return;
    // The flag is cleared only at the very end, so a read that fails midway leaves the list marked
    // as dirty and the next call builds it afresh.
    TChunkList3DS& list = RebuildList(db.ObjList);
    TChunk3DS* mdata = FindChunk(db.TopChunk, MDATA);
    TChunk3DS* first = FindChunk(mdata, NAMED_OBJECT);
    size_t count = 0;
    // Counted first so that the list is allocated once. Without object data first is null, and the
    // result is an empty list, not an error.
    for (TChunk3DS* c = first; c; c = FindNextChunk(c->Sibling, NAMED_OBJECT))
        ++count;
    list.List.reserve(count);
    for (TChunk3DS* c = first; c; c = FindNextChunk(c->Sibling, NAMED_OBJECT)) {
        TChunkListEntry3DS& entry = list.List.emplace_back();
        entry.Chunk = c;
        ReadStringInto(db, *c, entry.Name);
        // Meshes is the subset with a triangle mesh at some depth, in file order. Mesh indices
        // count within it, not within the full object list.
        if (FindChunk(c, N_TRI_OBJECT))
            list.Meshes.push_back(c);
    }
    db.ObjListDirty = false;
}

void UpdateMaterialList(TDatabase3DS& db)
{
    if (!db.MatListDirty)
        return;
    TChunkList3DS& list = RebuildList(db.MatList);
    // Materials lie under the mesh data in a scene or project file and directly under the root in
    // a material library, which is why the second lookup is needed.
    TChunk3DS* parent = FindChunk(db.TopChunk, MDATA);
    if (!parent)
        parent = FindChunk(db.TopChunk, MLIBMAGIC);
    for (TChunk3DS* c = FindChunk(parent, MAT_ENTRY); c; c = FindNextChunk(c->Sibling, MAT_ENTRY)) {
        // An entry without a name is listed with an empty one.
        TChunkListEntry3DS& entry = list.List.emplace_back();
        entry.Chunk = c;
        if (TChunk3DS* name = FindChunk(c, MAT_NAME))
            ReadStringInto(db, *name, entry.Name);
    }
    db.MatListDirty = false;
}

int32_t GetMaterialCount(TDatabase3DS& db)
{
    return Guarded([&] {
        UpdateMaterialList(db);
        return static_cast<int32_t>(db.MatList->Count());
    });
}

void GetMaterialByIndex(TDatabase3DS& db, int32_t index, TMaterial3DS& material)
{
    // Cleared before the checks, so a wrong file or index leaves a default record and not the
    // material of an earlier call.
    material = TMaterial3DS();
    CheckDatabase(db, true);
    Guarded([&] {
        UpdateMaterialList(db);
        const TChunkList3DS& list = *db.MatList;
        // The sign is tested first, because a negative index converted to size_t would become a
        // huge number.
        if (index < 0 || size_t(index) >= list.Count())
            throw E3DSError(Format(Err3DSInvalidIndex, index));
        ReadMatEntryChunk(db, *list.List[index].Chunk, material);
    });
}

int32_t GetMeshCount(TDatabase3DS& db)
{
    return Guarded([&] {
        UpdateNamedObjectList(db);
        return static_cast<int32_t>(db.ObjList->Meshes.size());
    });
}

void GetMeshByIndex(TDatabase3DS& db, int32_t index, TMesh3DS& mesh)
{
    // The record is all zero unless a mesh is read into it, which reuses its storage.
    const auto clear = [&] {
        ResetMeshButGroups(mesh);
        mesh.MatArray.clear();
    };
    // Stays null for an index out of range, which is then no error: the mesh comes back cleared.
    // GetMaterialByIndex throws in the same case.
    TChunk3DS* chunk = nullptr;
    try {
        CheckDatabase(db, false);
        Guarded([&] {
            UpdateNamedObjectList(db);
            const std::vector<TChunk3DS*>& meshes = db.ObjList->Meshes;
            if (index >= 0 && size_t(index) < meshes.size())
                chunk = meshes[size_t(index)];
        });
    } catch (...) {
        clear();
        throw;
    }
    // A listed object whose triangle mesh lies deeper than its own sub-chunks is refused
    // by the read, before the read clears the record.
    if (!chunk || !FindNextChunk(chunk->Children, N_TRI_OBJECT))
        clear();
    if (chunk)
        Guarded([&] { ReadMeshInto(db, *chunk, mesh, mesh.MatArray); });
}

uint16_t GetMeshMatCount(TChunk3DS& faceArray)
{
    uint16_t count = 0;
    // Finds the groups in the same way as the loop in ReadFaceArrayChildren, which sizes the group
    // list by this count. The two must stay alike.
    for (TChunk3DS* g = FindChunk(&faceArray, MSH_MAT_GROUP); g; g = FindNextChunk(g->Sibling, MSH_MAT_GROUP))
        ++count;
    return count;
}

} // namespace vornek
