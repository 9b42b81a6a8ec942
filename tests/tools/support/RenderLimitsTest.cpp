/*
 * Checks that CheckRenderSize accepts sizes within the limits and, one pixel beyond, raises EUsage
 * naming the limit passed. All table rows share one set of limits.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/Expectations.h"
#include "support/RenderLimits.h"

using namespace vornek;

namespace {

TEST(RenderLimits, SizesPastAnyLimitAreUsageErrorsNamingIt)
{
    TRenderLimits limits;
    limits.viewportWidth = 16384;
    limits.viewportHeight = 8192;
    limits.renderbuffer = 8192;
    // Seven bytes for each pixel of 4000x4000, 112,000,000 in all: that size still fits, one more
    // row does not. Both figures read 106 in the message because they are cut to whole MiB.
    limits.readBackBytes = uint64_t(7) * 4000 * 4000;
    struct TCase {
        TPixelSize size;
        const char* message; // "" when the size fits
    };
    // 10x8193 is too tall for viewport and render buffer alike; the viewport is named.
    const TCase cases[] = {
        {{800, 600}, ""},
        {{4000, 4000}, ""},
        {{16385, 10}, "--size 16385x10 is larger than the largest view OpenGL can draw here (16384x8192)"},
        {{10, 8193}, "--size 10x8193 is larger than the largest view OpenGL can draw here (16384x8192)"},
        {{8193, 10}, "--size 8193x10 is larger than the largest OpenGL render buffer here (8192x8192)"},
        {{4000, 4001},
         "--size 4000x4001 needs 106 MiB to read back, more than the 106 MiB this machine can spare"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        if (*c.message)
            ExpectRaises<EUsage>([&] { CheckRenderSize("--size", c.size, limits); }, c.message);
        else
            CheckRenderSize("--size", c.size, limits);
    }
    // An implementation that gives no maxima limits nothing but the memory.
    CheckRenderSize("--size", {100000, 10}, TRenderLimits{0, 0, 0, uint64_t(1) << 30});
}

} // namespace
