/*
 * Turns the pixels of several kinds of image object into OpenGL textures, and sets and undoes the
 * fixed-function state for drawing with them on one or more texture units. Changes to an image or
 * a setting are recorded in the texture's pendingChanges_ and signalled to its owner; the GL work
 * waits until Apply or ApplyOnUnit asks for the handle. PrepareHandle then sends the parameters,
 * and UploadImage acquires, adjusts, uploads and releases the bitmap. TGLTextureEx places its
 * items on their units, each with its own texture matrix. These calls need a current GL context,
 * and what was applied has to be unapplied before the next use of the state.
 */
#include "GLTexture.h"

#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "ApplicationFileIO.h"
#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "FileSearch.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLColor.h"
#include "GLState.h"
#include "GLUtils.h"
#include "Framework/Graphics.h"
#include "XOpenGL.h"

namespace vornek {

// Used for textures whose own format is tfDefault; if this is tfDefault as well, EffectiveFormat
// falls back to tfRGBA. It is read at upload time, so a new value reaches an existing texture with
// that texture's next pending change.
TGLTextureFormat DefaultTextureFormat = tfRGBA;
TGLTextureCompression DefaultTextureCompression = tcNone;

GLenum GLTextureMode(TGLTextureMode mode)
{
    switch (mode) {
    case tmDecal:
        return GL_DECAL;
    case tmModulate:
        return GL_MODULATE;
    case tmBlend:
        return GL_BLEND;
    case tmReplace:
        return GL_REPLACE;
    }
    VORNEK_ASSERT(false);
}

GLenum GLMinFilter(TGLMinFilter filter)
{
    switch (filter) {
    case miNearest:
        return GL_NEAREST;
    case miLinear:
        return GL_LINEAR;
    case miNearestMipmapNearest:
        return GL_NEAREST_MIPMAP_NEAREST;
    case miLinearMipmapNearest:
        return GL_LINEAR_MIPMAP_NEAREST;
    case miNearestMipmapLinear:
        return GL_NEAREST_MIPMAP_LINEAR;
    case miLinearMipmapLinear:
        return GL_LINEAR_MIPMAP_LINEAR;
    }
    VORNEK_ASSERT(false);
}

GLenum GLMagFilter(TGLMagFilter filter) { return filter == maNearest ? GL_NEAREST : GL_LINEAR; }

namespace {

// The position in this table is the face index used by TGLCubeMapImage: AcquireBitmap finds the
// picture for a GL face target by searching here, and files store the faces in the same order.
// Reordering the entries would send pictures to the wrong sides of the cube.
constexpr GLenum kCubeMapFaces[TGLCubeMapImage::FaceCount] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// The query that reads the name bound to target.
GLenum BindingQuery(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_CUBE_MAP:
        return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_RECTANGLE_NV:
        return GL_TEXTURE_BINDING_RECTANGLE_NV;
    default:
        return GL_TEXTURE_BINDING_2D;
    }
}

template <class T>
TGLTextureImageClass ImageClassInfo(const char* className, const char* displayName, const char* description)
{
    // The template has a separate static for each T, so the address returned identifies the image
    // class. Assign, SetImage and the registry compare these pointers instead of names, which is
    // why an image class must hand out the same pointer on each call.
    static const TGLTextureImageClassInfo info{className, displayName, description,
                                               [](TGLTexture* owner) { return std::make_unique<T>(owner); }};
    return &info;
}

std::vector<TGLTextureImageClass>& ImageClassList()
{
    // Built on first use, so a registration that runs during static initialisation of another unit
    // finds the built-in classes already in place.
    static std::vector<TGLTextureImageClass> list{TGLBlankImage::Class(), TGLPersistentImage::Class(),
                                                  TGLPicFileImage::Class(), TGLCubeMapImage::Class(),
                                                  TGLFloatDataImage::Class()};
    return list;
}

std::string LowerCase(std::string s)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can become.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::map<std::string, TGraphicClass>& PictureExtensions()
{
    // Keys are lower case and include the dot; both the registering and the looking-up function
    // pass through LowerCase, so the map itself never sees mixed case.
    static std::map<std::string, TGraphicClass> extensions{{".bmp", [] { return std::make_unique<TBitmap>(); }}};
    return extensions;
}

// The extension of the file name with its dot; empty when it has none.
std::string FileExtension(const std::string& fileName)
{
    // Searching for a dot or a slash together keeps a dot in a directory name from counting:
    // "a.b/wall" stops at the slash and gives an empty string, while "a.b/wall.bmp" gives ".bmp".
    const size_t dot = fileName.find_last_of("./");
    return dot != std::string::npos && fileName[dot] == '.' ? fileName.substr(dot) : std::string();
}

// A whole decimal integer of 32 bits, as the platform's string conversion reads it.
int StrToInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    const size_t firstDigit = i;
    // Collects digits in 64 bits and stops once the value is past any 32-bit result. The break
    // leaves i short of the end of the text, so an overlong number fails the check below without
    // value itself overflowing.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(std::numeric_limits<int>::max()) + 1)
            break;
    }
    // The negative flag adds one to the limit, as the negative range is one larger: "-2147483648"
    // passes and "2147483648" is refused. Leading spaces were skipped, but trailing characters, a
    // lone sign and an empty text all end in the exception.
    if (i == firstDigit || i != text.size() || value > int64_t(std::numeric_limits<int>::max()) + negative)
        throw EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
    return static_cast<int>(negative ? -value : value);
}

// The value of "key=value" among the lines of text; empty when no line has the key.
std::string ValueOf(const std::string& text, const std::string& key)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Asking for a line longer than the key makes the index of the '=' valid, and testing that
        // '=' keeps "WidthX=5" from matching "Width". The first matching line wins, and "Width="
        // yields an empty value just as a missing key does.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        start = end + 1;
    }
    return std::string();
}

// Loads m into the current matrix as its transpose.
void LoadTransposed(const TMatrix& m)
{
    // Both branches leave the same matrix in GL; without the extension the transpose is made on a
    // copy. For a pure rotation the transpose is also the inverse, which is what the cube-map code
    // relies on to undo the view rotation.
    if (CurrentGLExtensions().ARB_transpose_matrix) {
        glLoadTransposeMatrixf(m[0].data());
    } else {
        TMatrix t = m;
        MatTranspose(t);
        glLoadMatrixf(t[0].data());
    }
}

// GL multiplies on the right of the current matrix, so the transpose of m acts on the coordinates
// before whatever was loaded earlier.
void MultTransposed(const TMatrix& m)
{
    TMatrix t = m;
    MatTranspose(t);
    glMultMatrixf(t[0].data());
}

// The model-view rotation of the pass, orthonormalised.
TMatrix OrthonormalModelView(const TRenderContextInfo& rci)
{
    // A pass without a model-view matrix counts as unrotated. Orthonormalising takes scaling out
    // of the axes; without it the transpose would no longer be the inverse rotation.
    TMatrix v = rci.ModelViewMatrix ? *rci.ModelViewMatrix : IdentityMatrix;
    MatOrthonormalize(v);
    return v;
}

// The picture file a name means: the name itself, or when no file has it, the file whose name
// differs only in letter case (names written where case did not matter); the name when neither
// is there.
std::string ExistingPictureFile(const std::string& name)
{
    const std::string found = FindFileIgnoringCase(name);
    return found.empty() ? name : found;
}

