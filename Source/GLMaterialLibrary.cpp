/*
 * Keeps a collection of named materials, applies them to the render state and stores them in a
 * tagged binary stream. Applying a library material may bring in a second one, whose texture goes
 * on unit 2; it is looked up by name on first use, kept as a pointer and released through user
 * registration, so names and their hashes must stay in step. Apply records what it set and Unapply
 * takes back just that, which makes the two a strict pair. Saving and loading walk the same
 * sequence of fields through a tagging writer and a checking reader, so a change to one side needs
 * the same change on the other.
 */
#include "GLMaterialLibrary.h"

#include <filesystem>
#include <system_error>

#include "ApplicationFileIO.h"
#include "Base/PersistentClasses.h"
#include "Base/ScopeGuards.h"
#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLState.h"
#include "GLTexture.h"
#include "Framework/Graphics.h"
#include "XOpenGL.h"

namespace vornek {

// Raw copies 16-bit integers, UTF-16 units and floats between memory and stream with no byte swap,
// so on a big-endian target the same stream would yield other numbers.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "numbers and floats are stored little-endian");

namespace {

const char* const kDefaultName = "LibMaterial";
// The directory separator of texture paths on this platform.
constexpr char kPathDelim = '/';

const TVector kDefaultTextureOffset{0, 0, 0, 0};
const TVector kDefaultTextureScale{1, 1, 1, 0};

// One-byte tags that precede each value of the binary form.
enum : uint8_t {
    kTagInt8 = 2,
    kTagInt16 = 3,
    kTagInt32 = 4,
    kTagShortString = 6,
    kTagFalse = 8,
    kTagTrue = 9,
    kTagLongString = 12,
    kTagWideString = 18,
    kTagUTF8String = 20,
};

// Fewest bytes one library material and one extra texture unit take in the stream; a count
// that would need more than the bytes left is refused before anything is read.
constexpr int64_t kMinLibMaterialBytes = 2 + 1 + 12 + 16 + 12 + 12;
// One tag for the image flag, two bytes for the shortest tagged integer and two vectors of 12
// bytes make 27. With 100 bytes left, a count of 3 passes and 4 is refused.
constexpr int64_t kMinTextureUnitBytes = 1 + 2 + 12 + 12;

// Written at the head of every stream. Version 0 holds name, image and front colours; 1 adds
// shininess, modes, back face, options, texture coordinates and the second texture name; 2 adds
// the extra texture units. ReadBinary takes all three.
constexpr int32_t kArchiveVersion = 2;

// The tagged values of the library's binary form, written through the archive's writer.
class TTaggedWriter {
public:
    explicit TTaggedWriter(TBinaryWriter& writer) : writer_(writer) {}

    void Raw(const void* data, int64_t count) { writer_.Write(data, count); }
    // Picks the narrowest of three widths that holds the value. 100 takes two bytes, tag included;
    // 200 is past the int8 range and takes three: the tag 3, then C8 00.
    void Integer(int32_t value)
    {
        if (value >= -128 && value <= 127) {
            Tag(kTagInt8);
            const auto v = static_cast<int8_t>(value);
            Raw(&v, 1);
        } else if (value >= -32768 && value <= 32767) {
            Tag(kTagInt16);
            const auto v = static_cast<int16_t>(value);
            Raw(&v, 2);
        } else {
            Tag(kTagInt32);
            writer_.WriteInteger(value);
        }
    }
    // The tag is the value itself; no payload byte follows.
    void Boolean(bool value) { Tag(value ? kTagTrue : kTagFalse); }
    // The length counts bytes, not characters, and the content is copied untouched, zero bytes
    // included, which is why WriteImage can pass a whole bitmap file through here. 255 bytes still
    // fit the one-byte length; 256 take the long form.
    void String(const std::string& value)
    {
        if (value.size() <= 255) {
            Tag(kTagShortString);
            const auto length = static_cast<uint8_t>(value.size());
            Raw(&length, 1);
            Raw(value.data(), static_cast<int64_t>(value.size()));
        } else {
            Tag(kTagLongString);
            writer_.WriteString(value);
        }
    }

private:
    void Tag(uint8_t tag) { Raw(&tag, 1); }

