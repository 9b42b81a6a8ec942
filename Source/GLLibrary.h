// Whether this process can have OpenGL at all: the video system starts and its driver
// loads the OpenGL library. OpenGL and GLU are linked into the program, so what can be
// missing at run time is a video driver that offers OpenGL.
#pragma once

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
