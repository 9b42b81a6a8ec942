// Textures and the images that supply their pixels. A texture holds its settings (mode,
// wrap, filters, internal format, compression, alpha, brightness and gamma treatment,
// coordinate generation), an owned image, and its OpenGL texture object, which is made
// lazily at first use in a context and sent again whenever a setting or the image changed.
// Extra texture units of a material are a collection of textures with their own units.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/VectorTypes.h"
#include "GLGraphics.h"
#include "GLMaterialOwner.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "Framework/Classes.h"

namespace vornek {

class TGLColor;
class TGLTexture;
class TGLTextureHandle;
class TGraphic;
class TPicture;

// A texture failure, such as an image file that cannot be opened.
class ETexture : public Exception {
public:
    using Exception::Exception;
};

// How the texture combines with the fragment colour (GL_TEXTURE_ENV_MODE).
enum TGLTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum TGLTextureWrap : uint8_t { twBoth, twNone, twVertical, twHorizontal };
enum TGLMinFilter : uint8_t {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear
};
enum TGLMagFilter : uint8_t { maNearest, maLinear };
enum TGLTextureFormat : uint8_t {
    tfDefault,
    tfRGB,
    tfRGBA,
    tfRGB16,
    tfRGBA16,
    tfAlpha,
    tfLuminance,
    tfLuminanceAlpha,
    tfIntensity,
    tfNormalMap,
    tfRGBAFloat16,
    tfRGBAFloat32
};
enum TGLTextureCompression : uint8_t { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
enum TGLTextureFilteringQuality : uint8_t { tfIsotropic, tfAnisotropic };
enum TGLTextureImageAlpha : uint8_t {
    tiaDefault,
    tiaAlphaFromIntensity,
    tiaSuperBlackTransparent,
    tiaLuminance,
    tiaLuminanceSqrt,
    tiaOpaque,
    tiaTopLeftPointColorTransparent,
    tiaInverseLuminance,
    tiaInverseLuminanceSqrt
};
// Where texture coordinates come from: the geometry (tmmUser) or OpenGL's generation.
enum TGLTextureMappingMode : uint8_t {
    tmmUser,
    tmmObjectLinear,
    tmmEyeLinear,
    tmmSphere,
    tmmCubeMapReflection,
    tmmCubeMapNormal,
    tmmCubeMapLight0,
    tmmCubeMapCamera
};

// GL_DECAL, GL_MODULATE, GL_BLEND or GL_REPLACE.
GLenum GLTextureMode(TGLTextureMode mode);
GLenum GLMinFilter(TGLMinFilter filter);
GLenum GLMagFilter(TGLMagFilter filter);
// The first two minification filters make no mipmaps.
inline bool IsMipmapFilter(TGLMinFilter filter) { return filter > miLinear; }

// Program-wide replacements of tfDefault and tcDefault; when they hold the default value
// themselves, tfRGBA and tcNone are used.
extern TGLTextureFormat DefaultTextureFormat;
extern TGLTextureCompression DefaultTextureCompression;

// What must be sent to OpenGL at the next GetTextureHandle.
enum TGLTextureChange : uint8_t { tchImage = 1 << 0, tchParameters = 1 << 1 };
using TGLTextureChanges = uint8_t;

// Lets the owner change a file name before an image file is read.
using TTextureNeededEvent = std::function<void(TObject* Sender, std::string& textureFileName)>;

class TGLTextureImage;

// What the program knows of an image class: its names and how to make one.
struct TGLTextureImageClassInfo {
    std::string ClassName;
    std::string DisplayName;
    std::string DisplayDescription;
    std::function<std::unique_ptr<TGLTextureImage>(TGLTexture* owner)> Create;
};
using TGLTextureImageClass = const TGLTextureImageClassInfo*;

// The registered image classes, in order of registration; the five of this module come
// first: blank, persistent, picture file, cube map, float data.
const std::vector<TGLTextureImageClass>& TextureImageClasses();
void RegisterTextureImageClass(TGLTextureImageClass imageClass);
// Exact, case-sensitive match of the class name; none when absent.
TGLTextureImageClass FindTextureImageClass(const std::string& className);

// Makes a new, empty graphic of one kind.
using TGraphicClass = std::function<std::unique_ptr<TGraphic>()>;
// The extension (with its dot) is stored lower-case; ".bmp" reads bitmaps from the start.
void RegisterPictureExtension(const std::string& extension, TGraphicClass graphicClass);
// A new, empty graphic of the class registered for the extension (with its dot, any letter
// case), else of the platform's own class for it; none when no class reads it.
std::unique_ptr<TGraphic> CreateGraphicForPictureExtension(const std::string& extension);
// The graphic in a file that FileStreamExists reports, read from a stream made by
// CreateFileStream, its class chosen by the extension; none when the file is not there
// or no class reads that extension. Read errors pass on.
std::unique_ptr<TGraphic> LoadGraphicFile(const std::string& fileName);

// Supplies the pixels of a texture. Its owner is the texture; a change of the image marks
// the texture's image as to be sent again.
class TGLTextureImage : public TGLUpdateAbleObject {
public:
    explicit TGLTextureImage(TGLTexture* owner);