    // Held by reference, so the archive writer must outlive this wrapper.
    TBinaryWriter& writer_;
};

// Appends code point cp as UTF-8.
void AppendUTF8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Three-byte form: U+20AC gives E0|2, 80|02 and 80|2C, that is E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string UTF16ToUTF8(const std::vector<uint16_t>& units)
{
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above its base. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            AppendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            // The low half has been used up with the high one; without this step it would be met
            // again as an unpaired surrogate.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            // Reached by a high half with no low half behind it, also at the very end, and by a
            // low half on its own. Only this one unit is consumed, so the next is decoded
            // normally.
            AppendUTF8(out, 0xFFFD);
        } else {
            AppendUTF8(out, u);
        }
    }
    return out;
}

// Reads back what TTaggedWriter wrote. Every length is checked against the bytes left
// before anything is allocated; a read past the end raises the stream's EReadError.
class TTaggedReader {
public:
    explicit TTaggedReader(TBinaryReader& reader) : reader_(reader) {}

    int64_t Remaining() const { return reader_.Remaining(); }
    void Raw(void* data, int64_t count) { reader_.Read(data, count); }
    // The tag alone decides the width, so a small value stored in a wide form is read just as
    // well. The signed locals extend the sign: an int8 byte of FF comes back as -1.
    int32_t Integer()
    {
        switch (Tag()) {
        case kTagInt8: {
            int8_t v = 0;
            Raw(&v, 1);
            return v;
        }
        case kTagInt16: {
            int16_t v = 0;
            Raw(&v, 2);
            return v;
        }
        case kTagInt32:
            return reader_.ReadInteger();
        default:
            RaiseTypeError();
        }
    }
    bool Boolean()
    {
        switch (Tag()) {
        case kTagFalse:
            return false;
        case kTagTrue:
            return true;
        default:
            RaiseTypeError();
        }
    }
    // Accepts more forms than TTaggedWriter::String produces: the UTF-8 tag is read like a long
    // string, and wide strings are converted to UTF-8.
    std::string String()
    {
        switch (Tag()) {
        case kTagShortString: {
            uint8_t length = 0;
            Raw(&length, 1);
            return Bytes(length, 1);
        }
        case kTagLongString:
        case kTagUTF8String:
            return reader_.ReadString();
        case kTagWideString: {
            const int32_t length = reader_.ReadInteger();
            // The length counts 16-bit units, so 10 bytes left allow at most 5. The check must
            // come before the vector is made: a negative length cast to size_t would ask for an
            // enormous allocation.
            CheckFits(length, 2);
            std::vector<uint16_t> units(static_cast<size_t>(length));
            if (length > 0)
                Raw(units.data(), int64_t(length) * 2);
            return UTF16ToUTF8(units);
        }
        default:
            RaiseTypeError();
        }
    }
    // A count of entries of at least entryBytes each that must fit in the bytes left.
    int32_t Count(const char* what, int64_t entryBytes)
    {
        const int32_t count = Integer();
        // Remaining is taken after the count itself was read. With 540 bytes left and entries of
        // at least 55, 9 passes and 10 does not. Passing is no promise that the entries are
        // complete, since they may be longer than the minimum; later reads can still fail.
        if (count < 0 || int64_t(count) > Remaining() / entryBytes)
            throw EReadError(Format("%s count %d does not fit the %lld bytes left in the stream", what, count,
                                    static_cast<long long>(Remaining())));
        return count;
    }
    // An enumeration value that must lie in 0 … last.
    int32_t Enumeration(const char* what, int32_t last)
    {
        // The test is made on the plain integer, so callers cast to their enumeration type only
        // after the value is known to lie in range.
        const int32_t value = Integer();
        if (value < 0 || value > last)
            throw EReadError(Format("%s value %d is out of range", what, value));
        return value;
    }

private:
    // The archive reader is the class the type error names.
    [[noreturn]] static void RaiseTypeError() { throw EReadError(Format("%s, read type error", "TBinaryReader")); }

    uint8_t Tag()
    {
        uint8_t tag = 0;
        Raw(&tag, 1);
        return tag;
    }
    void CheckFits(int64_t length, int64_t unitBytes)
    {
        if (length < 0 || length > Remaining() / unitBytes)
            throw EReadError(Format("String length %lld does not fit the %lld bytes left in the stream",
                                    static_cast<long long>(length), static_cast<long long>(Remaining())));
    }
    std::string Bytes(int64_t length, int64_t unitBytes)
    {
        CheckFits(length, unitBytes);
        // The string gets its full size first and is then filled in place, so zero bytes inside it
        // survive. A length of 0 gives an empty string with no read.
        std::string value(static_cast<size_t>(length), '\0');
        if (length > 0)
            Raw(value.data(), length);
        return value;
    }

