// The picture classes for PNG, JPEG and TGA files, registered when the library starts.
#pragma once

namespace vornek {

// Registers TPNGPicture for ".png", TJPEGPicture for ".jpg" and ".jpeg" and TTGAPicture for
// ".tga" with the texture registry (RegisterPictureExtension) and with TPicture; the first call
// does it, later ones only answer true. The library calls it at start-up: a program linking the
// static library gets this module through the link option the library's packages carry
// (VORNEK_PICTURE_FORMATS_ANCHOR), even when it names none of these classes.
bool RegisterPictureFormats();

} // namespace vornek

// The symbol the link option "-u" names so that the linker keeps this module, and with it the
// registration above, out of the static library.
#define VORNEK_PICTURE_FORMATS_ANCHOR vornek_picture_formats_registered
