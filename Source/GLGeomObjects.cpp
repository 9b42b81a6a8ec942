/*
 * Implements simple solids and flat sheets as scene objects that can be drawn, measured, hit by a
 * ray or outlined as a silhouette. Cones, cylinders and disks draw through GLU quadrics; the
 * frustrum, torus and polygon build primitive batches and emit them. The annulus and arrow line
 * only list revolved pieces, which TGLRevolvedShape draws, measures, intersects and outlines. The
 * ray tests here first bring the ray into the object's own frame. Drawing, hit test and outline
 * describe one surface separately in several classes, so a change to one has to be carried into
 * the others.
 */
#include "GLGeomObjects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Base/Polynomials.h"
#include "Base/StoreChanged.h"
#include "Base/VectorLists.h"
#include "Base/VectorGeometry.h"
#include "GLConnectivity.h"
#include "GLSilhouette.h"

namespace vornek {

namespace {

// Registration is a side effect of static initialisation; the constant exists to make the lambda
// run.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLCone>("TGLCone");
    RegisterSceneObjectClass<TGLCylinder>("TGLCylinder");
    RegisterSceneObjectClass<TGLFrustrum>("TGLFrustrum");
    RegisterSceneObjectClass<TGLDisk>("TGLDisk");
    RegisterSceneObjectClass<TGLAnnulus>("TGLAnnulus");
    RegisterSceneObjectClass<TGLArrowLine>("TGLArrowLine");
    RegisterSceneObjectClass<TGLTorus>("TGLTorus");
    RegisterSceneObjectClass<TGLPolygon>("TGLPolygon");
    return true;
}();

// A GLU quadric for the duration of one drawing.
class TQuadric {
public:
    // gluNewQuadric returns null when memory runs out, so the drawing methods test Get() before
    // using it.
    TQuadric() : quadric_(gluNewQuadric()) {}
    ~TQuadric()
    {
        if (quadric_)
            gluDeleteQuadric(quadric_);
    }
    // A copy would delete the same quadric twice.
    TQuadric(const TQuadric&) = delete;
    TQuadric& operator=(const TQuadric&) = delete;
    GLUquadric* Get() const { return quadric_; }

private:
    GLUquadric* quadric_;
};

} // namespace

// TGLCylinderBase

void TGLCylinderBase::SetBottomRadius(float value)
{
    StoreAndSignalStructure(*this, bottomRadius_, value);
}

void TGLCylinderBase::SetHeight(float value)
{
    StoreAndSignalStructure(*this, height_, value);
}

void TGLCylinderBase::SetSlices(int value)
{
    StoreAndSignalStructure(*this, slices_, value);
}

void TGLCylinderBase::SetStacks(int value)
{
    StoreAndSignalStructure(*this, stacks_, value);
}

void TGLCylinderBase::SetLoops(int value)
{
    // gluDisk needs at least one loop, so zero and negative values are dropped without a signal.
    if (value > 0 && StoreChanged(loops_, value))
        SignalStructureChange();
}

// The span is centred on the origin: a height of 2 runs from -1 to 1. TGLCylinder and TGLArrowLine
// supply their own spans.
void TGLCylinderBase::HeightSpan(float& bottom, float& top) const
{
    bottom = -height_ * 0.5f;
    top = height_ * 0.5f;
}

// Builds a mesh of one side quad per slice plus the two end discs, then has the connectivity add
// the outline for the given parameters. The faces refer to shared vertex indices, so neighbouring
// faces meet in common edges.
std::unique_ptr<TGLSilhouette> TGLCylinderBase::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    const int slices = std::max(slices_, 5);
    float bottom, top;
    HeightSpan(bottom, top);
    TConnectivity shape;
    // A ring of radius 0 is one point: the slices meet there. Point k lies where the drawn
    // quadric has its slice k: GLU's (r sin a, r cos a) turned from +Z up to +Y is
    // (r sin a, y, -r cos a), which runs clockwise seen from above; an odd count is not
    // symmetric, so the outline must use the same points as the drawing.
    auto ring = [&](float radius, float y) {
        std::vector<int> ids;
        for (int k = 0; k < slices; ++k) {
            const TAffineVector p = RingPoint(k, slices, {0, 0, -1}, {1, 0, 0}, radius);
            // For radius 0 only the first vertex is created and its index repeated. A cone's tip
            // with 8 slices therefore gives eight equal indices, and its side quads shrink to
            // triangles.
            ids.push_back(radius == 0 && k > 0 ? ids[0] : shape.AddVertex({p[0], y, p[2]}));
        }
        return ids;
    };
    const std::vector<int> lower = ring(bottomRadius_, bottom), upper = ring(ShapeTopRadius(), top);
    // The ring runs clockwise seen from above, so each side quad goes from the next point
    // back to this one to face outwards.
    for (int k = 0; k < slices; ++k) {
        // The last slice wraps round to the first point: with 8 slices, k = 7 joins points 7 and 0
        // and closes the side.
        const int next = (k + 1) % slices;
        shape.AddFace({lower[static_cast<size_t>(next)], lower[static_cast<size_t>(k)],
                       upper[static_cast<size_t>(k)], upper[static_cast<size_t>(next)]});
    }
    // The discs face down and up; one that is a point adds nothing.
    shape.AddFace(lower.data(), slices);
    // Clockwise from above is the right order for the lower disc, seen from below; the upper one
    // needs the reverse. The temporary vector lives until AddFace has returned.
    shape.AddFace(std::vector<int>(upper.rbegin(), upper.rend()).data(), slices);
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    shape.AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

void TGLCylinderBase::Assign(const TPersistent* source)
{
    // The fields are copied directly, not through the setters, so no signal goes out for each one.
    // A source of another class skips the copy and is left to the base Assign.
    if (const auto* src = dynamic_cast<const TGLCylinderBase*>(source)) {
        bottomRadius_ = src->bottomRadius_;
        slices_ = src->slices_;
        stacks_ = src->stacks_;
        loops_ = src->loops_;
        height_ = src->height_;
    }
    TGLQuadricObject::Assign(source);
}

// TGLCone

void TGLCone::SetParts(TConeParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

TVector TGLCone::UnscaledHalfExtents() const
{
    // A radius may be negative, while an extent must not be.
    const float r = std::fabs(BottomRadius());
    return {r, Height() * 0.5f, r, 0};
}

void TGLCone::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    TQuadric quadric;
    GLUquadric* q = quadric.Get();
    if (!q)
        return;
    glPushMatrix();
    SetupQuadricParams(q);
    // The quadric's +Z axis becomes the object's +Y axis.
    glRotated(-90, 1, 0, 0);
    // Matrix calls reach the vertices in reverse order: the quadric, which runs from z = 0 to z =
    // Height, is first moved down by half its height and then turned upright. With height 2 the
    // base lands at y = -1 and the tip at y = 1.
    glTranslatef(0, 0, -Height() * 0.5f);
    if (parts_.Contains(coSides))
        gluCylinder(q, BottomRadius(), 0, Height(), Slices(), Stacks());
    if (parts_.Contains(coBottom)) {
        // The base has to face down, away from the tip. The inverted orientation stays set on the
        // quadric, which is why the sides are drawn before it.
        SetInvertedQuadricOrientation(q);
        gluDisk(q, 0, BottomRadius(), Slices(), Loops());
    }
    glPopMatrix();
}