    TBinaryReader& reader_;
};

// Colours as raw floats: the diffuse colour with its alpha, the others without.
void WriteFaceProperties(TTaggedWriter& w, const TGLFaceProperties& p)
{
    // Ambient, diffuse, emission, specular: 52 untagged bytes in all. Nothing in the stream marks
    // the order, so ReadFaceColors has to follow it exactly.
    w.Raw(p.Ambient()->AsAddress(), 12);
    w.Raw(p.Diffuse()->AsAddress(), 16);
    w.Raw(p.Emission()->AsAddress(), 12);
    w.Raw(p.Specular()->AsAddress(), 12);
}

// Shininess is a bare byte while the mode is a tagged integer, so the pair takes at least three
// bytes.
void WriteShininessAndMode(TTaggedWriter& w, const TGLFaceProperties& p)
{
    const uint8_t shininess = p.Shininess();
    w.Raw(&shininess, 1);
    w.Integer(p.PolygonMode());
}

// Stored alpha values replace only what the stream holds; the others keep theirs.
void ReadColor(TTaggedReader& r, TGLColor& color, int64_t bytes)
{
    TVector c = color.Color();
    // Overwrites the leading floats of the current colour: 12 bytes leave the fourth component
    // alone, 16 replace it too. More than 16 would run past the vector.
    r.Raw(c.data(), bytes);
    color.SetDirectColor(c);
}

void ReadFaceColors(TTaggedReader& r, TGLFaceProperties& p)
{
    ReadColor(r, *p.Ambient(), 12);
    ReadColor(r, *p.Diffuse(), 16);
    ReadColor(r, *p.Emission(), 12);
    ReadColor(r, *p.Specular(), 12);
}

void ReadShininessAndMode(TTaggedReader& r, TGLFaceProperties& p)
{
    uint8_t shininess = 0;
    r.Raw(&shininess, 1);
    p.SetShininess(shininess);
    p.SetPolygonMode(static_cast<TPolygonMode>(r.Enumeration("Polygon mode", pmPoints)));
}

void WriteAffine(TTaggedWriter& w, const TGLCoordinates& c) { w.Raw(c.DataAddress(), 12); }

// x, y and z from the stream; w stays.
void ReadAffine(TTaggedReader& r, TGLCoordinates& c)
{
    TVector v = c.Vec4();
    r.Raw(v.data(), 12);
    c.SetVec4(v);
}

bool FileExists(const std::string& fileName)
{
    std::error_code error;
    // The overload with an error code does not throw for a missing or unreadable path; it answers
    // false, as it does for a directory.
    return std::filesystem::is_regular_file(fileName, error);
}

// Counts control characters as blanks too. Without the unsigned cast, bytes from 0x80 up, as in
// UTF-8 letters, would be negative where char is signed and would be trimmed away.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& s)
{
    size_t first = 0;
    size_t last = s.size();
    while (first < last && IsTrimmed(s[first]))
        ++first;
    while (last > first && IsTrimmed(s[last - 1]))
        --last;
    return s.substr(first, last - first);
}

} // namespace

// Starts from the length, then doubles and adds each byte: "ab" gives 2, 101, 300. Long names
// wrap, which unsigned arithmetic allows. Different names can share a value ("ac" and "ba" both
// give 301), so a match must be confirmed on the name itself. Case matters.
int32_t LibMaterialNameHash(const std::string& name)
{
    uint32_t h = static_cast<uint32_t>(name.size());
    for (unsigned char c : name)
        h = 2 * h + c;
    return static_cast<int32_t>(h);
}

