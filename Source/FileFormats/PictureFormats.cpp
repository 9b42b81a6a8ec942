/*
 * Binds the picture file extensions to factories for their classes, once per program, during
 * static initialisation or at an earlier call.
 */
#include "FileFormats/PictureFormats.h"

#include <memory>

#include "FileFormats/JPEGPicture.h"
#include "FileFormats/PNGPicture.h"
#include "FileFormats/PictureDecoding.h"
#include "FileFormats/TGAPicture.h"

namespace vornek {

namespace {

template <class TGraphicKind>
TGraphicFactory FactoryOf()
{
    return [] { return std::make_unique<TGraphicKind>(); };
}

} // namespace

bool RegisterPictureFormats()
{
    // The local static registers on the first call, even when another module's initialiser makes
    // it before the variable below is set.
    static const bool registered = [] {
        RegisterPictureClass({".png"}, "TPNGPicture", FactoryOf<TPNGPicture>());
        RegisterPictureClass({".jpg", ".jpeg"}, "TJPEGPicture", FactoryOf<TJPEGPicture>());
        RegisterPictureClass({".tga"}, "TTGAPicture", FactoryOf<TTGAPicture>());
        return true;
    }();
    return registered;
}

const bool PictureFormatsRegistered = RegisterPictureFormats();

} // namespace vornek
