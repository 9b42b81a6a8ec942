// Helpers for tests of OpenGL contexts and of code that needs one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/GLSDLContext.h"

#define EXPECT_NO_GL_ERROR() EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR))

using namespace vornek;

// A context class whose platform steps only record that they ran.
class TFakeContext : public TGLContext {
public:
    ~TFakeContext() override { ReleaseBeforeDestruction(); }

    bool IsCreated() const override { return created; }
    void SwapFrame() override {}
    TWindowHandle OutputDevice() const override { return nullptr; }

    bool created = false;
    bool failActivation = false;
    int activations = 0;
    int deactivations = 0;
    int shares = 0;
    int releases = 0;

protected:
    void PlatformActivate() override;
    void PlatformDeactivate() override { ++deactivations; }
    void PlatformCreate(TWindowHandle) override { created = true; }
    void PlatformCreateOffscreen(int, int) override { created = true; }
    void PlatformShareLists(TGLContext*) override { ++shares; }
    void PlatformRelease() override;
};

// A created fake context.
std::unique_ptr<TFakeContext> NewCreatedFake();

// A created, inactive off-screen context.
std::unique_ptr<TGLSDLContext> NewOffscreenContext(int width = 8, int height = 8, bool isolated = false);

// A fixture with a current off-screen context (8 x 8 unless a derived fixture asks for
// another size); TearDown checks that no OpenGL error is pending and deactivates it. When
// SetUp failed, TearDown has nothing to check or release.
class OffscreenContextTest : public ::testing::Test {
protected:
    OffscreenContextTest() = default;
    OffscreenContextTest(int width, int height) : width_(width), height_(height) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TGLSDLContext> context;

private:
    int width_ = 8;
    int height_ = 8;
};

