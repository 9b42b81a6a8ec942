// Small scene objects and checks shared by the scene-graph tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GLScene.h"

using namespace vornek;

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
