// What the picture readers for PNG, JPEG and TGA files share: the limits they hold a file to,
// their error messages, the bytes they decode from, and their registration.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Framework/Graphics.h"

namespace vornek {

class TStream;

// Largest decoded picture (width x height x 4 bytes) a picture reader accepts; larger ones
// are refused before their pixels are allocated, as are sides over MaxBitmapSide.
constexpr int64_t MaxPictureBytes = MaxBitmapBytes;

// The encoded picture a reader works on: the bytes from a stream's position to its end.
// Borrowed from a memory stream when it is one, else read into storage of its own.
class TPictureBytes {
public:
    explicit TPictureBytes(TStream& stream);
    TPictureBytes(const TPictureBytes&) = delete;
    TPictureBytes& operator=(const TPictureBytes&) = delete;

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // The file the bytes come from, for messages; empty when the stream is not a file.
    const std::string& Source() const { return source_; }

private:
    std::vector<uint8_t> storage_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::string source_;
};

// EInvalidGraphic "Invalid <kind> image (<file>): <cause>", without the file part when the
// bytes come from no file.
[[noreturn]] void RaiseInvalidPicture(const char* kind, const TPictureBytes& bytes, const std::string& cause);

// Why a picture of that size is refused (zero or negative sides, a side over MaxBitmapSide,
// more than MaxPictureBytes decoded); empty when it is accepted.
std::string PictureSizeProblem(int64_t width, int64_t height);
// The same as a test that writes the problem into cause (capacity bytes, always terminated)
// and creates no object with a destructor, for use between a decoder's setjmp and longjmp.
bool PictureSizeFits(int64_t width, int64_t height, char* cause, size_t capacity) noexcept;

// Sizes pixels for a 32-bit picture of width x height, zeroed; false when the memory for it
// is not there. Never throws, so that a reader may call it between its decoder's setjmp and
// the end of decoding.
bool PreparePixels(std::vector<uint8_t>& pixels, int width, int height) noexcept;

// Registers a graphic class for each extension (with its dot) with the texture registry
// (RegisterPictureExtension) and with TPicture, under its class name too.
void RegisterPictureClass(std::initializer_list<const char*> extensions, const std::string& className,
                          const TGraphicFactory& factory);

} // namespace vornek