TGLLibMaterial::TGLLibMaterial(TGLLibMaterials* materials)
    : materials_(materials),
      nameHash_(LibMaterialNameHash(name_)),
      textureOffset_(std::make_unique<TGLCoordinates>(this, kDefaultTextureOffset, ckUnknown)),
      textureScale_(std::make_unique<TGLCoordinates>(this, kDefaultTextureScale, ckUnknown)),
      textureMatrix_(IdentityMatrix)
{
    // A library material is no updatable owner, so the coordinates report through their event.
    textureOffset_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
    // These handlers capture this, so the object must keep its address for life; the collection's
    // factory makes it on the heap.
    textureScale_->OnNotifyChange = [this](TObject*) { CalculateTextureMatrix(); };
    HookTextureRequests();
}

TGLLibMaterial::~TGLLibMaterial()
{
    SetShader(nullptr);
    // Goes through the setter because that also takes this object off the other material's user
    // list, which would otherwise keep a pointer to a destroyed user.
    SetTexture2Name(std::string());
    // The users hear LibMaterialDestroyed from the base: materials drop their indirection,
    // library materials their Texture2Name.
}

void TGLLibMaterial::LibMaterialDestroyed(TGLAbstractLibMaterial* sender)
{
    (void)sender;
    // This object registers itself only with its second texture material, so the sender needs no
    // check. Clearing the name drops the cached pointer with it, and the next Apply then neither
    // uses the dying material nor searches for it.
    SetTexture2Name(std::string());
}

void TGLLibMaterial::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TGLLibMaterial*>(source);
    if (!other) {
        TGLAbstractLibMaterial::Assign(source);
        return;
    }
    // Inside a collection the name is made unique, so copying "Wood" onto another material of the
    // same library yields "Wood1" when that is free.
    SetName(other->name_);
    SetMaterial(other->Material());
    SetTextureOffset(other->textureOffset_.get());
    SetTextureScale(other->textureScale_.get());
    // Only the name is copied. The pointer is resolved by this material's own library at its next
    // Apply, which may find a different material there.
    SetTexture2Name(other->texture2Name_);
    SetShader(other->Shader());
    tag_ = other->tag_;
}

void TGLLibMaterial::HookTextureRequests()
{
    // The material's texture may ask for a file while it reads its image.
    Material()->Texture()->OnTextureNeeded = [this](TObject* sender, std::string& fileName) {
        DoOnTextureNeeded(sender, fileName);
    };
}

void TGLLibMaterial::SetMaterial(const TGLMaterial* value)
{
    TGLAbstractLibMaterial::SetMaterial(value);
    // Set again after the assignment, so that the texture's file requests still reach this
    // material whatever the copy did to its handler.
    HookTextureRequests();
}


TGLMaterialLibrary* TGLLibMaterial::MaterialLibrary() const
{
    const TGLLibMaterials* materials = LibMaterials();
    return materials ? materials->MaterialLibrary() : nullptr;
}

void TGLLibMaterial::SetName(const std::string& value)
{
    // More than a shortcut: MakeUniqueName would find this very material under its own name and
    // add a suffix.
    if (value == name_)
        return;
    const TGLLibMaterials* materials = LibMaterials();
    const TGLMaterialLibrary* library = materials ? materials->MaterialLibrary() : nullptr;
    // Without a collection there is nothing to be unique in. While the library loads, names are
    // taken as given, since a suffix would break stored references by name such as Texture2Name.
    if (!materials || (library && library->IsLoading()))
        name_ = value;
    else
        name_ = materials->MakeUniqueName(value);
    // GetLibMaterialByName compares hashes first, so a material with a stale hash could no longer
    // be found by its name.
    nameHash_ = LibMaterialNameHash(name_);
}

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates* value)
{
    textureOffset_->RawSet(value->Vec4());
    CalculateTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates* value)
{
    textureScale_->RawSet(value->Vec4());
    CalculateTextureMatrix();
}

void TGLLibMaterial::CalculateTextureMatrix()
{
    // With offset and scale at their defaults the matrix is marked as identity, and Apply then
    // leaves the texture matrix of the state cache alone.
    textureMatrixIsIdentity_ = textureOffset_->SameAs(kDefaultTextureOffset) && textureScale_->SameAs(kDefaultTextureScale);
    textureMatrix_ = textureMatrixIsIdentity_ ? IdentityMatrix
                                              : MatScalingTranslation(textureScale_->Affine(), textureOffset_->Affine());
    SignalUsers();
}

