/*
 * Fills a buffer of RGBA bytes from a platform bitmap, changes it in place and hands it to OpenGL
 * as a texture. Assign picks the conversion by the run-time type of its source; converting in and
 * converting out swap red and blue and, by default, turn the row order over. The colour and alpha
 * treatments share one loop over four-byte pixels, and brightness and gamma first work out a
 * 256-entry table for it. The normal map needs neighbouring pixels and so builds a second buffer.
 * UploadToGL only reads the pixels, so treatments have to come before it.
 */
#include "GLGraphics.h"

#include <GL/glu.h>

#include <cmath>

#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLUtils.h"
#include "Framework/Graphics.h"

namespace vornek {

namespace {

// Adding 3 and clearing the two low bits moves 5 up to 8 and leaves 8 as it is.
int RoundUpTo4(int n) { return (n + 3) & ~3; }

// Round to nearest, ties to even.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

const std::array<uint8_t, 256>& SqrtTable255()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            // The product is rounded to single precision first, so that the last entry is 255.
            const float v = static_cast<float>(std::sqrt(i * (1.0 / 255)) * 255);
            // Truncated, not rounded: entry 1 comes to about 15.97 and is stored as 15.
            t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::trunc(v));
        }
        return t;
    }();
    return table;
}

int TextureUploadSide(int side, int maxTextureSize)
{
    // With a limit of 2048, a side of 300 becomes 512, while 3000 would become 4096 and is cut to
    // 2048.
    const int p = NextPowerOfTwo(side);
    return p > maxTextureSize ? maxTextureSize : p;
}

bool IsFloatTextureFormat(GLenum internalFormat)
{
    switch (internalFormat) {
    case 0x8814: // GL_RGBA_FLOAT32_ATI
    case 0x881A: // GL_RGBA_FLOAT16_ATI
    case 0x888A: // GL_FLOAT_RGBA16_NV
    case 0x888B: // GL_FLOAT_RGBA32_NV
        return true;
    default:
        return false;
    }
}

void TGLBitmap32::Assign(const TPersistent* source)
{
    // clear() alone keeps the vector's capacity; shrink_to_fit asks for the memory back as well.
    if (!source) {
        width_ = height_ = 0;
        data_.clear();
        data_.shrink_to_fit();
        return;
    }
    if (const auto* other = dynamic_cast<const TGLBitmap32*>(source)) {
        // verticalReverse_ is not copied with the pixels: the target keeps its own setting, and
        // the rows arrive in the order the source holds them.
        if (other != this) {
            width_ = other->width_;
            height_ = other->height_;
            data_ = other->data_;
        }
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        if (bitmap->Width() % 4 == 0) {
            AssignFromBitmap(*bitmap);
        } else {
            // A width of 5 is stretched to 8 with the height unchanged. The copy in between has 24
            // bits and no alpha, so pixels that take this path end with alpha 255.
            TBitmap padded(RoundUpTo4(bitmap->Width()), bitmap->Height(), pf24bit);
            padded.StretchDraw(*bitmap);
            AssignFromBitmap(padded);
        }
        return;
    }
    TPersistent::Assign(source);
}

void TGLBitmap32::AssignFromBitmap(const TBitmap& bitmap)
{
    Resize(bitmap.Width(), bitmap.Height());
    const int bytesPerPixel = bitmap.BytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = bitmap.ScanLine(y);
        // Without verticalReverse_, row 0 of a bitmap 4 rows high lands in row 3 of the buffer.
        uint8_t* dst = ScanLine(verticalReverse_ ? y : height_ - 1 - y);
        for (int x = 0; x < width_; ++x, src += bytesPerPixel, dst += 4) {
            // The bitmap holds blue first and the buffer red first, so bytes 0 and 2 change
            // places.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            // A 24-bit pixel has no fourth byte; src[3] would be the first byte of the next pixel,
            // or lie past the row's end.
            dst[3] = bytesPerPixel == 4 ? src[3] : 255;
        }
    }
}

std::unique_ptr<TBitmap> TGLBitmap32::ToBitmap() const
{
    auto bitmap = std::make_unique<TBitmap>(width_, height_, pf32bit);
    for (int y = 0; y < height_; ++y) {
        // The same row mapping as in AssignFromBitmap, so a round trip restores the picture as
        // long as verticalReverse_ has not changed in between.
        const uint8_t* src = ScanLine(verticalReverse_ ? y : height_ - 1 - y);
        uint8_t* dst = bitmap->ScanLine(y);
        for (int x = 0; x < width_; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return bitmap;
}

void TGLBitmap32::Resize(int width, int height)
{
    width_ = width;
    height_ = height;
    // The casts come before the product, which could overflow an int. Bytes that survive the
    // resize keep their offsets, so after a change of width they no longer line up with the rows.
    data_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

void TGLBitmap32::SetWidth(int value)
{
    VORNEK_ASSERT(value >= 0);
    // Rounded before the comparison: asking for 6 on a buffer 8 wide finds no change and keeps the
    // pixels.
    value = RoundUpTo4(value);
    if (value != width_)
        Resize(value, height_);
}

void TGLBitmap32::SetHeight(int value)
{
    VORNEK_ASSERT(value >= 0);
    if (value != height_)
        Resize(width_, value);
}

template <class Treat>
void TGLBitmap32::ForEachPixel(Treat treat)
{
    for (size_t i = 0; i + 4 <= data_.size(); i += 4)
        treat(&data_[i]);
}

void TGLBitmap32::MapColors(const std::array<uint8_t, 256>& table)
{
    ForEachPixel([&table](uint8_t* p) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
    });
}

void TGLBitmap32::AlphaFromIntensity()
{
    // The sum is computed as int, so it reaches 765 without wrapping, and a third of it fits a
    // byte.
    ForEachPixel([](uint8_t* p) { p[3] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); });
}

void TGLBitmap32::AlphaFromSqrtIntensity()
{
    const std::array<uint8_t, 256>& table = SqrtTable255();
    // A pixel of 60, 64, 68 has intensity 64 and gets alpha 127, so dark pixels stay more opaque
    // than with AlphaFromIntensity.
    ForEachPixel([&table](uint8_t* p) { p[3] = table[static_cast<size_t>((p[0] + p[1] + p[2]) / 3)]; });
}

void TGLBitmap32::AlphaFromColorKey(uint8_t red, uint8_t green, uint8_t blue)
{
    // The match is exact. Stretching, brightness or gamma applied earlier can move pixels off the
    // key colour.
    ForEachPixel([=](uint8_t* p) { p[3] = p[0] == red && p[1] == green && p[2] == blue ? 0 : 255; });
}

void TGLBitmap32::FillAlpha(uint8_t value)
{
    ForEachPixel([value](uint8_t* p) { p[3] = value; });
}

void TGLBitmap32::InvertAlpha()
{
    ForEachPixel([](uint8_t* p) { p[3] = static_cast<uint8_t>(255 - p[3]); });
}

void TGLBitmap32::ScaleBrightness(float factor)
{
    VORNEK_ASSERT(factor >= 0);
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // With factor 1.5, entry 100 becomes 150, and entry 200 gives 300 and is held at 255.
        const int v = RoundEven(i * static_cast<double>(factor));
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(v >= 256 ? 255 : v);
    }
    MapColors(table);
}