void TGLCone::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCone*>(source))
        parts_ = src->parts_;
    TGLCylinderBase::Assign(source);
}

// TGLCylinder

void TGLCylinder::SetTopRadius(float value)
{
    StoreAndSignalStructure(*this, topRadius_, value);
}

void TGLCylinder::SetParts(TCylinderParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

void TGLCylinder::SetAlignment(TCylinderAlignment value)
{
    StoreAndSignalStructure(*this, alignment_, value);
}

TVector TGLCylinder::UnscaledHalfExtents() const
{
    const float r = std::max(std::fabs(topRadius_), std::fabs(BottomRadius()));
    return {r, Height() * 0.5f, r, 0};
}

void TGLCylinder::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    TQuadric quadric;
    GLUquadric* q = quadric.Get();
    if (!q)
        return;
    const float h = Height();
    glPushMatrix();
    SetupQuadricParams(q);
    glRotatef(-90, 1, 0, 0);
    // Places the quadric's range 0 to h along the axis. With h = 2, caCenter covers -1 to 1, caTop
    // -2 to 0 and caBottom 0 to 2. HeightSpan must give the same ranges, because RayHit and the
    // silhouette take theirs from it.
    switch (alignment_) {
    case caCenter:
        glTranslatef(0, 0, -h * 0.5f);
        break;
    case caTop:
        glTranslatef(0, 0, -h);
        break;
    case caBottom:
        break;
    }
    if (parts_.Contains(cySides))
        gluCylinder(q, BottomRadius(), topRadius_, h, Slices(), Stacks());
    if (parts_.Contains(cyTop)) {
        // The inner push confines the move to the top disk, so the bottom disk is still drawn at
        // the quadric's z = 0.
        glPushMatrix();
        glTranslatef(0, 0, h);
        gluDisk(q, 0, topRadius_, Slices(), Loops());
        glPopMatrix();
    }
    if (parts_.Contains(cyBottom)) {
        // Comes last because the orientation persists: sides and top need the one chosen by
        // SetupQuadricParams, the bottom its opposite.
        SetInvertedQuadricOrientation(q);
        gluDisk(q, 0, BottomRadius(), Slices(), Loops());
    }
    glPopMatrix();
}

void TGLCylinder::HeightSpan(float& bottom, float& top) const
{
    const float h = Height();
    bottom = -h * 0.5f;
    top = h * 0.5f;
    if (alignment_ == caTop) {
        top = 0;
        bottom = -h;
    } else if (alignment_ == caBottom) {
        top = h;
        bottom = 0;
    }
}

// Tests the two end disks and the side in the object's frame and keeps the hit with the smallest
// ray parameter. Parts that are switched off cannot be hit, so a ray may enter through an open end
// and meet the wall from inside. Either output pointer may be null.
bool TGLCylinder::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                         TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    const TVector& s = ray.Start;
    const TVector& v = ray.Vector;
    const float h = Height();
    float bottom, top;
    HeightSpan(bottom, top);

    // The nearest of the hits found below wins.
    double best = std::numeric_limits<double>::infinity();
    TVector bestPoint{}, bestNormal{};
    auto consider = [&](double t, const TVector& point, const TVector& normal) {
        if (t < best) {
            best = t;
            bestPoint = point;
            bestNormal = normal;
        }
    };
    auto disk = [&](TCylinderPart part, float y, float radius, float t, float normalY) {
        // Written as !(t > 0) so that a NaN parameter is refused along with zero and negative
        // ones.
        if (!(t > 0) || !parts_.Contains(part))
            return;
        const float x = s[0] + t * v[0], z = s[2] + t * v[2];
        if (x * x + z * z <= radius * radius)
            consider(t, {x, y, z, 1}, {0, normalY, 0, 0});
    };

    double tMin, tMax;
    if (v[1] != 0) {
        // The two parameters at which the ray crosses the end planes bound the stretch where it is
        // within the height. From y = 3 with direction -1 and a span of -1 to 1 they are 2 and 4.
        // They limit the side test even when the disks are switched off.
        const float k = 1 / v[1];
        const float tTop = (top - s[1]) * k, tBottom = (bottom - s[1]) * k;
        disk(cyTop, top, topRadius_, tTop, 1);
        disk(cyBottom, bottom, BottomRadius(), tBottom, -1);
        tMin = std::min(tTop, tBottom);
        tMax = std::max(tTop, tBottom);
    } else {
        // A level ray never crosses the end planes. Outside the span it misses the cylinder
        // altogether; inside it, the side test needs no limits from the height.
        if (!(bottom <= s[1] && s[1] <= top))
            return false;
        tMin = -std::numeric_limits<double>::infinity();
        tMax = std::numeric_limits<double>::infinity();
    }

    if (parts_.Contains(cySides)) {
        // The side's radius runs linearly from BottomRadius at the bottom to TopRadius at
        // the top: r(y) = r0 + slope·y. The hit solves x² + z² = r(y)² along the ray.
        const double slope = h != 0 ? (static_cast<double>(topRadius_) - BottomRadius()) / h : 0.0;
        // r0 is the side's radius carried on to y = 0. Radius 2 at y = -1 and 1 at y = 1 give a
        // slope of -0.5 and r0 = 2 - 0.5 = 1.5.
        const double r0 = BottomRadius() - slope * bottom;
        const double sx = s[0], sy = s[1], sz = s[2], vx = v[0], vy = v[1], vz = v[2];
        const double rs = r0 + slope * sy;
        // For radius 1 and a ray from (3, 0, 0) along -X the slope is 0 and c2, c1, c0 are 1, -6
        // and 8. The roots are 2 and 4, and t = 2 gives the near point (1, 0, 0).
        const double c2 = vx * vx + vz * vz - slope * slope * vy * vy;
        const double c1 = 2 * (sx * vx + sz * vz - rs * slope * vy);
        const double c0 = sx * sx + sz * sz - rs * rs;
        for (double t : SolveQuadratic(c2, c1, c0)) {
            // Passes over roots behind the start or beyond the height. The loop stops at the first
            // root that remains, so finding the nearest side hit depends on the roots coming in
            // ascending order.
            if (t < 0 || t < tMin || t >= tMax)
                continue;
            const TVector p{static_cast<float>(sx + t * vx), static_cast<float>(sy + t * vy),
                            static_cast<float>(sz + t * vz), 1};
            const float radiusAtP = static_cast<float>(r0 + slope * p[1]);
            // This is the gradient direction of x² + z² - r(y)². A side that narrows upwards has a
            // negative slope, so its normal leans up. It is not scaled to unit length: on a
            // straight side its length is the radius.
            consider(t, p, {p[0], -radiusAtP * static_cast<float>(slope), p[2], 0});
            break;
        }
    }

    if (std::isinf(best))
        return false;
    // The point carries a fourth component of 1 and so takes the matrix's translation; the normal
    // carries 0 and is only turned and scaled.
    if (intersectPoint)
        *intersectPoint = V4Transform(bestPoint, AbsoluteMatrix());
    if (intersectNormal)
        *intersectNormal = V4Transform(bestNormal, AbsoluteMatrix());
    return true;
}

