// The OpenGL test program keeps the OpenGL library loaded from its start to its end. A driver
// unloaded when a test lets go of it would take the names of the allocations it keeps with
// it, and the leak check at exit could no longer tell them for the driver's own.
#include <gtest/gtest.h>

#include "GLLibrary.h"

using namespace vornek;

namespace {

// Never freed: it must outlive every destructor that runs at exit, and the leak check sees
// it held from here.
TGLLibraryHold* pinned = nullptr;

class TGLLibraryPin : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!pinned)
            pinned = new TGLLibraryHold();
    }
};

[[maybe_unused]] ::testing::Environment* const pin = ::testing::AddGlobalTestEnvironment(new TGLLibraryPin);

} // namespace