    // Adds the image to the owning texture's pending changes and signals the texture.
    void SignalChange(TObject* Sender) override;

    virtual TGLTextureImageClass ImageClass() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Gives an image whose size is a setting (made by the program or by OpenGL) that size;
    // an image whose size comes from its pixels ignores it.
    virtual void Resize(int width, int height)
    {
        (void)width;
        (void)height;
    }
    virtual GLenum TextureTarget() const { return GL_TEXTURE_2D; }
    // The pixels to send for target; the image keeps them until ReleaseBitmap.
    virtual TGLBitmap32* AcquireBitmap(GLenum target) = 0;
    virtual void ReleaseBitmap() {}
    virtual void SaveToFile(const std::string& fileName) = 0;
    // Offers the name to OnTextureNeeded and does nothing else.
    virtual void LoadFromFile(const std::string& fileName);
    // Drops the converted pixels and marks the image as to be sent again.
    virtual void Invalidate();

    TGLTexture* OwnerTexture() const { return texture_; }

    // The texture relays this to its own OnTextureNeeded.
    TTextureNeededEvent OnTextureNeeded;

protected:
    // fileName as OnTextureNeeded leaves it.
    std::string DoTextureNeeded(const std::string& fileName);

private:
    TGLTexture* texture_;
};

// An image whose pixels are made by the program or by OpenGL: a size and, while a
// texture is being sent, an uninitialised pixel buffer of that size. Stored in a text
// description "[<Section>]", "Width=<n>", "Height=<n>".
class TGLSizedImage : public TGLTextureImage {
public:
    static constexpr int DefaultSize = 256;

    explicit TGLSizedImage(TGLTexture* owner) : TGLTextureImage(owner) {}

    // From an image of the same class: the size, then Invalidate.
    void Assign(const TPersistent* source) override;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Values <= 0 are stored as 1; a change invalidates the image.
    void SetWidth(int value);
    void SetHeight(int value);
    // SetWidth, then SetHeight.
    void Resize(int width, int height) override
    {
        SetWidth(width);
        SetHeight(height);
    }

