/*
 * Checks that an extension name is found in a blank-separated list just when it stands there as a
 * whole word, by running ExtensionPresent over a table of lists, names and expected answers.
 */
#include <gtest/gtest.h>

#include "GLContext.h"
#include "GLExtensions.h"

using namespace vornek;

// One failed match must not end the search: in the row with the array extension first, the first
// hit is followed by "_array" and the second, at the end of the string, counts.
TEST(ExtensionPresent, NameMustEndAtABlankOrTheEndOfTheString)
{
    const struct {
        const char* extensions;
        const char* name;
        bool present;
    } cases[] = {
        {"GL_EXT_abgr GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
        {"GL_EXT_abgr GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_texture_cube_map_array", "GL_ARB_texture_cube_map", false},
        {"GL_ARB_texture_cube_map_array GL_ARB_texture_cube_map", "GL_ARB_texture_cube_map", true},
        {"", "GL_ARB_multitexture", false},
        {nullptr, "GL_ARB_multitexture", false},
        // The leading blank keeps the name from matching inside a longer one...
        {"GL_EXT_abgr WGL_ARB_multisample", " GL_ARB_multisample", false},
        {"GL_EXT_abgr GL_ARB_multisample GL_EXT_bgra", " GL_ARB_multisample", true},
        // ...and the first name of the string counts as preceded by one.
        {"GL_ARB_multisample GL_EXT_abgr", " GL_ARB_multisample", true},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, hence the substitute text in the
        // trace.
        SCOPED_TRACE(std::string(c.extensions ? c.extensions : "(null)") + " / " + c.name);
        EXPECT_EQ(ExtensionPresent(c.extensions, c.name), c.present);
    }
}
