#include "FileFormats/JPEGPicture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "FileFormats/PictureDecoding.h"
#include "Framework/Classes.h"

namespace vornek {

namespace {

// libjpeg's error manager extended with the jump back into the function that called libjpeg
// and the text of the error. libjpeg must not be left through an exception (it runs in C
// frames), so its error exit longjmps to that function, which turns the text into one.
struct TJpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char cause[JMSG_LENGTH_MAX];
};

// More progressive scans than any encoder writes: a file with more would take the decoder a
// very long time over few bytes, scan after scan.
constexpr int MaxScans = 500;

void JumpOnError(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->cause);
    std::longjmp(errors->jump, 1);
}

// Warnings are ignored but for the end of the data before the last scan line: libjpeg would
// fill the rest of the picture with grey, and a cut-off file is not a picture.
void JumpOnEarlyEnd(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        JumpOnError(cinfo);
}

void LimitScans(j_common_ptr cinfo)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > MaxScans) {
        auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
        std::snprintf(errors->cause, sizeof errors->cause, "more than %d scans", MaxScans);
        std::longjmp(errors->jump, 1);
    }
}

TJpegErrors* InstallErrors(TJpegErrors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnError;
    errors.manager.emit_message = JumpOnEarlyEnd;
    errors.cause[0] = '\0';
    return &errors;
}

// Turns CMYK scan lines (inverted, as Adobe writes them, when adobe is set) into blue, green,
// red and opaque alpha, in place: each pixel keeps its four bytes.
void CmykToBgra(uint8_t* row, JDIMENSION width, bool adobe)
{
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        int c = row[0], m = row[1], y = row[2], k = row[3];
        if (!adobe) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = static_cast<uint8_t>(y * k / 255);
        row[1] = static_cast<uint8_t>(m * k / 255);
        row[2] = static_cast<uint8_t>(c * k / 255);
        row[3] = 255;
    }
}

// Decodes the bytes into pixels (blue, green, red, alpha rows, top first) and their size.
// Nothing with a destructor lives in this frame between the
// setjmp and the end, as libjpeg's error exit longjmps back here.
bool DecodeJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, JDIMENSION& width,
                JDIMENSION& height, TJpegErrors& errors)
{
    jpeg_decompress_struct cinfo;
    // Zeroed, so that the error path may destroy it even before it was created.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &InstallErrors(errors)->manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    errors.progress.progress_monitor = LimitScans;
    cinfo.progress = &errors.progress;
    // A progressive file keeps every coefficient of the picture while it decodes: bound what
    // libjpeg may take for that, as the pixels are bounded.
    cinfo.mem->max_memory_to_use = static_cast<long>(2 * MaxPictureBytes);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!PictureSizeFits(cinfo.image_width, cinfo.image_height, errors.cause, sizeof errors.cause)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4 ||
        !PreparePixels(pixels, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height))) {
        std::snprintf(errors.cause, sizeof errors.cause, "not enough memory for the picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * cinfo.output_width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            ERREXIT(&cinfo, JERR_INPUT_EOF);
        if (cmyk)
            CmykToBgra(row, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    width = cinfo.output_width;
    height = cinfo.output_height;
    // The rest of the file (markers after the last scan) adds nothing to the picture.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Encodes source into a buffer libjpeg allocates with malloc (*out, *size); false with the
// cause in errors when it cannot.
bool EncodeJpeg(const TBitmap& source, unsigned char** out, unsigned long* size, TJpegErrors& errors)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = &InstallErrors(errors)->manager;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(source.Width());
    cinfo.image_height = static_cast<JDIMENSION>(source.Height());
    cinfo.input_components = source.BytesPerPixel();
    cinfo.in_color_space = source.PixelFormat() == pf32bit ? JCS_EXT_BGRA : JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg reads the row only; its interface takes it as writable.
        JSAMPROW row = const_cast<uint8_t*>(source.ScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

void TJPEGPicture::LoadFromStream(TStream& stream)
{
    const TPictureBytes bytes(stream);
    if (bytes.Size() < 3 || bytes.Data()[0] != 0xFF || bytes.Data()[1] != 0xD8 || bytes.Data()[2] != 0xFF)
        RaiseInvalidPicture("JPEG", bytes, "not a JPEG file (bad signature)");
    std::vector<uint8_t> pixels;
    JDIMENSION width = 0, height = 0;
    TJpegErrors errors;
    if (!DecodeJpeg(bytes.Data(), bytes.Size(), pixels, width, height, errors))
        RaiseInvalidPicture("JPEG", bytes, errors.cause);
    TakePixels(static_cast<int>(width), static_cast<int>(height), pf32bit, std::move(pixels));
}

void TJPEGPicture::SaveToStream(TStream& stream) const
{
    if (Empty())
        throw EInvalidGraphic("Cannot save an empty JPEG picture");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    TJpegErrors errors;
    const bool encoded = EncodeJpeg(*this, &out, &size, errors);
    // The buffer is libjpeg's, made with malloc.
    const std::unique_ptr<unsigned char, void (*)(void*)> buffer(out, std::free);
    if (!encoded)
        throw EInvalidGraphic(std::string("Cannot save the JPEG picture: ") + errors.cause);
    stream.WriteBuffer(buffer.get(), static_cast<int64_t>(size));
}

std::unique_ptr<TGraphic> TJPEGPicture::Clone() const
{
    auto copy = std::make_unique<TJPEGPicture>();
    copy->Assign(this);
    return copy;
}

} // namespace vornek
