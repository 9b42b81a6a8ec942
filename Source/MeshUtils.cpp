/*
 * Rebuilds triangle meshes held in vector and index lists. Both strip conversions share one
 * template that takes its corner order from ForEachStripCorner and differ only in how a strip
 * position becomes a vector. Normals are summed per vertex first and scaled to unit length in a
 * second pass. Welding files the kept vertices in a hash grid, notes each old index's new
 * position, and rewrites the caller's indices and vertices only after the search is done.
 */
#include "MeshUtils.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "Framework/SysUtils.h"

namespace vornek {

namespace {

// Appends the strip's triangles, with item(position) giving the vector at a strip position.
template <class Item>
void AppendStrip(int n, TAffineVectorList& list, Item item)
{
    if (n < 3)
        return;
    // A strip of n vectors gives n - 2 triangles of three corners, so 5 vectors append 9.
    list.EnsureCapacity(list.Count() + 3 * (n - 2));
    ForEachStripCorner(n, [&](int position) { list.Add(item(position)); });
}

} // namespace

void ConvertStripToList(const TAffineVectorList& strip, TAffineVectorList& list)
{
    AppendStrip(strip.Count(), list, [&](int i) { return strip[i]; });
}

void ConvertIndexedStripToList(const TAffineVectorList& vertices, const TIntegerList& indices, TAffineVectorList& list,
                               int count)
{
    // A count of 0 converts nothing; only a negative one means the whole index list.
    const int n = count < 0 ? indices.Count() : count;
    VORNEK_ASSERT(n <= indices.Count());
    AppendStrip(n, list, [&](int i) { return vertices[indices[i]]; });
}

void BuildNormals(const TAffineVectorList& vertices, const TIntegerList& triangleIndices, TAffineVectorList& normals)
{
    const int vertexCount = vertices.Count();
    std::vector<TAffineVector> sums(static_cast<size_t>(vertexCount), TAffineVector{0, 0, 0});
    // Rounds down to whole triangles: of 8 indices the first 6 are used, and the last two are
    // neither read nor checked.
    const int corners = triangleIndices.Count() / 3 * 3;
    for (int i = 0; i < corners; ++i)
        VORNEK_ASSERT_MSG(triangleIndices[i] >= 0 && triangleIndices[i] < vertexCount, "Vertex index out of range");
    for (int i = 0; i < corners; i += 3) {
        const int a = triangleIndices[i], b = triangleIndices[i + 1], c = triangleIndices[i + 2];
        // The cross product's length is twice the area, which weighs larger faces more.
        const TAffineVector n = V3Cross(V3Sub(vertices[b], vertices[a]), V3Sub(vertices[c], vertices[a]));
        for (int v : {a, b, c})
            V3AddInPlace(sums[static_cast<size_t>(v)], n);
    }
    // Emptied only now, when the sums are complete and vertices is no longer read.
    normals.Clear();
    normals.EnsureCapacity(vertexCount);
    for (const TAffineVector& sum : sums) {
        const float length = V3Length(sum);
        // The test avoids a division by zero, as when opposite faces cancel out, and also turns a
        // NaN length into the zero vector.
        normals.Add(length > 0 ? V3Scale(sum, 1 / length) : TAffineVector{0, 0, 0});
    }
}

int WeldVertices(TAffineVectorList& vertices, TIntegerList& indices, float tolerance)
{
    const int vertexCount = vertices.Count();
    for (int i = 0; i < indices.Count(); ++i)
        VORNEK_ASSERT_MSG(indices[i] >= 0 && indices[i] < vertexCount, "Vertex index out of range");
    // Kept vertices are filed by grid cell; a vertex within tolerance of a kept one lies in
    // the same or a neighbouring cell. Without tolerance the cell is the position itself.
    const float cell = tolerance > 0 ? tolerance : 1;
    struct TCellKey {
        int64_t x, y, z;
        bool operator==(const TCellKey& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct TCellHash {
        size_t operator()(const TCellKey& k) const
        {
            // Unsigned products wrap on overflow, where signed ones would be undefined; keys that
            // collide are still told apart by operator==.
            const auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
            return std::hash<uint64_t>()(u(k.x) * 73856093u ^ u(k.y) * 19349663u ^ u(k.z) * 83492791u);
        }
    };
    // Positions too far out for a cell number (or not numbers) share cell 0. Without
    // tolerance the cell number is the bit pattern (both zeros alike), and only a vertex's
    // own cell can hold its match.
    const bool exact = !(tolerance > 0);
    // A reach of 1 searches 27 cells around the vertex, a reach of 0 just its own.
    const int64_t reach = exact ? 0 : 1;
    auto cellOf = [&](float f) {
        if (exact) {
            int32_t bits = 0;
            if (f != 0)
                std::memcpy(&bits, &f, sizeof bits);
            return static_cast<int64_t>(bits);
        }
        // Rounding down keeps cells equally wide across zero: with tolerance 0.5, 1.2 falls in
        // cell 2 and -0.1 in cell -1.
        const double q = std::floor(static_cast<double>(f) / cell);
        return q > -1e18 && q < 1e18 ? static_cast<int64_t>(q) : 0;
    };
    std::unordered_map<TCellKey, std::vector<int>, TCellHash> grid;
    std::vector<int> remap(static_cast<size_t>(vertexCount));
    TAffineVectorList kept;
    kept.EnsureCapacity(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        const TAffineVector v = vertices[i];
        const TCellKey key{cellOf(v[0]), cellOf(v[1]), cellOf(v[2])};
        int match = -1;
        // The search ends at the first match in cell order, which need not be the nearest kept
        // vertex.
        for (int64_t dx = -reach; dx <= reach && match < 0; ++dx)
            for (int64_t dy = -reach; dy <= reach && match < 0; ++dy)
                for (int64_t dz = -reach; dz <= reach && match < 0; ++dz) {
                    auto found = grid.find(TCellKey{key.x + dx, key.y + dy, key.z + dz});
                    if (found == grid.end())
                        continue;
                    for (int k : found->second) {
                        const TAffineVector& w = kept[k];
                        // Comparisons with NaN are false, so such a vertex is always kept, and a
                        // negative tolerance welds nothing.
                        if (std::fabs(w[0] - v[0]) <= tolerance && std::fabs(w[1] - v[1]) <= tolerance &&
                            std::fabs(w[2] - v[2]) <= tolerance) {
                            match = k;
                            break;
                        }
                    }
                }
        // Only kept vertices are matched, so chains do not collapse: with tolerance 1, x = 0, 0.8,
        // 1.6 keeps 0 and 1.6, and remap becomes 0, 0, 1.
        if (match < 0) {
            match = kept.Add(v);
            grid[key].push_back(match);
        }
        remap[static_cast<size_t>(i)] = match;
    }
    // Triangles whose corners were merged stay in the list with repeated indices.
    for (int i = 0; i < indices.Count(); ++i)
        indices[i] = remap[static_cast<size_t>(indices[i])];
    const int removed = vertexCount - kept.Count();
    vertices.Assign(&kept);
    return removed;
}

} // namespace vornek