void TGLCylinder::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCylinder*>(source)) {
        parts_ = src->parts_;
        topRadius_ = src->topRadius_;
    }
    TGLCylinderBase::Assign(source);
}

// TGLFrustrum

TGLFrustrum::TGLFrustrum(TComponent* owner) : TGLSceneObject(owner) {}

// Together with SetHeight this keeps height_ from exceeding apexHeight_, which Geometry needs to
// get a top of non-negative size. Negative values are ignored.
void TGLFrustrum::SetApexHeight(float value)
{
    if (value < 0 || !StoreChanged(apexHeight_, value))
        return;
    // Lowering the apex below the cut takes the cut down with it: with height 0.5, an apex of 0.3
    // sets both to 0.3, a full pyramid.
    if (apexHeight_ < height_)
        height_ = apexHeight_;
    SignalStructureChange();
}

void TGLFrustrum::SetBaseDepth(float value)
{
    if (value >= 0 && StoreChanged(baseDepth_, value))
        SignalStructureChange();
}

void TGLFrustrum::SetBaseWidth(float value)
{
    if (value >= 0 && StoreChanged(baseWidth_, value))
        SignalStructureChange();
}

void TGLFrustrum::SetHeight(float value)
{
    if (value < 0 || !StoreChanged(height_, value))
        return;
    // The opposite case: raising the cut above the apex lifts the apex. With apex 1, a height of 2
    // sets both to 2.
    if (height_ > apexHeight_)
        apexHeight_ = height_;
    SignalStructureChange();
}

