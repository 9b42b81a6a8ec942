// Decoding a 2048 x 2048 PNG and JPEG picture: the library's picture classes (from a memory
// stream into a 32-bit bitmap) side by side with the bare libpng and libjpeg calls that
// decode the same bytes into a buffer of the same layout (blue, green, red, alpha). "ratio"
// is ours over theirs; the target is at most 1.1.
//
// The picture, a smooth gradient with fine noise as a photographed texture has, is made and
// encoded once per run in memory.
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "FileFormats/JPEGPicture.h"
#include "FileFormats/PNGPicture.h"
#include "Framework/Classes.h"
#include "support/SideBySide.h"

using namespace vornek;

namespace {

// Compares two ways of decoding the same encoded bytes. A synthetic picture is encoded once to PNG
// and once to JPEG, each result being held in a function-local static that the first call fills.
// Each benchmark wraps its file in a memory stream before the comparison starts, so making and
// encoding the picture stays outside the measured steps. It then hands RunSideBySide two
// callables, one going through a picture class and one through the bare library, and each
// allocates and frees its pixels within its own step.
constexpr int kSide = 2048;

// RGB samples, top row first.
const std::vector<uint8_t>& Samples()
{
    static const std::vector<uint8_t> samples = [] {
        std::vector<uint8_t> s(static_cast<size_t>(kSide) * kSide * 3);
        uint32_t noise = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = &s[(static_cast<size_t>(y) * kSide + x) * 3];
                // Unsigned arithmetic wraps modulo 2^32, and the seed is fixed, so every run gets
                // the same picture.
                noise = noise * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so n runs from -8 to 7.
                const int n = static_cast<int>(noise >> 28) - 8;
                // The clamp matters at the edges: x = 2047 gives 255 + 7 = 262, stored as 255, and
                // x = 0 with n = -8 is stored as 0. Without it the narrowing cast would wrap.
                p[0] = static_cast<uint8_t>(std::clamp(x / 8 + n, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(y / 8 + n, 0, 255));
                p[2] = static_cast<uint8_t>(std::clamp((x + y) / 16 + n, 0, 255));
            }
        return s;
    }();
    return samples;
}

const std::vector<uint8_t>& PngFile()
{
    static const std::vector<uint8_t> file = [] {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = kSide;
        image.format = PNG_FORMAT_RGB;
        png_alloc_size_t size = 0;
        // With a null buffer libpng writes nothing and only reports the size needed, which the
        // second call then gets as its capacity.
        png_image_write_to_memory(&image, nullptr, &size, 0, Samples().data(), kSide * 3, nullptr);
        std::vector<uint8_t> out(size);
        if (!png_image_write_to_memory(&image, out.data(), &size, 0, Samples().data(), kSide * 3, nullptr))
            std::abort();
        // The second call sets size to the bytes actually written, so any surplus is cut off.
        out.resize(size);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile()
{
    static const std::vector<uint8_t> file = [] {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        // The error handler has to be in place before jpeg_create_compress, which may already
        // report through it.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Given a null buffer and zero size, libjpeg allocates the output with malloc and enlarges
        // it as needed; the caller owns it and releases it with free.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = cinfo.image_height = kSide;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first, and the quality afterwards
        // so that it isn't overwritten.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(&Samples()[cinfo.next_scanline * static_cast<size_t>(kSide) * 3]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::vector<uint8_t> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return file;
}

struct TMemoryInput {
    const uint8_t* data;
    size_t size;
    size_t position;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* in = static_cast<TMemoryInput*>(png_get_io_ptr(png));
    // Position never passes size, so the subtraction can't wrap, whereas position + count could.
    if (count > in->size - in->position)
        png_error(png, "end of data");
    std::memcpy(out, in->data + in->position, count);
    in->position += count;
}

// libpng's own decode of the bytes into blue, green, red, alpha rows.
void BareLibpng(std::vector<uint8_t>& pixels)
{
    TMemoryInput input{PngFile().data(), PngFile().size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // png_error jumps back here, also from ReadMemory, so a failed decode ends the run.
    if (setjmp(png_jmpbuf(png)))
        std::abort();
    png_set_read_fn(png, &input, ReadMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The file holds three bytes per pixel; an opaque fourth is added after them to fill the
    // 32-bit layout.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // Applies the transformations requested above, so it must follow them and precede the first
    // row.
    png_read_update_info(png, info);
    pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, &pixels[static_cast<size_t>(y) * width * 4], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// libjpeg-turbo's own decode of the bytes into blue, green, red, alpha rows.
void BareLibjpeg(std::vector<uint8_t>& pixels)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, JpegFile().data(), static_cast<unsigned long>(JpegFile().size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header picks a default output format, so this choice must come after it and before
    // jpeg_start_decompress, which also settles the output size used below.
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    pixels.assign(static_cast<size_t>(cinfo.output_width) * cinfo.output_height * 4, 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, which moves both the loop and the
        // destination row.
        JSAMPROW row = &pixels[static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

template <class TPictureClass>
void Ours(TMemoryStream& stream)
{
    // The stream is shared by all passes and loading moves its position, so each pass rewinds it.
    stream.SetPosition(0);
    TPictureClass picture;
    picture.LoadFromStream(stream);
    // Using a row from the middle, 1024, keeps the compiler from discarding the decode. The
    // picture is destroyed on return, inside the timed step.
    benchmark::DoNotOptimize(picture.ScanLine(kSide / 2));
}

void BM_PngDecode(benchmark::State& state)
{
    TMemoryStream stream(PngFile());
    std::vector<uint8_t> pixels;
    RunSideBySide(
        state, [&] { Ours<TPNGPicture>(stream); },
        [&] {
            BareLibpng(pixels);
            benchmark::DoNotOptimize(pixels.data());
            // Freed as the picture of the other side is, inside the timed step.
            std::vector<uint8_t>().swap(pixels);
        },
        "picture", "libpng");
    state.counters["file_kb"] = static_cast<double>(PngFile().size()) / 1024.0;
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_JpegDecode(benchmark::State& state)
{
    TMemoryStream stream(JpegFile());
    std::vector<uint8_t> pixels;
    RunSideBySide(
        state, [&] { Ours<TJPEGPicture>(stream); },
        [&] {
            BareLibjpeg(pixels);
            benchmark::DoNotOptimize(pixels.data());
            std::vector<uint8_t>().swap(pixels);
        },
        "picture", "libjpeg");
    state.counters["file_kb"] = static_cast<double>(JpegFile().size()) / 1024.0;
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return RunHeadlessBenchmarks(argc, argv); }
