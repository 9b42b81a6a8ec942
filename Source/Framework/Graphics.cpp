/*
 * Reads and writes BMP images, keeps them in memory as packed rows of blue, green, red and
 * optional alpha bytes, and wraps a graphic in a picture that can be loaded by file extension or
 * streamed by class name. Loading a BMP runs ReadLayout, which checks the headers and fetches the
 * pixel data (expanding run-length data), and then DecodeRow for each row. TBitmap builds new
 * pixels before it touches its members, so a failed load or resize leaves the old image in place.
 * TPicture owns one graphic, forwards its change notices and finds the factories for new ones in a
 * shared registry.
 */
#include "Framework/Graphics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>

namespace vornek {

namespace {

// Values of the header's compression field. ReadLayout accepts a run-length code only with its own
// bit count, and a bit-field code only with 16 or 32 bits per pixel.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;
constexpr int FileHeaderSize = 14;
constexpr int CoreHeaderSize = 12;
constexpr int InfoHeaderSize = 40;

// Does not return, so the checks that call it go on without an else or a return of their own.
[[noreturn]] void Invalid(const std::string& what) { throw EInvalidGraphic("Invalid BMP image: " + what); }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
    // shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p)
{
    int32_t v;
    const uint32_t u = U32(p);
    // Copies the bits instead of converting the value, so 0xFFFFFFFF reads as -1. The height field
    // depends on this, as its sign gives the row order.
    std::memcpy(&v, &u, sizeof v);
    return v;
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    // The low byte goes first, whatever the byte order of the machine: Put32 of 0x01020304 appends
    // 04 03 02 01.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// What is wrong with a size a bitmap may not have, in files and in SetSize alike; empty when none.
std::string SizeProblem(int64_t width, int64_t height)
{
    const long long w = width, h = height;
    if (width > MaxBitmapSide || height > MaxBitmapSide)
        return Format("size %lld x %lld exceeds the limit of %d pixels a side", w, h, MaxBitmapSide);
    // Four bytes are counted for each pixel whatever the format, so a size that passes here still
    // fits when SetPixelFormat later turns a 24-bit bitmap into a 32-bit one.
    if (width * height * 4 > MaxBitmapBytes)
        return Format("size %lld x %lld exceeds the limit of %lld bytes", w, h,
                      static_cast<long long>(MaxBitmapBytes));
    return std::string();
}

// Copies one pixel between 24- and 32-bit layouts; alpha is 255 where the source has none.
void CopyPixel(const uint8_t* src, int srcBytes, uint8_t* dst, int dstBytes)
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    if (dstBytes == 4)
        dst[3] = srcBytes == 4 ? src[3] : 255;
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit TChannel(uint32_t m) : mask(m)
    {
        // An empty mask keeps max at 0, which Get takes as an absent channel. Without this return
        // the loop below would never find a set bit and would not end.
        if (!m)
            return;
        // Moves the mask down to bit 0, counting the steps. The green mask 0x03E0 gives shift 5
        // and max 31.
        while (!(m & 1u)) {
            m >>= 1;
            ++shift;
        }
        max = m;
    }
    uint8_t Get(uint32_t pixel, uint8_t absent) const
    {
        if (!max)
            return absent;
        // Computed in 64 bits because a mask may be up to 32 bits wide. Adding half of max rounds
        // to nearest: 16 out of 31 gives (4080 + 15) / 31 = 132, and the full value always gives
        // 255.
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// What a BMP header announces, checked against the bytes that are there.
struct TBmpLayout {
    int width = 0;
    // Positive in a layout that ReadLayout returns; the sign from the file is kept in topDown.
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::vector<uint8_t> palette;     // blue, green, red per entry
    // Bytes from one row to the next in the pixel data. File rows are padded to four bytes, while
    // rows expanded from run-length data are exactly width bytes.
    uint64_t stride = 0;

    // Decides whether LoadFromStream makes a 32-bit or a 24-bit bitmap. Uncompressed 32-bit pixels
    // count as having alpha; bit-field pixels do so only when an alpha mask is given.
    bool HasAlpha() const
    {
        if (compression == BI_RGB)
            return bitCount == 32;
        return masks[3] != 0;
    }
};

// Expands run-length encoded pixel data (BI_RLE8 or BI_RLE4, rows bottom-up) into one palette
// index per byte, rows of `width` bytes in file order. Pixels the data never sets stay index 0.
// `complete` says whether all the data the header announces is there: when it is, a code that
// runs past its end is a broken file; when it is not, the file was cut off and decoding keeps
// what came before the first incomplete code. Returns the number of data bytes used.
size_t ExpandRunLength(const uint8_t* data, size_t size, bool complete, int bitCount, int width, int height,
                       std::vector<uint8_t>& indices)
{
    // The zero fill is what gives skipped pixels index 0, after a delta, an early end of line or
    // data that stops short.
    indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    size_t at = 0;
    int x = 0, y = 0;
    // Checks that `count` more pixels fit on the current row before any is written.
    auto room = [&](int count, const char* what) {
        // This test also protects the row pointer, which is null once y has reached the height.
        if (y >= height)
            Invalid(Format("%s of length %d at row %d is past the last row (height %d)", what, count, y, height));
        if (count > width - x)
            Invalid(Format("%s of length %d at column %d runs past the right edge (width %d)", what, count, x, width));
    };
    // Whether the next `count` bytes are there; running out of complete data is refused.
    auto have = [&](size_t count, const char* what) {
        // Written as a subtraction, which cannot wrap because at never exceeds size.
        if (size - at >= count)
            return true;
        if (complete)
            Invalid(Format("run-length data ends inside %s", what));
        return false;
    };
    // Index i of packed indices: a byte each with 8 bits, high nibble first with 4 bits.
    auto index = [&](const uint8_t* bytes, int i) {
        return bitCount == 8 ? bytes[i] : static_cast<uint8_t>(i % 2 ? bytes[i / 2] & 0x0F : bytes[i / 2] >> 4);
    };
    uint8_t* row = indices.data();
    while (at < size) {
        if (!have(2, "a code"))
            return size;
        // A count above zero is an encoded run. A count of zero makes the second byte an escape:
        // 0, 1 and 2 are commands, and a larger value is the length of an absolute run.
        const int count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            room(count, "an encoded run");
            // The value byte holds one index, or with 4 bits two indices that alternate.
            const uint8_t packed = static_cast<uint8_t>(value);
            // With 4 bits, count 5 and value 0x12 write the indices 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                row[x++] = index(&packed, bitCount == 8 ? 0 : i % 2);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            // An end of line after the last row is accepted and leaves no row to write to. Only a
            // run or a delta that follows it is refused.
            row = y < height ? indices.data() + static_cast<size_t>(y) * width : nullptr;
            break;
        case 1: // end of bitmap
            return at;
        case 2: { // delta: move right and up
            if (!have(2, "a delta"))
                return size;
            const int dx = data[at], dy = data[at + 1];
            at += 2;
            // Checked before x and y change. A delta may stop exactly at the right edge, but then
            // room refuses a run until an end of line resets x.
            if (dx > width - x || y + dy >= height)
                Invalid(Format("delta of (%d, %d) from (%d, %d) leaves the %d x %d image", dx, dy, x, y, width, height));
            x += dx;
            y += dy;
            row = indices.data() + static_cast<size_t>(y) * width;
            break;
        }
        default: { // absolute run of `value` indices, padded to a 16-bit boundary
            // With 4 bits two indices share a byte, so 5 indices take 3 bytes and one padding byte
            // follows, moving at by 4.
            const size_t bytes = static_cast<size_t>(bitCount == 8 ? value : (value + 1) / 2);
            if (!have(bytes, "an absolute run"))
                return size;
            room(value, "an absolute run");
            for (int i = 0; i < value; ++i)
                row[x++] = index(data + at, i);
            // The limit to size accepts data that ends right after the run without its padding
            // byte, and keeps at within the buffer.
            at = std::min(size, at + bytes + bytes % 2);
            break;
        }
        }
    }
    // Reached when the data stops after a whole code without an end-of-bitmap code; the picture is
    // kept as it is.
    return at;
}

// Reads a BMP file image from the stream's position up to the end of its pixel data.
TBmpLayout ReadLayout(TStream& stream, std::vector<uint8_t>& pixelData)
{
    // Every later length check is measured against this figure. Counting from the current position
    // rather than from the start of the stream lets an image sit inside a larger stream.
    const int64_t available = stream.Remaining();
    int64_t consumed = 0;
    auto read = [&](uint8_t* buffer, int64_t count, const char* part) {
        if (available - consumed < count)
            Invalid(Format("truncated %s", part));
        stream.ReadBuffer(buffer, count);
        consumed += count;
    };

    uint8_t fileHeader[FileHeaderSize];
    read(fileHeader, FileHeaderSize, "file header");
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        Invalid("not a BMP file (bad signature)");
    const uint32_t offBits = U32(fileHeader + 10);

    // Large enough for the biggest header accepted below, and zeroed. The header size must pass
    // its check before the rest is read, or a false size would overrun this buffer.
    uint8_t info[124] = {};
    read(info, 4, "info header");
    const uint32_t headerSize = U32(info);
    if (headerSize != CoreHeaderSize && headerSize != InfoHeaderSize && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != 124)
        Invalid(Format("unsupported info header size %u", headerSize));
    read(info + 4, headerSize - 4, "info header");

    TBmpLayout l;
    int64_t width, height;
    uint32_t colorsUsed = 0;
    uint32_t sizeImage = 0;
    int paletteEntryBytes = 4;
    // The short header has unsigned 16-bit sizes, so its rows are always bottom-up, and three-byte
    // palette entries. It has no compression field, which leaves BI_RGB in place.
    if (headerSize == CoreHeaderSize) {
        width = U16(info + 4);
        height = U16(info + 6);
        l.bitCount = U16(info + 10);
        paletteEntryBytes = 3;
    } else {
        width = I32(info + 4);
        height = I32(info + 8);
        l.bitCount = U16(info + 14);
        l.compression = U32(info + 16);
        sizeImage = U32(info + 20);
        colorsUsed = U32(info + 32);
        // Headers of 52 bytes or more carry the colour masks inside themselves, and from 56 bytes
        // on an alpha mask too.
        if (headerSize >= 52)
            for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i)
                l.masks[i] = U32(info + 40 + 4 * i);
    }

    if (width <= 0)
        Invalid(Format("width %lld is not positive", static_cast<long long>(width)));
    if (height == 0)
        Invalid("height is zero");
    if (height == INT_MIN)
        Invalid("height is out of range");
    // A negative height marks rows stored from the top down. The sign is recorded before it is
    // dropped, because the size checks need a positive number.
    l.topDown = height < 0;
    height = height < 0 ? -height : height;
    const std::string sizeProblem = SizeProblem(width, height);
    if (!sizeProblem.empty())
        Invalid(sizeProblem);
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);