void TGLFrustrum::SetParts(TFrustrumParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

void TGLFrustrum::SetNormalDirection(TNormalDirection value)
{
    StoreAndSignalStructure(*this, normalDirection_, value);
}

// Builds one batch of quads for the enabled faces, with the base at y = 0 and the cut at y =
// height_. The last three numbers of each corner are its position.
TPrimitiveGeometry TGLFrustrum::Geometry() const
{
    const float hw = baseWidth_ * 0.5f, hd = baseDepth_ * 0.5f;
    const float a = apexHeight_, h = height_;
    // A pyramid of height 0 is flat: its top shrinks to the apex point like any full pyramid's.
    const float tw = a > 0 ? (a - h) * hw / a : 0.0f;
    // The top half-sizes shrink linearly towards the apex: with apex 1, height 0.5 and a base
    // half-depth of 0.5, td is 0.5 · 0.5 / 1 = 0.25.
    const float td = a > 0 ? (a - h) * hd / a : 0.0f;
    // Turns the normals inward for an inside direction; the corner order given below stays the
    // same.
    const float n = normalDirection_ == ndOutside ? 1.0f : -1.0f;
    TPrimitiveBatch quads{GL_QUADS, true, true, {}};
    float s, c;
    if (parts_.Contains(fpFront) || parts_.Contains(fpBack)) {
        // The slope's angle gives the normal directly. With apex 1 and half-depth 0.5 the angle is
        // about 63.4 degrees, s about 0.894 and c about 0.447; (0, c, s) is perpendicular to the
        // edge direction (0, 1, -0.5).
        SinAndCos(std::atan(a / hd), s, c);
        if (parts_.Contains(fpFront))
            AddFace(quads, {0, n * c, n * s}, {{1, 1, tw, h, td}, {0, 1, -tw, h, td}, {0, 0, -hw, 0, hd}, {1, 0, hw, 0, hd}});
        if (parts_.Contains(fpBack))
            AddFace(quads, {0, n * c, -n * s},
                 {{0, 1, tw, h, -td}, {0, 0, hw, 0, -hd}, {1, 0, -hw, 0, -hd}, {1, 1, -tw, h, -td}});
    }
    if (parts_.Contains(fpLeft) || parts_.Contains(fpRight)) {
        // The left and right faces lean along X, so their angle comes from the half-width.
        SinAndCos(std::atan(a / hw), s, c);
        if (parts_.Contains(fpLeft))
            AddFace(quads, {-n * s, n * c, 0},
                 {{1, 1, -tw, h, td}, {0, 1, -tw, h, -td}, {0, 0, -hw, 0, -hd}, {1, 0, -hw, 0, hd}});
        if (parts_.Contains(fpRight))
            AddFace(quads, {n * s, n * c, 0}, {{0, 1, tw, h, td}, {0, 0, hw, 0, hd}, {1, 0, hw, 0, -hd}, {1, 1, tw, h, -td}});
    }
    // A full pyramid has height_ equal to apexHeight_ and ends in a point, so no top face is made.
    if (parts_.Contains(fpTop) && h < a)
        AddFace(quads, {0, n, 0}, {{0, 1, -tw, h, -td}, {0, 0, -tw, h, td}, {1, 0, tw, h, td}, {1, 1, tw, h, -td}});
    if (parts_.Contains(fpBottom))
        AddFace(quads, {0, -n, 0}, {{0, 0, -hw, 0, -hd}, {1, 0, hw, 0, -hd}, {1, 1, hw, 0, hd}, {0, 1, -hw, 0, hd}});
    return {quads};
}

void TGLFrustrum::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

// The base sits at y = 0, not the middle, so a box centred on the origin must reach the full
// height upwards.
TVector TGLFrustrum::UnscaledHalfExtents() const { return {baseWidth_ * 0.5f, height_, baseDepth_ * 0.5f, 0}; }

void TGLFrustrum::DefineProperties(TFiler& filer)
{
    TGLSceneObject::DefineProperties(filer);
    // The sizes count as data to be stored once one of them differs from 1, 1, 1 and 0.5.
    const bool hasData = apexHeight_ != 1 || baseDepth_ != 1 || baseWidth_ != 1 || height_ != 0.5f;
    DefineFloatsProperty(filer, "FrustrumSize", {&apexHeight_, &baseDepth_, &baseWidth_, &height_}, hasData);
}

void TGLFrustrum::Assign(const TPersistent* source)
{
    // Apex and height are taken over as a pair that already fits together, without passing through
    // the setters, which adjust one by the other.
    if (const auto* src = dynamic_cast<const TGLFrustrum*>(source)) {
        apexHeight_ = src->apexHeight_;
        baseDepth_ = src->baseDepth_;
        baseWidth_ = src->baseWidth_;
        height_ = src->height_;
        parts_ = src->parts_;
        normalDirection_ = src->normalDirection_;
    }
    TGLSceneObject::Assign(source);
}

namespace {

// The nearest of the hits offered, in the object's own frame.
struct TNearestHit {
    // Infinity stands for no hit yet, so any finite parameter beats it and Found needs no separate
    // flag.
    double T = std::numeric_limits<double>::infinity();
    TAffineVector Point{};
    TAffineVector Normal{};

    void Consider(double t, const TAffineVector& point, const TAffineVector& normal)
    {
        // Hits behind the ray's start are refused, and of two hits at the same distance the one
        // offered first stays. NaN fails both comparisons.
        if (t >= 0 && t < T) {
            T = t;
            Point = point;
            Normal = normal;
        }
    }
    bool Found() const { return !std::isinf(T); }
};

TAffineVector PointOnRay(const TLocalRay& ray, double t)
{
    // Adds in double and narrows only the result, which loses less precision for distant starts.
    return {static_cast<float>(ray.Start[0] + t * ray.Vector[0]), static_cast<float>(ray.Start[1] + t * ray.Vector[1]),
            static_cast<float>(ray.Start[2] + t * ray.Vector[2])};
}

// Where the ray meets the plane through the origin perpendicular to the given axis (0, 1 or
// 2); false when it runs parallel to it.
bool RayPlaneParameter(const TLocalRay& ray, size_t axis, float offset, double& t)
{
    // The plane lies at offset along the axis. The parameter may come out negative, meaning the
    // plane is behind the start; rejecting that is left to the caller.
    if (ray.Vector[axis] == 0)
        return false;
    t = (static_cast<double>(offset) - ray.Start[axis]) / ray.Vector[axis];
    return true;
}

// An angle in degrees brought into [0, 360).
double WrapDegrees(double angle)
{
    // fmod keeps the sign of its argument: -30 stays -30 and becomes 330, while 390 becomes 30.
    const double wrapped = std::fmod(angle, 360.0);
    return wrapped < 0 ? wrapped + 360 : wrapped;
}

// Whether angle lies on the arc from start over sweep degrees (either way round).
bool AngleOnArc(double angle, double start, double sweep)
{
    if (std::fabs(sweep) >= 360)
        return true;
    // A negative sweep is rewritten as the same arc run forwards: from 90 over -60 becomes from 30
    // over 60.
    if (sweep < 0) {
        start += sweep;
        sweep = -sweep;
    }
    // Measuring from the start handles arcs that cross 0: for an arc from 350 over 30, the angle
    // 10 gives -340, which wraps to 20 and lies on the arc.
    return WrapDegrees(angle - start) <= sweep;
}

// Offers the ray's hits on one piece of a shape of revolution round Y.
void HitRevolvedPiece(const TLocalRay& ray, const TRevolvedPiece& piece, TNearestHit& nearest)
{
    // A ring is flat at height Y0 between the radii R0 and R1, given in either order; Y1 is not
    // used for it.
    if (piece.Ring) {
        double t;
        if (!RayPlaneParameter(ray, 1, piece.Y0, t))
            return;
        const TAffineVector p = PointOnRay(ray, t);
        const float r2 = p[0] * p[0] + p[2] * p[2];
        // The comparison is made on squares, which spares the square root; both edges belong to
        // the ring.
        const float lo = std::min(piece.R0, piece.R1), hi = std::max(piece.R0, piece.R1);
        if (r2 >= lo * lo && r2 <= hi * hi)
            nearest.Consider(t, {p[0], piece.Y0, p[2]}, {0, piece.Facing, 0});
        return;
    }
    // A side with no height has no surface to hit, and the division for k below needs the two
    // heights to differ.
    if (!(piece.Y1 > piece.Y0))
        return;
    // The radius runs linearly with y, r(y) = R0 + k·(y − Y0); along the ray it is A + B·t,
    // and the hit solves x² + z² = (A + B·t)² on the nappe where A + B·t ≥ 0.
    const double k = (static_cast<double>(piece.R1) - piece.R0) / (static_cast<double>(piece.Y1) - piece.Y0);
    const double sx = ray.Start[0], sy = ray.Start[1], sz = ray.Start[2];
    const double vx = ray.Vector[0], vy = ray.Vector[1], vz = ray.Vector[2];
    const double A = piece.R0 + k * (sy - piece.Y0), B = k * vy;
    // Take R0 = 1 at y = 0, R1 = 0 at y = 1 and a ray from (2, 0.5, 0) along -X: k = -1, A = 0.5,
    // B = 0. The coefficients are 1, -4 and 3.75 and the roots 1.5 and 2.5; the nearer gives the
    // point (0.5, 0.5, 0).
    const TRealRoots roots =
        SolveQuadratic(vx * vx + vz * vz - B * B, 2 * (sx * vx + sz * vz - A * B), sx * sx + sz * sz - A * A);
    for (double t : roots) {
        const double y = sy + t * vy, radius = A + B * t;
        // Squaring the radius also admits the mirrored cone beyond the tip, where the radius is
        // negative; those roots are dropped together with hits behind the start or outside the
        // piece's heights.
        if (t < 0 || radius < 0 || y < piece.Y0 || y > piece.Y1)
            continue;
        const TAffineVector p = PointOnRay(ray, t);
        // Perpendicular to the slanted side and away from the axis. In the example above it is
        // (0.5, 0.5, 0) before scaling; Facing then turns it towards the axis for inner walls.
        const TAffineVector normal = V3Normalize({p[0], static_cast<float>(-radius * k), p[2]});
        nearest.Consider(t, p, V3Scale(normal, piece.Facing));
    }
}

} // namespace

// TGLDisk

void TGLDisk::SetInnerRadius(float value)
{
    StoreAndSignalStructure(*this, innerRadius_, value);
}

void TGLDisk::SetOuterRadius(float value)
{
    StoreAndSignalStructure(*this, outerRadius_, value);
}

void TGLDisk::SetSlices(int value)
{
    // GLU disks need at least one loop and a positive slice count, so smaller values leave the old
    // one in place.
    if (value >= 1)
        StoreAndSignalStructure(*this, slices_, value);
}

void TGLDisk::SetLoops(int value)
{
    if (value >= 1)
        StoreAndSignalStructure(*this, loops_, value);
}

void TGLDisk::SetStartAngle(float value)
{
    StoreAndSignalStructure(*this, startAngle_, value);
}

void TGLDisk::SetSweepAngle(float value)
{
    StoreAndSignalStructure(*this, sweepAngle_, value);
}

TVector TGLDisk::UnscaledHalfExtents() const
{
    // Either radius may be the larger one, and either may be negative. The disk is flat in its XY
    // plane, so the Z extent is 0.
    const float r = std::max(std::fabs(innerRadius_), std::fabs(outerRadius_));
    return {r, r, 0, 0};
}

// Meets the ray with the plane z = 0, then checks the distance from the centre and finally the
// angle. The normal depends on the object's normal direction alone, not on the side the ray comes
// from.
bool TGLDisk::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                     TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    double t;
    if (!RayPlaneParameter(ray, 2, 0, t) || t < 0)
        return false;
    const TAffineVector p = PointOnRay(ray, t);
    const float r2 = p[0] * p[0] + p[1] * p[1];
    // Taking absolute values and sorting lets the inner and outer radius be given in either order
    // or with a negative sign.
    const float lo = std::min(std::fabs(innerRadius_), std::fabs(outerRadius_));
    const float hi = std::max(std::fabs(innerRadius_), std::fabs(outerRadius_));
    if (r2 < lo * lo || r2 > hi * hi)
        return false;
    // GLU's partial disk measures its angles from +Y towards +X.
    if (!AngleOnArc(RadiansToDegrees(std::atan2(p[0], p[1])), startAngle_, sweepAngle_))
        return false;
    const float facing = NormalDirection() == ndOutside ? 1.0f : -1.0f;
    return ReportLocalHit(*this, {p[0], p[1], 0}, {0, 0, facing}, intersectPoint, intersectNormal);
}