bool IsFloatFormat(TGLTextureFormat format) { return format == tfRGBAFloat16 || format == tfRGBAFloat32; }

// The graphic of a picture as a BMP file image; an empty bitmap for none.
void SaveAsBitmap(const TPicture& picture, TStream& stream)
{
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic()))
        bitmap->SaveToStream(stream);
    else
        TBitmap().SaveToStream(stream);
}

} // namespace

// Registries

const std::vector<TGLTextureImageClass>& TextureImageClasses() { return ImageClassList(); }

// Null and already registered classes are ignored, so registering twice is harmless and the list
// keeps the order of first registration.
void RegisterTextureImageClass(TGLTextureImageClass imageClass)
{
    std::vector<TGLTextureImageClass>& list = ImageClassList();
    if (imageClass && std::find(list.begin(), list.end(), imageClass) == list.end())
        list.push_back(imageClass);
}

TGLTextureImageClass FindTextureImageClass(const std::string& className)
{
    for (TGLTextureImageClass imageClass : ImageClassList())
        if (imageClass->ClassName == className)
            return imageClass;
    return nullptr;
}

// The extension is given with its dot, since lookups come from FileExtension. Registering one that
// is already known replaces its graphic class, the built-in ".bmp" included.
void RegisterPictureExtension(const std::string& extension, TGraphicClass graphicClass)
{
    PictureExtensions()[LowerCase(extension)] = std::move(graphicClass);
}

std::unique_ptr<TGraphic> CreateGraphicForPictureExtension(const std::string& extension)
{
    const std::string ext = LowerCase(extension);
    const auto found = PictureExtensions().find(ext);
    if (found != PictureExtensions().end())
        return found->second();
    // Extensions not registered here are passed to TPicture, which takes them without the dot:
    // ".jpg" is asked for as "jpg". A lone dot or a text without a leading dot gives null.
    if (ext.size() < 2 || ext[0] != '.')
        return nullptr;
    return TPicture::CreateGraphicForExtension(ext.substr(1));
}

// Null means either that the file is missing or that no graphic class is known for its extension;
// the callers do not tell the two apart. A failure while reading the data leaves as an exception
// from LoadFromStream instead.
std::unique_ptr<TGraphic> LoadGraphicFile(const std::string& fileName)
{
    if (!FileStreamExists(fileName))
        return nullptr;
    std::unique_ptr<TGraphic> graphic = CreateGraphicForPictureExtension(FileExtension(fileName));
    if (!graphic)
        return nullptr;
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    graphic->LoadFromStream(*stream);
    return graphic;
}

// TGLTextureImage

TGLTextureImage::TGLTextureImage(TGLTexture* owner) : TGLUpdateAbleObject(owner), texture_(owner) {}

void TGLTextureImage::SignalChange(TObject* Sender)
{
    // The texture is marked directly, not through the notification, because
    // TGLTexture::SignalChange drops the call while its update counter is raised. The mark stays,
    // so the image is still sent again at the next use.
    if (texture_)
        texture_->pendingChanges_ |= tchImage;
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLTextureImage::LoadFromFile(const std::string& fileName) { DoTextureNeeded(fileName); }

void TGLTextureImage::Invalidate()
{
    // The old pixels go before anyone is told, so a listener that acquires the bitmap in response
    // gets one made from the new data.
    ReleaseBitmap();
    SignalChange(this);
}

std::string TGLTextureImage::DoTextureNeeded(const std::string& fileName)
{
    std::string name = fileName;
    // The handler receives the name by reference and may replace it. Callers have to go on with
    // the returned name, not with the one they passed in.
    if (OnTextureNeeded)
        OnTextureNeeded(this, name);
    return name;
}

// TGLSizedImage

void TGLSizedImage::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TGLSizedImage*>(source);
    // Sizes are copied between images of the same class; a blank image and a float-data image do
    // not accept each other here, nor does a null source, and the base class decides what happens
    // then.
    if (!other || other->ImageClass() != ImageClass()) {
        TGLTextureImage::Assign(source);
        return;
    }
    // The fields are written directly so that one Invalidate covers both; going through the
    // setters could signal twice, the first time with a half-copied size.
    width_ = other->width_;
    height_ = other->height_;
    Invalidate();
}

void TGLSizedImage::SetWidth(int value)
{
    value = std::max(value, 1);
    if (StoreChanged(width_, value))
        Invalidate();
}

void TGLSizedImage::SetHeight(int value)
{
    value = std::max(value, 1);
    if (StoreChanged(height_, value))
        Invalidate();
}

TGLBitmap32* TGLSizedImage::AcquireBitmap(GLenum target)
{
    (void)target;
    // Made on demand from the current size and kept until ReleaseBitmap. The size setters go
    // through Invalidate, which releases it, so a bitmap of an outdated size is not handed out.
    if (!bitmap_) {
        bitmap_ = std::make_unique<TGLBitmap32>();
        bitmap_->SetWidth(width_);
        bitmap_->SetHeight(height_);
    }
    return bitmap_.get();
}

void TGLSizedImage::SaveToFile(const std::string& fileName)
{
    // LoadFromFile reads this back by its Width and Height keys and does not look at the section
    // line. The carriage returns are stripped there by ValueOf.
    WriteTextFile(fileName, Format("[%s]\r\nWidth=%d\r\nHeight=%d", Section(), width_, height_));
}

void TGLSizedImage::LoadFromFile(const std::string& fileName)
{
    const std::string name = DoTextureNeeded(fileName);
    if (!FileStreamExists(name))
        AssertFailed(Format("Could not open file: %s", fileName.c_str()).c_str(), __FILE__, __LINE__);
    const std::string text = ReadTextFile(name);
    const int width = StrToInt(ValueOf(text, "Width"));
    const int height = StrToInt(ValueOf(text, "Height"));
    // The pixel buffer made from these is width (rounded up to 4) x height x 4 bytes.
    const int64_t bytes = ((int64_t(width) + 3) & ~int64_t(3)) * height * 4;
    // A size of 5 x 3 counts as 8 x 3 x 4 = 96 bytes. The members are assigned after this check,
    // so a file with a bad or unreadable size leaves the present one untouched.
    if (width < 1 || height < 1 || width > MaxBitmapSide || height > MaxBitmapSide || bytes > MaxBitmapBytes)
        throw ETexture(Format("Image size %d x %d in %s is out of range", width, height, fileName.c_str()));
    width_ = width;
    height_ = height;
}

TGLTextureImageClass TGLBlankImage::Class()
{
    return ImageClassInfo<TGLBlankImage>("TGLBlankImage", "Blank Image", "Blank Image (Width x Height)");
}

TGLTextureImageClass TGLFloatDataImage::Class()
{
    return ImageClassInfo<TGLFloatDataImage>("TGLFloatDataImage", "FloatData Image",
                                             "Image to be dynamically generated by OpenGL");
}

// TGLPictureImage

TGLPictureImage::TGLPictureImage(TGLTexture* owner) : TGLTextureImage(owner) {}

TGLPictureImage::~TGLPictureImage() = default;

void TGLPictureImage::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TGLPictureImage*>(source)) {
        // Assigning an image to itself is skipped. In the other cases the work is left to the
        // picture, whose OnChange then invalidates this image, so no explicit Invalidate is needed
        // here.
        if (other != this)
            Picture()->Assign(other->picture_.get());
    } else if (dynamic_cast<const TGraphic*>(source) || dynamic_cast<const TPicture*>(source)) {
        Picture()->Assign(source);
    } else if (const auto* bitmap = dynamic_cast<const TGLBitmap32*>(source)) {
        Picture()->SetGraphic(bitmap->ToBitmap());
    } else {
        TGLTextureImage::Assign(source);
    }
}