    const int bc = l.bitCount;
    if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
        Invalid(Format("unsupported bit count %d", bc));
    const bool bitFields = l.compression == BI_BITFIELDS || l.compression == BI_ALPHABITFIELDS;
    const bool runLength = (l.compression == BI_RLE8 && bc == 8) || (l.compression == BI_RLE4 && bc == 4);
    if (l.compression != BI_RGB && !runLength && !(bitFields && (bc == 16 || bc == 32)))
        Invalid(Format("unsupported compression %u for %d bits per pixel", l.compression, bc));
    // Runs, end-of-line and delta codes all move upward through the rows.
    if (runLength && l.topDown)
        Invalid("a run-length encoded image cannot be stored top-down");
    // With the 40-byte header the masks follow the header instead of being part of it. They must
    // be read here, before the palette and the pixel offset are worked out from consumed.
    if (bitFields && headerSize == InfoHeaderSize) {
        uint8_t m[16];
        const int count = l.compression == BI_ALPHABITFIELDS ? 4 : 3;
        read(m, 4 * count, "colour masks");
        for (int i = 0; i < count; ++i)
            l.masks[i] = U32(m + 4 * i);
    }
    // Without bit fields, 16-bit pixels have five bits per colour. Masks that a longer header may
    // have supplied are overwritten.
    if (l.compression == BI_RGB && bc == 16) {
        l.masks[0] = 0x7C00;
        l.masks[1] = 0x03E0;
        l.masks[2] = 0x001F;
        l.masks[3] = 0;
    }

