// The cone and cylinder drawn with GLU quadrics along the local Y axis, and the frustrum, a
// truncated rectangular pyramid on the local XZ plane. Also the disk, the annulus and the
// arrow line (GLU-drawn too), the torus and the tessellated flat polygon.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "GLMisc.h"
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

// A flat disk, ring or sector in the local XY plane facing +Z, drawn with GLU's partial disk:
// angles in degrees from +Y towards +X, radii from InnerRadius to OuterRadius.
class TGLDisk : public TGLQuadricObject {
public:
    using TGLQuadricObject::TGLQuadricObject;

    float InnerRadius() const { return innerRadius_; }
    void SetInnerRadius(float value);
    float OuterRadius() const { return outerRadius_; }
    void SetOuterRadius(float value);
    // Values < 1 are ignored.
    int Slices() const { return slices_; }
    void SetSlices(int value);
    int Loops() const { return loops_; }
    void SetLoops(int value);
    float StartAngle() const { return startAngle_; }
    void SetStartAngle(float value);
    // 360 or more is the whole disk; a negative sweep runs the other way round.
    float SweepAngle() const { return sweepAngle_; }
    void SetSweepAngle(float value);

    TVector UnscaledHalfExtents() const override;
    // A hit on the drawn sector; the normal is the side NormalDirection says.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // The rim of the sector (outer arc, inner arc and the cut edges), seen from either side,
    // with at least 5 slices.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    float innerRadius_ = 0;
    float outerRadius_ = 0.5f;
    int slices_ = 16;
    int loops_ = 2;
    float startAngle_ = 0;
    float sweepAngle_ = 360;
};

// One surface of a shape of revolution round the local Y axis: a frustum side from
// (Y0, R0) to (Y1, R1), or a flat ring at Y0 between the radii R0 and R1. Facing is +1 for
// sides whose normals point away from the axis and rings that face +Y, −1 for the others.
struct TRevolvedPiece {
    bool Ring = false;
    float Y0 = 0, R0 = 0, Y1 = 0, R1 = 0;
    float Facing = 1;
};

// What the annulus and the arrow line share: shapes of revolution round the local Y axis
// made of frustum sides and flat rings, drawn with GLU quadrics and hit by rays piece by piece.
class TGLRevolvedShape : public TGLCylinderBase {
public:
    using TGLCylinderBase::TGLCylinderBase;

    // The surfaces the shape draws, from its settings.
    virtual std::vector<TRevolvedPiece> Pieces() const = 0;

    // The box round the origin holding every piece.
    TVector UnscaledHalfExtents() const override;
    // The nearest hit on any piece, with its outward normal.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // Through the connectivity of every piece cut into at least 5 slices: a shape whose
    // pieces meet is closed, so holes stay open.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
};

// The surfaces of an annulus: its two walls and its two end rings.
enum TAnnulusPart : uint8_t { anInnerSides, anOuterSides, anBottom, anTop };
using TAnnulusParts = TEnumSet<TAnnulusPart, uint8_t>;

// A thick-walled tube along the local Y axis from −Height/2 to Height/2: the outer wall from
// BottomRadius to TopRadius, the inner wall from BottomInnerRadius to TopInnerRadius, and the
// two rings that close it.
class TGLAnnulus : public TGLRevolvedShape {
public:
    using TGLRevolvedShape::TGLRevolvedShape;

    float TopRadius() const { return topRadius_; }
    void SetTopRadius(float value);
    float BottomInnerRadius() const { return bottomInnerRadius_; }
    void SetBottomInnerRadius(float value);
    float TopInnerRadius() const { return topInnerRadius_; }
    void SetTopInnerRadius(float value);
    TAnnulusParts Parts() const { return parts_; }
    void SetParts(TAnnulusParts value);

    std::vector<TRevolvedPiece> Pieces() const override;
    void Assign(const TPersistent* source) override;

protected:
    float ShapeTopRadius() const override { return topRadius_; }

private:
    float topRadius_ = 0.5f;
    float bottomInnerRadius_ = 0.3f;
    float topInnerRadius_ = 0.3f;
    TAnnulusParts parts_{anInnerSides, anOuterSides, anBottom, anTop};
};

// The pieces of an arrow line: the shaft and the two heads.
enum TArrowLinePart : uint8_t { alLine, alTopArrow, alBottomArrow };
using TArrowLineParts = TEnumSet<TArrowLinePart, uint8_t>;