// Drops the pointer and the registration but keeps texture2Name_. Deregistering comes first, while
// the pointer is still there to reach the other material.
void TGLLibMaterial::ForgetLibMatTexture2()
{
    if (libMatTexture2_)
        libMatTexture2_->RemoveUser(this);
    libMatTexture2_ = nullptr;
}

// The name is not looked up here but in Apply, so it may refer to a material that is added later,
// as happens when a stream lists the referring one first.
void TGLLibMaterial::SetTexture2Name(const std::string& value)
{
    if (value == texture2Name_)
        return;
    ForgetLibMatTexture2();
    texture2Name_ = value;
    SignalUsers();
}

// Null stands both for no texture and for a disabled one, so callers need a single test.
TGLTexture* TGLLibMaterial::EnabledTexture(TGLMaterial* material)
{
    return material->HasTexture() && !material->Texture()->Disabled() ? material->Texture() : nullptr;
}

void TGLLibMaterial::Apply(TRenderContextInfo& rci)
{
    // Only the coordinate routing chosen last in here takes effect.
    BeginTexCoordBatch();
    // Closes the batch on every way out, including an exception thrown by the material or the
    // shader.
    TScopeExit batchEnd([] { EndTexCoordBatch(); });

    TGLLibMaterial* second = nullptr;
    if (!texture2Name_.empty() && CurrentGLExtensions().ARB_multitexture && !SecondUnitReserved()) {
        // Searched once and then kept. A name that finds nothing is cleared, so later calls skip
        // the search; a material added afterwards under that name is not picked up until the name
        // is set again.
        if (!libMatTexture2_) {
            TGLLibMaterials* materials = LibMaterials();
            libMatTexture2_ = materials ? materials->GetLibMaterialByName(texture2Name_) : nullptr;
            if (libMatTexture2_)
                libMatTexture2_->AddUser(this);
            else
                texture2Name_.clear();
        }
        // When the second material is found but its texture is missing or disabled, the link stays
        // and this call simply draws without a second texture.
        if (libMatTexture2_ && EnabledTexture(libMatTexture2_->Material()))
            second = libMatTexture2_;
    }

    TGLMaterial* material = Material();
    // Both flags record what this call did. Unapply goes by them rather than by the current
    // settings, which may have changed in between.
    appliedTexture2_ = second != nullptr;
    appliedTextureMatrix_ = !textureMatrixIsIdentity_ && (second || EnabledTexture(material));
    if (appliedTextureMatrix_)
        rci.StateCache->SetTextureMatrix(textureMatrix_);
    material->Apply(rci);
    if (second) {
        TGLTexture* texture2 = second->Material()->Texture();
        // The second texture brings the matrix of its own library material, not the one set above
        // for this material.
        texture2->ApplyOnUnit(2, rci, second->TextureMatrixOrNone());
        const bool secondUser = texture2->MappingMode() == tmmUser;
        const TGLTexture* own = EnabledTexture(material);
        // Routing depends on which textures use user mapping: both give mtcmDual, only the second
        // gives mtcmSecond, and only the own one or neither gives mtcmMain. A missing own texture
        // counts as not user mapped.
        if (!own || own->MappingMode() != tmmUser)
            SetTexCoordRouting(secondUser ? mtcmSecond : mtcmMain);
        else
            SetTexCoordRouting(secondUser ? mtcmDual : mtcmMain);
    }
    // Comes last, so the shader starts from the complete state of material and both textures.
    if (TGLShader* shader = Shader())
        shader->Apply(rci, this);
}

// True means the shader wants another pass: the textures, the matrix and the flags then stay as
// they are, and the caller has to draw and call again until it gets false. Only then is the state
// undone, in the reverse order of Apply.
bool TGLLibMaterial::Unapply(TRenderContextInfo& rci)
{
    if (TGLShader* shader = Shader())
        if (shader->Unapply(rci))
            return true;
    if (appliedTexture2_ && libMatTexture2_ && !SecondUnitReserved()) {
        libMatTexture2_->Material()->Texture()->UnapplyOnUnit(2, rci, libMatTexture2_->TextureMatrixOrNone());
        SetTexCoordRouting(mtcmMain);
    }
    appliedTexture2_ = false;
    Material()->Unapply(rci);
    if (appliedTextureMatrix_)
        rci.StateCache->ResetTextureMatrix();
    appliedTextureMatrix_ = false;
    return false;
}

void TGLLibMaterial::PrepareTextures() { Material()->PrepareTextures(); }

