// The picture classes for PNG, JPEG and TGA files, registered when the library starts.
#pragma once

namespace vornek {

// Registers TPNGPicture for ".png", TJPEGPicture for ".jpg" and ".jpeg" and TTGAPicture for
// ".tga" with the texture registry (RegisterPictureExtension) and with TPicture; the first call
// does it, later ones only answer true.
bool RegisterPictureFormats();

// True once the registration above ran, which the initialisation of this variable does at
// start-up. The library's CMake target and pkg-config file name it to the linker ("-u" with its
// mangled name, _ZN6vornek24PictureFormatsRegisteredE), so that a program linking the static
// library keeps this module even when it names none of the picture classes.
extern const bool PictureFormatsRegistered;

} // namespace vornek