    // Width (rounded up to a multiple of 4) by Height pixels, made once.
    TGLBitmap32* AcquireBitmap(GLenum target) override;
    void ReleaseBitmap() override { bitmap_.reset(); }
    void SaveToFile(const std::string& fileName) override;
    // Reads the description of the file that OnTextureNeeded names, without invalidation.
    // A missing file fails an assertion "Could not open file: <name>"; a value that is no
    // integer raises EConvertError, a size outside 1 … MaxBitmapSide or over MaxBitmapBytes
    // of pixels raises ETexture; either leaves the size as it was.
    void LoadFromFile(const std::string& fileName) override;

protected:
    virtual const char* Section() const = 0;

private:
    int width_ = DefaultSize;
    int height_ = DefaultSize;
    std::unique_ptr<TGLBitmap32> bitmap_;
};

// A 2D image whose pixels are written by OpenGL, as a render target.
class TGLBlankImage : public TGLSizedImage {
public:
    using TGLSizedImage::TGLSizedImage;
    static TGLTextureImageClass Class();
    TGLTextureImageClass ImageClass() const override { return Class(); }

protected:
    const char* Section() const override { return "BlankImage"; }
};

// A rectangle texture of float pixels generated by OpenGL.
class TGLFloatDataImage : public TGLSizedImage {
public:
    using TGLSizedImage::TGLSizedImage;
    static TGLTextureImageClass Class();
    TGLTextureImageClass ImageClass() const override { return Class(); }
    GLenum TextureTarget() const override { return GL_TEXTURE_RECTANGLE_NV; }

protected:
    const char* Section() const override { return "FloatDataImage"; }
};

// An image held by a platform picture. A change of the picture invalidates the image.
class TGLPictureImage : public TGLTextureImage {
public:
    explicit TGLPictureImage(TGLTexture* owner);
    ~TGLPictureImage() override;

    // From a picture image: its picture; from a platform graphic or picture: a copy; from
    // a 32-bit buffer: its pixels as a bitmap.
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    // Created on first access.
    TPicture* Picture();
    bool HasPicture() const { return picture_ != nullptr; }

    // The picture's pixels, converted once and kept until ReleaseBitmap.
    TGLBitmap32* AcquireBitmap(GLenum target) override;
    void ReleaseBitmap() override { bitmap_.reset(); }

protected:
    // Runs action without the picture's change reaching Invalidate.
    template <class Action>
    void WithoutPictureChanges(Action&& action);

private:
    void PictureChanged();

    std::unique_ptr<TPicture> picture_;
    std::unique_ptr<TGLBitmap32> bitmap_;
    bool pictureChangesSuspended_ = false;
};

// A picture kept with the other settings of its owner (streamed as the picture's "Data").
class TGLPersistentImage : public TGLPictureImage {
public:
    using TGLPictureImage::TGLPictureImage;
    static TGLTextureImageClass Class();
    TGLTextureImageClass ImageClass() const override { return Class(); }

    void DefineProperties(TFiler& filer) override;
    // Reads the file that OnTextureNeeded names into the picture (through LoadGraphicFile
    // when file hooks are installed). A file that is not there empties the picture and
    // raises ETexture "Could not open file: <fileName>".
    void LoadFromFile(const std::string& fileName) override;
    void SaveToFile(const std::string& fileName) override;
};

// A picture read from the file PictureFileName names whenever the texture is sent; only
// the converted pixels are kept.
class TGLPicFileImage : public TGLPictureImage {
public:
    using TGLPictureImage::TGLPictureImage;
    static TGLTextureImageClass Class();
    TGLTextureImageClass ImageClass() const override { return Class(); }

    // From another picture-file image: the file name only.
    void Assign(const TPersistent* source) override;

    const std::string& PictureFileName() const { return pictureFileName_; }
    // A different name invalidates the image and allows one more missing-file warning.
    void SetPictureFileName(const std::string& value);

    // Loads the named file when the picture is empty. A missing file fails an assertion
    // "Could not open file: <name>" once per name, and gives an empty bitmap afterwards.
    TGLBitmap32* AcquireBitmap(GLenum target) override;
    // A file under 512 bytes without zero bytes names the picture file; any other file is
    // the picture file itself.
    void LoadFromFile(const std::string& fileName) override;
    // Writes PictureFileName as the file's text.
    void SaveToFile(const std::string& fileName) override;
    // Empties the picture as well.
    void Invalidate() override;

private:
    std::string pictureFileName_;
    bool alreadyWarned_ = false;
};

// The six faces of a cube map, each an owned picture: +X, -X, +Y, -Y, +Z, -Z.
class TGLCubeMapImage : public TGLTextureImage {
public:
    enum TGLCubeMapFace : uint8_t { cmtPX, cmtNX, cmtPY, cmtNY, cmtPZ, cmtNZ };
    static constexpr int FaceCount = 6;

