/*
 * Allocates and frees the blocks behind the chunk pool; New constructs chunks in the last block
 * and calls Grow when it is full.
 */
#include "FileFormats/Types3DS.h"

#include <algorithm>
#include <utility>

namespace vornek {

namespace {

constexpr size_t FirstBlock3DS = 256;
// Past this a block adds as much again at most; the kernel maps it in as chunks are made.
constexpr size_t LargestBlock3DS = size_t(1) << 20;

size_t BlockSizeAfter(size_t size) { return size == 0 ? FirstBlock3DS : std::min(2 * size, LargestBlock3DS); }

} // namespace

void TChunkPool3DS::Clear()
{
    size_t size = 0;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        size = BlockSizeAfter(size);
        // Block sizes are not stored but recomputed in the order Grow used. After 300 chunks the
        // blocks hold 256 and 512, and only the first 44 (used_) of the last were constructed.
        const size_t made = b + 1 == blocks_.size() ? used_ : size;
        for (size_t i = 0; i < made; ++i)
            blocks_[b][i].~TChunk3DS();
        ::operator delete(blocks_[b]);
    }
    blocks_.clear();
    blockSize_ = used_ = count_ = 0;
}

void TChunkPool3DS::Grow()
{
    const size_t size = BlockSizeAfter(blockSize_);
    // Reserving first means push_back cannot throw and leak the new block.
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(static_cast<TChunk3DS*>(::operator new(size * sizeof(TChunk3DS))));
    count_ += used_;
    blockSize_ = size;
    used_ = 0;
}

void TChunkPool3DS::Swap(TChunkPool3DS& other) noexcept
{
    std::swap(blocks_, other.blocks_);
    std::swap(blockSize_, other.blockSize_);
    std::swap(used_, other.used_);
    std::swap(count_, other.count_);
}

} // namespace vornek
