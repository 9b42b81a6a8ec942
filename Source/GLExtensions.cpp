#include "GLExtensions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vornek {

int GLMajorVersion = 0;
int GLMinorVersion = 0;
bool GL_VERSION_1_1 = false;

bool GL_ARB_multitexture = false;
bool GL_ARB_multisample = false;
bool GL_NV_multisample_filter_hint = false;
bool GL_ARB_texture_cube_map = false;
bool GL_ARB_texture_compression = false;
bool GL_ARB_transpose_matrix = false;
bool GL_EXT_texture_edge_clamp = false;
bool GL_EXT_texture_filter_anisotropic = false;
bool GL_SGIS_generate_mipmap = false;
bool GL_ATI_texture_float = false;
bool GL_NV_texture_rectangle = false;
bool GL_EXT_compiled_vertex_array = false;
bool GL_ARB_vertex_program = false;
bool GL_ARB_fragment_program = false;
bool GL_NV_occlusion_query = false;
bool GL_HP_occlusion_test = false;
bool GL_ARB_occlusion_query = false;
bool GL_EXT_framebuffer_object = false;
bool GL_ARB_framebuffer_object = false;

bool PlatformPixelFormat = false;
bool PlatformMultisample = false;
bool PlatformOffscreenBuffer = false;
bool PlatformSwapControl = false;

bool ExtensionPresent(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return false;
    // The leading blank keeps a name from matching the tail of a longer one; the first
    // name of the string has no blank before it.
    const std::string haystack = std::string(" ") + extensions;
    const size_t length = std::strlen(name);
    for (size_t at = haystack.find(name); at != std::string::npos; at = haystack.find(name, at + 1)) {
        const size_t end = at + length;
        if (end == haystack.size() || haystack[end] == ' ')
            return true;
    }
    return false;
}

void ReadGLExtensionFlags()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    GLMajorVersion = 0;
    GLMinorVersion = 0;
    if (version && std::sscanf(version, "%d.%d", &GLMajorVersion, &GLMinorVersion) != 2)
        GLMajorVersion = GLMinorVersion = 0;
    GL_VERSION_1_1 = GLMajorVersion > 1 || (GLMajorVersion == 1 && GLMinorVersion >= 1);

    const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    GL_ARB_multitexture = ExtensionPresent(e, "GL_ARB_multitexture");
    GL_ARB_multisample = ExtensionPresent(e, " GL_ARB_multisample");
    GL_NV_multisample_filter_hint = ExtensionPresent(e, "GL_NV_multisample_filter_hint");
    GL_ARB_texture_cube_map = ExtensionPresent(e, "GL_ARB_texture_cube_map");
    GL_ARB_texture_compression = ExtensionPresent(e, "GL_ARB_texture_compression");
    GL_ARB_transpose_matrix = ExtensionPresent(e, "GL_ARB_transpose_matrix");
    GL_EXT_texture_edge_clamp = ExtensionPresent(e, "GL_EXT_texture_edge_clamp");
    GL_EXT_texture_filter_anisotropic = ExtensionPresent(e, "GL_EXT_texture_filter_anisotropic");
    GL_SGIS_generate_mipmap = ExtensionPresent(e, "GL_SGIS_generate_mipmap");
    GL_ATI_texture_float = ExtensionPresent(e, "GL_ATI_texture_float");
    GL_NV_texture_rectangle = ExtensionPresent(e, "GL_NV_texture_rectangle");
    GL_EXT_compiled_vertex_array = ExtensionPresent(e, "GL_EXT_compiled_vertex_array");
    GL_ARB_vertex_program = ExtensionPresent(e, "GL_ARB_vertex_program");
    GL_ARB_fragment_program = ExtensionPresent(e, "GL_ARB_fragment_program");
    GL_NV_occlusion_query = ExtensionPresent(e, "GL_NV_occlusion_query");
    GL_HP_occlusion_test = ExtensionPresent(e, "GL_HP_occlusion_test");
    GL_ARB_occlusion_query = ExtensionPresent(e, "GL_ARB_occlusion_query");
    GL_EXT_framebuffer_object = ExtensionPresent(e, "GL_EXT_framebuffer_object");
    GL_ARB_framebuffer_object = ExtensionPresent(e, "GL_ARB_framebuffer_object");
}

} // namespace vornek