    explicit TGLCubeMapImage(TGLTexture* owner);
    ~TGLCubeMapImage() override;
    static TGLTextureImageClass Class();
    TGLTextureImageClass ImageClass() const override { return Class(); }

    // From another cube map: copies of its six pictures.
    void Assign(const TPersistent* source) override;

    int Width() const override;
    int Height() const override;
    GLenum TextureTarget() const override { return GL_TEXTURE_CUBE_MAP; }
    TPicture* Picture(int face) const;
    TPicture* PicturePX() const { return Picture(cmtPX); }
    TPicture* PictureNX() const { return Picture(cmtNX); }
    TPicture* PicturePY() const { return Picture(cmtPY); }
    TPicture* PictureNY() const { return Picture(cmtNY); }
    TPicture* PicturePZ() const { return Picture(cmtPZ); }
    TPicture* PictureNZ() const { return Picture(cmtNZ); }
    // Whether every face is w x w with the same w > 0.
    bool FacesAreSquareAndEqual() const;

    // A new buffer of the face for target (face 0 for other targets), rows top first.
    TGLBitmap32* AcquireBitmap(GLenum target) override;
    void ReleaseBitmap() override { bitmap_.reset(); }
    // The 16-bit value 256, then the six faces as BMP file images.
    void SaveToFile(const std::string& fileName) override;
    // The format SaveToFile writes; another first value fails an assertion.
    void LoadFromFile(const std::string& fileName) override;

private:
    std::array<std::unique_ptr<TPicture>, FaceCount> pictures_;
    std::unique_ptr<TGLBitmap32> bitmap_;
};

// A texture of a material, of an extra texture unit or of another owner. Starts Disabled,
// without an OpenGL name, with a persistent image and every change pending. An owner that
// implements TGLTextureOwner (materials, extra units) hears of switching, of coordinate-
// source changes and, before the plain signal, of every change; other owners get only the
// plain signal.
class TGLTexture : public TGLUpdateAbleObject {
public:
    // An owner known only as a persistent object gets the plain signal alone.
    explicit TGLTexture(TPersistent* owner) : TGLTexture(owner, nullptr) {}
    // The owner's static type decides whether it is told as a TGLTextureOwner.
    template <class Owner>
    explicit TGLTexture(Owner* owner) : TGLTexture(owner, OwnerInterface<TGLTextureOwner>(owner))
    {
    }
    TGLTexture(TPersistent* owner, TGLTextureOwner* textureOwner);
    ~TGLTexture() override;

    // From another texture: its settings (not brightness, gamma, environment colour,
    // filtering quality or normal-map scale) and a copy of its image; from a platform
    // graphic or picture: the image takes it; from none: Disabled with a new persistent
    // image. Every change is pending afterwards; the owner hears of it once.
    void Assign(const TPersistent* source) override;
    // The texture owner hears TextureChanged first (an extra unit tells its material).
    void SignalChange(TObject* Sender) override;

    bool Disabled() const { return disabled_; }
    // The texture owner hears TextureSwitched (a material takes it as a texture-mapping
    // change, an extra unit passes it to its material); another owner is not told; a
    // texture without owner signals itself.
    void SetDisabled(bool value);
    bool Enabled() const { return !disabled_; }
    void SetEnabled(bool value) { SetDisabled(!value); }

    TGLTextureImage* Image() const { return image_.get(); }
    // None: a new persistent image. Otherwise an image of the value's class (made anew when
    // the class differs) assigns from the value.
    void SetImage(const TGLTextureImage* value);
    std::string ImageClassName() const;
    // Replaces the image by a new one of the registered class of that name; empty, the
    // current class or an unknown name changes nothing.
    void SetImageClassName(const std::string& value);
    // The OpenGL target the texture binds to, from the image.
    GLenum TextureTarget() const;

