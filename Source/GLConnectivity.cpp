#include "GLConnectivity.h"

#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "GLSilhouette.h"
#include "MeshUtils.h"
#include "Framework/SysUtils.h"

namespace vornek {

namespace {

// The key ignores direction, so both faces beside an edge find the same entry. The larger index
// fills the upper 32 bits: 2 to 5 and 5 to 2 both give 5 << 32 | 2.
uint64_t PairKey(int a, int b)
{
    const auto low = static_cast<uint32_t>(a < b ? a : b), high = static_cast<uint32_t>(a < b ? b : a);
    return static_cast<uint64_t>(high) << 32 | low;
}

} // namespace

int TConnectivity::AddVertex(const TAffineVector& v)
{
    vertices_.push_back(v);
    return VertexCount() - 1;
}

void TConnectivity::AddFace(const int* indices, int count)
{
    for (int i = 0; i < count; ++i)
        VORNEK_ASSERT_MSG(indices[i] >= 0 && indices[i] < VertexCount(), "Vertex index out of range");
    // A corner repeated next to itself (welded vertices, a ring of radius 0) is one corner.
    std::vector<int> corners;
    for (int i = 0; i < count; ++i)
        if (corners.empty() || corners.back() != indices[i])
            corners.push_back(indices[i]);
    while (corners.size() > 1 && corners.back() == corners.front())
        corners.pop_back();
    count = static_cast<int>(corners.size());
    indices = corners.data();
    if (count < 3)
        return;
    // Newell's normal and the centroid: a fair plane for a polygon that is nearly flat.
    // Summed in double, where differences and sums of the float coordinates are exact, so
    // that a face lying exactly in a coordinate plane gets exactly its axis as normal and a
    // viewpoint in that plane sees it edge-on rather than by a rounding error's sign.
    double sums[3] = {0, 0, 0};
    TAffineVector centre{};
    for (int i = 0; i < count; ++i) {
        const TAffineVector& p = vertices_[static_cast<size_t>(indices[i])];
        const TAffineVector& q = vertices_[static_cast<size_t>(indices[(i + 1) % count])];
        for (int axis = 0; axis < 3; ++axis) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            sums[axis] += (double(p[u]) - double(q[u])) * (double(p[w]) + double(q[w]));
        }
        V3AddInPlace(centre, p);
    }
    TAffineVector normal{static_cast<float>(sums[0]), static_cast<float>(sums[1]), static_cast<float>(sums[2])};
    const float length = V3Length(normal);
    if (!(length > 0))
        return;
    normal = V3Scale(normal, 1 / length);
    centre = V3Scale(centre, 1.0f / static_cast<float>(count));

    const int face = FaceCount();
    faces_.push_back({V4Extend(normal, -V3Dot(normal, centre)), static_cast<int>(faceIndices_.size()), count});
    faceIndices_.insert(faceIndices_.end(), indices, indices + count);
    for (int i = 0; i < count; ++i)
        AddEdge(indices[i], indices[(i + 1) % count], face);
}

void TConnectivity::AddEdge(int from, int to, int face)
{
    const uint64_t key = PairKey(from, to);
    const auto open = openEdges_.find(key);
    if (open != openEdges_.end()) {
        TEdge& edge = edges_[static_cast<size_t>(open->second)];
        edge.Faces[1] = face;
        // If the first face ran 2 to 5 and this one runs 5 to 2, From equals to and the flag is
        // true.
        edge.SecondOpposite = edge.From == to;
        // With the pair closed, a third face on the same two vertices starts a new edge instead of
        // overwriting the second face.
        openEdges_.erase(open);
        return;
    }
    openEdges_.emplace(key, EdgeCount());
    edges_.push_back({from, to, {face, -1}, false});
}

int TConnectivity::OpenEdgeCount() const
{
    return static_cast<int>(openEdges_.size());
}

void TConnectivity::AddSilhouette(const TGLSilhouetteParameters& parameters, TGLSilhouette& silhouette) const
{
    std::vector<bool> towards(faces_.size());
    for (size_t f = 0; f < faces_.size(); ++f)
        towards[f] = FacesTowards(faces_[f].Plane, parameters);

    // Vertices join the silhouette when an edge or a cap first uses them.
    std::vector<int> added(vertices_.size(), -1);
    auto vertex = [&](int i) {
        int& index = added[static_cast<size_t>(i)];
        if (index < 0)
            index = silhouette.AddVertex(vertices_[static_cast<size_t>(i)]);
        return index;
    };

    for (const TEdge& edge : edges_) {
        const bool first = towards[static_cast<size_t>(edge.Faces[0])];
        // An open edge has -1 here and must not reach the lookup of the second face below.
        if (edge.Faces[1] < 0) {
            if (first)
                silhouette.AddEdge(vertex(edge.From), vertex(edge.To));
            continue;
        }
        // Two faces turned the same way hide the edge inside the outline.
        if (first == towards[static_cast<size_t>(edge.Faces[1])])
            continue;
        // The edge runs as in the face that looks towards the viewer.
        const bool reversed = !first && edge.SecondOpposite;
        silhouette.AddEdge(vertex(reversed ? edge.To : edge.From), vertex(reversed ? edge.From : edge.To));
    }

    if (!parameters.CappingRequired)
        return;
    for (size_t f = 0; f < faces_.size(); ++f) {
        if (!towards[f])
            continue;
        const int* corner = faceIndices_.data() + faces_[f].First;
        // Five corners give the triangles 0 1 2, 0 2 3 and 0 3 4; the fan covers the face only
        // because it is convex.
        for (int k = 1; k + 1 < faces_[f].Count; ++k)
            silhouette.AddCap(vertex(corner[0]), vertex(corner[k]), vertex(corner[k + 1]));
    }
}

std::unique_ptr<TConnectivity> ConnectivityFromFaces(const TAffineVectorList& corners, int cornersPerFace)
{
    auto connectivity = std::make_unique<TConnectivity>();
    // Also keeps zero out of the division below; the caller gets an empty connectivity, not null.
    if (cornersPerFace < 3)
        return connectivity;
    const int faceCount = corners.Count() / cornersPerFace;
    TAffineVectorList vertices;
    vertices.Assign(&corners);
    TIntegerList indices;
    // Only complete faces get indices: 10 corners at 3 per face give 3 faces and 9 indices. Each
    // corner starts as its own vertex, before welding.
    indices.SetCount(faceCount * cornersPerFace);
    for (int i = 0; i < indices.Count(); ++i)
        indices[i] = i;
    WeldVertices(vertices, indices);
    // The connectivity is still empty, so each vertex keeps its position in the list as its index
    // and the welded indices fit unchanged.
    for (int i = 0; i < vertices.Count(); ++i)
        connectivity->AddVertex(vertices[i]);
    for (int f = 0; f < faceCount; ++f)
        connectivity->AddFace(indices.List() + f * cornersPerFace, cornersPerFace);
    return connectivity;
}

} // namespace vornek