// Cuts the disk into two triangles per slice and passes them as a sheet, an open surface without
// thickness. At least 5 slices are used.
std::unique_ptr<TGLSilhouette> TGLDisk::GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const
{
    const int slices = std::max(slices_, 5);
    const bool whole = std::fabs(sweepAngle_) >= 360;
    // GLU's angles run from +Y towards +X, clockwise seen from +Z: the front runs each slice
    // from its later angle back to its earlier one along the outer arc. A whole disk's last
    // slice ends exactly where the first begins, and radius 0 is the centre itself.
    auto point = [&](int k, float radius) -> TAffineVector {
        if (radius == 0)
            return {0, 0, 0};
        // With 8 slices of a whole disk, point 8 becomes point 0, so the seam has identical
        // coordinates instead of ones that differ by rounding.
        const int placed = whole ? k % slices : k;
        float sine, cosine;
        SinAndCos(DegreesToRadians(startAngle_ + sweepAngle_ * static_cast<float>(placed) / static_cast<float>(slices)),
                  sine, cosine);
        return {radius * sine, radius * cosine, 0};
    };
    TAffineVectorList corners;
    for (int k = 0; k < slices; ++k) {
        const TAffineVector o0 = point(k, outerRadius_), o1 = point(k + 1, outerRadius_);
        const TAffineVector i0 = point(k, innerRadius_), i1 = point(k + 1, innerRadius_);
        // The first triangle holds the outer edge, the second the inner one. With an inner radius
        // of 0, i0 and i1 coincide and the second has no area.
        corners.Add(o1, o0, i0);
        corners.Add(o1, i0, i1);
    }
    return SheetSilhouette(corners, silhouetteParameters);
}

void TGLDisk::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    TQuadric quadric;
    GLUquadric* q = quadric.Get();
    if (!q)
        return;
    SetupQuadricParams(q);
    // GLU already lays the disk in the plane z = 0, so unlike the cone and cylinder it needs no
    // turn.
    gluPartialDisk(q, innerRadius_, outerRadius_, slices_, loops_, startAngle_, sweepAngle_);
}

void TGLDisk::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLDisk*>(source)) {
        innerRadius_ = src->innerRadius_;
        outerRadius_ = src->outerRadius_;
        slices_ = src->slices_;
        loops_ = src->loops_;
        startAngle_ = src->startAngle_;
        sweepAngle_ = src->sweepAngle_;
    }
    TGLQuadricObject::Assign(source);
}

// TGLRevolvedShape

TVector TGLRevolvedShape::UnscaledHalfExtents() const
{
    // Takes the largest radius and height over all pieces; a shape whose parts are all switched
    // off keeps extents of 0.
    TVector extents{};
    for (const TRevolvedPiece& piece : Pieces()) {
        const float r = std::max(std::fabs(piece.R0), std::fabs(piece.R1));
        extents[0] = extents[2] = std::max(extents[0], r);
        extents[1] = std::max({extents[1], std::fabs(piece.Y0), std::fabs(piece.Y1)});
    }
    return extents;
}

// Offers the hits of all pieces to one TNearestHit, so the order in which Pieces lists them
// matters only when two hits lie at the same distance.
bool TGLRevolvedShape::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                              TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    TNearestHit nearest;
    for (const TRevolvedPiece& piece : Pieces())
        HitRevolvedPiece(ray, piece, nearest);
    if (!nearest.Found())
        return false;
    // The pieces give the normals for an outside direction, so an inside one turns the winning
    // normal once here.
    if (NormalDirection() == ndInside)
        nearest.Normal = V3Negate(nearest.Normal);
    return ReportLocalHit(*this, nearest.Point, nearest.Normal, intersectPoint, intersectNormal);
}

// Turns each piece into a band of quads round the axis, two triangles per quad, and takes the
// outline of them all together. The pieces come from the same Pieces list as the drawing, so
// switched-off parts cast no outline.
std::unique_ptr<TGLSilhouette> TGLRevolvedShape::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    const int slices = std::max(Slices(), 5);
    // The point at slice k of the circle of the radius at height y; the axis itself for a
    // radius of 0, so that the slices meet there.
    auto point = [slices](int k, float radius, float y) -> TAffineVector {
        if (radius == 0)
            return {0, y, 0};
        // Point k = slices wraps to point 0, so the last quad ends on exactly the coordinates
        // where the first began.
        const TAffineVector p = RingPoint(k % slices, slices, {0, 0, 1}, {1, 0, 0}, radius);
        return {p[0], y, p[2]};
    };
    TAffineVectorList corners;
    for (const TRevolvedPiece& piece : Pieces()) {
        for (int k = 0; k < slices; ++k) {
            // Seen from its facing side, a side runs round its lower circle first and back
            // along the upper one; a ring runs round its outer circle and back along the inner.
            TAffineVector q[4];
            if (piece.Ring) {
                q[0] = point(k, piece.R1, piece.Y0);
                q[1] = point(k + 1, piece.R1, piece.Y0);
                q[2] = point(k + 1, piece.R0, piece.Y0);
                q[3] = point(k, piece.R0, piece.Y0);
            } else {
                q[0] = point(k, piece.R0, piece.Y0);
                q[1] = point(k + 1, piece.R0, piece.Y0);
                q[2] = point(k + 1, piece.R1, piece.Y1);
                q[3] = point(k, piece.R1, piece.Y1);
            }
            // Swapping both pairs reverses the corner order from 0, 1, 2, 3 to 3, 2, 1, 0, which
            // turns the quad's face over without moving it.
            if (piece.Facing < 0) {
                std::swap(q[0], q[3]);
                std::swap(q[1], q[2]);
            }
            // Both triangles share the diagonal from corner 0 to corner 2 and keep the quad's
            // direction. On an end of radius 0 two corners meet and one of the triangles has no
            // area.
            corners.Add(q[0], q[1], q[2]);
            corners.Add(q[0], q[2], q[3]);
        }
    }
    return TrianglesSilhouette(corners, silhouetteParameters);
}

void TGLRevolvedShape::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    TQuadric quadric;
    GLUquadric* q = quadric.Get();
    if (!q)
        return;
    SetupQuadricParams(q);
    for (const TRevolvedPiece& piece : Pieces()) {
        // The orientation stays on the quadric from one piece to the next, so it is set afresh for
        // each.
        if (piece.Facing > 0)
            SetNormalQuadricOrientation(q);
        else
            SetInvertedQuadricOrientation(q);
        glPushMatrix();
        // The quadric's +Z axis becomes the object's +Y axis.
        glRotatef(-90, 1, 0, 0);
        // Applied before the turn, so the move along the quadric's Z raises the piece to its lower
        // height Y0; the matrix is restored before the next piece.
        glTranslatef(0, 0, piece.Y0);
        if (piece.Ring)
            gluDisk(q, piece.R0, piece.R1, Slices(), Loops());
        else
            gluCylinder(q, piece.R0, piece.R1, piece.Y1 - piece.Y0, Slices(), Stacks());
        glPopMatrix();
    }
}