void TGLLibMaterial::DiscardHandles()
{
    Material()->DiscardHandles();
    // Only the borrowed texture: following that material's own second texture could run
    // round a cycle of names for ever.
    const TGLLibMaterials* materials = LibMaterials();
    // Looks the name up again instead of using libMatTexture2_, which stays null until an Apply
    // has resolved it.
    if (!texture2Name_.empty() && materials)
        if (TGLLibMaterial* other = materials->GetLibMaterialByName(texture2Name_))
            other->Material()->DiscardHandles();
}

void TGLLibMaterial::Loaded()
{
    CalculateTextureMatrix();
    Material()->Loaded();
}

// The library's handler comes first and may rewrite the name in place. A name that is still
// relative is then tried against each search path in order, and the first hit wins; with no hit
// the name is left as it was.
void TGLLibMaterial::DoOnTextureNeeded(TObject* Sender, std::string& textureFileName)
{
    (void)Sender;
    TGLMaterialLibrary* library = MaterialLibrary();
    if (!library)
        return;
    if (library->OnTextureNeeded)
        library->OnTextureNeeded(library, textureFileName);
    // A colon anywhere or a leading delimiter marks the name as already located, so no search path
    // is put in front of it.
    if (textureFileName.find(':') != std::string::npos ||
        (!textureFileName.empty() && textureFileName[0] == kPathDelim))
        return;
    for (const std::string& path : library->TexturePathList()) {
        // Plain concatenation works because SetTexturePaths ends each entry with the delimiter:
        // "maps/" and "wood.bmp" give "maps/wood.bmp".
        const std::string candidate = path + textureFileName;
        if ((ApplicationFileIODefined() && FileStreamExists(candidate)) || FileExists(candidate)) {
            textureFileName = candidate;
            return;
        }
    }
}

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* owner)
    : TOwnedCollection(owner, [this] {
          // The item knows the collection that made it, without a class test on its collection.
          auto item = std::make_unique<TGLLibMaterial>(this);
          // Made unique here because SetName takes names unchanged while the library loads. The
          // item is not yet in the collection, so it cannot collide with itself. New items become
          // LibMaterial, LibMaterial1 and so on.
          item->SetName(MakeUniqueName(kDefaultName));
          return item;
      })
{
}

// The cast holds because the factory given to the base makes items of this one type.
TGLLibMaterial* TGLLibMaterials::Add() { return static_cast<TGLLibMaterial*>(TCollection::Add()); }

TGLLibMaterial* TGLLibMaterials::Items(int index) const
{
    return static_cast<TGLLibMaterial*>(TCollection::Items(index));
}

TGLMaterialLibrary* TGLLibMaterials::MaterialLibrary() const { return static_cast<TGLMaterialLibrary*>(Owner()); }

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& name) const
{
    const int32_t hash = LibMaterialNameHash(name);
    for (int i = 0; i < Count(); ++i) {
        TGLLibMaterial* item = Items(i);
        // The integer test spares most string comparisons; the name test settles collisions. The
        // first match in collection order is returned.
        if (item->NameHash() == hash && item->Name() == name)
            return item;
    }
    return nullptr;
}

// A free root comes back unchanged. Otherwise the number is appended to the root, not to the last
// attempt: with "Wood" and "Wood1" taken, "Wood" gives "Wood2", while "Wood1" gives "Wood11".
std::string TGLLibMaterials::MakeUniqueName(const std::string& nameRoot) const
{
    std::string name = nameRoot;
    for (int i = 1; GetLibMaterialByName(name); ++i)
        name = nameRoot + std::to_string(i);
    return name;
}

void TGLLibMaterials::Loaded()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Loaded();
}

void TGLLibMaterials::DiscardHandles()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->DiscardHandles();
}

void TGLLibMaterials::PrepareTextures()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->PrepareTextures();
}

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLAbstractMaterialLibrary(owner), materials_(std::make_unique<TGLLibMaterials>(this))
{
}

// The library materials go first: they detach the materials that use them, and the base
// then clears the library of every material that still refers to it.
TGLMaterialLibrary::~TGLMaterialLibrary() { materials_.reset(); }

TGLLibMaterial* TGLMaterialLibrary::FindLibMaterial(const std::string& name) const
{
    return materials_->GetLibMaterialByName(name);
}

