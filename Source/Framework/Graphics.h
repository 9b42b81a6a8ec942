// Pictures in memory: the bitmap, which reads and writes BMP files and gives 24- and 32-bit
// row access, and the picture, which holds one graphic and picks its kind by file extension.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Framework/Classes.h"

namespace vornek {

// A graphic file that cannot be read, or a size or row a graphic does not have.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// Layout of a bitmap row: blue, green, red bytes per pixel, and alpha with pf32bit.
enum TPixelFormat { pf24bit, pf32bit };

// Largest side and largest pixel buffer (width x height x 4 bytes) a bitmap may have; files
// that announce more are refused before anything is allocated.
constexpr int MaxBitmapSide = 16384;
constexpr int64_t MaxBitmapBytes = 256 * 1024 * 1024;

// A picture that loads and saves itself and reports changes through OnChange.
class TGraphic : public TPersistent {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Reads one picture starting at the stream's position and leaves the position after it.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    // A new graphic of the same class holding a copy of this one.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    TNotifyEvent OnChange;

protected:
    void Changed();
};

// A device-independent bitmap held top row first, rows packed without padding. Loading accepts
// BMP files of 1, 4, 8 (palettised), 16, 24 and 32 bits, uncompressed or with bit-field masks,
// stored bottom-up or top-down, and bottom-up 8- and 4-bit files with run-length encoding, whose
// unset pixels take palette entry 0; a run-length file cut off before its announced end loads
// what came before the cut. A file it cannot read raises EInvalidGraphic saying why and leaves
// the bitmap as it was. Saving writes an uncompressed bottom-up BMP of the pixel format.
class TBitmap : public TGraphic {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = pf24bit);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    // Resizing keeps the pixels of the overlapping top-left area; new pixels are black
    // (and opaque with pf32bit).
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return pixelFormat_; }
    // Converts the pixels: alpha becomes 255 going to pf32bit and is dropped going to pf24bit.
    void SetPixelFormat(TPixelFormat format);
    int BytesPerPixel() const { return pixelFormat_ == pf32bit ? 4 : 3; }

    // Row y counted from the top: Width() pixels of BytesPerPixel() bytes.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    // Fills the whole bitmap with source scaled to its size (nearest pixel).
    void StretchDraw(const TBitmap& source);

    // From another bitmap: a copy; from none: empty.
    void Assign(const TPersistent* source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    // Takes over pixels decoded elsewhere (rows top first, packed, of the format's bytes per
    // pixel) as the bitmap's size, format and pixels, and signals the change: lets a reader
    // decode into storage of its own and replace the bitmap only once the picture is whole.
    // Pixels of another count than width x height x bytes per pixel raise EInvalidGraphic.
    void TakePixels(int width, int height, TPixelFormat format, std::vector<uint8_t> pixels);

private:
    size_t RowBytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(BytesPerPixel()); }

    int width_ = 0;
    int height_ = 0;
    TPixelFormat pixelFormat_ = pf24bit;
    std::vector<uint8_t> pixels_;
};

// Makes a new, empty graphic of one kind.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Holds at most one graphic, owned. LoadFromFile chooses the graphic class by the file's
// extension (".bmp": TBitmap, and what RegisterFileFormat added). OnChange fires when the
// graphic is replaced or changes.
class TPicture : public TPersistent {
public:
    TPicture() = default;
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    // Takes the graphic over (none empties the picture).
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    // The graphic as a bitmap; a picture holding none or another kind gets a new empty bitmap.
    TBitmap* Bitmap();
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // On failure the picture keeps the graphic it had.
    void LoadFromFile(const std::string& fileName);
    // Nothing is written when the picture holds no graphic.
    void SaveToFile(const std::string& fileName) const;

    // From a picture or a graphic: a copy of its graphic; from none: empty.
    void Assign(const TPersistent* source) override;
    // The binary property "Data": the graphic's class name as a length-prefixed string, a 32-bit
    // byte count and the graphic's file image. Data of an unknown class is dropped on reading and
    // the picture stays empty.
    void DefineProperties(TFiler& filer) override;

    // A new empty graphic for a file extension (with or without the dot, any letter case), or
    // none when no graphic class reads it.
    static std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string& extension);
    static std::unique_ptr<TGraphic> CreateGraphicForClassName(const std::string& className);
    // Adds a graphic class for an extension (with or without the dot, any letter case) and for
    // its class name in stored picture data; a later registration of the same extension or
    // class name replaces the earlier one.
    static void RegisterFileFormat(const std::string& extension, const std::string& className,
                                   TGraphicFactory factory);

    TNotifyEvent OnChange;

protected:
    // To a graphic: the graphic assigns from this picture's graphic.
    void AssignTo(TPersistent* dest) const override;

private:
    void Changed();
    void ReadData(TStream& stream);
    void WriteData(TStream& stream) const;

    std::unique_ptr<TGraphic> graphic_;
};

} // namespace vornek
