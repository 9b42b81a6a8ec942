// Whether this process can have OpenGL at all, and the entry points the linked library
// does not export. OpenGL and GLU are linked into the program, so what can be missing at
// run time is a video driver that offers OpenGL; the platform backend installs the loader
// that knows.
#pragma once

namespace vornek {

// What the core asks of the platform's OpenGL library loader.
class TGLLibraryLoader {
public:
    virtual ~TGLLibraryLoader() = default;
    // Loads the driver's OpenGL library; false when there is none.
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    // The address of an OpenGL function as the loaded driver reports it, or null.
    virtual void* ProcAddress(const char* name) = 0;
};

// Installs the loader (the caller keeps ownership); null uninstalls it.
void SetGLLibraryLoader(TGLLibraryLoader* loader);

// Holds the OpenGL library loaded while it lives, so that probing for it does not unload
// and reload the driver.
class TGLLibraryHold {
public:
    TGLLibraryHold();
    ~TGLLibraryHold();
    TGLLibraryHold(const TGLLibraryHold&) = delete;
    TGLLibraryHold& operator=(const TGLLibraryHold&) = delete;

    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

// The address of an OpenGL function that the linked library does not export (extension
// entry points), as the loaded driver reports it; none when it has no such function.
void* GLProcAddress(const char* name);

} // namespace vornek