// The result belongs to the collection, and its name may carry a suffix if the requested one is
// taken, so use the returned pointer rather than a lookup by the requested name.
TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& name, const TGraphic* bitmap)
{
    TGLLibMaterial* libMaterial = materials_->Add();
    libMaterial->SetName(name);
    TGLTexture* texture = libMaterial->Material()->Texture();
    texture->SetMinFilter(miLinearMipmapLinear);
    texture->SetMagFilter(maLinear);
    texture->SetTextureMode(tmModulate);
    texture->SetDisabled(false);
    texture->Image()->Assign(bitmap);
    return libMaterial;
}

void TGLMaterialLibrary::DiscardHandles() { materials_->DiscardHandles(); }

void TGLMaterialLibrary::Loaded()
{
    // The library materials finish first, so their matrices are ready when the base class runs its
    // own step.
    materials_->Loaded();
    TGLAbstractMaterialLibrary::Loaded();
}

void TGLMaterialLibrary::SetMaterials(const TGLLibMaterials* value) { materials_->Assign(value); }

// Keeps the text as given in texturePaths_ and the usable entries in the list: " maps ;;tex/"
// becomes "maps/" and "tex/". Blank pieces are dropped.
void TGLMaterialLibrary::SetTexturePaths(const std::string& value)
{
    texturePathList_.clear();
    texturePaths_ = value;
    size_t start = 0;
    // At start equal to size the piece is empty and gets skipped; the step past the separator then
    // puts start at size + 1 and ends the loop.
    while (start <= value.size()) {
        size_t end = value.find(';', start);
        if (end == std::string::npos)
            end = value.size();
        std::string piece = Trim(value.substr(start, end - start));
        if (!piece.empty()) {
            if (piece.back() != kPathDelim)
                piece += kPathDelim;
            texturePathList_.push_back(std::move(piece));
        }
        start = end + 1;
    }
}

void TGLMaterialLibrary::SaveBinary(TStream& stream) const
{
    TBinaryWriter writer(stream);
    WriteBinary(writer);
}

void TGLMaterialLibrary::LoadBinary(TStream& stream)
{
    TBinaryReader reader(stream);
    ReadBinary(reader);
}

namespace {

// The picture of an enabled persistent-image texture, when it holds one.
const TGraphic* StoredGraphic(const TGLTexture* texture)
{
    // A disabled texture counts as having no image, so its picture does not go into the stream.
    if (!texture || texture->Disabled())
        return nullptr;
    // Image kinds other than the persistent one give null here and are stored as "no image".
    auto* image = dynamic_cast<TGLPersistentImage*>(texture->Image());
    const TGraphic* graphic = image && image->HasPicture() ? image->Picture()->Graphic() : nullptr;
    return graphic && !graphic->Empty() ? graphic : nullptr;
}

// Whether an image follows, and when one does, its BMP file image as a string.
void WriteImage(TTaggedWriter& w, const TGLTexture* texture)
{
    const TGraphic* graphic = StoredGraphic(texture);
    w.Boolean(graphic != nullptr);
    if (!graphic)
        return;
    // Going through a bitmap gives one stored format whatever kind of graphic the texture holds.
    TBitmap bitmap;
    bitmap.Assign(graphic);
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    const std::vector<uint8_t>& bytes = stream.Data();
    w.String(std::string(bytes.begin(), bytes.end()));
}

// A BMP file image held in a string.
void ReadBitmap(TTaggedReader& r, TBitmap& bitmap)
{
    const std::string bytes = r.String();
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    bitmap.LoadFromStream(stream);
}

} // namespace