    // The offset counts from the start of the file header, as consumed does. This check keeps the
    // subtractions of consumed further down from going negative.
    if (offBits < consumed)
        Invalid(Format("pixel data offset %u points into the header", offBits));
    if (offBits > available)
        Invalid(Format("pixel data offset %u is past the end of the data (%lld bytes)", offBits,
                       static_cast<long long>(available)));
    // Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 *
    // 4 gives 12 bytes, 9 of them pixels.
    l.stride = (static_cast<uint64_t>(l.width) * static_cast<uint64_t>(bc) + 31) / 32 * 4;
    const uint64_t present = static_cast<uint64_t>(available - offBits);
    // Run-length data is as long as the header says; a file that holds less was cut off, and one
    // that says nothing ends at its end-of-bitmap code.
    const uint64_t imageBytes =
        runLength ? (sizeImage ? std::min<uint64_t>(sizeImage, present) : present) : l.stride * static_cast<uint64_t>(l.height);
    // Catches uncompressed images only, because the length of run-length data was already limited
    // to what is present.
    if (imageBytes > present)
        Invalid(Format("truncated pixel data (%llu bytes announced, %lld present)",
                       static_cast<unsigned long long>(imageBytes), static_cast<long long>(available - offBits)));

    if (bc <= 8) {
        // The palette is what lies between the header and the pixel data, up to what the header says.
        uint64_t entries = colorsUsed == 0 || colorsUsed > (1u << bc) ? (1u << bc) : colorsUsed;
        // Keeps the palette from running into the pixel data. An 8-bit image with offset 118 and
        // 54 bytes consumed has room for 64 / 4 = 16 entries, not 256.
        entries = std::min<uint64_t>(entries, static_cast<uint64_t>(offBits - consumed) / paletteEntryBytes);
        std::vector<uint8_t> raw(entries * paletteEntryBytes);
        read(raw.data(), static_cast<int64_t>(raw.size()), "palette");
        for (uint64_t i = 0; i < entries; ++i)
            l.palette.insert(l.palette.end(), &raw[i * paletteEntryBytes], &raw[i * paletteEntryBytes] + 3);
    }
    // Skips whatever lies between the palette and the pixels. The move is relative because the
    // image need not start at position 0 of the stream.
    stream.Seek(offBits - consumed, soCurrent);
    pixelData.resize(imageBytes);
    stream.ReadBuffer(pixelData.data(), static_cast<int64_t>(imageBytes));
    if (runLength) {
        std::vector<uint8_t> indices;
        // Without a size in the header the end of the data is unknown, so data that breaks off in
        // the middle of a code counts as cut off, not as broken.
        const bool complete = sizeImage != 0 && sizeImage <= present;
        const size_t used =
            ExpandRunLength(pixelData.data(), pixelData.size(), complete, bc, l.width, l.height, indices);
        // Without a size in the header the picture ends at its end-of-bitmap code.
        if (!sizeImage)
            stream.Seek(static_cast<int64_t>(used) - static_cast<int64_t>(imageBytes), soCurrent);
        // From here the image passes for an uncompressed 8-bit one with unpadded rows, so
        // DecodeRow needs no run-length case and HasAlpha ignores any alpha mask.
        pixelData = std::move(indices);
        l.bitCount = 8;
        l.compression = BI_RGB;
        l.stride = static_cast<uint64_t>(l.width);
    }
    return l;
}

// Turns one file row into a row of the bitmap's layout.
void DecodeRow(const TBmpLayout& l, const uint8_t* src, uint8_t* dst, int dstBytes)
{
    const TChannel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
    const size_t paletteEntries = l.palette.size() / 3;
    for (int x = 0; x < l.width; ++x, dst += dstBytes) {
        switch (l.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int bit = x * l.bitCount;
            // Pixels are packed from the high bits down. For x = 3 with 4 bits, bit is 12, which
            // selects byte 1 with shift 0, its low nibble.
            const unsigned index = (src[bit / 8] >> (8 - l.bitCount - bit % 8)) & ((1u << l.bitCount) - 1);
            // An index past the palette reads as black.
            static const uint8_t black[3] = {0, 0, 0};
            CopyPixel(index < paletteEntries ? &l.palette[index * 3] : black, 3, dst, dstBytes);
            break;
        }
        case 24:
            CopyPixel(src + 3 * x, 3, dst, dstBytes);
            break;
        case 32:
            // Uncompressed pixels already have the bitmap's byte order. Those with bit fields go
            // on to the 16-bit case, which sorts the channels by mask.
            if (l.compression == BI_RGB) {
                CopyPixel(src + 4 * x, 4, dst, dstBytes);
                break;
            }
            [[fallthrough]];
        case 16: {
            const uint32_t v = l.bitCount == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
            // A missing colour mask reads as 0 and a missing alpha mask as 255, so pixels without
            // alpha come out opaque.
            const uint8_t bgra[4] = {blue.Get(v, 0), green.Get(v, 0), red.Get(v, 0), alpha.Get(v, 255)};
            CopyPixel(bgra, 4, dst, dstBytes);
            break;
        }
        }
    }
}

} // namespace