// TGLAnnulus

void TGLAnnulus::SetTopRadius(float value)
{
    StoreAndSignalStructure(*this, topRadius_, value);
}

void TGLAnnulus::SetBottomInnerRadius(float value)
{
    StoreAndSignalStructure(*this, bottomInnerRadius_, value);
}

void TGLAnnulus::SetTopInnerRadius(float value)
{
    StoreAndSignalStructure(*this, topInnerRadius_, value);
}

void TGLAnnulus::SetParts(TAnnulusParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

// Each record reads ring flag, lower height, radius there, upper height, radius there, facing.
// Facing 1 is away from the axis for a side and up for a ring; -1 is the opposite. Inner sides and
// the bottom therefore use -1, as the solid lies on their other side.
std::vector<TRevolvedPiece> TGLAnnulus::Pieces() const
{
    const float bottom = -Height() * 0.5f, top = Height() * 0.5f;
    std::vector<TRevolvedPiece> pieces;
    if (parts_.Contains(anOuterSides))
        pieces.push_back({false, bottom, BottomRadius(), top, topRadius_, 1});
    if (parts_.Contains(anInnerSides))
        pieces.push_back({false, bottom, bottomInnerRadius_, top, topInnerRadius_, -1});
    if (parts_.Contains(anTop))
        pieces.push_back({true, top, topInnerRadius_, top, topRadius_, 1});
    if (parts_.Contains(anBottom))
        pieces.push_back({true, bottom, bottomInnerRadius_, bottom, BottomRadius(), -1});
    return pieces;
}

void TGLAnnulus::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLAnnulus*>(source)) {
        topRadius_ = src->topRadius_;
        bottomInnerRadius_ = src->bottomInnerRadius_;
        topInnerRadius_ = src->topInnerRadius_;
        parts_ = src->parts_;
    }
    TGLCylinderBase::Assign(source);
}

// TGLArrowLine

TGLArrowLine::TGLArrowLine(TComponent* owner) : TGLRevolvedShape(owner) { SetBottomRadius(0.1f); }

void TGLArrowLine::SetTopArrowHeadRadius(float value)
{
    StoreAndSignalStructure(*this, topArrowHeadRadius_, value);
}

void TGLArrowLine::SetTopArrowHeadHeight(float value)
{
    StoreAndSignalStructure(*this, topArrowHeadHeight_, value);
}

void TGLArrowLine::SetBottomArrowHeadRadius(float value)
{
    StoreAndSignalStructure(*this, bottomArrowHeadRadius_, value);
}

void TGLArrowLine::SetBottomArrowHeadHeight(float value)
{
    StoreAndSignalStructure(*this, bottomArrowHeadHeight_, value);
}

void TGLArrowLine::SetParts(TArrowLineParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

// Gives the span of the shaft, not of the whole arrow: each head present takes its height off its
// end. With height 2 and two heads of 0.5 the shaft runs from -0.5 to 0.5.
void TGLArrowLine::HeightSpan(float& bottom, float& top) const
{
    bottom = -Height() * 0.5f;
    top = Height() * 0.5f;
    if (parts_.Contains(alBottomArrow))
        bottom += bottomArrowHeadHeight_;
    if (parts_.Contains(alTopArrow))
        top -= topArrowHeadHeight_;
}

// Lists the shaft, the cones of the heads and the flat pieces that close them, so that the arrow
// has no gaps whichever parts are on. The heads fill the room HeightSpan leaves between the shaft
// and the ends at plus and minus half the height.
std::vector<TRevolvedPiece> TGLArrowLine::Pieces() const
{
    const float end = Height() * 0.5f;
    float bottom, top;
    HeightSpan(bottom, top);
    const bool line = parts_.Contains(alLine);
    // Without the shaft the back of a head must be closed right to the axis, so the inner radius
    // of its ring becomes 0.
    const float shaft = line ? BottomRadius() : 0.0f;
    std::vector<TRevolvedPiece> pieces;
    if (line) {
        pieces.push_back({false, bottom, shaft, top, shaft, 1});
        // An end without a head is closed by a disk.
        if (!parts_.Contains(alBottomArrow))
            pieces.push_back({true, bottom, 0, bottom, shaft, -1});
        if (!parts_.Contains(alTopArrow))
            pieces.push_back({true, top, 0, top, shaft, 1});
    }
    if (parts_.Contains(alTopArrow)) {
        // The head narrows from its full radius at the shaft's end to a point at the top of the
        // arrow.
        pieces.push_back({false, top, topArrowHeadRadius_, end, 0, 1});
        // The back of the top head looks down along the shaft; its inner edge meets the shaft's
        // surface.
        pieces.push_back({true, top, shaft, top, topArrowHeadRadius_, -1});
    }
    if (parts_.Contains(alBottomArrow)) {
        // Mirrors the top head: the point is the lower end of the piece and the full radius its
        // upper, since Y0 must be the lower height. The back then faces up.
        pieces.push_back({false, -end, 0, bottom, bottomArrowHeadRadius_, 1});
        pieces.push_back({true, bottom, shaft, bottom, bottomArrowHeadRadius_, 1});
    }
    return pieces;
}

void TGLArrowLine::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLArrowLine*>(source)) {
        topArrowHeadRadius_ = src->topArrowHeadRadius_;
        topArrowHeadHeight_ = src->topArrowHeadHeight_;
        bottomArrowHeadRadius_ = src->bottomArrowHeadRadius_;
        bottomArrowHeadHeight_ = src->bottomArrowHeadHeight_;
        parts_ = src->parts_;
    }
    TGLCylinderBase::Assign(source);
}

// TGLTorus

void TGLTorus::SetMajorRadius(float value)
{
    StoreAndSignalStructure(*this, majorRadius_, value);
}

void TGLTorus::SetMinorRadius(float value)
{
    StoreAndSignalStructure(*this, minorRadius_, value);
}

void TGLTorus::SetRings(int value)
{
    // A ring of fewer than 3 steps encloses no area, so smaller values are ignored.
    if (value >= 3)
        StoreAndSignalStructure(*this, rings_, value);
}

void TGLTorus::SetSides(int value)
{
    if (value >= 3)
        StoreAndSignalStructure(*this, sides_, value);
}

void TGLTorus::SetStartAngle(float value)
{
    StoreAndSignalStructure(*this, startAngle_, value);
}

void TGLTorus::SetStopAngle(float value)
{
    StoreAndSignalStructure(*this, stopAngle_, value);
}

