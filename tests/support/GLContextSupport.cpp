/*
 * Creates real and fake contexts for tests, and takes the fixture's context from creation in SetUp
 * to a last error check in TearDown.
 */
#include "support/GLContextSupport.h"

using namespace vornek;

std::unique_ptr<TGLSDLContext> NewOffscreenContext(int width, int height, bool isolated)
{
    auto context = std::make_unique<TGLSDLContext>();
    context->SetIsolated(isolated);
    context->CreateOffscreen(width, height);
    return context;
}

void OffscreenContextTest::SetUp()
{
    context = NewOffscreenContext(width_, height_);
    context->Activate();
}

void OffscreenContextTest::TearDown()
{
    if (!context || !context->IsActive())
        return;
    // glGetError needs a current context, so the check precedes Deactivate.
    EXPECT_NO_GL_ERROR();
    context->Deactivate();
}

void TFakeContext::PlatformActivate()
{
    // Throwing before the increment keeps refused activations out of the count.
    if (failActivation)
        throw EGLContext("platform refused");
    ++activations;
}

void TFakeContext::PlatformRelease()
{
    created = false;
    ++releases;
}

std::unique_ptr<TFakeContext> NewCreatedFake()
{
    auto context = std::make_unique<TFakeContext>();
    context->CreateOffscreen(1, 1);
    return context;
}