// The file is opened outside the try block, so only errors raised while loading get the file name
// added here.
void TGraphic::LoadFromFile(const std::string& fileName)
{
    TFileStream stream(fileName, fmOpenRead);
    try {
        LoadFromStream(stream);
    } catch (Exception& e) {
        // The codec knows what is wrong, only the caller here which file it is. The codec's
        // message stays first, as callers compare its start; the file follows on its own line.
        e.SetMessage(e.Message() + "\n" + fileName);
        // Rethrows the same object, so handlers still see its real type and the extended message;
        // throwing e by name would copy it down to Exception.
        throw;
    }
}

void TGraphic::SaveToFile(const std::string& fileName) const
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TGraphic::Changed()
{
    if (OnChange)
        OnChange(this);
}

// The format is set before SetSize runs, because SetSize takes the bytes per pixel from it.
TBitmap::TBitmap(int width, int height, TPixelFormat format) : pixelFormat_(format) { SetSize(width, height); }

// Resizes without scaling: the top left part common to both sizes is kept and new area is black,
// opaque in 32-bit format. Going from 100 x 50 to 60 x 80 keeps 60 pixels in each of 50 rows.
// Setting the present size again fires no change notice.
void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    const std::string problem =
        width < 0 || height < 0 ? Format("size %d x %d is negative", width, height) : SizeProblem(width, height);
    if (!problem.empty())
        throw EInvalidGraphic("Invalid bitmap " + problem);
    const int bpp = BytesPerPixel();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bpp));
    if (bpp == 4)
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    const size_t keep = static_cast<size_t>(std::min(width, width_)) * static_cast<size_t>(bpp);
    for (int y = 0; y < std::min(height, height_); ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width) * bpp], ScanLine(y), keep);
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    Changed();
}

