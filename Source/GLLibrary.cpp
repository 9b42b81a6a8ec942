#include "GLLibrary.h"

#include <SDL.h>

#include "Platform/Platform.h"

TGLLibraryHold::TGLLibraryHold()
{
    loaded_ = StartSDLSubSystems(SDL_INIT_VIDEO) && SDL_GL_LoadLibrary(nullptr) == 0;
}

TGLLibraryHold::~TGLLibraryHold()
{
    // A video shutdown since has unloaded the library already.
    if (loaded_ && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_GL_UnloadLibrary();
}

void* GLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }
