// The cone and cylinder drawn with GLU quadrics along the local Y axis, and the frustrum, a
// truncated rectangular pyramid on the local XZ plane.
#pragma once

#include <cstdint>

#include "GLObjects.h"

namespace vornek {

// What the cone and the cylinder share: the bottom radius, height and GLU subdivisions.
class TGLCylinderBase : public TGLQuadricObject {
public:
    using TGLQuadricObject::TGLQuadricObject;

    float BottomRadius() const { return bottomRadius_; }
    void SetBottomRadius(float value);
    float Height() const { return height_; }
    void SetHeight(float value);
    int Slices() const { return slices_; }
    void SetSlices(int value);
    int Stacks() const { return stacks_; }
    void SetStacks(int value);
    int Loops() const { return loops_; }
    // Values ≤ 0 are ignored.
    void SetLoops(int value);

    // The side quads of a straight shape from the bottom ring (BottomRadius) to the top ring
    // (the top-radius query), closed by the two end discs, with at least 5 slices and
    // placed along Y as the object draws itself.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void Assign(const TPersistent* source) override;

protected:
    // The radius at the top of the shape: BottomRadius here.
    virtual float ShapeTopRadius() const { return bottomRadius_; }
    // The heights of the bottom and the top of the shape: -Height/2 and Height/2 here.
    virtual void HeightSpan(float& bottom, float& top) const;

private:
    float bottomRadius_ = 0.5f;
    float height_ = 1;
    int slices_ = 16;
    int stacks_ = 4;
    int loops_ = 1;
};

enum TConePart : uint8_t { coSides, coBottom };
using TConeParts = TEnumSet<TConePart, uint8_t>;

// A cone standing on its base disk at y = -Height/2 with the apex at +Height/2.
class TGLCone : public TGLCylinderBase {
public:
    using TGLCylinderBase::TGLCylinderBase;

    TConeParts Parts() const { return parts_; }
    void SetParts(TConeParts value);

    TVector UnscaledHalfExtents() const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

protected:
    // The apex: 0.
    float ShapeTopRadius() const override { return 0; }

private:
    TConeParts parts_{coSides, coBottom};
};

enum TCylinderPart : uint8_t { cySides, cyBottom, cyTop };
using TCylinderParts = TEnumSet<TCylinderPart, uint8_t>;

// Which part of the cylinder sits at the local origin: its middle, its top or its bottom.
enum TCylinderAlignment : uint8_t { caCenter, caTop, caBottom };

// A cylinder (or truncated cone) along the local Y axis with optional end disks.
class TGLCylinder : public TGLCylinderBase {
public:
    using TGLCylinderBase::TGLCylinderBase;

    float TopRadius() const { return topRadius_; }
    void SetTopRadius(float value);
    TCylinderParts Parts() const { return parts_; }
    void SetParts(TCylinderParts value);
    TCylinderAlignment Alignment() const { return alignment_; }
    void SetAlignment(TCylinderAlignment value);

    TVector UnscaledHalfExtents() const override;
    // The nearest hit on the drawn parts: the end disks with their own radii and the side
    // between them.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

protected:
    float ShapeTopRadius() const override { return topRadius_; }
    // By Alignment: the middle, the top or the bottom at the origin.
    void HeightSpan(float& bottom, float& top) const override;

private:
    float topRadius_ = 0.5f;
    TCylinderParts parts_{cySides, cyBottom, cyTop};
    TCylinderAlignment alignment_ = caCenter;
};

enum TFrustrumPart : uint8_t { fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight };
using TFrustrumParts = TEnumSet<TFrustrumPart, uint8_t>;

// A truncated rectangular pyramid standing on its base in the local XZ plane and rising
// along +Y to Height, cut from a full pyramid whose apex is at ApexHeight. The four lengths
// are streamed together as the 16-byte binary property "FrustrumSize".
class TGLFrustrum : public TGLSceneObject {
public:
    explicit TGLFrustrum(TComponent* owner);

    // Negative lengths are ignored; Height never exceeds ApexHeight (a lower ApexHeight
    // lowers Height, a higher Height raises ApexHeight).
    float ApexHeight() const { return apexHeight_; }
    void SetApexHeight(float value);
    float BaseDepth() const { return baseDepth_; }
    void SetBaseDepth(float value);
    float BaseWidth() const { return baseWidth_; }
    void SetBaseWidth(float value);
    float Height() const { return height_; }
    void SetHeight(float value);
    TFrustrumParts Parts() const { return parts_; }
    void SetParts(TFrustrumParts value);
    TNormalDirection NormalDirection() const { return normalDirection_; }
    void SetNormalDirection(TNormalDirection value);

    // One quads block with the selected faces: front, back, left, right, top, bottom.
    TPrimitiveGeometry Geometry() const;

    // A box around the origin that holds the whole shape, which spans y from 0 to Height.
    TVector UnscaledHalfExtents() const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void DefineProperties(TFiler& filer) override;
    void Assign(const TPersistent* source) override;

private:
    float apexHeight_ = 1;
    float baseDepth_ = 1;
    float baseWidth_ = 1;
    float height_ = 0.5f;
    TFrustrumParts parts_{fpTop, fpBottom, fpFront, fpBack, fpLeft, fpRight};
    TNormalDirection normalDirection_ = ndOutside;
};

} // namespace vornek