// Reads picture_ directly instead of calling Picture(), so that asking for the size does not
// create a picture; without one the size is 0.
int TGLPictureImage::Width() const { return picture_ ? picture_->Width() : 0; }

int TGLPictureImage::Height() const { return picture_ ? picture_->Height() : 0; }

TPicture* TGLPictureImage::Picture()
{
    // Created on first access, with OnChange connected at once, so an edit made through the
    // returned pointer drops the converted bitmap and marks the texture for upload.
    if (!picture_) {
        picture_ = std::make_unique<TPicture>();
        picture_->OnChange = [this](TObject*) { PictureChanged(); };
    }
    return picture_.get();
}

void TGLPictureImage::PictureChanged()
{
    if (!pictureChangesSuspended_)
        Invalidate();
}

template <class Action>
void TGLPictureImage::WithoutPictureChanges(Action&& action)
{
    // The former value is restored, not simply false, so calls can be nested without the inner one
    // switching notifications back on for the outer. The scope guard also restores it when the
    // action throws.
    const bool suspended = pictureChangesSuspended_;
    pictureChangesSuspended_ = true;
    TScopeExit restore([this, suspended] { pictureChangesSuspended_ = suspended; });
    action();
}

TGLBitmap32* TGLPictureImage::AcquireBitmap(GLenum target)
{
    (void)target;
    if (!bitmap_) {
        auto bitmap = std::make_unique<TGLBitmap32>();
        // A change reported by the picture during the conversion would invalidate the image and
        // mark the texture as changed again in the middle of an upload. The bitmap is stored after
        // it is complete, so a failed conversion leaves bitmap_ empty and the next call tries
        // again.
        WithoutPictureChanges([&] { bitmap->Assign(Picture()->Graphic()); });
        bitmap_ = std::move(bitmap);
    }
    return bitmap_.get();
}

// TGLPersistentImage

TGLTextureImageClass TGLPersistentImage::Class()
{
    return ImageClassInfo<TGLPersistentImage>("TGLPersistentImage", "Persistent Image",
                                              "Image data is stored together with the other resources of the form.");
}

void TGLPersistentImage::DefineProperties(TFiler& filer) { Picture()->DefineProperties(filer); }

void TGLPersistentImage::LoadFromFile(const std::string& fileName)
{
    const std::string name = ExistingPictureFile(DoTextureNeeded(fileName));
    // With application-defined file access the picture has to be read through a stream, and the
    // graphic class comes from the extension registry. Otherwise the picture opens the file
    // itself.
    if (ApplicationFileIODefined()) {
        if (std::unique_ptr<TGraphic> graphic = LoadGraphicFile(name)) {
            Picture()->SetGraphic(std::move(graphic));
            return;
        }
    } else if (FileStreamExists(name)) {
        Picture()->LoadFromFile(name);
        return;
    }
    // A failed load empties the picture before throwing, so the previous image does not survive.
    // The message gives the name the caller asked for, not the one OnTextureNeeded may have put in
    // its place.
    Picture()->SetGraphic(nullptr);
    throw ETexture(Format("Could not open file: %s", fileName.c_str()));
}

void TGLPersistentImage::SaveToFile(const std::string& fileName) { Picture()->SaveToFile(fileName); }

// TGLPicFileImage

TGLTextureImageClass TGLPicFileImage::Class()
{
    return ImageClassInfo<TGLPicFileImage>("TGLPicFileImage", "PicFile Image", "Image data is retrieved from a file.");
}

void TGLPicFileImage::Assign(const TPersistent* source)
{
    // Between two file images the name is copied, not the pixels; this image reads the file itself
    // when its bitmap is next acquired.
    if (const auto* other = dynamic_cast<const TGLPicFileImage*>(source))
        SetPictureFileName(other->pictureFileName_);
    else
        TGLPictureImage::Assign(source);
}

void TGLPicFileImage::SetPictureFileName(const std::string& value)
{
    if (!StoreChanged(pictureFileName_, value))
        return;
    // A new name earns a new warning, so the flag is reset before Invalidate, whose listeners may
    // already try to load the file.
    alreadyWarned_ = false;
    Invalidate();
}

void TGLPicFileImage::Invalidate()
{
    // Dropping the graphic forces the next AcquireBitmap to read the file again. Notifications are
    // suspended because clearing the picture would otherwise ask for another invalidation through
    // PictureChanged while this one is running.
    WithoutPictureChanges([this] { Picture()->SetGraphic(nullptr); });
    TGLPictureImage::Invalidate();
}

TGLBitmap32* TGLPicFileImage::AcquireBitmap(GLenum target)
{
    const TGraphic* graphic = Picture()->Graphic();
    // A graphic already in the picture takes precedence over the file. The file is read when there
    // is none, and since the graphic is cleared after conversion further down, this is the usual
    // case for a named file.
    if ((!graphic || graphic->Empty()) && !pictureFileName_.empty()) {
        const std::string name = ExistingPictureFile(DoTextureNeeded(pictureFileName_));
        if (FileStreamExists(name)) {
            std::unique_ptr<TGraphic> loaded = LoadGraphicFile(name);
            WithoutPictureChanges([&] { Picture()->SetGraphic(std::move(loaded)); });
        } else {
            WithoutPictureChanges([this] { Picture()->SetGraphic(nullptr); });
            // A missing file is reported once per name, not on each upload. The flag is set before
            // the call, so the report is not repeated even if AssertFailed leaves by an exception.
            if (!alreadyWarned_) {
                alreadyWarned_ = true;
                AssertFailed(Format("Could not open file: %s", pictureFileName_.c_str()).c_str(), __FILE__, __LINE__);
            }
        }
    }
    TGLBitmap32* bitmap = TGLPictureImage::AcquireBitmap(target);
    // Only the converted pixels are kept.
    WithoutPictureChanges([this] { Picture()->SetGraphic(nullptr); });
    return bitmap;
}

void TGLPicFileImage::LoadFromFile(const std::string& fileName)
{
    // A small text file names the picture file.
    if (FileSizeOf(fileName) < 512) {
        const std::string text = ReadTextFile(fileName);
        // A zero byte marks the content as binary, in which case the small file is taken to be the
        // picture itself. A 40-byte file holding "textures/wall.bmp" and spaces would be read as a
        // name, while a file of 512 bytes or more is not opened here at all.
        if (text.find('\0') == std::string::npos) {
            SetPictureFileName(text);
            return;
        }
    }
    SetPictureFileName(fileName);
}

void TGLPicFileImage::SaveToFile(const std::string& fileName) { WriteTextFile(fileName, pictureFileName_); }

// TGLCubeMapImage

TGLCubeMapImage::TGLCubeMapImage(TGLTexture* owner) : TGLTextureImage(owner)
{
    // Each face has a picture for the whole life of the image, and the other methods dereference
    // them without a check. An edit to one face invalidates the image as a whole.
    for (auto& picture : pictures_) {
        picture = std::make_unique<TPicture>();
        picture->OnChange = [this](TObject*) { Invalidate(); };
    }
}

