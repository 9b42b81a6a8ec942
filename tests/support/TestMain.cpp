// The test programs' entry: installs the SDL backend, as the program does at start-up, then
// runs the tests.
#include <gtest/gtest.h>

#include "Platform/Platform.h"

using namespace vornek;

int main(int argc, char** argv)
{
    InstallSDLPlatform();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
