/*
 * Turns the current context's version and extension strings into plain flags. ReadGLExtensionFlags
 * fetches both strings from OpenGL and puts one extension name after another to ExtensionPresent,
 * which accepts whole names only. The right context must be current on the calling thread, since
 * glGetString answers for that one.
 */
#include "GLExtensions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vornek {

bool ExtensionPresent(const char* extensions, const char* name)
{
    // A null string, as glGetString returns on an error, counts as holding no extension; an empty
    // name would match anywhere and is refused.
    if (!extensions || !name || !*name)
        return false;
    // The leading blank keeps a name from matching the tail of a longer one; the first
    // name of the string has no blank before it.
    const std::string haystack = std::string(" ") + extensions;
    const size_t length = std::strlen(name);
    // In "GL_EXT_texture3D GL_EXT_texture" the name "GL_EXT_texture" is first found before the
    // "3", which is no end, so the search resumes one character further and accepts the second
    // name.
    for (size_t at = haystack.find(name); at != std::string::npos; at = haystack.find(name, at + 1)) {
        const size_t end = at + length;
        if (end == haystack.size() || haystack[end] == ' ')
            return true;
    }
    return false;
}

void ReadGLExtensionFlags(TGLExtensionFlags& flags)
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    flags.MajorVersion = 0;
    flags.MinorVersion = 0;
    // "2.1.0" gives 2 and 1. If fewer than two numbers are read, both return to 0 and no half-read
    // version remains.
    if (version && std::sscanf(version, "%d.%d", &flags.MajorVersion, &flags.MinorVersion) != 2)
        flags.MajorVersion = flags.MinorVersion = 0;
    // 1.1 and 2.0 pass; 1.0 and the unread 0.0 do not.
    flags.VERSION_1_1 = flags.MajorVersion > 1 || (flags.MajorVersion == 1 && flags.MinorVersion >= 1);

    const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    flags.ARB_multitexture = ExtensionPresent(e, "GL_ARB_multitexture");
    flags.ARB_multisample = ExtensionPresent(e, " GL_ARB_multisample");
    flags.NV_multisample_filter_hint = ExtensionPresent(e, "GL_NV_multisample_filter_hint");
    flags.ARB_texture_cube_map = ExtensionPresent(e, "GL_ARB_texture_cube_map");
    flags.ARB_texture_compression = ExtensionPresent(e, "GL_ARB_texture_compression");
    flags.ARB_transpose_matrix = ExtensionPresent(e, "GL_ARB_transpose_matrix");
    flags.EXT_texture_edge_clamp = ExtensionPresent(e, "GL_EXT_texture_edge_clamp");
    flags.EXT_texture_filter_anisotropic = ExtensionPresent(e, "GL_EXT_texture_filter_anisotropic");
    flags.SGIS_generate_mipmap = ExtensionPresent(e, "GL_SGIS_generate_mipmap");
    flags.ATI_texture_float = ExtensionPresent(e, "GL_ATI_texture_float");
    flags.NV_texture_rectangle = ExtensionPresent(e, "GL_NV_texture_rectangle");
    flags.EXT_compiled_vertex_array = ExtensionPresent(e, "GL_EXT_compiled_vertex_array");
    flags.ARB_vertex_program = ExtensionPresent(e, "GL_ARB_vertex_program");
    flags.ARB_fragment_program = ExtensionPresent(e, "GL_ARB_fragment_program");
    flags.NV_occlusion_query = ExtensionPresent(e, "GL_NV_occlusion_query");
    flags.HP_occlusion_test = ExtensionPresent(e, "GL_HP_occlusion_test");
    flags.ARB_occlusion_query = ExtensionPresent(e, "GL_ARB_occlusion_query");
    flags.EXT_framebuffer_object = ExtensionPresent(e, "GL_EXT_framebuffer_object");
    flags.ARB_framebuffer_object = ExtensionPresent(e, "GL_ARB_framebuffer_object");
}

} // namespace vornek