TGLCubeMapImage::~TGLCubeMapImage()
{
    // Disconnects the handlers first, so that a change reported while the pictures are being
    // destroyed cannot call Invalidate on an object that is itself going away.
    for (auto& picture : pictures_)
        picture->OnChange = nullptr;
}

TGLTextureImageClass TGLCubeMapImage::Class()
{
    return ImageClassInfo<TGLCubeMapImage>("TGLCubeMapImage", "CubeMap Image", "CubeMap Image");
}

void TGLCubeMapImage::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TGLCubeMapImage*>(source);
    if (!other) {
        TGLTextureImage::Assign(source);
        return;
    }
    if (other == this)
        return;
    // Each face that reports a change invalidates the image on its own, so one assignment can
    // signal several times.
    for (int face = 0; face < FaceCount; ++face)
        pictures_[static_cast<size_t>(face)]->Assign(other->Picture(face));
}

// Face 0 speaks for the whole image; the others may have different sizes, which is why the upload
// asks FacesAreSquareAndEqual first.
int TGLCubeMapImage::Width() const { return pictures_[0]->Width(); }

int TGLCubeMapImage::Height() const { return pictures_[0]->Height(); }

TPicture* TGLCubeMapImage::Picture(int face) const
{
    VORNEK_ASSERT(face >= 0 && face < FaceCount);
    return pictures_[static_cast<size_t>(face)].get();
}

bool TGLCubeMapImage::FacesAreSquareAndEqual() const
{
    const int w = pictures_[0]->Width();
    // Empty faces would all be equal at 0 x 0 and pass the comparison, so they are ruled out
    // beforehand. Six faces of 64 x 64 pass; a single one of 64 x 32 makes the set fail.
    if (w <= 0)
        return false;
    return std::all_of(pictures_.begin(), pictures_.end(),
                       [w](const auto& picture) { return picture->Width() == w && picture->Height() == w; });
}

TGLBitmap32* TGLCubeMapImage::AcquireBitmap(GLenum target)
{
    const auto* end = kCubeMapFaces + FaceCount;
    const auto* found = std::find(kCubeMapFaces, end, target);
    // A target that is not one of the six faces, such as the cube-map target itself, gets face 0.
    const size_t face = found != end ? static_cast<size_t>(found - kCubeMapFaces) : 0;
    // There is one bitmap for six faces, so it is rebuilt on each call and not reused as in the
    // picture images. A pointer obtained for an earlier face is invalid from here on.
    bitmap_.reset();
    auto bitmap = std::make_unique<TGLBitmap32>();
    // Cube-map faces are laid out top row first.
    bitmap->SetVerticalReverse(true);
    bitmap->Assign(pictures_[face]->Graphic());
    bitmap_ = std::move(bitmap);
    return bitmap_.get();
}

void TGLCubeMapImage::SaveToFile(const std::string& fileName)
{
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
    const uint8_t header[2] = {0x00, 0x01};
    stream->WriteBuffer(header, 2);
    // The faces follow the two header bytes back to back without lengths. Reading works because
    // each bitmap load ends where the next bitmap begins.
    for (const auto& picture : pictures_)
        SaveAsBitmap(*picture, *stream);
}

void TGLCubeMapImage::LoadFromFile(const std::string& fileName)
{
    std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    uint8_t header[2] = {};
    stream->ReadBuffer(header, 2);
    VORNEK_ASSERT(header[0] == 0x00 && header[1] == 0x01);
    for (auto& picture : pictures_) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromStream(*stream);
        picture->SetGraphic(std::move(bitmap));
    }
}

// TGLTexture

TGLTexture::TGLTexture(TPersistent* owner, TGLTextureOwner* textureOwner)
    : TGLUpdateAbleObject(owner),
      textureOwner_(textureOwner),
      handle_(std::make_unique<TGLTextureHandle>()),
      envColor_(std::make_unique<TGLColor>(this, TVector{0, 0, 0, 0}))
{
    // image_ is used without null checks throughout the class, so the texture gets an image at
    // once and NewImage replaces it without a gap.
    NewImage(TGLPersistentImage::Class());
}

TGLTexture::~TGLTexture() = default;

void TGLTexture::NewImage(TGLTextureImageClass imageClass)
{
    std::unique_ptr<TGLTextureImage> image = imageClass->Create(this);
    // The handler passes the event on with the texture as sender, and looks up the texture's own
    // OnTextureNeeded when it is called, so one set later still works.
    image->OnTextureNeeded = [this](TObject*, std::string& fileName) {
        if (OnTextureNeeded)
            OnTextureNeeded(this, fileName);
    };
    // This destroys the former image, so pointers to it become invalid. The change is recorded but
    // not signalled; callers follow up with NotifyChange or with an assignment to the new image.
    image_ = std::move(image);
    pendingChanges_ |= tchImage;
}

void TGLTexture::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TGLTexture*>(source);
    // A graphic or picture replaces the image content and leaves the settings alone. A null source
    // is not caught here: it goes on to reset the texture to disabled with a fresh persistent
    // image.
    if (source && !other) {
        if (dynamic_cast<const TGraphic*>(source) || dynamic_cast<const TPicture*>(source))
            image_->Assign(source);
        else
            TGLUpdateAbleObject::Assign(source);
        return;
    }
    if (other == this)
        return;
    {
        // The owner hears of the whole assignment once, at its end.
        SetUpdateCounter(UpdateCounter() + 1);
        TScopeExit resume([this] { SetUpdateCounter(UpdateCounter() - 1); });
        if (other) {
            imageAlpha_ = other->imageAlpha_;
            textureMode_ = other->textureMode_;
            textureWrap_ = other->textureWrap_;
            textureFormat_ = other->textureFormat_;
            compression_ = other->compression_;
            minFilter_ = other->minFilter_;
            magFilter_ = other->magFilter_;
            mappingMode_ = other->mappingMode_;
            // A plane the source never made is at its default.
            if (other->mappingS_)
                MappingSCoordinates()->Assign(other->mappingS_.get());
            else if (mappingS_)
                mappingS_->RawSet({1, 0, 0, 0});
            if (other->mappingT_)
                MappingTCoordinates()->Assign(other->mappingT_.get());
            else if (mappingT_)
                mappingT_->RawSet({1, 0, 0, 0});
            disabled_ = other->disabled_;
            SetImage(other->image_.get());
        } else {
            disabled_ = true;
            NewImage(TGLPersistentImage::Class());
        }
    }
    // Sent after the guard has lowered the counter, as SignalChange would otherwise discard it.
    // Both flags are raised because the settings above were written straight into the fields.
    NotifyChange(tchImage | tchParameters);
}

