// The OpenGL version and the extension flags of the implementation last activated, and
// the window-system capabilities the platform layer reports beside them. Refreshed by the
// platform context when an activation meets a context other than the one seen last.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The OpenGL headers define each name below as a macro; here the names are run-time
// flags. The headers' include guards keep later inclusions from defining them again.
#undef GL_VERSION_1_1
#undef GL_ARB_multitexture
#undef GL_ARB_multisample
#undef GL_NV_multisample_filter_hint
#undef GL_ARB_texture_cube_map
#undef GL_ARB_texture_compression
#undef GL_ARB_transpose_matrix
#undef GL_EXT_texture_edge_clamp
#undef GL_EXT_texture_filter_anisotropic
#undef GL_SGIS_generate_mipmap
#undef GL_ATI_texture_float
#undef GL_NV_texture_rectangle
#undef GL_EXT_compiled_vertex_array
#undef GL_ARB_vertex_program
#undef GL_ARB_fragment_program
#undef GL_NV_occlusion_query
#undef GL_HP_occlusion_test
#undef GL_ARB_occlusion_query
#undef GL_EXT_framebuffer_object
#undef GL_ARB_framebuffer_object

namespace vornek {

extern int GLMajorVersion;
extern int GLMinorVersion;
// Version at least 1.1.
extern bool GL_VERSION_1_1;

extern bool GL_ARB_multitexture;
extern bool GL_ARB_multisample;
extern bool GL_NV_multisample_filter_hint;
extern bool GL_ARB_texture_cube_map;
extern bool GL_ARB_texture_compression;
extern bool GL_ARB_transpose_matrix;
extern bool GL_EXT_texture_edge_clamp;
extern bool GL_EXT_texture_filter_anisotropic;
extern bool GL_SGIS_generate_mipmap;
extern bool GL_ATI_texture_float;
extern bool GL_NV_texture_rectangle;
extern bool GL_EXT_compiled_vertex_array;
extern bool GL_ARB_vertex_program;
extern bool GL_ARB_fragment_program;
extern bool GL_NV_occlusion_query;
extern bool GL_HP_occlusion_test;
// Samples-passed queries (core since 1.5); the occlusion query handle is built on them.
extern bool GL_ARB_occlusion_query;
extern bool GL_EXT_framebuffer_object;
extern bool GL_ARB_framebuffer_object;

// Window-system side, set by the platform layer.
// Pixel formats can be asked for by attributes.
extern bool PlatformPixelFormat;
// Multisampled formats can be asked for.
extern bool PlatformMultisample;
// Off-screen buffers: framebuffer objects (OpenGL 3.0 or GL_ARB_framebuffer_object).
extern bool PlatformOffscreenBuffer;
// The swap interval can be set.
extern bool PlatformSwapControl;

// Whether name occurs in the extension string followed by a blank or by its end. A name
// given with a leading blank also matches at the very start of the string.
bool ExtensionPresent(const char* extensions, const char* name);

// Re-reads the version and the OpenGL extension flags from the current context.
void ReadGLExtensionFlags();

} // namespace vornek
