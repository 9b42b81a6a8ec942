/*
 * Judges which faces a silhouette request sees, places points on rings, and empties an outline's
 * lists for reuse.
 */
#include "GLSilhouette.h"

#include "Base/VectorGeometry.h"

namespace vornek {

bool FacesTowards(const TVector& plane, const TGLSilhouetteParameters& parameters)
{
    // A face whose plane contains the viewpoint or the light direction gives 0 and counts as
    // turned away.
    if (parameters.Style == ssParallel)
        return V4Dot3(plane, parameters.LightDirection) < 0;
    return PlaneEvaluate(plane, parameters.SeenFrom) > 0;
}

TAffineVector RingPoint(int k, int count, const TAffineVector& u, const TAffineVector& w, float radius)
{
    float sine, cosine;
    SinAndCos(DegreesToRadians(360.0f * static_cast<float>(k) / static_cast<float>(count)), sine, cosine);
    return V3Scale(V3Combine2(u, w, cosine, sine), radius);
}

void TGLSilhouette::Flush()
{
    vertices_.Clear();
    indices_.Clear();
    capIndices_.Clear();
}

} // namespace vornek