void TGLTexture::SignalChange(TObject* Sender)
{
    // While an update is open nothing is passed on, but flags in pendingChanges_ keep adding up,
    // so whoever closes the update has to send the signal.
    if (UpdateCounter() != 0)
        return;
    if (textureOwner_)
        textureOwner_->TextureChanged(this);
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLTexture::SetDisabled(bool value)
{
    if (!StoreChanged(disabled_, value))
        return;
    if (!Owner())
        SignalChange(this);
    else if (textureOwner_)
        textureOwner_->TextureSwitched(this);
}

void TGLTexture::SetImage(const TGLTextureImage* value)
{
    if (!value) {
        NewImage(TGLPersistentImage::Class());
        NotifyChange(tchImage);
        return;
    }
    // Assigning the current image to itself must stop here. With another class the image object is
    // replaced first; the assignment below then copies the content, and the image reports its own
    // change.
    if (value == image_.get())
        return;
    if (value->ImageClass() != image_->ImageClass())
        NewImage(value->ImageClass());
    image_->Assign(value);
}

std::string TGLTexture::ImageClassName() const { return image_->ImageClass()->ClassName; }

void TGLTexture::SetImageClassName(const std::string& value)
{
    // An empty, unknown or already current class name changes nothing. Switching to a different
    // class discards the present image together with its data.
    if (value.empty() || value == ImageClassName())
        return;
    if (TGLTextureImageClass imageClass = FindTextureImageClass(value)) {
        NewImage(imageClass);
        NotifyChange(tchImage);
    }
}

GLenum TGLTexture::TextureTarget() const { return image_->TextureTarget(); }

void TGLTexture::SetEnvColor(const TGLColor* value)
{
    if (value)
        envColor_->SetDirectColor(value->Color());
    NotifyChange(tchParameters);
}

void TGLTexture::SetNormalMapScale(float value)
{
    if (!StoreChanged(normalMapScale_, value))
        return;
    // The scale is worked into the texels by HeightToNormalMap during upload, so a new value needs
    // the image sent again and not just a parameter.
    if (textureFormat_ == tfNormalMap)
        NotifyChange(tchImage);
}

void TGLTexture::SetMappingMode(TGLTextureMappingMode value)
{
    if (value == mappingMode_)
        return;
    // True when the mode moves into or out of tmmUser, that is, when the source of the coordinates
    // changes. From tmmUser to tmmSphere the owner gets TextureCoordinateSourceChanged; from
    // tmmSphere to tmmEyeLinear an ordinary change is signalled. No pending flag is needed, as
    // coordinate generation is set on each apply.
    const bool texMapChange = (mappingMode_ == tmmUser) != (value == tmmUser);
    mappingMode_ = value;
    if (!texMapChange)
        SignalChange(this);
    else if (textureOwner_)
        textureOwner_->TextureCoordinateSourceChanged(this);
}

TGLCoordinates4* TGLTexture::MappingSCoordinates()
{
    // Assign treats a plane that was never made as having this default and resets its own to the
    // same numbers, so the two places must agree.
    if (!mappingS_)
        mappingS_ = std::make_unique<TGLCoordinates4>(this, TVector{1, 0, 0, 0}, ckUnknown);
    return mappingS_.get();
}

TGLCoordinates4* TGLTexture::MappingTCoordinates()
{
    if (!mappingT_)
        mappingT_ = std::make_unique<TGLCoordinates4>(this, TVector{1, 0, 0, 0}, ckUnknown);
    return mappingT_.get();
}

void TGLTexture::SetMappingSCoordinates(const TGLCoordinates4* value) { MappingSCoordinates()->Assign(value); }

void TGLTexture::SetMappingTCoordinates(const TGLCoordinates4* value) { MappingTCoordinates()->Assign(value); }

void TGLTexture::NotifyChange(TGLTextureChanges changes)
{
    // The flags are stored before the signal because SignalChange may return early, and because a
    // listener that draws at once must already find them.
    pendingChanges_ = static_cast<TGLTextureChanges>(pendingChanges_ | changes);
    SignalChange(this);
}

void TGLTexture::Apply(TRenderContextInfo& rci)
{
    TGLStateCache& cache = *rci.StateCache;
    if (disabled_) {
        cache.Disable(stTexture2D);
        cache.Disable(stTextureRect);
        SetTexCoordRouting(mtcmMain);
        return;
    }
    switch (image_->TextureTarget()) {
    case GL_TEXTURE_2D:
        cache.Enable(stTexture2D);
        // GetTextureHandle runs before the bind, so pending uploads are finished and the former
        // binding is back in place when the cache makes and records the new one. This method works
        // on unit 0, which must be the active unit, since the direct GL calls below go to
        // whichever unit is active.
        cache.BindTexture(0, GL_TEXTURE_2D, GetTextureHandle());
        break;
    case GL_TEXTURE_RECTANGLE_NV:
        cache.Enable(stTextureRect);
        cache.BindTexture(0, GL_TEXTURE_RECTANGLE_NV, GetTextureHandle());
        break;
    case GL_TEXTURE_CUBE_MAP:
        if (CurrentGLExtensions().ARB_texture_cube_map) {
            cache.Enable(stTextureCubeMap);
            cache.BindTexture(0, GL_TEXTURE_CUBE_MAP, GetTextureHandle());
            LoadCubeMapMatrix(rci);
        }
        break;
    default:
        break;
    }
    // The environment has no cached counterpart.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GLTextureMode(textureMode_)));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->AsAddress());
    ApplyTexGen(cache, 0);
    SetTexCoordRouting(mtcmMain);
}

void TGLTexture::LoadCubeMapMatrix(const TRenderContextInfo& rci)
{
    // GL generates reflection and normal vectors in eye space; the transposed view rotation turns
    // them back, so the cube map stays fixed while the camera turns. The matrix is loaded over the
    // current one without a push, and Unapply resets it to identity.
    const TMatrix view = OrthonormalModelView(rci);
    glMatrixMode(GL_TEXTURE);
    switch (mappingMode_) {
    case tmmCubeMapReflection:
    case tmmCubeMapNormal:
        LoadTransposed(view);
        break;
    case tmmCubeMapLight0: {
        // Without a light in slot 0 the texture matrix is left alone.
        TMatrix m;
        if (FirstLightMatrix(rci, m)) {
            // The view was multiplied in last and therefore acts first: a generated vector is
            // taken out of eye space and then turned by the transposed light matrix.
            MatOrthonormalize(m);
            LoadTransposed(m);
            MultTransposed(view);
        }
        break;
    }
    case tmmCubeMapCamera: {
        const TVector& d = rci.CameraDirection;
        const TVector& u = rci.CameraUp;
        // Once loaded, each row is dotted with the vector already turned back from eye space: s
        // comes from the axis across up and direction, t from the reversed camera direction and r
        // from the up vector.
        const TMatrix m{V4Cross(u, d), TVector{-d[0], -d[1], -d[2], -d[3]}, u, TVector{0, 0, 0, 1}};
        LoadTransposed(m);
        MultTransposed(view);
        break;
    }
    default:
        break;
    }
    glMatrixMode(GL_MODELVIEW);
}

void TGLTexture::Unapply(TRenderContextInfo& rci)
{
    if (disabled_)
        return;
    TGLStateCache& cache = *rci.StateCache;
    // Goes by what the cache says is enabled, not by the image's present target. The texture
    // matrix needs a reset for cube maps because Apply changes it for that target alone.
    if (cache.IsEnabled(stTextureCubeMap)) {
        cache.Disable(stTextureCubeMap);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    } else if (cache.IsEnabled(stTexture2D)) {
        cache.Disable(stTexture2D);
    } else {
        cache.Disable(stTextureRect);
    }
    UnapplyTexGen(cache, 0);
}

// Here n counts from 1 while GL and the cache count from 0: n = 2 means GL_TEXTURE1 and cache unit
// 1. The first unit belongs to Apply, hence the assertion. The guard makes unit 0 active again on
// leaving, which the other methods expect.
void TGLTexture::ApplyOnUnit(int n, TRenderContextInfo& rci, const TMatrix* textureMatrix)
{
    if (disabled_)
        return;
    VORNEK_ASSERT(n >= 2);
    const GLenum target = image_->TextureTarget();
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n - 1));
    TScopeExit backToUnit0([] { glActiveTexture(GL_TEXTURE0); });
    const int unit = n - 1;
    TGLStateCache& cache = *rci.StateCache;
    if (target == GL_TEXTURE_2D) {
        cache.Enable(TextureTargetState(target), unit);
        rci.StateCache->BindTexture(n - 1, target, GetTextureHandle());
        // Without a matrix the one already on the unit is left alone; TGLTextureExItem depends on
        // this, as it has loaded its own offset and scale beforehand.
        if (textureMatrix) {
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf((*textureMatrix)[0].data());
            glMatrixMode(GL_MODELVIEW);
        }
    } else if (CurrentGLExtensions().ARB_texture_cube_map) {
        cache.Enable(TextureTargetState(target), unit);
        rci.StateCache->BindTexture(n - 1, target, GetTextureHandle());
        // Rectangle coordinates are texel positions, which a view rotation would scramble.
        if (target == GL_TEXTURE_CUBE_MAP) {
            glMatrixMode(GL_TEXTURE);
            LoadTransposed(OrthonormalModelView(rci));
            glMatrixMode(GL_MODELVIEW);
        }
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GLTextureMode(textureMode_)));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor_->AsAddress());
    ApplyTexGen(cache, unit);
}

