// The geometry of a Wavefront OBJ file read from memory: positions, texture coordinates,
// normals, polygons with their corners' indices resolved to 0-based positions in those
// lists, and the object, group and material statements between them. Large files are
// parsed in blocks of lines on several threads and merged in file order, so the result
// does not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornek {

// One corner of a polygon: 0-based indices into the file's positions, texture coordinates
// and normals; -1 where the corner gives none.
struct TOBJCorner {
    int32_t Vertex = -1;
    int32_t TexCoord = -1;
    int32_t Normal = -1;
};

// A polygon of the file: its corners are Corners[First .. next polygon's First), Line is
// the 1-based line it stands on.
struct TOBJPolygon {
    size_t First = 0;
    size_t Line = 0;
};

// A statement that changes what the following polygons belong to: an object or group
// name (o, g) or a material (usemtl). Polygon is the index of the first polygon after it.
struct TOBJStateChange {
    enum TKind : uint8_t { kGroup, kMaterial } Kind = kGroup;
    size_t Polygon = 0;
    std::string Name;
};

// What one OBJ file holds, as far as meshes go. Owns its lists.
struct TOBJModel {
    std::vector<float> Positions;  // x, y, z per vertex
    std::vector<float> TexCoords;  // u, v per texture coordinate
    std::vector<float> Normals;    // x, y, z per normal
    std::vector<TOBJCorner> Corners;
    std::vector<TOBJPolygon> Polygons;
    std::vector<TOBJStateChange> Changes;
    // The material library files named by mtllib statements, each once, in file order.
    std::vector<std::string> MaterialLibraries;
    // What the file holds that the model leaves out (points, lines, free-form geometry),
    // each once, in the order met.
    std::vector<std::string> Ignored;

    size_t PositionCount() const { return Positions.size() / 3; }
    size_t TexCoordCount() const { return TexCoords.size() / 2; }
    size_t NormalCount() const { return Normals.size() / 3; }
    // Corners of polygon p.
    size_t CornerCount(size_t p) const
    {
        return (p + 1 < Polygons.size() ? Polygons[p + 1].First : Corners.size()) - Polygons[p].First;
    }
};

// Parses size bytes at data. threads is the most threads to use (0: as many as the machine
// has); small files are parsed on the calling thread. Raises EInvalidVectorFile
// "line <n>: <what is wrong>" for a malformed number or index, an index outside the lists
// the file defines, or a file too large for 32-bit indices.
TOBJModel ParseOBJ(const char* data, size_t size, unsigned threads = 0);

} // namespace vornek
