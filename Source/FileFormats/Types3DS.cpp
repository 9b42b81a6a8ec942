#include "FileFormats/Types3DS.h"

namespace vornek {

TChunk3DS::~TChunk3DS()
{
    // Each sibling is freed with its own sibling link already taken, so the chain is
    // walked here and only the depth of the tree recurses.
    std::unique_ptr<TChunk3DS> next = std::move(Sibling);
    while (next)
        next = std::move(next->Sibling);
}

} // namespace vornek
