// Small scene objects and checks shared by the scene-graph tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GLScene.h"

// Expects a and b to agree within eps in each of their first n components.
template <class A, class B>
void ExpectNear(const A& a, const B& b, float eps = 1e-5f, size_t n = 3)
{
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

// A unit quad facing +z (the object's forward axis), lit from the front. Each draw of its
// geometry is appended to Log (when set) under its name, and counted.
class TTestQuad : public TGLSceneObject {
public:
    explicit TTestQuad(TComponent* owner) : TGLSceneObject(owner) {}

    // Draws every frame instead of through a display list, so each render shows in Log.
    void SetDrawDirect(bool on) { SetStyleFlag(sfDrawDirect, on); }
    void SetNeverCull(bool on) { SetStyleFlag(sfNeverCull, on); }

    void BuildGeometry(TRenderContextInfo& rci) override;

    std::vector<std::string>* Log = nullptr;
    int BuildCount = 0;
};

// Counts its destructions into *Counter.
class TDestructionProbe : public TGLSceneObject {
public:
    explicit TDestructionProbe(TComponent* owner) : TGLSceneObject(owner) {}
    ~TDestructionProbe() override
    {
        if (Counter)
            ++*Counter;
    }
    int* Counter = nullptr;
};