// Builds one triangle strip along the ring direction for each step round the tube. The torus lies
// in the XY plane with its axis along Z, and angles run from +X towards +Y. Drawing and silhouette
// both use this geometry, so they agree corner for corner.
TPrimitiveGeometry TGLTorus::Geometry() const
{
    // Drawn from the lower angle up whichever way round the two are given, so that the
    // strips stay wound outward.
    const float start = DegreesToRadians(std::min(startAngle_, stopAngle_));
    const float stop = DegreesToRadians(std::max(startAngle_, stopAngle_));
    const float R = majorRadius_, r = minorRadius_;
    TPrimitiveGeometry geometry;
    geometry.reserve(static_cast<size_t>(sides_));
    // Where a whole turn closes, the last ring and the last side take the positions of the
    // first ones bit for bit, so that the surface is closed at its seams.
    const bool wholeTurn = std::fabs(stopAngle_ - startAngle_) >= 360;
    // The point and normal at ring step ring and tube step side.
    auto vertex = [&](int ring, int side) -> TPrimitiveVertex {
        // Texture coordinates use the unwrapped step, so the seam reaches 1 although its position
        // is that of step 0; wrapping them as well would run the whole texture backwards across
        // the last step.
        const float u = static_cast<float>(ring) / static_cast<float>(rings_);
        const float v = static_cast<float>(side) / static_cast<float>(sides_);
        // Only a whole turn may wrap. On a partial arc the last ring is a separate open end and
        // keeps its own angle.
        const int placedRing = wholeTurn ? ring % rings_ : ring;
        const float theta = start + static_cast<float>(placedRing) / static_cast<float>(rings_) * (stop - start);
        const float phi = static_cast<float>(side % sides_) / static_cast<float>(sides_) * 2 * static_cast<float>(M_PI);
        float sinTheta, cosTheta, sinPhi, cosPhi;
        SinAndCos(theta, sinTheta, cosTheta);
        SinAndCos(phi, sinPhi, cosPhi);
        // The unit direction from the tube's centre line to the point. At theta = 0 and phi = 0 it
        // is (1, 0, 0) and the point is (R + r, 0, 0).
        const TAffineVector normal{cosPhi * cosTheta, cosPhi * sinTheta, sinPhi};
        const float rho = R + r * cosPhi;
        return {{rho * cosTheta, rho * sinTheta, r * sinPhi}, normal, {u, v}};
    };
    for (int side = 0; side < sides_; ++side) {
        TPrimitiveBatch strip{GL_TRIANGLE_STRIP, true, true, {}};
        // Two vertices for each of rings_ + 1 ring positions: 16 rings need 34, the last pair
        // closing the strip.
        strip.Vertices.reserve(2 * static_cast<size_t>(rings_ + 1));
        // Ring direction × tube direction points out of the tube: the next tube step first
        // keeps every triangle counter-clockwise from outside.
        for (int ring = 0; ring <= rings_; ++ring) {
            strip.Vertices.push_back(vertex(ring, side + 1));
            strip.Vertices.push_back(vertex(ring, side));
        }
        geometry.push_back(std::move(strip));
    }
    return geometry;
}

TVector TGLTorus::UnscaledHalfExtents() const
{
    // The tube reaches R + r from the axis in X and Y but only r along Z. The extents are those of
    // the whole torus, even for a partial arc.
    const float r = std::fabs(minorRadius_), outer = std::fabs(majorRadius_) + r;
    return {outer, outer, r, 0};
}

// Solves for the ray's crossings with the full torus and returns the first one that lies ahead and
// on the drawn arc. A partial arc has no end caps, so a ray can enter at an open end and meet the
// tube from inside.
bool TGLTorus::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                      TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    const double length = std::sqrt(static_cast<double>(ray.Vector[0]) * ray.Vector[0] +
                                    static_cast<double>(ray.Vector[1]) * ray.Vector[1] +
                                    static_cast<double>(ray.Vector[2]) * ray.Vector[2]);
    // A ray without direction cannot be scaled to unit length and hits nothing; NaN is refused as
    // well.
    if (!(length > 0))
        return false;
    // With a unit direction d the surface (|p|² + R² − r²)² = 4R²(x² + y²) along p = s + t·d
    // is the quartic (t² + β·t + γ)² − 4R²(a·t² + b·t + c) = 0 in the distance t.
    const double R = majorRadius_, r = minorRadius_;
    const double sx = ray.Start[0], sy = ray.Start[1], sz = ray.Start[2];
    const double dx = ray.Vector[0] / length, dy = ray.Vector[1] / length, dz = ray.Vector[2] / length;
    const double beta = 2 * (sx * dx + sy * dy + sz * dz);
    // The part of |p|² + R² - r² that does not depend on t, just as beta is its linear
    // coefficient.
    const double gamma = sx * sx + sy * sy + sz * sz + R * R - r * r;
    const double a = dx * dx + dy * dy, b = 2 * (sx * dx + sy * dy), c = sx * sx + sy * sy;
    const double fourR2 = 4 * R * R;
    // With R = 2, r = 1 and a ray from (5, 0, 0) along -X, beta is -10 and gamma 28. The
    // coefficients are 1, -20, 140, -400 and 384, with the roots 2, 4, 6 and 8, where the ray
    // crosses x = 3, 1, -1 and -3.
    const TRealRoots roots = SolveQuartic(1, 2 * beta, beta * beta + 2 * gamma - fourR2 * a,
                                          2 * beta * gamma - fourR2 * b, gamma * gamma - fourR2 * c);
    // Keeps its sign; AngleOnArc accepts arcs given either way round.
    const double sweep = static_cast<double>(stopAngle_) - startAngle_;
    for (double t : roots) {
        if (t < 0)
            continue;
        const double px = sx + t * dx, py = sy + t * dy, pz = sz + t * dz;
        if (!AngleOnArc(RadiansToDegrees(std::atan2(py, px)), startAngle_, sweep))
            continue;
        // The normal points from the tube's centre line to the point.
        const double rho = std::sqrt(px * px + py * py);
        // Scaling by R / rho moves the point's XY part onto the centre line. At (3, 0, 0) with R =
        // 2 this subtracts 2 and leaves (1, 0, 0). On the axis itself there is no such direction,
        // and 0 avoids the division.
        const double scale = rho > 0 ? R / rho : 0;
        const TAffineVector normal = V3Normalize(
            {static_cast<float>(px - px * scale), static_cast<float>(py - py * scale), static_cast<float>(pz)});
        // Returns at the first accepted root, so this is the nearest hit only as long as
        // SolveQuartic gives its roots in ascending order.
        return ReportLocalHit(*this, {static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)}, normal,
                              intersectPoint, intersectNormal);
    }
    return false;
}

std::unique_ptr<TGLSilhouette> TGLTorus::GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const
{
    return GeometrySilhouette(Geometry(), silhouetteParameters);
}

void TGLTorus::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

void TGLTorus::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLTorus*>(source)) {
        majorRadius_ = src->majorRadius_;
        minorRadius_ = src->minorRadius_;
        rings_ = src->rings_;
        sides_ = src->sides_;
        startAngle_ = src->startAngle_;
        stopAngle_ = src->stopAngle_;
    }
    TGLSceneObject::Assign(source);
}

// TGLPolygon

