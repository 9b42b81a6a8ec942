#include "GLColor.h"

#include "Base/StoreChanged.h"

namespace vornek {

namespace {

// The stream form is the four floats in little-endian order, which is their memory form here.
constexpr int64_t kColorSize = 16;
static_assert(sizeof(TVector) == kColorSize, "a colour is four packed floats");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "floats are stored little-endian");

// The platform's default palette of system colours, by index (0x00BBGGRR).
constexpr TColor kSysColors[] = {
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application workspace
    0xD77800, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // tooltip text
    0xE1FFFF, // tooltip background
};

} // namespace

TColor GetSysColor(int index)
{
    constexpr int count = static_cast<int>(sizeof kSysColors / sizeof kSysColors[0]);
    return index >= 0 && index < count ? kSysColors[index] : 0;
}

TVector WinColorToVector(TColor color, float alpha)
{
    const TColor rgb = color < 0 ? GetSysColor(color & 0xFF) : color;
    return {static_cast<float>(rgb & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
            static_cast<float>((rgb >> 16) & 255) / 255.0f, alpha};
}

TGLColor::TGLColor(TPersistent* owner, TGLMaterialOwner* materialOwner, const TVector& defaultColor)
    : TGLUpdateAbleObject(owner), materialOwner_(materialOwner), color_(defaultColor)
{
}

void TGLColor::Assign(const TPersistent* source)
{
    if (auto* other = dynamic_cast<const TGLColor*>(source)) {
        color_ = other->color_;
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLColor::DefineProperties(TFiler& filer)
{
    const auto read = [this](TStream& stream) {
        const int64_t size = stream.Remaining();
        if (size != kColorSize)
            throw EReadError(Format("Invalid \"Color\" data: %lld bytes instead of 16", static_cast<long long>(size)));
        stream.ReadBuffer(color_.data(), kColorSize);
    };
    const auto write = [this](TStream& stream) { stream.WriteBuffer(color_.data(), kColorSize); };
    filer.DefineBinaryProperty("Color", read, write, true);
}

void TGLColor::SignalChange(TObject* Sender)
{
    if (!Owner())
        return;
    if (materialOwner_)
        materialOwner_->MaterialColorChanged();
    TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLColor::SetColor(const TVector& value)
{
    color_ = value;
    SignalChange(this);
}

void TGLColor::SetColor(float red, float green, float blue, float alpha) { SetColor(TVector{red, green, blue, alpha}); }

void TGLColor::SetComponent(int index, float value)
{
    float& slot = color_[static_cast<size_t>(index)];
    if (StoreChanged(slot, value))
        SignalChange(this);
}

} // namespace vornek