    // Parameter settings: a change marks the parameters to be sent again.
    TGLTextureMode TextureMode() const { return textureMode_; }
    void SetTextureMode(TGLTextureMode value) { SetParameter(textureMode_, value); }
    TGLTextureWrap TextureWrap() const { return textureWrap_; }
    void SetTextureWrap(TGLTextureWrap value) { SetParameter(textureWrap_, value); }
    TGLTextureFormat TextureFormat() const { return textureFormat_; }
    void SetTextureFormat(TGLTextureFormat value) { SetParameter(textureFormat_, value); }
    TGLTextureCompression Compression() const { return compression_; }
    void SetCompression(TGLTextureCompression value) { SetParameter(compression_, value); }
    TGLMinFilter MinFilter() const { return minFilter_; }
    void SetMinFilter(TGLMinFilter value) { SetParameter(minFilter_, value); }
    TGLMagFilter MagFilter() const { return magFilter_; }
    void SetMagFilter(TGLMagFilter value) { SetParameter(magFilter_, value); }
    TGLTextureFilteringQuality FilteringQuality() const { return filteringQuality_; }
    void SetFilteringQuality(TGLTextureFilteringQuality value) { SetParameter(filteringQuality_, value); }
    // Colour used by tmBlend; (0, 0, 0, 0) by default.
    TGLColor* EnvColor() const { return envColor_.get(); }
    void SetEnvColor(const TGLColor* value);

    // Image settings: a change marks the image to be sent again.
    TGLTextureImageAlpha ImageAlpha() const { return imageAlpha_; }
    void SetImageAlpha(TGLTextureImageAlpha value) { SetImageSetting(imageAlpha_, value); }
    float ImageBrightness() const { return imageBrightness_; }
    void SetImageBrightness(float value) { SetImageSetting(imageBrightness_, value); }
    float ImageGamma() const { return imageGamma_; }
    void SetImageGamma(float value) { SetImageSetting(imageGamma_, value); }
    float NormalMapScale() const { return normalMapScale_; }
    // Marks the image only while TextureFormat is tfNormalMap.
    void SetNormalMapScale(float value);

    TGLTextureMappingMode MappingMode() const { return mappingMode_; }
    // A change from or to tmmUser is told to the texture owner alone
    // (TextureCoordinateSourceChanged); any other change is a plain signal.
    void SetMappingMode(TGLTextureMappingMode value);
    // Planes of object- and eye-linear generation, (1, 0, 0, 0) each; made on first access.
    TGLCoordinates4* MappingSCoordinates();
    TGLCoordinates4* MappingTCoordinates();
    void SetMappingSCoordinates(const TGLCoordinates4* value);
    void SetMappingTCoordinates(const TGLCoordinates4* value);

    TGLTextureChanges PendingChanges() const { return pendingChanges_; }
    // Bytes OpenGL reports for level 0 of a compressed upload; -1 when unknown.
    int RequiredMemory() const { return requiredMemory_; }
    // Size of level 0 as last uploaded.
    int TexWidth() const { return texWidth_; }
    int TexHeight() const { return texHeight_; }

    // Switches texturing on for unit 0 and binds this texture (sending what is pending),
    // with environment and coordinate generation; a disabled texture switches 2D and
    // rectangle texturing off instead. Routes texture coordinates to unit 0 either way.
    void Apply(TRenderContextInfo& rci);
    // Switches the texture target and coordinate generation off again; nothing while disabled.
    void Unapply(TRenderContextInfo& rci);
    // The same on texture unit n - 1 (n >= 2). textureMatrix, when given, is loaded into
    // the unit's texture matrix (a library material's non-identity matrix).
    void ApplyOnUnit(int n, TRenderContextInfo& rci, const TMatrix* textureMatrix = nullptr);
    void UnapplyOnUnit(int n, TRenderContextInfo& rci, const TMatrix* textureMatrix = nullptr);

