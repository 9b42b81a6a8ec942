/*
 * Gives the picture readers their input bytes, size limits, pixel buffer and registration. A
 * reader takes the rest of its stream through TPictureBytes, tests the size its header announces
 * and only then allocates pixels. The two functions meant for use inside a setjmp region turn
 * exceptions into a false result, so that the caller can free its decoder before it raises an
 * error.
 */
#include "FileFormats/PictureDecoding.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Framework/Classes.h"
#include "Framework/SysUtils.h"
#include "GLTexture.h"

namespace vornek {

TPictureBytes::TPictureBytes(TStream& stream)
{
    if (auto* file = dynamic_cast<TFileStream*>(&stream))
        source_ = file->FileName();
    const int64_t size = stream.Size();
    // A position past the end counts as the end: size 100 and position 120 leave 0 bytes, not -20.
    const int64_t position = std::min(stream.Position(), size);
    const int64_t remaining = size - position;
    // A memory stream already holds the whole file: decode from its buffer instead of a copy.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        // This points into the stream's own buffer, so the stream must outlive this object
        // unchanged. The seek leaves the stream at its end, as reading the bytes would.
        data_ = memory->Memory() + position;
        size_ = static_cast<size_t>(remaining);
        memory->Seek(0, soEnd);
        return;
    }
    storage_.resize(static_cast<size_t>(remaining));
    stream.ReadBuffer(storage_.data(), remaining);
    data_ = storage_.data();
    size_ = storage_.size();
}

void RaiseInvalidPicture(const char* kind, const TPictureBytes& bytes, const std::string& cause)
{
    const std::string where = bytes.Source().empty() ? std::string() : " (" + bytes.Source() + ")";
    throw EInvalidGraphic(Format("Invalid %s image%s: %s", kind, where.c_str(), cause.c_str()));
}

std::string PictureSizeProblem(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return Format("size %lld x %lld has no pixels", static_cast<long long>(width), static_cast<long long>(height));
    if (width > MaxBitmapSide || height > MaxBitmapSide)
        return Format("size %lld x %lld exceeds the limit of %d pixels a side", static_cast<long long>(width),
                      static_cast<long long>(height), MaxBitmapSide);
    // Both sides are at most MaxBitmapSide by now, so the product cannot overflow 64 bits.
    if (width * height * 4 > MaxPictureBytes)
        return Format("size %lld x %lld exceeds the limit of %lld bytes decoded", static_cast<long long>(width),
                      static_cast<long long>(height), static_cast<long long>(MaxPictureBytes));
    return std::string();
}

bool PictureSizeFits(int64_t width, int64_t height, char* cause, size_t capacity) noexcept
{
    try {
        const std::string problem = PictureSizeProblem(width, height);
        // For an accepted size the problem is empty, which clears cause.
        std::snprintf(cause, capacity, "%s", problem.c_str());
        return problem.empty();
    } catch (...) {
        std::snprintf(cause, capacity, "not enough memory");
        return false;
    }
}

bool PreparePixels(std::vector<uint8_t>& pixels, int width, int height) noexcept
{
    try {
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        return true;
    } catch (...) {
        return false;
    }
}

void RegisterPictureClass(std::initializer_list<const char*> extensions, const std::string& className,
                          const TGraphicFactory& factory)
{
    for (const char* extension : extensions) {
        RegisterPictureExtension(extension, factory);
        TPicture::RegisterFileFormat(extension, className, factory);
    }
}

} // namespace vornek
