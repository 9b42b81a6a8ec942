/*
 * Forwards OpenGL loading and entry-point lookup to one shared loader pointer; with none
 * installed, a hold reports not loaded and lookups give null.
 */
#include "GLLibrary.h"

namespace vornek {

namespace {

TGLLibraryLoader* libraryLoader = nullptr;

} // namespace

void SetGLLibraryLoader(TGLLibraryLoader* loader) { libraryLoader = loader; }

TGLLibraryHold::TGLLibraryHold() { loaded_ = libraryLoader && libraryLoader->Load(); }

TGLLibraryHold::~TGLLibraryHold()
{
    if (loaded_ && libraryLoader)
        libraryLoader->Unload();
}

void* GLProcAddress(const char* name) { return libraryLoader ? libraryLoader->ProcAddress(name) : nullptr; }

} // namespace vornek