    // The OpenGL name, allocated in the current context on first use; pending parameters
    // and image are sent to it. The binding found before is left as it was.
    GLuint GetTextureHandle();
    // As GetTextureHandle, but no image is sent: for owners that fill the texture
    // themselves (copies of a frame buffer).
    GLuint AllocateHandle();
    // Forgets the OpenGL name; the next use makes a new one and sends everything.
    void DiscardHandles();
    // The handle that holds the name.
    const TGLTextureHandle& Handle() const { return *handle_; }

    // The internal format sent for TextureFormat and Compression; sets the compression hint.
    GLenum InternalFormat();
    // Sends the image's pixels for target (the texture is bound).
    virtual void UploadImage(GLenum target);
    // Sends wrap, filters and anisotropy for target (the texture is bound).
    virtual void UploadParameters(GLenum target);

    TTextureNeededEvent OnTextureNeeded;

private:
    friend class TGLTextureImage;

    template <class T>
    void SetParameter(T& field, T value);
    template <class T>
    void SetImageSetting(T& field, T value);
    // Records what must be sent again and signals.
    void NotifyChange(TGLTextureChanges changes);
    void NewImage(TGLTextureImageClass imageClass);
    GLuint PrepareHandle(bool sendImage);
    // Texture-coordinate generation on the given unit, which the caller has selected.
    void ApplyTexGen(TGLStateCache& cache, int unit);
    void UnapplyTexGen(TGLStateCache& cache, int unit);
    // The cube-map texture matrix of MappingMode, in the GL_TEXTURE matrix mode.
    void LoadCubeMapMatrix(const TRenderContextInfo& rci);
    // TextureFormat with tfDefault replaced.
    TGLTextureFormat EffectiveFormat() const;
    // Whether the image sent for target gets mipmaps.
    bool Mipmapped(GLenum target) const;
    // The clamp mode OpenGL offers.
    static GLenum ClampMode();

    // Not owned: the owner, seen as the interface it implements, or none.
    TGLTextureOwner* textureOwner_;
    std::unique_ptr<TGLTextureHandle> handle_;
    TGLTextureMode textureMode_ = tmDecal;
    TGLTextureWrap textureWrap_ = twBoth;
    TGLTextureFormat textureFormat_ = tfDefault;
    TGLMinFilter minFilter_ = miLinearMipmapLinear;
    TGLMagFilter magFilter_ = maLinear;
    TGLTextureChanges pendingChanges_ = tchImage | tchParameters;
    bool disabled_ = true;
    std::unique_ptr<TGLTextureImage> image_;
    TGLTextureImageAlpha imageAlpha_ = tiaDefault;
    float imageBrightness_ = 1.0f;
    float imageGamma_ = 1.0f;
    TGLTextureMappingMode mappingMode_ = tmmUser;
    std::unique_ptr<TGLCoordinates4> mappingS_;
    std::unique_ptr<TGLCoordinates4> mappingT_;
    TGLTextureCompression compression_ = tcDefault;
    int requiredMemory_ = -1;
    TGLTextureFilteringQuality filteringQuality_ = tfIsotropic;
    int texWidth_ = 0;
    int texHeight_ = 0;
    std::unique_ptr<TGLColor> envColor_;
    float normalMapScale_ = 0.125f;
};

template <class T>
void TGLTexture::SetParameter(T& field, T value)
{
    if (field != value) {
        field = value;
        NotifyChange(tchParameters);
    }
}

template <class T>
void TGLTexture::SetImageSetting(T& field, T value)
{
    if (field != value) {
        field = value;
        NotifyChange(tchImage);
    }
}

class TGLTextureEx;

// One extra texture unit of a material: a texture, its unit and a texture-coordinate
// offset and scale. Every change reaches the material through the units it belongs to.
class TGLTextureExItem : public TCollectionItem, public TGLTextureOwner {
public:
    // Outside any set of units: changes reach nobody.
    TGLTextureExItem() : TGLTextureExItem(nullptr) {}
    // One of units, which made it.
    explicit TGLTextureExItem(TGLTextureEx* units);
    ~TGLTextureExItem() override;

