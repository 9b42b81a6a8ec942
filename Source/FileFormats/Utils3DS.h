// The 3DS reader's error type, chunk-tree utilities, on-demand chunk data and the readers
// of mesh and material records. They work on a database (the chunk tree and the file's
// bytes it was read from); everything read is checked against the bytes of the chunk it
// belongs to, and a chunk that does not fit raises E3DSError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FileFormats/Types3DS.h"
#include "Framework/SysUtils.h"

namespace vornek {

// The reader's failure: a corrupt or truncated file, a query on a missing or wrong database.
class E3DSError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr char Err3DSNotEnoughMemory[] = "Not enough memory to complete operation.";
inline constexpr char Err3DSInvalidChunk[] =
    "An invalid Chunk structure was encountered while reading\rthe database. Usually caused by a corrupt "
    "database or file.";
inline constexpr char Err3DSNoDatabase[] = "The database passed as an argument has not be created yet.";
inline constexpr char Err3DSWrongDatabase[] =
    "The database passed as an argument is the wrong kind of\rdatabase for this function.";
inline constexpr char Err3DSWrongObject[] =
    "The Name passed to the functions exists but is not the type of object asked for.\rFor example asking for "
    "a mesh object with the GetCameraByName3DS function.";
inline constexpr char Err3DSInvalidIndex[] = "Invalid index %d.";
inline constexpr char Err3DSNoMainChunk[] = "The file does not begin with a 3DS main chunk: it is not a 3DS file.";
inline constexpr char Err3DSUndefinedMaterial[] = "A face group names the material \"%s\", which the file does not define.";

// Nesting deeper than any chunk grammar of the format is taken for a corrupt file.
constexpr int MaxChunkDepth3DS = 64;

// How the reader's messages give numbers and chunks: "10,532" and "chunk 0x4120 at byte 10,532".
std::string Grouped3DS(uint64_t n);
std::string ChunkText3DS(uint16_t tag, uint64_t position);

// Whether tag is that of a root the reader reads: a model, a material library or a project.
bool IsMainChunkTag(uint16_t tag);

// Chunk tree. Chunks are made in the database's pool and owned by it.
TChunk3DS* InitChunk(TDatabase3DS& db);
// Appends child at the end of parent's sub-chunks; answers the appended chunk.
TChunk3DS* AddChild(TChunk3DS& parent, TChunk3DS* child);
// Depth first: top itself when its tag matches, else each sub-chunk's subtree in order.
TChunk3DS* FindChunk(TChunk3DS* top, uint16_t tag);
// The first of chunk and its following siblings whose tag matches.
TChunk3DS* FindNextChunk(TChunk3DS* chunk, uint16_t tag);
void FreeChunkData(TChunk3DS& chunk);

// Reads the header of the chunk at position from the database's bytes into a new chunk of
// its pool. The header must lie within [position, end); with checkSize, the whole chunk too.
TChunk3DS* ReadChunkHeader(TDatabase3DS& db, uint32_t position, uint64_t end, bool checkSize = true);
// Reads the sub-chunk headers of chunk, recursively; chunk's own header is already read.
// Notes the first keyframer section met in the database.
void ReadChildren(TDatabase3DS& db, TChunk3DS& chunk, int depth = 0);
// An application-data entry: only its string-like sub-chunks are kept.
void ReadXDataChildren(TDatabase3DS& db, TChunk3DS& chunk, int depth = 0);
// Reads the chunk's data record by its tag, unless it is already read. Tags without data
// leave Data empty, as do raw chunks without bytes.
void ReadData(TDatabase3DS& db, TChunk3DS& chunk);

// Read a chunk's fields or string and release its data again; a chunk whose tag has no
// such data raises E3DSError.
TFieldsData3DS TakeFields(TDatabase3DS& db, TChunk3DS& chunk);
std::string TakeString(TDatabase3DS& db, TChunk3DS& chunk);
// The name and parent index of a node header and the number of a node-ID chunk, as
// TakeFields gives them, read from the file's bytes without a data record.
void ReadNodeHeader(TDatabase3DS& db, TChunk3DS& header, std::string& name, int16_t& parentID);
int16_t ReadNodeID(TDatabase3DS& db, TChunk3DS& id);

// Answer records with their defaults.
void InitBitmap(TBitmap3DS& bitmap);
void InitMaterial(TMaterial3DS& material);
// Flags: 0x02 texture vertices, 0x10 smoothing masks, 0x40 vertex flags.
void InitMesh(TMesh3DS& mesh, uint16_t vertexCount, uint16_t faceCount, uint32_t flags);

// Record readers.
float ReadPercentageChunk(TDatabase3DS& db, TChunk3DS& chunk);
void ReadBitmapChunk(TDatabase3DS& db, TChunk3DS& chunk, TBitmap3DS& bitmap);
void ReadMatEntryChunk(TDatabase3DS& db, TChunk3DS& chunk, TMaterial3DS& material);
// Fills mesh from a named object in place: its name, lists and material-group records keep
// their storage for the next read, so reading mesh after mesh into one record allocates
// only where a mesh is larger than those before.
void ReadMeshChunk(TDatabase3DS& db, TChunk3DS& chunk, TMesh3DS& mesh);

// Name lists, rebuilt only when dirty.
void UpdateMaterialList(TDatabase3DS& db);
void UpdateNamedObjectList(TDatabase3DS& db);

int32_t GetMaterialCount(TDatabase3DS& db);
void GetMaterialByIndex(TDatabase3DS& db, int32_t index, TMaterial3DS& material);
// Named objects that hold a triangle mesh.
int32_t GetMeshCount(TDatabase3DS& db);
// Reads as ReadMeshChunk does. An index past the last mesh, or a query that fails before
// the mesh is read, leaves mesh all zero.
void GetMeshByIndex(TDatabase3DS& db, int32_t index, TMesh3DS& mesh);
// Material groups of a face array.
uint16_t GetMeshMatCount(TChunk3DS& faceArray);

} // namespace vornek