void TGLMaterialLibrary::WriteBinary(TBinaryWriter& writer) const
{
    TTaggedWriter w(writer);
    w.Integer(kArchiveVersion);
    w.Integer(materials_->Count());
    // Stands in for a missing back face, so that each record has two faces and the same layout.
    const TGLFaceProperties defaultBack(nullptr);
    for (int i = 0; i < materials_->Count(); ++i) {
        const TGLLibMaterial* libMaterial = materials_->Items(i);
        TGLMaterial* material = libMaterial->Material();
        w.String(libMaterial->Name());
        WriteImage(w, material->HasTexture() ? material->Texture() : nullptr);
        const TGLFaceProperties* back = material->HasBackProperties() ? material->BackProperties() : &defaultBack;
        for (const TGLFaceProperties* face : {static_cast<const TGLFaceProperties*>(material->FrontProperties()), back}) {
            WriteFaceProperties(w, *face);
            WriteShininessAndMode(w, *face);
        }
        w.Integer(material->BlendingMode());
        // Size in bytes of the option set that follows; ReadBinary refuses any other value.
        w.Integer(1);
        const uint8_t options = material->MaterialOptions().Mask();
        w.Raw(&options, 1);
        WriteAffine(w, *libMaterial->TextureOffset());
        WriteAffine(w, *libMaterial->TextureScale());
        w.String(libMaterial->Texture2Name());
        const TGLTextureEx* units = material->HasTextureEx() ? material->TextureEx() : nullptr;
        const int unitCount = units ? units->Count() : 0;
        // Written even when it is 0, because ReadBinary expects a unit count in every version 2
        // record.
        w.Integer(unitCount);
        for (int k = 0; k < unitCount; ++k) {
            TGLTextureExItem* item = units->Items(k);
            WriteImage(w, item->Texture());
            w.Integer(item->TextureIndex());
            WriteAffine(w, *item->TextureOffset());
            WriteAffine(w, *item->TextureScale());
        }
    }
}

void TGLMaterialLibrary::ReadBinary(TBinaryReader& reader)
{
    TTaggedReader r(reader);
    const int32_t version = r.Integer();
    if (version < 0 || version > kArchiveVersion)
        throw EFilerException(ClassName() + " : unknown archive version " + std::to_string(version));
    // The minimum is that of a version 0 record, the shortest of the three, so the check suits all
    // versions.
    const int32_t count = r.Count("Library material", kMinLibMaterialBytes);
    // The old materials go only after version and count have been accepted, so a stream refused by
    // then leaves the library as it was. An error further on leaves the materials read up to that
    // point.
    materials_->Clear();
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = r.String();
        TGLLibMaterial* libMaterial = nullptr;
        if (r.Boolean()) {
            TBitmap bitmap;
            ReadBitmap(r, bitmap);
            // Enables the texture as well, so a material is textured after loading exactly when
            // the stream held an image for it.
            libMaterial = AddTextureMaterial(name, &bitmap);
        } else {
            libMaterial = materials_->Add();
            libMaterial->SetName(name);
        }
        TGLMaterial* material = libMaterial->Material();
        ReadFaceColors(r, *material->FrontProperties());
        // A version 0 record ends with the front colours; everything read in this block then keeps
        // the values of a new material.
        if (version >= 1) {
            ReadShininessAndMode(r, *material->FrontProperties());
            ReadFaceColors(r, *material->BackProperties());
            ReadShininessAndMode(r, *material->BackProperties());
            material->SetBlendingMode(static_cast<TBlendingMode>(r.Enumeration("Blending mode", bmModulate)));
            const int32_t optionBytes = r.Integer();
            // Another size would shift every field after it, so reading stops here.
            if (optionBytes != 1)
                throw EReadError(Format("Material option set of %d bytes instead of 1", optionBytes));
            uint8_t options = 0;
            r.Raw(&options, 1);
            material->SetMaterialOptions(TMaterialOptions::FromMask(options));
            ReadAffine(r, *libMaterial->TextureOffset());
            ReadAffine(r, *libMaterial->TextureScale());
            // Stored as a name only, so it may point to a material further on in the stream.
            libMaterial->SetTexture2Name(r.String());
        }
        if (version >= 2) {
            const int32_t unitCount = r.Count("Texture unit", kMinTextureUnitBytes);
            for (int32_t k = 0; k < unitCount; ++k) {
                TGLTextureExItem* item = material->TextureEx()->Add();
                if (r.Boolean()) {
                    TBitmap bitmap;
                    ReadBitmap(r, bitmap);
                    item->Texture()->Image()->Assign(&bitmap);
                    // Enabled only when an image was stored; otherwise the unit's texture keeps
                    // the state it was created with.
                    item->Texture()->SetDisabled(false);
                }
                item->SetTextureIndex(r.Integer());
                ReadAffine(r, *item->TextureOffset());
                ReadAffine(r, *item->TextureScale());
            }
        }
    }
}

} // namespace vornek
