// Face connectivity of a solid for silhouettes: its faces (planar convex polygons) and the
// edges they share, so that the outline seen from a point or along a direction is the set
// of edges between a face that looks towards it and one that looks away.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/VectorTypes.h"

namespace vornek {

class TAffineVectorList;
class TGLSilhouette;
struct TGLSilhouetteParameters;

// The faces and shared edges of a solid, built once and asked for any number of
// silhouettes. Faces wind counter-clockwise seen from outside. An edge is shared by the two
// faces that use it first; a face of zero area is left out.
class TConnectivity {
public:
    // Appends a vertex and answers its index; positions are not merged.
    int AddVertex(const TAffineVector& v);
    // Adds a face through the vertices at these indices, in winding order. Indices outside
    // the vertices fail an assertion.
    void AddFace(const int* indices, int count);
    void AddFace(std::initializer_list<int> indices) { AddFace(indices.begin(), static_cast<int>(indices.size())); }

    int VertexCount() const { return static_cast<int>(vertices_.size()); }
    int FaceCount() const { return static_cast<int>(faces_.size()); }
    int EdgeCount() const { return static_cast<int>(edges_.size()); }
    // Edges used by one face only: none for a closed solid.
    int OpenEdgeCount() const;

    // Appends the outline to silhouette: every edge between a face that looks towards the
    // viewpoint or light and one that looks away (and every open edge of a face that looks
    // towards it), running as in the face that looks towards it; with capping, the faces
    // that look towards it as fans of triangles. Only the vertices used are added.
    void AddSilhouette(const TGLSilhouetteParameters& parameters, TGLSilhouette& silhouette) const;

private:
    struct TFace {
        TVector Plane;
        int First;
        int Count;
    };
    struct TEdge {
        int From, To;
        // The faces on either side; the second is -1 for an open edge.
        int Faces[2];
        // Whether the second face runs the edge from To to From, as a consistent solid does.
        bool SecondOpposite;
    };
    void AddEdge(int from, int to, int face);

    std::vector<TAffineVector> vertices_;
    std::vector<int> faceIndices_;
    std::vector<TFace> faces_;
    std::vector<TEdge> edges_;
    // The open edge of each vertex pair (lower index in the high half), by key.
    std::unordered_map<uint64_t, int> openEdges_;
};

// A connectivity of the faces in corners, every cornersPerFace vectors one face (a trailing
// incomplete one is left out), with vertices at the same position merged.
std::unique_ptr<TConnectivity> ConnectivityFromFaces(const TAffineVectorList& corners, int cornersPerFace);

} // namespace vornek