    void Assign(const TPersistent* source) override;
    // "Tex [<TextureIndex>]".
    std::string DisplayName() const override;

    TGLTexture* Texture() const { return texture_.get(); }
    void SetTexture(const TGLTexture* value);
    // The unit; the item's collection id until set.
    int TextureIndex() const { return textureIndex_ ? *textureIndex_ : ID(); }
    // A negative value is stored as 0.
    void SetTextureIndex(int value);
    TGLCoordinates* TextureOffset() const { return offset_.get(); }
    TGLCoordinates* TextureScale() const { return scale_.get(); }
    void SetTextureOffset(const TGLCoordinates* value);
    void SetTextureScale(const TGLCoordinates* value);
    bool TextureMatrixIsIdentity() const { return matrixIsIdentity_; }
    const TMatrix& TextureMatrix() const { return matrix_; }
    bool Applied() const { return applied_; }

    // Recomputes the texture matrix from offset and scale.
    void CalculateTextureMatrix();
    // Applies the texture on its unit when the texture is enabled.
    void Apply(TRenderContextInfo& rci);
    void Unapply(TRenderContextInfo& rci);

    // The owner of the units this item belongs to (the material), or none.
    TGLTextureUnitsOwner* UnitsOwner() const;
    // Tells the material, with this item as sender.
    void NotifyChange();

    // The texture tells its material through this item.
    void TextureChanged(TGLTexture* sender) override;
    void TextureSwitched(TGLTexture* sender) override;

private:
    TGLTextureEx* units_;
    std::unique_ptr<TGLTexture> texture_;
    std::optional<int> textureIndex_;
    std::unique_ptr<TGLCoordinates> offset_;
    std::unique_ptr<TGLCoordinates> scale_;
    bool matrixIsIdentity_ = true;
    TMatrix matrix_;
    bool applied_ = false;
};

// The extra texture units of a material (its owner). Used only with CurrentGLExtensions().ARB_multitexture.
// Every item it makes knows it, so that changes reach the owner.
class TGLTextureEx : public TOwnedCollection {
public:
    // An owner known only as a persistent object is not told of changes.
    explicit TGLTextureEx(TPersistent* owner) : TGLTextureEx(owner, nullptr) {}
    // The owner's static type decides whether it is told as a TGLTextureUnitsOwner.
    template <class Owner>
    explicit TGLTextureEx(Owner* owner) : TGLTextureEx(owner, OwnerInterface<TGLTextureUnitsOwner>(owner))
    {
    }
    TGLTextureEx(TPersistent* owner, TGLTextureUnitsOwner* unitsOwner);

    TGLTextureExItem* Add() { return static_cast<TGLTextureExItem*>(TCollection::Add()); }
    TGLTextureExItem* Items(int index) const { return static_cast<TGLTextureExItem*>(TCollection::Items(index)); }
    // Not owned: the owner as the interface it implements, or none.
    TGLTextureUnitsOwner* UnitsOwner() const { return unitsOwner_; }

    // Applies every item on a unit OpenGL has, and routes texture coordinates to the extra
    // units with geometry coordinates as well.
    void Apply(TRenderContextInfo& rci);
    void Unapply(TRenderContextInfo& rci);
    // Whether some item on that unit has an enabled texture.
    bool IsUnitEnabled(int unit) const;
    // After streaming: every item recomputes its texture matrix.
    void Loaded();

protected:
    // Adding or removing units is a change of the material.
    void Update(TCollectionItem* item) override;

private:
    TGLTextureUnitsOwner* unitsOwner_;
};

} // namespace vornek