// Going to 24 bits discards alpha for good; a later return to 32 bits gives 255 throughout.
void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == pixelFormat_)
        return;
    const int from = BytesPerPixel();
    const int to = format == pf32bit ? 4 : 3;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    std::vector<uint8_t> pixels(count * static_cast<size_t>(to));
    for (size_t i = 0; i < count; ++i)
        CopyPixel(&pixels_[i * from], from, &pixels[i * to], to);
    pixels_ = std::move(pixels);
    pixelFormat_ = format;
    Changed();
}

// Shares the range check of the const version. Dropping const is legitimate because this overload
// is only called on a bitmap that is not const.
uint8_t* TBitmap::ScanLine(int y) { return const_cast<uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(y)); }

// Row 0 is the top row, whatever order a file had. The pointer goes stale when the pixels are
// replaced, for example by SetSize, Assign or a load.
const uint8_t* TBitmap::ScanLine(int y) const
{
    if (y < 0 || y >= height_)
        throw EInvalidGraphic(Format("Scan line index %d out of range (height %d)", y, height_));
    return pixels_.data() + static_cast<size_t>(y) * RowBytes();
}

// Fills this whole bitmap with the source by picking one source pixel per target pixel, without
// smoothing or blending. Both bitmaps keep their size and format.
void TBitmap::StretchDraw(const TBitmap& source)
{
    if (source.Empty() || Empty())
        return;
    const int sb = source.BytesPerPixel();
    const int db = BytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = source.ScanLine(static_cast<int>(static_cast<int64_t>(y) * source.height_ / height_));
        uint8_t* dst = ScanLine(y);
        // The division comes before the multiplication by sb, so the offset falls on a whole
        // pixel. Stretching 4 pixels to 8, target x = 5 reads source pixel 5 * 4 / 8 = 2.
        for (int x = 0; x < width_; ++x)
            CopyPixel(src + static_cast<int64_t>(x) * source.width_ / width_ * sb, sb, dst + x * db, db);
    }
    Changed();
}

