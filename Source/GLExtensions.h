// What an OpenGL implementation offers: its version, the extension flags and the
// window-system capabilities the platform layer reports beside them. Each context holds its
// own (TGLContext::Extensions), read by the platform when it is first activated.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace vornek {

// What an OpenGL implementation offers the library: its version, the extensions the library
// uses (each named as in the extension string without its "GL_" prefix, so that the OpenGL
// headers' macros of the same names stay untouched) and the window-system capabilities.
struct TGLExtensionFlags {
    int MajorVersion = 0;
    int MinorVersion = 0;
    // Version at least 1.1.
    bool VERSION_1_1 = false;

    bool ARB_multitexture = false;
    bool ARB_multisample = false;
    bool NV_multisample_filter_hint = false;
    bool ARB_texture_cube_map = false;
    bool ARB_texture_compression = false;
    bool ARB_transpose_matrix = false;
    bool EXT_texture_edge_clamp = false;
    bool EXT_texture_filter_anisotropic = false;
    bool SGIS_generate_mipmap = false;
    bool ATI_texture_float = false;
    bool NV_texture_rectangle = false;
    bool EXT_compiled_vertex_array = false;
    bool ARB_vertex_program = false;
    bool ARB_fragment_program = false;
    bool NV_occlusion_query = false;
    bool HP_occlusion_test = false;
    // Samples-passed queries (core since 1.5); the occlusion query handle is built on them.
    bool ARB_occlusion_query = false;
    bool EXT_framebuffer_object = false;
    bool ARB_framebuffer_object = false;

    // Window-system side, set by the platform layer.
    // Pixel formats can be asked for by attributes.
    bool PlatformPixelFormat = false;
    // Multisampled formats can be asked for.
    bool PlatformMultisample = false;
    // Off-screen buffers: framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object).
    bool PlatformOffscreenBuffer = false;
    // The swap interval can be set.
    bool PlatformSwapControl = false;
};


// Whether name occurs in the extension string followed by a blank or by its end. A name
// given with a leading blank also matches at the very start of the string.
bool ExtensionPresent(const char* extensions, const char* name);

// Reads the version and the OpenGL extension flags of the current OpenGL context into
// flags; the window-system side is left as it is.
void ReadGLExtensionFlags(TGLExtensionFlags& flags);

} // namespace vornek
