// The 32-bit RGBA pixel buffer textures are built from: conversion from the platform's
// bitmaps, the alpha, brightness, gamma and normal-map treatments, and the upload to
// OpenGL with scaling to powers of two.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/Classes.h"

namespace vornek {

class TBitmap;

// 256 bytes: entry i is the truncated 255 * sqrt(i / 255). Built on first use.
const std::array<uint8_t, 256>& SqrtTable255();

// The side a texture of that side is uploaded with: the next power of two, at most
// maxTextureSize.
int TextureUploadSide(int side, int maxTextureSize);

// Width x height pixels of red, green, blue and alpha bytes. Row 0 is the picture's bottom
// row (the OpenGL order) unless VerticalReverse was set before the conversion.
class TGLBitmap32 : public TPersistent {
public:
    TGLBitmap32() = default;

    // From none: empty. From another 32-bit buffer: a copy. From a platform bitmap: its
    // pixels, a bitmap whose width is not a multiple of 4 being stretched to the next
    // multiple of 4 first. Other sources raise the framework's assignment error.
    void Assign(const TPersistent* source) override;
    // A new 32-bit platform bitmap with these pixels, top row first.
    std::unique_ptr<TBitmap> ToBitmap() const;

    int Width() const { return width_; }
    // Rounded up to a multiple of 4; a negative width fails an assertion. A new size
    // leaves the pixels undefined.
    void SetWidth(int value);
    int Height() const { return height_; }
    // A negative height fails an assertion.
    void SetHeight(int value);
    int DataSize() const { return static_cast<int>(data_.size()); }
    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    // Row y of the buffer (Width() * 4 bytes).
    uint8_t* ScanLine(int y) { return data_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 4; }
    const uint8_t* ScanLine(int y) const
    {
        return data_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 4;
    }
    bool VerticalReverse() const { return verticalReverse_; }
    void SetVerticalReverse(bool value) { verticalReverse_ = value; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    // A := (R + G + B) div 3.
    void AlphaFromIntensity();
    // A := SqrtTable255[(R + G + B) div 3].
    void AlphaFromSqrtIntensity();
    // A := 0 where the colour is the key, 255 elsewhere.
    void AlphaFromColorKey(uint8_t red, uint8_t green, uint8_t blue);
    void FillAlpha(uint8_t value);
    void InvertAlpha();
    // Multiplies R, G and B by factor (>= 0, else an assertion failure), up to 255.
    void ScaleBrightness(float factor);
    // Raises R, G and B (as fractions of 255) to the power 1 / gamma, the exponent being
    // at most 10. gamma must be above 0 (else an assertion failure).
    void ApplyGamma(float gamma);
    // Reads the green channel as a height field and replaces every pixel by its normal.
    // Neighbours past an edge wrap around in the directions asked for (correct for
    // power-of-two sizes) and are the pixel itself otherwise.
    void HeightToNormalMap(bool wrapX, bool wrapY, float scale);

    // Sends the pixels as level 0 of target (bound by the caller) in internalFormat,
    // scaled to powers of two within GL_MAX_TEXTURE_SIZE; with mipmaps the driver makes
    // them when it can (CurrentGLExtensions().SGIS_generate_mipmap, 2D only), GLU otherwise. Float formats
    // get storage without pixels and need GL_TEXTURE_RECTANGLE_NV. Reports the size sent;
    // an empty buffer sends nothing and leaves the size as it was.
    void UploadToGL(GLenum target, bool mipmaps, GLenum internalFormat, int& uploadedWidth, int& uploadedHeight);

private:
    void Resize(int width, int height);
    // The 24- or 32-bit bitmap, whose width is a multiple of 4, converted row by row.
    void AssignFromBitmap(const TBitmap& bitmap);
    template <class Treat>
    void ForEachPixel(Treat treat);
    // R, G, B := table[R], table[G], table[B].
    void MapColors(const std::array<uint8_t, 256>& table);

    std::vector<uint8_t> data_;
    int width_ = 0;
    int height_ = 0;
    bool verticalReverse_ = false;
};

// The float internal formats, whose storage is made without pixels.
bool IsFloatTextureFormat(GLenum internalFormat);

} // namespace vornek
