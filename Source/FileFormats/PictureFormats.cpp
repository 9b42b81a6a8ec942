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
    static const bool registered = [] {
        RegisterPictureClass({".png"}, "TPNGPicture", FactoryOf<TPNGPicture>());
        RegisterPictureClass({".jpg", ".jpeg"}, "TJPEGPicture", FactoryOf<TJPEGPicture>());
        RegisterPictureClass({".tga"}, "TTGAPicture", FactoryOf<TTGAPicture>());
        return true;
    }();
    return registered;
}

} // namespace vornek

// Defined with C linkage so that the link option can name it plainly; its initialisation at
// start-up is the registration.
extern "C" {
extern const bool VORNEK_PICTURE_FORMATS_ANCHOR;
const bool VORNEK_PICTURE_FORMATS_ANCHOR = vornek::RegisterPictureFormats();
}