void TGLTexture::UnapplyOnUnit(int n, TRenderContextInfo& rci, const TMatrix* textureMatrix)
{
    VORNEK_ASSERT(n >= 2);
    const GLenum target = image_->TextureTarget();
    TGLStateCache& cache = *rci.StateCache;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n - 1));
    // Has to be called with the same n as ApplyOnUnit, and with a matrix if one was given there,
    // or that matrix stays loaded on the unit.
    UnapplyTexGen(cache, n - 1);
    if (target != GL_TEXTURE_2D || textureMatrix) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    cache.Disable(TextureTargetState(target), n - 1);
    glActiveTexture(GL_TEXTURE0);
}

void TGLTexture::ApplyTexGen(TGLStateCache& cache, int unit)
{
    // The mode of each coordinate is set before generation is switched on. glTexGen acts on the
    // active unit whereas the cache is told the unit by number, so the caller must have made that
    // same unit active.
    const auto generate = [&cache, unit](std::initializer_list<GLenum> coords, GLenum mode) {
        for (GLenum coord : coords)
            glTexGeni(coord, GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
        for (GLenum coord : coords)
            cache.Enable(coord == GL_S ? stTextureGenS : coord == GL_T ? stTextureGenT : stTextureGenR, unit);
    };
    const auto planes = [this](GLenum plane) {
        glTexGenfv(GL_S, plane, MappingSCoordinates()->DataAddress());
        glTexGenfv(GL_T, plane, MappingTCoordinates()->DataAddress());
    };
    switch (mappingMode_) {
    case tmmUser:
        break;
    case tmmObjectLinear:
        planes(GL_OBJECT_PLANE);
        generate({GL_S, GL_T}, GL_OBJECT_LINEAR);
        break;
    case tmmEyeLinear:
        // GL transforms eye planes by the inverse of the model-view matrix current at this call,
        // so the matrix in force during the apply decides where the projection sits. Object planes
        // are stored as given.
        planes(GL_EYE_PLANE);
        generate({GL_S, GL_T}, GL_EYE_LINEAR);
        break;
    case tmmSphere:
        generate({GL_S, GL_T}, GL_SPHERE_MAP);
        break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
        if (CurrentGLExtensions().ARB_texture_cube_map)
            generate({GL_S, GL_T, GL_R}, GL_REFLECTION_MAP);
        break;
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
        if (CurrentGLExtensions().ARB_texture_cube_map)
            generate({GL_S, GL_T, GL_R}, GL_NORMAL_MAP);
        break;
    default:
        VORNEK_ASSERT(false);
    }
}

void TGLTexture::UnapplyTexGen(TGLStateCache& cache, int unit)
{
    // Relies on the mode still being the one used for the apply: were it set to tmmUser in
    // between, generation would stay on. The other modes switch off all three coordinates,
    // although the two-dimensional ones turn on just S and T.
    if (mappingMode_ == tmmUser)
        return;
    cache.Disable(stTextureGenS, unit);
    cache.Disable(stTextureGenT, unit);
    cache.Disable(stTextureGenR, unit);
}

GLuint TGLTexture::GetTextureHandle() { return PrepareHandle(true); }

GLuint TGLTexture::AllocateHandle() { return PrepareHandle(false); }

GLuint TGLTexture::PrepareHandle(bool sendImage)
{
    // The usual path while drawing: a texture with nothing pending costs no GL call. Otherwise the
    // parameters are sent and, if asked for, the image too, even when just a parameter changed.
    if (handle_->Handle() != 0 && pendingChanges_ == 0)
        return handle_->Handle();
    if (handle_->Handle() == 0)
        handle_->Allocate();
    const GLuint name = handle_->Handle();
    VORNEK_ASSERT(name != 0);
    const GLenum target = image_->TextureTarget();
    const bool bindable = target != GL_TEXTURE_CUBE_MAP || CurrentGLExtensions().ARB_texture_cube_map;
    // Pending settings are sent to this texture bound directly; the binding found before
    // is put back afterwards, so that the state cache's record of it stays true.
    GLint previous = 0;
    // A cube map without its extension still gets a name, but nothing is bound or sent, as GL
    // would reject the target.
    if (bindable) {
        glGetIntegerv(BindingQuery(target), &previous);
        glBindTexture(target, name);
    }
    TScopeExit rebind([=] {
        if (bindable)
            glBindTexture(target, static_cast<GLuint>(previous));
    });
    if (bindable)
        UploadParameters(target);
    // Cleared before the upload, so a change signalled while the image is being acquired stays
    // pending for the next call. With sendImage false the flags are cleared as well, and later
    // calls return the name without sending the image until something changes again.
    pendingChanges_ = 0;
    if (!sendImage)
        return name;
    if (target != GL_TEXTURE_CUBE_MAP) {
        UploadImage(target);
    } else if (CurrentGLExtensions().ARB_texture_cube_map) {
        const auto* cubeMap = dynamic_cast<const TGLCubeMapImage*>(image_.get());
        // A cube map needs six square faces of equal size to be complete in GL, so a set that does
        // not match is not sent at all.
        if (cubeMap && cubeMap->FacesAreSquareAndEqual())
            for (GLenum face : kCubeMapFaces)
                UploadImage(face);
    }
    return name;
}

void TGLTexture::DiscardHandles()
{
    handle_->Discard();
    // With both flags raised the next request sends parameters and image to the new texture. The
    // memory size goes back to -1, the value for not known.
    pendingChanges_ = tchImage | tchParameters;
    requiredMemory_ = -1;
}

TGLTextureFormat TGLTexture::EffectiveFormat() const
{
    if (textureFormat_ != tfDefault)
        return textureFormat_;
    return DefaultTextureFormat == tfDefault ? tfRGBA : DefaultTextureFormat;
}

GLenum TGLTexture::ClampMode()
{
    // Edge clamping belongs to core OpenGL from 1.2 on: 1.1 needs the extension, while 1.2 and 2.0
    // do not. Plain GL_CLAMP, the fallback, can blend the border colour into linearly filtered
    // edges.
    const bool version12 = CurrentGLExtensions().MajorVersion > 1 || (CurrentGLExtensions().MajorVersion == 1 && CurrentGLExtensions().MinorVersion >= 2);
    return version12 || CurrentGLExtensions().EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
}

bool TGLTexture::Mipmapped(GLenum target) const
{
    // Rectangle textures have no mipmaps.
    return IsMipmapFilter(minFilter_) && target != GL_TEXTURE_RECTANGLE_NV;
}

GLenum TGLTexture::InternalFormat()
{
    const TGLTextureFormat format = EffectiveFormat();
    TGLTextureCompression compression = tcNone;
    // Float formats are stored uncompressed whatever the setting says. A texture set to tcDefault
    // follows the global default, and if that is tcDefault too the result is no compression.
    if (CurrentGLExtensions().ARB_texture_compression && !IsFloatFormat(format)) {
        compression = compression_;
        if (compression == tcDefault)
            compression = DefaultTextureCompression == tcDefault ? tcNone : DefaultTextureCompression;
    }
    // Besides choosing the format, this sets the GL compression hint, so the function has to run
    // before the pixels are uploaded.
    switch (compression) {
    case tcNone:
        break;
    case tcStandard:
        glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_DONT_CARE);
        break;
    case tcHighQuality:
        glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
        break;
    case tcHighSpeed:
        glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_FASTEST);
        break;
    default:
        VORNEK_ASSERT(false);
    }
    const bool compressed = compression != tcNone;
    switch (format) {
    case tfRGB:
    case tfNormalMap:
        return compressed ? GL_COMPRESSED_RGB_ARB : GL_RGB8;
    case tfRGBA:
        return compressed ? GL_COMPRESSED_RGBA_ARB : GL_RGBA8;
    case tfRGB16:
        return compressed ? GL_COMPRESSED_RGB_ARB : GL_RGB5;
    case tfRGBA16:
        return compressed ? GL_COMPRESSED_RGBA_ARB : GL_RGBA4;
    case tfAlpha:
        return compressed ? GL_COMPRESSED_ALPHA_ARB : GL_ALPHA8;
    case tfLuminance:
        return compressed ? GL_COMPRESSED_LUMINANCE_ARB : GL_LUMINANCE8;
    case tfLuminanceAlpha:
        return compressed ? GL_COMPRESSED_LUMINANCE_ALPHA_ARB : GL_LUMINANCE8_ALPHA8;
    case tfIntensity:
        return compressed ? GL_COMPRESSED_INTENSITY_ARB : GL_INTENSITY8;
    case tfRGBAFloat16:
        return CurrentGLExtensions().ATI_texture_float ? 0x881A : 0x888A;
    case tfRGBAFloat32:
        return CurrentGLExtensions().ATI_texture_float ? 0x8814 : 0x888B;
    default:
        VORNEK_ASSERT(false);
    }
}

