/*
 * Encodes small PNG and JPEG files in memory with libpng and libjpeg, and flattens decoded bitmaps
 * into pixel lists for comparison. A PNG recipe is first converted into the structures libpng
 * wants, then written through a callback that appends to a string. JPEG data goes to a buffer that
 * libjpeg allocates and is copied out once compression has finished.
 */
#include "support/PictureFixtures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

void Append(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// Passing null instead would make libpng fall back to its own flush, which treats the I/O pointer
// as a FILE.
void NoFlush(png_structp) {}

} // namespace

std::string EncodePng(const PngRecipe& r)
{
    // Everything with a destructor exists before the setjmp: libpng's error path longjmps
    // back over what would be made after it.
    std::string out;
    std::vector<png_color> palette;
    // An incomplete last triple is dropped: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < r.palette.size(); i += 3)
        palette.push_back({r.palette[i], r.palette[i + 1], r.palette[i + 2]});
    png_color_16 key{};
    if (r.transparentColor.size() == 1)
        key.gray = r.transparentColor[0];
    if (r.transparentColor.size() == 3) {
        key.red = r.transparentColor[0];
        key.green = r.transparentColor[1];
        key.blue = r.transparentColor[2];
    }
    std::vector<png_bytep> rows;
    for (const std::vector<uint8_t>& row : r.rows)
        rows.push_back(const_cast<png_bytep>(row.data()));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors raised by the libpng calls below land here; clearing out keeps a half-written file
    // from being returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), r.bitDepth,
                 r.colorType, r.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // paletteAlpha serves palette images, the key colour grey and RGB ones. The chunk must be set
    // before png_write_info, which writes it.
    if (!r.paletteAlpha.empty() || !r.transparentColor.empty())
        png_set_tRNS(png, info, r.paletteAlpha.empty() ? nullptr : r.paletteAlpha.data(),
                     static_cast<int>(r.paletteAlpha.size()), r.transparentColor.empty() ? nullptr : &key);
    png_write_info(png, info);
    // libpng reads height row pointers without knowing the vector's size, so the recipe needs at
    // least height rows, each long enough for its width and format.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string EncodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples, JpegScans scans,
                       int quality)
{
    // DC in one scan, then each of the 63 AC coefficients from 10 bits of approximation down
    // to full precision, one step a scan.
    std::vector<jpeg_scan_info> script{{1, {0}, 0, 0, 0, 0}};
    for (int band = 1; band < 64; ++band) {
        // The first pass of a band has no earlier precision (0) and stops at bit 10; the
        // refinements then go 10 to 9, down to 1 to 0. That makes 1 + 63·(1 + 10) = 694 scans.
        script.push_back({1, {0}, band, band, 0, 10});
        for (int al = 9; al >= 0; --al)
            script.push_back({1, {0}, band, band, al + 1, al});
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The standard handler exits the process on a fatal error, so bad input gives no empty result
    // as it does in EncodePng.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer and zero size tell jpeg_mem_dest to allocate and grow the memory itself.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so it has to be set before this call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (scans == JpegScans::Progressive)
        jpeg_simple_progression(&cinfo);
    if (scans == JpegScans::EveryRefinement) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[cinfo.next_scanline * static_cast<size_t>(width) * components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    // jpeg_destroy_compress does not release the output buffer; it belongs to the caller.
    std::free(buffer);
    return out;
}

std::vector<Bgra> PixelsOf(const vornek::TBitmap& bitmap)
{
    std::vector<Bgra> pixels;
    const int bpp = bitmap.BytesPerPixel();
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* row = bitmap.ScanLine(y);
        // Pixels without a fourth byte are given alpha 255.
        for (int x = 0; x < bitmap.Width(); ++x, row += bpp)
            pixels.push_back({row[0], row[1], row[2], bpp == 4 ? row[3] : 255});
    }
    return pixels;
}
