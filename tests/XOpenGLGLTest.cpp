/*
 * Installs each texture coordinate routing in turn on an offscreen context and reads back from
 * OpenGL which of the first three units the xgl calls reached. Routings() pairs each mode with a
 * bit mask of the expected units, and the tests compare every one of the three units with it,
 * including those that must stay untouched. Several modes run in one context, so each test resets
 * or undoes what a mode changed before the next one starts. The helpers that select a unit go back
 * to unit 0, which the tests count on.
 */
#include <gtest/gtest.h>


#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "XOpenGL.h"
#include "support/GLContextSupport.h"

using namespace vornek;

namespace {

// Three units are enough to tell the pair 0 and 1 from lists that name unit 2.
constexpr int kUnits = 3;
// None of the calls under test produces these values, so a unit still holding them has received
// nothing.
const TVector kUntouched{-1, -1, -1, -1};

// The routing modes under test and the units each should reach (bit k = unit k).
struct TRouting {
    const char* name;
    std::function<void()> install;
    int units;
};

// Building the list changes no routing; each mode takes effect when its install function is run.
// As an example of the mask, units 0 and 2 give 0b101, or 1 + 4.
std::vector<TRouting> Routings()
{
    return {
        {"null", [] { SetTexCoordRouting(mtcmNull); }, 0},
        {"main", [] { SetTexCoordRouting(mtcmMain); }, 0b001},
        {"dual", [] { SetTexCoordRouting(mtcmDual); }, 0b011},
        {"second", [] { SetTexCoordRouting(mtcmSecond); }, 0b010},
        {"units 0 and 2", [] { SetTexCoordUnits({GL_TEXTURE0_ARB, GL_TEXTURE2_ARB}); }, 0b101},
        {"unit 2", [] { SetTexCoordUnits({GL_TEXTURE2_ARB}); }, 0b100},
    };
}

class RoutingGL : public OffscreenContextTest {
protected:
    // The base class goes first because the extension and unit queries need its context to be
    // current. The reservation is cleared because a reserved second unit would narrow the dual and
    // second modes and upset the expected masks.
    void SetUp() override
    {
        OffscreenContextTest::SetUp();
        ASSERT_TRUE(CurrentGLExtensions().ARB_multitexture);
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        ASSERT_GE(units, kUnits);
        SetSecondUnitReserved(false);
    }
    void TearDown() override
    {
        // The routing is not tied to this test's context, so it is put back to null to keep it
        // from reaching the next test.
        SetTexCoordRouting(mtcmNull);
        OffscreenContextTest::TearDown();
    }

    // Writes to the units directly, bypassing the routing, so even units the present mode does not
    // reach are reset.
    static void ResetCoords()
    {
        for (int u = 0; u < kUnits; ++u)
            glMultiTexCoord4fv(GL_TEXTURE0_ARB + u, kUntouched.data());
    }
    // OpenGL reports the current coordinates of the active unit, so the unit has to be selected
    // before the query.
    static TVector CoordsOf(int unit)
    {
        glActiveTexture(GL_TEXTURE0_ARB + unit);
        TVector v{};
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, v.data());
        glActiveTexture(GL_TEXTURE0_ARB);
        return v;
    }
    // For texture generation, glIsEnabled answers for the active unit.
    static bool EnabledOn(int unit, GLenum cap)
    {
        glActiveTexture(GL_TEXTURE0_ARB + unit);
        const bool on = glIsEnabled(cap) == GL_TRUE;
        glActiveTexture(GL_TEXTURE0_ARB);
        return on;
    }
    // Client arrays follow their own selector, so this goes through glClientActiveTexture;
    // changing the active unit would have no effect on the answer.
    static bool ClientEnabledOn(int unit, GLenum array)
    {
        glClientActiveTexture(GL_TEXTURE0_ARB + unit);
        const bool on = glIsEnabled(array) == GL_TRUE;
        glClientActiveTexture(GL_TEXTURE0_ARB);
        return on;
    }
    static GLint Integer(GLenum pname)
    {
        GLint v = 0;
        glGetIntegerv(pname, &v);
        return v;
    }

};

} // namespace

