#include "FileFormats/TGAPicture.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "FileFormats/PictureDecoding.h"
#include "Framework/Classes.h"

// stb_image decodes the pixels, built here for TGA alone, with its functions local to this
// file so that they cannot meet another copy in a program, and with the same side limit as
// every picture reader.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == vornek::MaxBitmapSide, "the TGA decoder's side limit is the pictures' limit");

namespace vornek {

namespace {

constexpr size_t HeaderSize = 18;

uint32_t Get16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

// What a TGA header announces, checked against the bytes that are there before the decoder
// sees them: the decoder pads a short file with black instead of failing.
struct TTgaLayout {
    int width = 0;
    int height = 0;
    bool runLength = false;
    size_t pixelBytes = 0; // per pixel, or per index of a colour-mapped file
    size_t dataStart = 0;  // offset of the pixel data
};

const char* ReadLayout(const uint8_t* data, size_t size, TTgaLayout& layout)
{
    if (size < HeaderSize)
        return "the file ends inside its header";
    const uint8_t idLength = data[0], mapType = data[1], imageType = data[2];
    const uint32_t mapLength = Get16(data + 5);
    const uint8_t mapBits = data[7];
    layout.width = static_cast<int>(Get16(data + 12));
    layout.height = static_cast<int>(Get16(data + 14));
    const uint8_t bits = data[16];
    const uint8_t kind = imageType & 7;
    if (mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (imageType & ~0x0B) != 0 || (kind == 1) != (mapType == 1))
        return "not a TGA file (unknown image type)";
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return "unsupported bits per pixel";
    layout.runLength = (imageType & 8) != 0;
    layout.pixelBytes = (bits + 7u) / 8u;
    const size_t mapBytes = mapType == 1 ? mapLength * ((mapBits + 7u) / 8u) : 0;
    layout.dataStart = HeaderSize + idLength + mapBytes;
    if (layout.dataStart > size)
        return "the file ends inside its colour map";
    return nullptr;
}

// Whether the pixel data holds every pixel: plain data by its size, run-length data by
// walking its packets.
bool PixelDataComplete(const uint8_t* data, size_t size, const TTgaLayout& layout)
{
    const uint64_t pixels = static_cast<uint64_t>(layout.width) * static_cast<uint64_t>(layout.height);
    size_t at = layout.dataStart;
    if (!layout.runLength)
        return pixels * layout.pixelBytes <= size - at;
    uint64_t covered = 0;
    while (covered < pixels) {
        if (at >= size)
            return false;
        const uint8_t packet = data[at++];
        const uint64_t count = (packet & 0x7Fu) + 1u;
        const uint64_t bytes = packet & 0x80 ? layout.pixelBytes : count * layout.pixelBytes;
        if (bytes > size - at)
            return false;
        at += static_cast<size_t>(bytes);
        covered += count;
    }
    return true;
}

} // namespace

void TTGAPicture::LoadFromStream(TStream& stream)
{
    const TPictureBytes bytes(stream);
    TTgaLayout layout;
    if (const char* problem = ReadLayout(bytes.Data(), bytes.Size(), layout))
        RaiseInvalidPicture("TGA", bytes, problem);
    const std::string sizeProblem = PictureSizeProblem(layout.width, layout.height);
    if (!sizeProblem.empty())
        RaiseInvalidPicture("TGA", bytes, sizeProblem);
    if (!PixelDataComplete(bytes.Data(), bytes.Size(), layout))
        RaiseInvalidPicture("TGA", bytes, "the file ends inside its pixel data");

    // The decoder counts bytes in an int.
    if (bytes.Size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        RaiseInvalidPicture("TGA", bytes, "the file is too large");
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes.Data(), static_cast<int>(bytes.Size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!rgba)
        RaiseInvalidPicture("TGA", bytes, stbi_failure_reason());
    if (width != layout.width || height != layout.height)
        RaiseInvalidPicture("TGA", bytes, "the decoder read another size than the header gives");
    std::vector<uint8_t> pixels;
    if (!PreparePixels(pixels, width, height))
        RaiseInvalidPicture("TGA", bytes, "not enough memory for the picture");
    const stbi_uc* in = rgba.get();
    uint8_t* out = pixels.data();
    for (size_t i = 0, count = static_cast<size_t>(width) * static_cast<size_t>(height); i < count;
         ++i, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
    TakePixels(width, height, pf32bit, std::move(pixels));
}

void TTGAPicture::SaveToStream(TStream& stream) const
{
    if (Empty())
        throw EInvalidGraphic("Cannot save an empty TGA picture");
    const size_t rowBytes = static_cast<size_t>(Width()) * static_cast<size_t>(BytesPerPixel());
    std::vector<uint8_t> out(HeaderSize + rowBytes * static_cast<size_t>(Height()), 0);
    out[2] = 2; // uncompressed true-colour
    out[12] = static_cast<uint8_t>(Width());
    out[13] = static_cast<uint8_t>(Width() >> 8);
    out[14] = static_cast<uint8_t>(Height());
    out[15] = static_cast<uint8_t>(Height() >> 8);
    out[16] = static_cast<uint8_t>(BytesPerPixel() * 8);
    // Top-down rows, with 8 alpha bits for a 32-bit bitmap.
    out[17] = static_cast<uint8_t>(0x20 | (PixelFormat() == pf32bit ? 8 : 0));
    // The file stores blue, green, red (and alpha), as the bitmap's rows do.
    for (int y = 0; y < Height(); ++y)
        std::memcpy(&out[HeaderSize + static_cast<size_t>(y) * rowBytes], ScanLine(y), rowBytes);
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

std::unique_ptr<TGraphic> TTGAPicture::Clone() const
{
    auto copy = std::make_unique<TTGAPicture>();
    copy->Assign(this);
    return copy;
}

} // namespace vornek
