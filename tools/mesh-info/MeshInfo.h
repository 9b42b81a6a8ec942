// What a model file holds, read the way the demo reads its skeleton, but into an actor (so
// that skins, morph targets and animations are read) with a material library, through
// LoadFromFile.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// JSON that keeps its keys in the order written and whose numbers are single-precision like
// the mesh data, so extents print as the shortest text that reads back to the same float.
using TInfoJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// One record: "file", "meshes", "vertices", "triangles", "faceGroups", "materials",
// "textures", "animations" (each with its "name", "duration" in seconds and number of
// "channels" the actor plays), "ignored", "min", "max"; or, when the file cannot be loaded, "file" and "error" with
// the exception's "class" and "message". Counts are of the loaded mesh objects, so
// vertices split along smoothing groups count once per copy. Without ignoreMissingTextures
// a texture that cannot be read is an error of the file.
TInfoJson DescribeModelFile(const std::string& fileName, bool ignoreMissingTextures);

// What a model file was read into: the material library, the actor and the textures it
// named.
struct TModelRead;
struct TModelReadDeleter {
    void operator()(TModelRead* model) const;
};
using TModelReadPtr = std::unique_ptr<TModelRead, TModelReadDeleter>;

// As above, but what the file was read into is handed to model (which then owns it, and
// whatever it held before is freed first) instead of being freed, so that a caller that is
// about to end can leave it to the system rather than free it item by item.
TInfoJson DescribeModelFile(const std::string& fileName, bool ignoreMissingTextures,
                            TModelReadPtr& model);

// True when the record describes a failure.
bool IsErrorRecord(const TInfoJson& record);