void TGLBitmap32::ApplyGamma(float gamma)
{
    VORNEK_ASSERT(gamma > 0);
    // Gamma 2 gives the exponent 0.5, which lifts entry 64 to 128. Below 0.1 the exponent stays at
    // 10 instead of growing without bound.
    const double exponent = gamma < 0.1f ? 10.0 : 1.0 / gamma;
    std::array<uint8_t, 256> table{};
    // A fraction from 0 to 1 stays in that range under a positive exponent, so 0 and 255 map to
    // themselves and the mask cuts nothing off.
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] =
            static_cast<uint8_t>(RoundEven(std::pow(i * (1.0 / 255), exponent) * 255) & 0xFF);
    MapColors(table);
}

void TGLBitmap32::HeightToNormalMap(bool wrapX, bool wrapY, float scale)
{
    if (IsEmpty())
        return;
    const int w = width_, h = height_;
    // A neighbour past an edge: the opposite edge when wrapping, the pixel itself otherwise.
    const auto neighbour = [](int i, int self, int n, bool wrap) {
        if (i >= 0 && i < n)
            return i;
        // The remainder of a negative number is negative in C++, hence the added n: for n = 8, -1
        // gives 7 and 8 gives 0.
        return wrap ? (i % n + n) % n : self;
    };
    const auto height = [this, w](int x, int y) {
        return static_cast<float>(data_[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 1]);
    };
    // The clamp keeps the shifted value within 0 to 255, so the cast to a byte cannot wrap.
    const auto channel = [](float v) { return static_cast<uint8_t>(RoundEven(ClampFloat(v, -128, 127) + 128)); };
    // Written to a second buffer because the heights are still being read: in place, later pixels
    // would take finished normals for heights.
    std::vector<uint8_t> normals(data_.size());
    uint8_t* out = normals.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, out += 4) {
            // Left minus right, so ground rising to the right gives a negative x. At an edge that
            // does not wrap, the difference spans one step instead of two.
            const float dx = scale * (height(neighbour(x - 1, x, w, wrapX), y) - height(neighbour(x + 1, x, w, wrapX), y));
            const float dy = scale * (height(x, neighbour(y - 1, y, h, wrapY)) - height(x, neighbour(y + 1, y, h, wrapY)));
            // Scales the vector (dx, dy, 1) to length 127; the 1 under the root rules out a
            // division by zero. Flat ground gives g = 127 and the bytes 128, 128, 255.
            const float g = 127 * (1 / std::sqrt(dx * dx + dy * dy + 1));
            out[0] = channel(dx * g);
            out[1] = channel(dy * g);
            out[2] = channel(g);
            out[3] = 255;
        }
    }
    data_.swap(normals);
}

void TGLBitmap32::UploadToGL(GLenum target, bool mipmaps, GLenum internalFormat, int& uploadedWidth,
                             int& uploadedHeight)
{
    if (data_.empty())
        return;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int w = TextureUploadSide(width_, maxSize);
    const int h = TextureUploadSide(height_, maxSize);
    uploadedWidth = w;
    uploadedHeight = h;
    const bool isFloat = IsFloatTextureFormat(internalFormat);
    const uint8_t* pixels = data_.data();
    // Declared out here because pixels may point into it until the upload calls below are done.
    std::vector<uint8_t> scaled;
    if (!isFloat && (w != width_ || h != height_)) {
        scaled.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, data_.data(), w, h, GL_UNSIGNED_BYTE,
                      scaled.data());
        pixels = scaled.data();
    }
    const auto format = static_cast<GLint>(internalFormat);
    if (isFloat) {
        VORNEK_ASSERT_MSG(target == GL_TEXTURE_RECTANGLE_NV, "NV Float-type texture must use GL_TEXTURE_RECTANGLE_NV");
        glTexImage2D(target, 0, format, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    } else if (!mipmaps) {
        glTexImage2D(target, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else if (CurrentGLExtensions().SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
        // Has to precede the upload: the driver builds the smaller levels when level 0 is
        // specified with this parameter on.
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
        glTexImage2D(target, 0, format, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gluBuild2DMipmaps(target, format, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
}

} // namespace vornek
