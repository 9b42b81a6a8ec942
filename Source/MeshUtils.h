// Mesh helpers: triangle strips turned into triangle lists, per-vertex normals from
// indexed triangles, and welding of coincident vertices.
#pragma once

#include <cstdint>

namespace vornek {

class TAffineVectorList;
class TIntegerList;

// Appends the strip's triangles to list, every odd one turned round so that all keep the
// strip's winding: (v0, v1, v2), (v3, v2, v1), (v2, v3, v4), ... A strip of fewer than 3
// vectors adds nothing.
void ConvertStripToList(const TAffineVectorList& strip, TAffineVectorList& list);
// The same over vertices[indices[i]], for the first count indices (all when count < 0).
void ConvertIndexedStripToList(const TAffineVectorList& vertices, const TIntegerList& indices,
                               TAffineVectorList& list, int count = -1);

// Calls corner(position) for the corners of the triangles of an n-item strip, in the order
// ConvertStripToList appends them.
template <class F>
void ForEachStripCorner(int n, F&& corner)
{
    for (int i = 0; i + 2 < n; ++i) {
        const bool even = i % 2 == 0;
        corner(even ? i : i + 2);
        corner(i + 1);
        corner(even ? i + 2 : i);
    }
}

// One unit normal per vertex into normals (replacing its items): the sum of the normals of
// the triangles (every three indices one, counter-clockwise facing the viewer) that use the
// vertex, each weighted by its area. A vertex no triangle uses, or whose sum is zero, gets
// a zero normal. Indices outside the vertices fail an assertion.
void BuildNormals(const TAffineVectorList& vertices, const TIntegerList& triangleIndices,
                  TAffineVectorList& normals);

// Merges vertices that lie within tolerance of an earlier kept vertex on every axis: the
// list keeps the first of each such set, in order, and indices (into the old list) are
// rewritten to the new positions. Answers how many vertices were removed. Indices outside
// the vertices fail an assertion.
int WeldVertices(TAffineVectorList& vertices, TIntegerList& indices, float tolerance = 0);

} // namespace vornek