// Runs six forms of the call under six routings. OpenGL fills in missing coordinates with 0 for
// the third and 1 for the fourth, so the two-component forms must read back as 0.5, 0.25, 0, 1.
TEST_F(RoutingGL, CoordinatesReachTheUnitsOfTheMode)
{
    const float v2[2] = {0.5f, 0.25f};
    const float v3[3] = {0.5f, 0.25f, 2};
    const float v4[4] = {0.5f, 0.25f, 2, 3};
    const struct {
        const char* name;
        std::function<void()> send;
        TVector expected;
    } calls[] = {
        {"2f", [] { xglTexCoord2f(0.5f, 0.25f); }, {0.5f, 0.25f, 0, 1}},
        {"2fv", [&] { xglTexCoord2fv(v2); }, {0.5f, 0.25f, 0, 1}},
        {"3f", [] { xglTexCoord3f(0.5f, 0.25f, 2); }, {0.5f, 0.25f, 2, 1}},
        {"3fv", [&] { xglTexCoord3fv(v3); }, {0.5f, 0.25f, 2, 1}},
        {"4f", [] { xglTexCoord4f(0.5f, 0.25f, 2, 3); }, {0.5f, 0.25f, 2, 3}},
        {"4fv", [&] { xglTexCoord4fv(v4); }, {0.5f, 0.25f, 2, 3}},
    };
    for (const TRouting& routing : Routings()) {
        for (const auto& call : calls) {
            routing.install();
            // Has to come before each send, or coordinates left by the previous call could pass
            // for those of this one.
            ResetCoords();
            call.send();
            for (int u = 0; u < kUnits; ++u) {
                // Picks out bit u of the mask: for 0b101 this is true for units 0 and 2 and false
                // for unit 1.
                const bool reached = (routing.units >> u) & 1;
                EXPECT_EQ(CoordsOf(u), reached ? call.expected : kUntouched)
                    << routing.name << " " << call.name << " unit " << u;
            }
        }
    }
}

TEST_F(RoutingGL, GenerationAndEnablesSelectEachUnitAndReturnToUnitZero)
{
    for (const TRouting& routing : Routings()) {
        routing.install();
        xglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        xglEnable(GL_TEXTURE_GEN_S);
        // Must be checked before the loop, whose helpers select unit 0 themselves and would hide a
        // wrong selection left by the calls.
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << routing.name;
        for (int u = 0; u < kUnits; ++u) {
            const bool reached = (routing.units >> u) & 1;
            EXPECT_EQ(EnabledOn(u, GL_TEXTURE_GEN_S), reached) << routing.name << " unit " << u;
            glActiveTexture(GL_TEXTURE0_ARB + u);
            GLint mode = 0;
            glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
            glActiveTexture(GL_TEXTURE0_ARB);
            // GL_EYE_LINEAR is OpenGL's initial generation mode, so a unit the routing did not
            // reach must still report it.
            EXPECT_EQ(mode, reached ? GL_SPHERE_MAP : GL_EYE_LINEAR) << routing.name << " unit " << u;
        }
        // Undone through the same routing that set it, which returns exactly the reached units to
        // their initial state before the next mode is installed.
        xglDisable(GL_TEXTURE_GEN_S);
        xglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        for (int u = 0; u < kUnits; ++u)
            EXPECT_FALSE(EnabledOn(u, GL_TEXTURE_GEN_S)) << routing.name << " unit " << u;
    }
}

// The same idea for client state. The pointer is compared by address, which shows that a reached
// unit refers to this very array, while the others must still hold null.
TEST_F(RoutingGL, ArraysAndClientStatesSelectEachClientUnit)
{
    // OpenGL keeps the address of a client array and does not copy the data, so the array has
    // static storage.
    static const float coords[4] = {0, 0, 1, 1};
    for (const TRouting& routing : Routings()) {
        routing.install();
        xglTexCoordPointer(2, GL_FLOAT, 0, coords);
        xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Read before the loop below, which moves the client unit itself.
        EXPECT_EQ(Integer(GL_CLIENT_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB) << routing.name;
        for (int u = 0; u < kUnits; ++u) {
            const bool reached = (routing.units >> u) & 1;
            EXPECT_EQ(ClientEnabledOn(u, GL_TEXTURE_COORD_ARRAY), reached) << routing.name << " unit " << u;
            glClientActiveTexture(GL_TEXTURE0_ARB + u);
            GLvoid* pointer = nullptr;
            glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
            glClientActiveTexture(GL_TEXTURE0_ARB);
            EXPECT_EQ(pointer, reached ? coords : nullptr) << routing.name << " unit " << u;
        }
        xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
        for (int u = 0; u < kUnits; ++u) {
            EXPECT_FALSE(ClientEnabledOn(u, GL_TEXTURE_COORD_ARRAY)) << routing.name << " unit " << u;
            // The routed disable leaves the pointer set, so each unit gets OpenGL's initial array
            // settings directly. Otherwise the next mode would find this address on units it never
            // reached.
            glClientActiveTexture(GL_TEXTURE0_ARB + u);
            glTexCoordPointer(4, GL_FLOAT, 0, nullptr);
        }
        glClientActiveTexture(GL_TEXTURE0_ARB);
    }
}
