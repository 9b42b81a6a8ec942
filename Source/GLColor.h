// Colours: the platform's colour values and system colours, and the RGBA colour setting
// that materials, lights, textures and scene objects own. A colour owned by a material
// owner tells it of every change before the plain signal travels up.
#pragma once

#include <cstdint>

#include "Base/VectorTypes.h"
#include "GLMaterialOwner.h"
#include "GLMisc.h"
#include "Framework/Classes.h"

namespace vornek {

// A platform colour: 0x00BBGGRR, or, when negative, a system colour whose index is the
// low byte.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;

// The platform's colour for a system colour index (0x00BBGGRR; 0 for an unknown index).
TColor GetSysColor(int index);

// RGBA floats of a platform colour; system colours are looked up first.
TVector WinColorToVector(TColor color, float alpha = 1.0f);

// An RGBA colour setting. Streamed as the 16-byte binary property "Color" (red, green,
// blue, alpha as little-endian floats).
class TGLColor : public TGLUpdateAbleObject {
public:
    // Starts as (0, 0, 0, 1). An owner known only as a persistent object gets the plain
    // signal alone.
    explicit TGLColor(TPersistent* owner, const TVector& defaultColor = TVector{0, 0, 0, 1})
        : TGLColor(owner, nullptr, defaultColor)
    {
    }
    // The owner's static type decides whether it is told as a TGLMaterialOwner.
    template <class Owner>
    explicit TGLColor(Owner* owner, const TVector& defaultColor = TVector{0, 0, 0, 1})
        : TGLColor(owner, OwnerInterface<TGLMaterialOwner>(owner), defaultColor)
    {
    }
    TGLColor(TPersistent* owner, TGLMaterialOwner* materialOwner, const TVector& defaultColor);

    // From another colour: the four components, then a signal.
    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    // A material owner (a scene object) hears MaterialColorChanged before the owner is
    // signalled.
    void SignalChange(TObject* Sender) override;

    float Red() const { return color_[0]; }
    float Green() const { return color_[1]; }
    float Blue() const { return color_[2]; }
    float Alpha() const { return color_[3]; }
    // Each stores and signals only when the value differs.
    void SetRed(float v) { SetComponent(0, v); }
    void SetGreen(float v) { SetComponent(1, v); }
    void SetBlue(float v) { SetComponent(2, v); }
    void SetAlpha(float v) { SetComponent(3, v); }

    const TVector& Color() const { return color_; }
    // Store and signal, without comparing.
    void SetColor(const TVector& value);
    void SetColor(float red, float green, float blue, float alpha = 1.0f);
    // Store without a signal, for owners that signal once themselves.
    void SetDirectColor(const TVector& value) { color_ = value; }
    // Valid while the colour lives; handed to OpenGL vector calls.
    const float* AsAddress() const { return color_.data(); }

private:
    void SetComponent(int index, float value);

    // Not owned: the owner as a material owner, or none.
    TGLMaterialOwner* materialOwner_;
    TVector color_;
};

} // namespace vornek
