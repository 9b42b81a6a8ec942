/*
 * Decodes PNG bytes into 32-bit pixels and encodes bitmaps as PNG, both through libpng. Loading
 * checks the signature, runs DecodePng over a TPngJob and hands the pixels to the bitmap only once
 * the picture is decoded. The job is the shared state: libpng's callbacks reach it through their
 * io and error pointers, take bytes from it and leave the failure text in it. Loading errors are
 * raised after DecodePng has returned, so no exception crosses libpng's frames.
 */
#include "FileFormats/PNGPicture.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FileFormats/PictureDecoding.h"
#include "Framework/Classes.h"

namespace vornek {

namespace {

// What the decoder works on and what it reports. Plain data: libpng's error path longjmps
// across it.
struct TPngJob {
    const uint8_t* data;
    size_t size;
    size_t position;
    char cause[160];
    std::vector<uint8_t>* pixels; // the caller's: blue, green, red, alpha rows, top first
    png_uint_32 width;
    png_uint_32 height;
};

void ReadFromJob(png_structp png, png_bytep out, png_size_t count)
{
    auto* job = static_cast<TPngJob*>(png_get_io_ptr(png));
    // position never passes size, so this subtraction cannot wrap, where position + count could.
    // With 100 bytes and position 90, a request for 20 exceeds the 10 left and ends the decoding.
    if (count > job->size - job->position)
        png_error(png, "the file ends early");
    std::memcpy(out, job->data + job->position, count);
    job->position += count;
}

void RecordError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<TPngJob*>(png_get_error_ptr(png));
    std::snprintf(job->cause, sizeof job->cause, "%s", message);
    // libpng requires its error handler not to return. Once DecodePng has called setjmp the jump
    // lands there, with the message already copied, cut to 159 characters if longer.
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Decodes job's bytes into job's pixels as blue, green, red, alpha. libpng leaves through
// longjmp on every error, so this frame holds nothing with a destructor between the setjmp
// and the end.
bool DecodePng(TPngJob& job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, RecordError, IgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(job.cause, sizeof job.cause, "not enough memory for the decoder");
        return false;
    }
    // png and info are not changed after the setjmp, so their values are still defined when an
    // error jumps back here and both can be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, ReadFromJob);
    // The sizes are checked below, against the limits of every picture reader.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!PictureSizeFits(width, height, job.cause, sizeof job.cause)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // These steps bring each colour type to 8-bit RGB, with alpha where the file has transparency:
    // a 1-bit grey of 1 becomes 255, then 255, 255, 255.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds an alpha of 255 only to pixels that still have none, then puts blue first: red as 255,
    // 0, 0 ends as 0, 0, 255, 255.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Has to come before png_read_update_info, which settles the row layout tested below: 10
    // pixels must take 40 bytes, or rows would not match the buffer.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row layout after conversion");

    if (!PreparePixels(*job.pixels, static_cast<int>(width), static_cast<int>(height))) {
        std::snprintf(job.cause, sizeof job.cause, "not enough memory for the picture");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    job.width = width;
    job.height = height;
    // An interlaced file takes seven passes over the same rows, each adding to the pixels earlier
    // passes left there, so the buffer must persist between them.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, job.pixels->data() + static_cast<size_t>(y) * width * 4, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

void TPNGPicture::LoadFromStream(TStream& stream)
{
    const TPictureBytes bytes(stream);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.Size() < sizeof signature || std::memcmp(bytes.Data(), signature, sizeof signature) != 0)
        RaiseInvalidPicture("PNG", bytes, "not a PNG file (bad signature)");
    // Kept outside DecodePng so that a longjmp cannot skip its destructor, and apart from the
    // bitmap so that a failed decode leaves the old picture in place.
    std::vector<uint8_t> pixels;
    TPngJob job{bytes.Data(), bytes.Size(), 0, {}, &pixels, 0, 0};
    if (!DecodePng(job))
        RaiseInvalidPicture("PNG", bytes, job.cause);
    TakePixels(static_cast<int>(job.width), static_cast<int>(job.height), pf32bit, std::move(pixels));
}

void TPNGPicture::SaveToStream(TStream& stream) const
{
    if (Empty())
        throw EInvalidGraphic("Cannot save an empty PNG picture");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(Width());
    image.height = static_cast<png_uint_32>(Height());
    image.format = PixelFormat() == pf32bit ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const png_int_32 stride = Width() * BytesPerPixel();
    png_alloc_size_t size = 0;
    // The first call has no buffer and only reports the size needed; the second encodes into a
    // buffer of that size.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, ScanLine(0), stride, nullptr)) {
        std::vector<uint8_t> out(size);
        if (png_image_write_to_memory(&image, out.data(), &size, 0, ScanLine(0), stride, nullptr)) {
            stream.WriteBuffer(out.data(), static_cast<int64_t>(size));
            return;
        }
    }
    const std::string reason = image.message;
    png_image_free(&image);
    throw EInvalidGraphic("Cannot save the PNG picture: " + reason);
}

void SaveBitmapAsPNG(const TBitmap& bitmap, const std::string& fileName)
{
    // Refused before the file is made, so that no empty file is left behind.
    if (bitmap.Empty())
        throw EInvalidGraphic(fileName + ": cannot save an empty picture");
    TPNGPicture picture;
    picture.Assign(&bitmap);
    // Without alpha, SaveToStream picks the three-byte format; converting the copy leaves the
    // caller's bitmap unchanged.
    picture.SetPixelFormat(pf24bit);
    try {
        picture.SaveToFile(fileName);
    } catch (Exception& e) {
        e.SetMessage(fileName + ": " + e.Message());
        throw;
    }
}

std::unique_ptr<TGraphic> TPNGPicture::Clone() const
{
    auto copy = std::make_unique<TPNGPicture>();
    copy->Assign(this);
    return copy;
}

} // namespace vornek