namespace {

// Collects the tessellator's fans, strips and triangles as separate triangles.
class TTriangleSink : public TTessellationSink {
public:
    explicit TTriangleSink(std::vector<TAffineVector>& triangles) : triangles_(triangles) {}
    void Normal(const TAffineVector& normal) override { (void)normal; }
    void BeginPrimitive(unsigned mode) override
    {
        // The mode decides in EndPrimitive how the vertices are grouped. Clearing keeps the
        // corners of one primitive out of the next.
        mode_ = mode;
        primitive_.clear();
    }
    void Vertex(const TAffineVectorD& v) override
    {
        primitive_.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    }
    void EndPrimitive() override
    {
        // Index i is the last corner of a triangle, so a primitive of fewer than three vertices
        // adds nothing. A fan of four gives (0, 1, 2) and (0, 2, 3); a strip of four gives (0, 1,
        // 2) and (2, 1, 3).
        for (size_t i = 2; i < primitive_.size(); ++i) {
            // Separate triangles end only at indices 2, 5, 8 and so on.
            if (mode_ == GL_TRIANGLES && i % 3 != 2)
                continue;
            if (mode_ == GL_TRIANGLES)
                Add(primitive_[i - 2], primitive_[i - 1], primitive_[i]);
            else if (mode_ == GL_TRIANGLE_FAN)
                Add(primitive_[0], primitive_[i - 1], primitive_[i]);
            // Every other triangle of a strip runs the other way round.
            else if (i % 2 == 0)
                Add(primitive_[i - 2], primitive_[i - 1], primitive_[i]);
            else
                Add(primitive_[i - 1], primitive_[i - 2], primitive_[i]);
        }
    }

private:
    void Add(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c)
    {
        triangles_.push_back(a);
        triangles_.push_back(b);
        triangles_.push_back(c);
    }

    std::vector<TAffineVector>& triangles_;
    unsigned mode_ = GL_TRIANGLES;
    std::vector<TAffineVector> primitive_;
};

} // namespace

// The nodes get this polygon as their owner, and SignalChange recognises them by their address.
TGLPolygon::TGLPolygon(TComponent* owner) : TGLSceneObject(owner), nodes_(std::make_unique<TGLNodes>(this)) {}

TGLPolygon::~TGLPolygon() = default;

void TGLPolygon::AddNode(float x, float y)
{
    // One change for the new node, not one per coordinate.
    nodes_->BeginUpdate();
    TGLNode* node = nodes_->Add();
    node->SetX(x);
    node->SetY(y);
    nodes_->EndUpdate();
}

void TGLPolygon::SetParts(TPolygonParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

void TGLPolygon::SetDivision(int value)
{
    if (value >= 1)
        StoreAndSignalStructure(*this, division_, value);
}

// A change in the nodes alters the shape itself and becomes a structure change; signals from other
// senders take the base class's way.
void TGLPolygon::SignalChange(TObject* Sender)
{
    if (Sender == nodes_.get())
        SignalStructureChange();
    else
        TGLSceneObject::SignalChange(Sender);
}

// Tessellates the outline and returns its corners in threes. Nothing is kept: drawing, extents,
// ray test and silhouette each run the tessellation again, so they always see the current nodes.
std::vector<TAffineVector> TGLPolygon::Triangles() const
{
    std::vector<TAffineVector> triangles;
    TTriangleSink sink(triangles);
    const TAffineVector up{0, 0, 1};
    nodes_->NodesTessellate(false, &up, division_, false, &sink);
    return triangles;
}

TPrimitiveGeometry TGLPolygon::Geometry() const
{
    const std::vector<TAffineVector> triangles = Triangles();
    TPrimitiveGeometry geometry;
    // Makes one batch for the side that faces up (1) or down (-1) from the same triangles,
    // flattened to z = 0.
    auto side = [&](float facing) {
        TPrimitiveBatch batch{GL_TRIANGLES, true, true, {}};
        batch.Vertices.reserve(triangles.size());
        const TAffineVector normal{0, 0, facing};
        for (size_t i = 0; i + 2 < triangles.size(); i += 3)
            for (size_t k = 0; k < 3; ++k) {
                // The bottom runs each triangle the other way round.
                const TAffineVector& p = triangles[i + (facing > 0 ? k : 2 - k)];
                // The x and y of the corner also serve as its texture coordinates, so the texture
                // keeps its scale when the outline grows.
                batch.Vertices.push_back({{p[0], p[1], 0}, normal, {p[0], p[1]}});
            }
        geometry.push_back(std::move(batch));
    };
    // Without triangles no batches are made, rather than empty ones.
    if (!triangles.empty()) {
        if (parts_.Contains(ppTop))
            side(1);
        if (parts_.Contains(ppBottom))
            side(-1);
    }
    return geometry;
}

TVector TGLPolygon::UnscaledHalfExtents() const
{
    // Measured on the triangles instead of the nodes, so a curve that subdivision carries beyond
    // its nodes is included. Z stays 0.
    TVector extents{};
    for (const TAffineVector& p : Triangles())
        for (size_t k = 0; k < 2; ++k)
            extents[k] = std::max(extents[k], std::fabs(p[k]));
    return extents;
}

// Meets the ray with the plane z = 0 and looks for a triangle that holds the point. All triangles
// lie in that plane, so the first match is already the answer.
bool TGLPolygon::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                        TVector* intersectNormal)
{
    // With neither side drawn there is nothing to hit, and the tessellation is spared.
    if (parts_.Empty())
        return false;
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    double t;
    if (!RayPlaneParameter(ray, 2, 0, t) || t < 0)
        return false;
    const TAffineVector p = PointOnRay(ray, t);
    const std::vector<TAffineVector> triangles = Triangles();
    // The signed area of (a, b, p) in the XY plane: ≥ 0 on the left of a → b.
    auto side = [&p](const TAffineVector& a, const TAffineVector& b) {
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
    };
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const TAffineVector &a = triangles[i], &b = triangles[i + 1], &c = triangles[i + 2];
        const float ab = side(a, b), bc = side(b, c), ca = side(c, a);
        // The point is inside when it lies on the same side of all three edges; accepting both
        // signs makes the triangle's direction irrelevant, and 0 counts edges in. For (0, 0), (1,
        // 0), (0, 1) and the point (0.25, 0.25) the values are 0.25, 0.5 and 0.25.
        if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0)) {
            // The normal points to the side the ray starts on, so the sheet can be hit from above
            // or below whichever of its parts is on.
            const float facing = ray.Start[2] >= 0 ? 1.0f : -1.0f;
            return ReportLocalHit(*this, {p[0], p[1], 0}, {0, 0, facing}, intersectPoint, intersectNormal);
        }
    }
    return false;
}

std::unique_ptr<TGLSilhouette> TGLPolygon::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    TAffineVectorList corners;
    // A polygon with no parts passes an empty corner list on, matching a drawing that shows
    // nothing.
    if (!parts_.Empty())
        for (const TAffineVector& p : Triangles())
            corners.Add(TAffineVector{p[0], p[1], 0});
    return SheetSilhouette(corners, silhouetteParameters);
}

void TGLPolygon::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

void TGLPolygon::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLPolygon*>(source)) {
        // Copies the contents into this polygon's own node list; the list object stays, so
        // SignalChange still recognises it as the sender.
        nodes_->Assign(src->nodes_.get());
        parts_ = src->parts_;
        division_ = src->division_;
    }
    TGLSceneObject::Assign(source);
}

} // namespace vornek
