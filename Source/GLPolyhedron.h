// Regular polyhedra drawn from constant vertex and face tables.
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

} // namespace vornek