void TGLTexture::UploadParameters(GLenum target)
{
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Pixel-store settings are shared by the whole context, and other code may have changed them.
    // They are put back to plain packed rows here because the image upload that follows depends on
    // them; with four bytes per pixel the alignment of 4 adds no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const TGLTextureFormat format = EffectiveFormat();
    // Rectangle textures take neither mipmapping filters nor repetition: they get the
    // level-0 part of the filter and clamp.
    const bool rectangle = target == GL_TEXTURE_RECTANGLE_NV;
    const bool nearest = minFilter_ == miNearest || minFilter_ == miNearestMipmapNearest ||
                         minFilter_ == miNearestMipmapLinear;
    // For a rectangle texture miLinearMipmapNearest becomes GL_LINEAR and miNearestMipmapLinear
    // becomes GL_NEAREST. A mipmapping filter would leave it incomplete, as it has just level 0.
    const GLenum minFilter = !rectangle ? GLMinFilter(minFilter_) : nearest ? GL_NEAREST : GL_LINEAR;
    if (IsFloatFormat(format)) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Filtering is allowed for 16-bit floats with ATI_texture_float; the other float cases are
        // forced to nearest, whatever filters are set, and none of them repeats.
        const bool filtered = format == tfRGBAFloat16 && CurrentGLExtensions().ATI_texture_float;
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filtered ? minFilter : GL_NEAREST));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER,
                        static_cast<GLint>(filtered ? GLMagFilter(magFilter_) : GL_NEAREST));
        return;
    }
    const GLenum clamp = ClampMode();
    const bool repeatS = !rectangle && (textureWrap_ == twBoth || textureWrap_ == twHorizontal);
    const bool repeatT = !rectangle && (textureWrap_ == twBoth || textureWrap_ == twVertical);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(repeatS ? GL_REPEAT : clamp));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(repeatT ? GL_REPEAT : clamp));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GLMagFilter(magFilter_)));
    // The value 1 is sent as well when anisotropic filtering is off, since the texture object
    // would otherwise keep the 2 from an earlier setting.
    if (CurrentGLExtensions().EXT_texture_filter_anisotropic)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, filteringQuality_ == tfAnisotropic ? 2 : 1);
}

void TGLTexture::UploadImage(GLenum target)
{
    TGLBitmap32* bitmap = image_->AcquireBitmap(target);
    // Set up before the early return, so the bitmap is released on each way out. The steps below
    // alter it in place; if it were kept, the next upload would apply them a second time.
    TScopeExit release([this] { image_->ReleaseBitmap(); });
    if (!bitmap || bitmap->IsEmpty())
        return;
    const GLenum format = InternalFormat();
    if (EffectiveFormat() == tfNormalMap)
        bitmap->HeightToNormalMap(textureWrap_ == twBoth || textureWrap_ == twHorizontal,
                                  textureWrap_ == twBoth || textureWrap_ == twVertical, normalMapScale_);
    // Alpha is settled before brightness and gamma, so intensities and colour keys are taken from
    // unadjusted colours. With tfNormalMap they come from the computed normals, as that conversion
    // has already run.
    switch (imageAlpha_) {
    case tiaDefault:
        break;
    case tiaAlphaFromIntensity:
    case tiaLuminance:
        bitmap->AlphaFromIntensity();
        break;
    case tiaSuperBlackTransparent:
        bitmap->AlphaFromColorKey(0, 0, 0);
        break;
    case tiaLuminanceSqrt:
        bitmap->AlphaFromSqrtIntensity();
        break;
    case tiaOpaque:
        bitmap->FillAlpha(255);
        break;
    case tiaTopLeftPointColorTransparent: {
        // The first pixel of the data: in the default row order the picture's bottom-left one.
        const uint8_t* key = bitmap->Data();
        bitmap->AlphaFromColorKey(key[0], key[1], key[2]);
        break;
    }
    case tiaInverseLuminance:
        bitmap->AlphaFromIntensity();
        bitmap->InvertAlpha();
        break;
    case tiaInverseLuminanceSqrt:
        bitmap->AlphaFromSqrtIntensity();
        bitmap->InvertAlpha();
        break;
    default:
        VORNEK_ASSERT(false);
    }
    if (imageBrightness_ != 1.0f)
        bitmap->ScaleBrightness(imageBrightness_);
    if (imageGamma_ != 1.0f)
        bitmap->ApplyGamma(imageGamma_);
    // Errors left by earlier calls are dealt with here, so they are not mistaken for a result of
    // this upload when glGetError is read below.
    CheckOpenGLError();
    bitmap->UploadToGL(target, Mipmapped(target), format, texWidth_, texHeight_);
    GLint size = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
    // GL refuses this query for a level that is not compressed, so -1 is the normal outcome for
    // uncompressed textures. ClearOpenGLError then removes what the query may have left, so later
    // checks do not trip over it.
    requiredMemory_ = glGetError() == GL_NO_ERROR ? size : -1;
    ClearOpenGLError();
}

