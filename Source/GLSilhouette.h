// Silhouettes: what a silhouette is asked for (a viewpoint or a light direction in an
// object's own frame) and the outline an object answers with — the edges between the faces
// it shows and those it hides, plus, on request, the faces it shows as cap triangles. This
// is what shadow volumes are extruded from.
#pragma once

#include <cstdint>

#include "Base/VectorLists.h"
#include "Base/VectorTypes.h"

namespace vornek {

// Seen from a point (a viewer or an omni light), or along one direction (a parallel light).
enum TGLSilhouetteStyle : uint8_t { ssOmni, ssParallel };

// A silhouette request, in the frame of the object asked.
struct TGLSilhouetteParameters {
    // ssOmni: the viewpoint or light position.
    TAffineVector SeenFrom{};
    // ssParallel: the direction the light travels (from the light towards the object).
    TAffineVector LightDirection{0, 0, -1};
    TGLSilhouetteStyle Style = ssOmni;
    // Also give the faces that look towards the viewpoint or light, as cap triangles.
    bool CappingRequired = false;
};

// A face with this plane (unit normal, then the offset: n·p + offset = 0 on the face) looks
// towards the viewpoint or light of the request.
bool FacesTowards(const TVector& plane, const TGLSilhouetteParameters& parameters);

// Point k of a ring of count points round the origin: radius · (cos a · u + sin a · w) with
// a = k · 360° / count. With u × w pointing to the viewer the ring runs counter-clockwise.
TAffineVector RingPoint(int k, int count, const TAffineVector& u, const TAffineVector& w, float radius);

// The outline an object answers with: vertices (points, w = 1), edges as pairs of vertex
// indices and cap triangles as index triples. Edges run the way the caps wind round them;
// shapes that judge their faces by the request wind caps counter-clockwise seen from the
// viewpoint or light (the plane answers one outline from everywhere). Owns its three lists.
class TGLSilhouette {
public:
    explicit TGLSilhouette(const TGLSilhouetteParameters& parameters = {}) : parameters_(parameters) {}

    const TGLSilhouetteParameters& Parameters() const { return parameters_; }
    void SetParameters(const TGLSilhouetteParameters& value) { parameters_ = value; }
    const TVectorList& Vertices() const { return vertices_; }
    const TIntegerList& Indices() const { return indices_; }
    const TIntegerList& CapIndices() const { return capIndices_; }
    int EdgeCount() const { return indices_.Count() / 2; }
    int CapCount() const { return capIndices_.Count() / 3; }

    // Appends the point (v, 1) and answers its index.
    int AddVertex(const TAffineVector& v) { return vertices_.Add(v); }
    void AddEdge(int from, int to) { indices_.Add(from, to); }
    void AddCap(int a, int b, int c) { capIndices_.Add(a, b, c); }
    // Empties the three lists; the parameters stay.
    void Flush();

private:
    TGLSilhouetteParameters parameters_;
    TVectorList vertices_;
    TIntegerList indices_;
    TIntegerList capIndices_;
};

} // namespace vornek