// An arrow along the local Y axis, Height long and centred on the origin: a shaft of radius
// BottomRadius with a cone head at the top, the bottom or both. The heads take their
// heights out of the overall length.
class TGLArrowLine : public TGLRevolvedShape {
public:
    explicit TGLArrowLine(TComponent* owner);

    float TopArrowHeadRadius() const { return topArrowHeadRadius_; }
    void SetTopArrowHeadRadius(float value);
    float TopArrowHeadHeight() const { return topArrowHeadHeight_; }
    void SetTopArrowHeadHeight(float value);
    float BottomArrowHeadRadius() const { return bottomArrowHeadRadius_; }
    void SetBottomArrowHeadRadius(float value);
    float BottomArrowHeadHeight() const { return bottomArrowHeadHeight_; }
    void SetBottomArrowHeadHeight(float value);
    TArrowLineParts Parts() const { return parts_; }
    void SetParts(TArrowLineParts value);

    std::vector<TRevolvedPiece> Pieces() const override;
    void Assign(const TPersistent* source) override;

protected:
    // The shaft, between the heads.
    void HeightSpan(float& bottom, float& top) const override;

private:
    float topArrowHeadRadius_ = 0.2f;
    float topArrowHeadHeight_ = 0.5f;
    float bottomArrowHeadRadius_ = 0.2f;
    float bottomArrowHeadHeight_ = 0.5f;
    TArrowLineParts parts_{alLine, alTopArrow};
};

// A torus round the local Z axis: a tube of MinorRadius whose centre runs on a circle of
// MajorRadius in the XY plane, optionally cut to the ring angles StartAngle … StopAngle
// (degrees from +X towards +Y; the cut ends stay open).
class TGLTorus : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;

    float MajorRadius() const { return majorRadius_; }
    void SetMajorRadius(float value);
    float MinorRadius() const { return minorRadius_; }
    void SetMinorRadius(float value);
    // Subdivisions round the ring and round the tube; values < 3 are ignored.
    int Rings() const { return rings_; }
    void SetRings(int value);
    int Sides() const { return sides_; }
    void SetSides(int value);
    float StartAngle() const { return startAngle_; }
    void SetStartAngle(float value);
    float StopAngle() const { return stopAngle_; }
    void SetStopAngle(float value);

    // One triangle strip per step round the tube, wound counter-clockwise seen from outside,
    // with unit normals and (ring, tube) fractions as texture coordinates.
    TPrimitiveGeometry Geometry() const;

    TVector UnscaledHalfExtents() const override;
    // The nearest hit of the ray on the tube surface, from the real roots of the ray's
    // quartic, within the ring angles.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // Through the connectivity of the drawn triangles; a cut torus has open ends.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    float majorRadius_ = 0.4f;
    float minorRadius_ = 0.1f;
    int rings_ = 25;
    int sides_ = 15;
    float startAngle_ = 0;
    float stopAngle_ = 360;
};

// The sides of a flat polygon: the one facing +Z and the one facing −Z.
enum TPolygonPart : uint8_t { ppTop, ppBottom };
using TPolygonParts = TEnumSet<TPolygonPart, uint8_t>;

// A flat polygon in the local XY plane through its nodes, concave outlines included, filled
// by GLU's tessellator; optionally the outline is the spline through the nodes. The top
// faces +Z, the bottom −Z; texture coordinates are the x and y of each vertex. Owns its
// node list; changing a node rebuilds the shape.
class TGLPolygon : public TGLSceneObject {
public:
    explicit TGLPolygon(TComponent* owner);
    ~TGLPolygon() override;

    TGLNodes* Nodes() const { return nodes_.get(); }
    void AddNode(float x, float y);
    TPolygonParts Parts() const { return parts_; }
    void SetParts(TPolygonParts value);
    // Outline points per node-to-node span of the spline; 1 joins the nodes straight.
    // Values < 1 are ignored.
    int Division() const { return division_; }
    void SetDivision(int value);

    // Triangles of the filled outline: one block per drawn side.
    TPrimitiveGeometry Geometry() const;

    TVector UnscaledHalfExtents() const override;
    // A hit inside the filled outline; the normal faces the side the ray comes from.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // The outline, seen from either side.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    // A change of the node list is a change of structure.
    void SignalChange(TObject* Sender) override;
    void Assign(const TPersistent* source) override;

private:
    // The tessellated triangles of the top side, counter-clockwise seen from +Z.
    std::vector<TAffineVector> Triangles() const;

    std::unique_ptr<TGLNodes> nodes_;
    TPolygonParts parts_{ppTop, ppBottom};
    int division_ = 1;
};

} // namespace vornek
