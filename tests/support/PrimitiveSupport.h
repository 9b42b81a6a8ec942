// Checks and probes shared by the tests of the geometric primitives.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "GLObjects.h"

using namespace vornek;

// A primitive of class T that counts the structure changes it signals.
template <class T>
class TStructureProbe : public T {
public:
    TStructureProbe() : T(nullptr) {}
    void SignalStructureChange() override
    {
        ++StructureChanges;
        T::SignalStructureChange();
    }
    int StructureChanges = 0;
};

// One setter of a primitive: a write that keeps the current value, and one that changes it.
template <class T>
struct TSetterCase {
    const char* name;
    std::function<void(T&)> writeSame;
    std::function<void(T&)> writeNew;
};

// Each write of the same value signals nothing, each change signals exactly once.
template <class T>
void ExpectSettersSignal(const std::vector<TSetterCase<T>>& cases)
{
    for (const TSetterCase<T>& c : cases) {
        SCOPED_TRACE(c.name);
        TStructureProbe<T> probe;
        c.writeSame(probe);
        EXPECT_EQ(probe.StructureChanges, 0);
        c.writeNew(probe);
        EXPECT_EQ(probe.StructureChanges, 1);
    }
}

// The unit normal of a polygon's first three corners, from its winding.
TAffineVector WindingNormal(const TPrimitiveVertex* corners);

// For every quad of the batch: the winding is counter-clockwise around the sent normal
// times sign (1 when the normals face outward, -1 when they face inward), and the normal is
// unit length and perpendicular to the quad.
void ExpectQuadsWoundAroundNormals(const TPrimitiveBatch& quads, float sign);

// The object's RayHit answers hit and, when it hits, the point and normal given.
void ExpectRayHit(TGLBaseSceneObject& object, const TVector& start, const TVector& vector, bool hit,
                  const TVector& point, const TVector& normal, float eps = 1e-5f);

// Every position of every batch, in order.
std::vector<TAffineVector> AllPositions(const TPrimitiveGeometry& geometry);
