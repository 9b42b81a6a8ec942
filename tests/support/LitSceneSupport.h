// A scene seen by a memory viewer: a camera on +z looking down -z at the origin, an omni
// light beside it and a black background.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLCamera.h"
#include "GLScene.h"
#include "GLSceneBuffer.h"

using namespace vornek;

class LitSceneTest : public ::testing::Test {
protected:
    LitSceneTest(int width, int height, float distance) : width_(width), height_(height), distance_(distance) {}

    void SetUp() override;
    // Checks that no context is left current.
    void TearDown() override;

    // Renders a frame and answers the colour at window position (x, y), y from the bottom.
    TVector RenderedPixel(int x, int y);
    TVector RenderedCentre() { return RenderedPixel(width_ / 2, height_ / 2); }
    // Renders a frame and answers its RGBA bytes, rows from the bottom.
    std::vector<uint8_t> RenderedFrame();

    std::unique_ptr<TGLScene> scene;
    TGLCamera* camera = nullptr;
    std::unique_ptr<TGLMemoryViewer> viewer;

private:
    int width_;
    int height_;
    float distance_;
};