// Null empties the bitmap but leaves its pixel format. Another bitmap is copied with its format,
// and OnChange stays the target's own.
void TBitmap::Assign(const TPersistent* source)
{
    if (!source) {
        width_ = height_ = 0;
        pixels_.clear();
        Changed();
        return;
    }
    if (const auto* other = dynamic_cast<const TBitmap*>(source)) {
        if (other == this)
            return;
        width_ = other->width_;
        height_ = other->height_;
        pixelFormat_ = other->pixelFormat_;
        pixels_ = other->pixels_;
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::LoadFromStream(TStream& stream)
{
    std::vector<uint8_t> data;
    const TBmpLayout l = ReadLayout(stream, data);
    const TPixelFormat format = l.HasAlpha() ? pf32bit : pf24bit;
    const int bpp = format == pf32bit ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(l.width) * bpp;
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(l.height));
    for (int row = 0; row < l.height; ++row) {
        // Turns file order into top-down order: in a bottom-up image of height 3, file row 0
        // becomes row 2.
        const int y = l.topDown ? row : l.height - 1 - row;
        DecodeRow(l, &data[static_cast<size_t>(row) * l.stride], &pixels[static_cast<size_t>(y) * rowBytes], bpp);
    }
    width_ = l.width;
    height_ = l.height;
    pixelFormat_ = format;
    pixels_ = std::move(pixels);
    Changed();
}

// Writes an uncompressed bottom-up file with the 40-byte header, so the pixels start at 14 + 40 =
// 54. Alpha survives a round trip, since loading treats uncompressed 32-bit pixels as having it.
void TBitmap::SaveToStream(TStream& stream) const
{
    if (Empty())
        throw EInvalidGraphic("Cannot save an empty bitmap");
    const int bits = BytesPerPixel() * 8;
    const uint32_t stride = (static_cast<uint32_t>(width_) * bits + 31) / 32 * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(height_);
    const uint32_t offBits = FileHeaderSize + InfoHeaderSize;

    std::vector<uint8_t> out;
    out.reserve(offBits + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + imageSize);
    Put32(out, 0); // reserved
    Put32(out, offBits);
    Put32(out, InfoHeaderSize);
    Put32(out, static_cast<uint32_t>(width_));
    Put32(out, static_cast<uint32_t>(height_)); // positive: bottom-up
    Put16(out, 1);                              // planes
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, BI_RGB);
    Put32(out, imageSize);
    Put32(out, 0); // horizontal resolution
    Put32(out, 0); // vertical resolution
    Put32(out, 0); // colours used
    Put32(out, 0); // important colours
    for (int y = height_ - 1; y >= 0; --y) {
        const uint8_t* row = ScanLine(y);
        out.insert(out.end(), row, row + RowBytes());
        // Pads the row with zeros to the stride; a 24-bit row of 3 pixels has 9 bytes and gets 3
        // more.
        out.resize(out.size() + (stride - RowBytes()), 0);
    }
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
}

