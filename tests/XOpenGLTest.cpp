/*
 * Checks how the routing module keeps its own record of mode, unit list and mask, without an
 * OpenGL context. It covers narrowing by a reserved second unit, merging of unit masks and nested
 * batches that put off installation. These settings are shared by the whole module, so the fixture
 * puts them back both before and after each test.
 */
#include <gtest/gtest.h>


#include <vector>

#include "Framework/SysUtils.h"
#include "XOpenGL.h"

using namespace vornek;

namespace {

// The reservation is cleared before the null mode is requested, so the request is handled without
// narrowing.
class TexCoordRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSecondUnitReserved(false);
        SetTexCoordRouting(mtcmNull);
    }
    void TearDown() override
    {
        SetSecondUnitReserved(false);
        SetTexCoordRouting(mtcmNull);
    }
};

} // namespace

// With the second unit reserved, dual keeps just the first unit (mask 3 becomes 1) and second has
// nothing left, so it becomes null with mask 0. The other modes are unaffected.
TEST_F(TexCoordRouting, ReservedSecondUnitNarrowsRequests)
{
    const struct {
        TMapTexCoordMode requested;
        bool reserved;
        TMapTexCoordMode installed;
        int mask;
    } cases[] = {
        {mtcmMain, false, mtcmMain, 1},   {mtcmDual, false, mtcmDual, 3},   {mtcmSecond, false, mtcmSecond, 2},
        {mtcmNull, false, mtcmNull, 0},   {mtcmMain, true, mtcmMain, 1},    {mtcmDual, true, mtcmMain, 1},
        {mtcmSecond, true, mtcmNull, 0},  {mtcmNull, true, mtcmNull, 0},
    };
    for (const auto& c : cases) {
        // Moves away from the previous case's mode, so the result read below comes from this
        // request. The reservation is set before the request because it is the request that gets
        // narrowed.
        SetTexCoordRouting(mtcmUndefined);
        SetSecondUnitReserved(c.reserved);
        SetTexCoordRouting(c.requested);
        EXPECT_EQ(MapTexCoordMode(), c.installed) << int(c.requested) << " reserved " << c.reserved;
        EXPECT_EQ(TexCoordUnitMask(), c.mask) << int(c.requested) << " reserved " << c.reserved;
    }
}

// Units 0, 1 and 3 give 0b1011, or 1 + 2 + 8. With the second unit reserved, bit 1 drops out and
// 0b1001 remains. The list is sent again after the reservation so that it is filtered.
TEST_F(TexCoordRouting, UnitListDropsTheReservedUnitAndGivesTheMask)
{
    SetTexCoordUnits({GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE3_ARB});
    EXPECT_EQ(MapTexCoordMode(), mtcmArbitrary);
    EXPECT_EQ(TexCoordUnitMask(), 0b1011);

    SetSecondUnitReserved(true);
    SetTexCoordUnits({GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE3_ARB});
    EXPECT_EQ(TexCoordUnits(), (std::vector<GLenum>{GL_TEXTURE0_ARB, GL_TEXTURE3_ARB}));
    EXPECT_EQ(TexCoordUnitMask(), 0b1001);
}

// The dual mode stands for 0b00011. Adding 0b10100 gives 0b10111, which is units 0, 1, 2 and 4,
// and the mode becomes mtcmArbitrary.
TEST_F(TexCoordRouting, AddTexCoordUnitsMergesWithTheCurrentRouting)
{
    SetTexCoordRouting(mtcmDual);
    AddTexCoordUnits(0b10100);
    EXPECT_EQ(MapTexCoordMode(), mtcmArbitrary);
    EXPECT_EQ(TexCoordUnits(),
              (std::vector<GLenum>{GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE2_ARB, GL_TEXTURE4_ARB}));
    // Bits above unit 7 are not units.
    AddTexCoordUnits(1 << 9);
    EXPECT_EQ(TexCoordUnitMask(), 0b10111);
}

// Inside a batch the installed mode and the mask may differ: the mode stays at main while the mask
// is already 3 for the requested dual. The later request for second replaces dual, and it is
// installed when the outer batch ends.
TEST_F(TexCoordRouting, BatchInstallsOnlyTheLastRequestAtTheOutermostEnd)
{
    SetTexCoordRouting(mtcmMain);
    BeginTexCoordBatch();
    SetTexCoordRouting(mtcmDual);
    EXPECT_EQ(MapTexCoordMode(), mtcmMain) << "only remembered inside a batch";
    EXPECT_EQ(TexCoordUnitMask(), 3) << "the mask is that of the request";
    BeginTexCoordBatch();
    SetTexCoordRouting(mtcmSecond);
    EndTexCoordBatch();
    EXPECT_EQ(MapTexCoordMode(), mtcmMain) << "an inner end installs nothing";
    EndTexCoordBatch();
    EXPECT_EQ(MapTexCoordMode(), mtcmSecond);

    BeginTexCoordBatch();
    EndTexCoordBatch();
    EXPECT_EQ(MapTexCoordMode(), mtcmSecond) << "an empty batch keeps the mode";

    // An end without a begin must raise an assertion. Comparing rfind from position 0 with 0 tests
    // that the message starts with the given words, whatever follows them.
    try {
        EndTexCoordBatch();
        ADD_FAILURE() << "an unbalanced end was accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().rfind("Assertion failure", 0), 0u) << e.Message();
    }
}
