// Regular polyhedra drawn from constant vertex and face tables: the icosahedron and the
// dodecahedron.
#pragma once

#include <array>

#include "GLObjects.h"

namespace vornek {

// A regular icosahedron around the local origin, its vertices at distance
// √(0.5² + 0.309017²) ≈ 0.588; no texture coordinates.
class TGLIcosahedron : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;

    // The twelve vertices and the twenty faces, counter-clockwise seen from outside.
    static const std::array<TAffineVector, 12>& Vertices();
    static const std::array<std::array<int, 3>, 20>& Faces();

    // Twenty triangles, each its own block with its face normal.
    TPrimitiveGeometry Geometry() const;

    void BuildGeometry(TRenderContextInfo& rci) override;
};

// A regular dodecahedron around the local origin, exact to single precision and fitting the
// unit cube (its vertices at distance √3·0.5/φ ≈ 0.535); flat-shaded, no texture coordinates.
class TGLDodecahedron : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;

    // The twenty vertices and the twelve pentagons, counter-clockwise seen from outside.
    static const std::array<TAffineVector, 20>& Vertices();
    static const std::array<std::array<int, 5>, 12>& Faces();

    // Twelve pentagons as triangle fans, each its own block with its face normal.
    TPrimitiveGeometry Geometry() const;

    TVector UnscaledHalfExtents() const override;
    // The first face the ray meets (or leaves, from inside), with that face's normal.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // Through the connectivity of the twelve faces.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
};

} // namespace vornek