// Takes over a finished buffer without copying its pixels again. The rows must be top-down and
// unpadded, so the length has to be exactly width * height * bytes per pixel; otherwise it throws
// and the bitmap stays as it was.
void TBitmap::TakePixels(int width, int height, TPixelFormat format, std::vector<uint8_t> pixels)
{
    const std::string problem = width < 0 || height < 0 ? Format("size %d x %d is negative", width, height)
                                                         : SizeProblem(width, height);
    const size_t bpp = format == pf32bit ? 4 : 3;
    if (!problem.empty())
        throw EInvalidGraphic("Invalid bitmap " + problem);
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * bpp)
        throw EInvalidGraphic(Format("Invalid bitmap pixels: %zu bytes for %d x %d", pixels.size(), width, height));
    width_ = width;
    height_ = height;
    pixelFormat_ = format;
    pixels_ = std::move(pixels);
    Changed();
}

// The copy has its own pixels but no OnChange handler, so it can be handed to another picture.
std::unique_ptr<TGraphic> TBitmap::Clone() const
{
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(this);
    return copy;
}

TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Takes ownership and destroys the previous graphic, so pointers obtained from it go stale. The
// graphic's OnChange is overwritten to report to this picture; listeners belong on the picture's
// own event. Null empties the picture.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    if (graphic_)
        graphic_->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