// TGLTextureExItem

TGLTextureExItem::TGLTextureExItem(TGLTextureEx* units)
    : units_(units),
      texture_(std::make_unique<TGLTexture>(this)),
      offset_(std::make_unique<TGLCoordinates>(this, TVector{0, 0, 0, 0}, ckUnknown)),
      scale_(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 0}, ckUnknown)),
      matrix_(IdentityMatrix)
{
    // Offset and scale can be edited in place through their own objects, so the matrix is
    // recomputed before the owner hears of it and possibly redraws.
    const auto moved = [this](TObject*) {
        CalculateTextureMatrix();
        NotifyChange();
    };
    offset_->OnNotifyChange = moved;
    scale_->OnNotifyChange = moved;
}

TGLTextureExItem::~TGLTextureExItem() = default;

void TGLTextureExItem::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TGLTextureExItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    texture_->Assign(other->texture_.get());
    // Takes the index in effect in the source, so the copy ends up with an explicit one even if
    // the source had none set.
    textureIndex_ = other->TextureIndex();
    offset_->Assign(other->offset_.get());
    scale_->Assign(other->scale_.get());
    CalculateTextureMatrix();
    NotifyChange();
}

std::string TGLTextureExItem::DisplayName() const { return Format("Tex [%d]", TextureIndex()); }

void TGLTextureExItem::SetTexture(const TGLTexture* value)
{
    texture_->Assign(value);
    NotifyChange();
}

void TGLTextureExItem::SetTextureIndex(int value)
{
    value = std::max(value, 0);
    // An index that was never set is stored even when the value equals the one in effect, because
    // it becomes explicit. Negative values count as 0.
    if (textureIndex_ && *textureIndex_ == value)
        return;
    textureIndex_ = value;
    NotifyChange();
}

void TGLTextureExItem::SetTextureOffset(const TGLCoordinates* value)
{
    offset_->Assign(value);
    CalculateTextureMatrix();
    NotifyChange();
}

void TGLTextureExItem::SetTextureScale(const TGLCoordinates* value)
{
    scale_->Assign(value);
    CalculateTextureMatrix();
    NotifyChange();
}

void TGLTextureExItem::CalculateTextureMatrix()
{
    // The comparison values are those the constructor starts with, the w of 0 included. Apply
    // reads the flag and the matrix as they stand, so whoever changes offset or scale must see
    // that this runs afterwards.
    matrixIsIdentity_ = offset_->SameAs({0, 0, 0, 0}) && scale_->SameAs({1, 1, 1, 0});
    matrix_ = matrixIsIdentity_ ? IdentityMatrix : MatScalingTranslation(scale_->Affine(), offset_->Affine());
}

TGLTextureUnitsOwner* TGLTextureExItem::UnitsOwner() const { return units_ ? units_->UnitsOwner() : nullptr; }

void TGLTextureExItem::NotifyChange()
{
    if (TGLTextureUnitsOwner* owner = UnitsOwner())
        owner->TextureUnitsChanged(this);
}

void TGLTextureExItem::TextureChanged(TGLTexture* sender)
{
    (void)sender;
    NotifyChange();
}

void TGLTextureExItem::TextureSwitched(TGLTexture* sender)
{
    (void)sender;
    if (TGLTextureUnitsOwner* owner = UnitsOwner())
        owner->TextureUnitSwitched();
}

void TGLTextureExItem::Apply(TRenderContextInfo& rci)
{
    applied_ = false;
    if (texture_->Disabled())
        return;
    const int unit = TextureIndex();
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glMatrixMode(GL_TEXTURE);
    // Saves the unit's texture matrix for the pop in Unapply. The item's matrix goes in before the
    // texture is applied, because a cube-map texture then loads its own rotation over it.
    glPushMatrix();
    if (matrixIsIdentity_)
        glLoadIdentity();
    else
        glLoadMatrixf(matrix_[0].data());
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
    // Unit 0 has its own path in TGLTexture; the others use ApplyOnUnit, which counts from 1, so
    // unit 1 is passed as 2.
    if (unit == 0)
        texture_->Apply(rci);
    else
        texture_->ApplyOnUnit(unit + 1, rci);
    applied_ = true;
}

void TGLTextureExItem::Unapply(TRenderContextInfo& rci)
{
    // The flag from Apply decides, not the texture's present Disabled state, so the pushed matrix
    // is popped even if the texture was switched off in between, and an item that was skipped pops
    // nothing.
    if (!applied_)
        return;
    const int unit = TextureIndex();
    if (unit == 0)
        texture_->Unapply(rci);
    else
        texture_->UnapplyOnUnit(unit + 1, rci);
    // The texture's own unapply leaves unit 0 active, so this unit has to be selected again before
    // the pop reaches the right matrix stack.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glActiveTexture(GL_TEXTURE0);
    applied_ = false;
}

// TGLTextureEx

TGLTextureEx::TGLTextureEx(TPersistent* owner, TGLTextureUnitsOwner* unitsOwner)
    // Every item made here knows its units, so that its changes reach the owner.
    : TOwnedCollection(owner, [this] { return std::make_unique<TGLTextureExItem>(this); }), unitsOwner_(unitsOwner)
{
}

void TGLTextureEx::Update(TCollectionItem* item)
{
    (void)item;
    if (unitsOwner_)
        unitsOwner_->TextureUnitsChanged(this);
}

void TGLTextureEx::Apply(TRenderContextInfo& rci)
{
    if (!CurrentGLExtensions().ARB_multitexture)
        return;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    int mask = 0;
    for (int i = 0; i < Count(); ++i) {
        TGLTextureExItem* item = Items(i);
        const int unit = item->TextureIndex();
        // Items beyond the hardware limit are passed over: with 4 units, indices 0 to 3 are
        // applied and index 4 is not. Their applied flag stays unset, so Unapply skips them too.
        if (unit >= units)
            continue;
        item->Apply(rci);
        // Collects the units above 0 that need coordinates from the mesh; generated coordinates
        // need none. Units 1 and 3 give 2 + 8 = 10. Unit 0 is left out because TGLTexture::Apply
        // sets its routing.
        if (item->Applied() && unit > 0 && item->Texture()->MappingMode() == tmmUser)
            mask |= 1 << unit;
    }
    // Done after the loop, since an item on unit 0 sets the routing while it is applied and may
    // come anywhere in the list.
    if (mask != 0)
        AddTexCoordUnits(mask);
}

void TGLTextureEx::Unapply(TRenderContextInfo& rci)
{
    if (!CurrentGLExtensions().ARB_multitexture)
        return;
    for (int i = 0; i < Count(); ++i)
        Items(i)->Unapply(rci);
}

bool TGLTextureEx::IsUnitEnabled(int unit) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->TextureIndex() == unit && Items(i)->Texture()->Enabled())
            return true;
    return false;
}

void TGLTextureEx::Loaded()
{
    // Brings each matrix in line with the offset and scale that were read, whether or not reading
    // them raised a change.
    for (int i = 0; i < Count(); ++i)
        Items(i)->CalculateTextureMatrix();
}

} // namespace vornek