// Always returns a bitmap: if the picture is empty or holds another kind of graphic, that content
// is replaced by an empty TBitmap and Changed is called. The picture keeps ownership.
TBitmap* TPicture::Bitmap()
{
    if (!dynamic_cast<TBitmap*>(graphic_.get()))
        SetGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

namespace {

// Extension without its dot, lower-case.
std::string PictureExtensionKey(const std::string& extension)
{
    std::string ext = extension;
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF. The key for ".BMP" is "bmp".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

struct TPictureFormats {
    std::map<std::string, TGraphicFactory> byExtension;
    std::map<std::string, TGraphicFactory> byClassName;
};

TPictureFormats& PictureFormats()
{
    // Built on first use, so a format can be registered from another file's static initialiser
    // without depending on the order in which files are initialised.
    static TPictureFormats formats = [] {
        TPictureFormats f;
        const TGraphicFactory bitmap = [] { return std::make_unique<TBitmap>(); };
        f.byExtension["bmp"] = bitmap;
        f.byClassName["TBitmap"] = bitmap;
        return f;
    }();
    return formats;
}

// Returns null for an unknown key and leaves the reaction to the caller: LoadFromFile throws,
// ReadData empties the picture.
std::unique_ptr<TGraphic> CreateFrom(const std::map<std::string, TGraphicFactory>& factories, const std::string& key)
{
    const auto found = factories.find(key);
    return found != factories.end() ? found->second() : nullptr;
}

} // namespace

std::unique_ptr<TGraphic> TPicture::CreateGraphicForExtension(const std::string& extension)
{
    return CreateFrom(PictureFormats().byExtension, PictureExtensionKey(extension));
}

std::unique_ptr<TGraphic> TPicture::CreateGraphicForClassName(const std::string& className)
{
    return CreateFrom(PictureFormats().byClassName, className);
}

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& className,
                                  TGraphicFactory factory)
{
    // The factory is copied into the first map and moved into the second, so these two lines
    // cannot be swapped. Registering a key again replaces its factory.
    PictureFormats().byExtension[PictureExtensionKey(extension)] = factory;
    PictureFormats().byClassName[className] = std::move(factory);
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    // Searching for the slash as well keeps a dot in a directory name from counting:
    // "pics.old/cover" has no extension.
    const size_t dot = fileName.find_last_of("./");
    const std::string ext = dot != std::string::npos && fileName[dot] == '.' ? fileName.substr(dot) : std::string();
    std::unique_ptr<TGraphic> graphic = CreateGraphicForExtension(ext);
    if (!graphic)
        throw EInvalidGraphic(Format("Unknown picture file extension (%s)", ext.c_str()));
    // Loads into the new graphic first, so the picture keeps its old content when this throws.
    graphic->LoadFromFile(fileName);
    SetGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const
{
    if (graphic_)
        graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source)
{
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        // Pictures do not share graphics; each gets its own clone. Assigning a picture to itself,
        // or its own graphic to it, does nothing.
        if (picture != this)
            SetGraphic(picture->graphic_ ? picture->graphic_->Clone() : nullptr);
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        if (graphic != graphic_.get())
            SetGraphic(graphic->Clone());
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest) const
{
    if (dynamic_cast<TGraphic*>(dest)) {
        // An empty picture passes null on, which empties a TBitmap.
        dest->Assign(graphic_.get());
        return;
    }
    TPersistent::AssignTo(dest);
}

void TPicture::DefineProperties(TFiler& filer)
{
    // The last argument is true only for a graphic with content. WriteData relies on that
    // condition, as it uses graphic_ without testing it.
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
        graphic_ && !graphic_->Empty());
}

// Reads what WriteData wrote: a length byte, the class name, a 32-bit size and the image in the
// graphic's own format.
void TPicture::ReadData(TStream& stream)
{
    uint8_t length = 0;
    stream.ReadBuffer(&length, 1);
    std::string className(length, '\0');
    stream.ReadBuffer(className.data(), length);
    std::unique_ptr<TGraphic> graphic = CreateGraphicForClassName(className);
    if (!graphic) {
        // The image of an unregistered class cannot be read, so the rest of the property is
        // skipped and the picture ends up empty without an error.
        stream.Seek(0, soEnd);
        SetGraphic(nullptr);
        return;
    }
    uint32_t size = 0;
    stream.ReadBuffer(&size, sizeof size);
    // Checked before the buffer is allocated, so a false size cannot ask for more memory than the
    // property has bytes.
    if (size > stream.Remaining())
        throw EInvalidGraphic(Format("Picture data of %u bytes runs past the end of its property", size));
    std::vector<uint8_t> bytes(size);
    stream.ReadBuffer(bytes.data(), size);
    // The loader gets a stream that holds the image alone, so the lengths it checks against end
    // with the image.
    TMemoryStream image(std::move(bytes));
    graphic->LoadFromStream(image);
    SetGraphic(std::move(graphic));
}

void TPicture::WriteData(TStream& stream) const
{
    const std::string className = graphic_->ClassName();
    // The length must fit one byte, so a name is cut at 255 characters. "TBitmap" would be stored
    // as 7 followed by its seven letters.
    const uint8_t length = static_cast<uint8_t>(std::min<size_t>(className.size(), 255));
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(className.data(), length);
    // Saved to memory first, because the size has to be written ahead of the image.
    TMemoryStream image;
    graphic_->SaveToStream(image);
    const uint32_t size = static_cast<uint32_t>(image.Data().size());
    stream.WriteBuffer(&size, sizeof size);
    stream.WriteBuffer(image.Data().data(), size);
}

} // namespace vornek
