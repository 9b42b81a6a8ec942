#include "GLGeomObjects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "GLConnectivity.h"
#include "GLSilhouette.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLCone>("TGLCone");
    RegisterSceneObjectClass<TGLCylinder>("TGLCylinder");
    RegisterSceneObjectClass<TGLFrustrum>("TGLFrustrum");
    return true;
}();

// A GLU quadric for the duration of one drawing.
class TQuadric {
public:
    TQuadric() : quadric_(gluNewQuadric()) {}
    ~TQuadric()
    {
        if (quadric_)
            gluDeleteQuadric(quadric_);
    }
    TQuadric(const TQuadric&) = delete;
    TQuadric& operator=(const TQuadric&) = delete;
    GLUquadric* Get() const { return quadric_; }

private:
    GLUquadric* quadric_;
};

// The real roots of c2·t² + c1·t + c0 = 0, ascending. A vanishing c2 leaves the linear root.
int SolveQuadratic(double c0, double c1, double c2, double roots[2])
{
    constexpr double tolerance = 1e-12;
    if (std::fabs(c2) < tolerance) {
        if (c1 == 0)
            return 0;
        roots[0] = -c0 / c1;
        return 1;
    }
    const double b = c1 / (2 * c2);
    const double d = b * b - c0 / c2;
    if (std::fabs(d) < tolerance) {
        roots[0] = -b;
        return 1;
    }
    if (d < 0)
        return 0;
    const double sq = std::sqrt(d);
    roots[0] = -b - sq;
    roots[1] = sq - b;
    return 2;
}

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
    if (value > 0 && StoreChanged(loops_, value))
        SignalStructureChange();
}

void TGLCylinderBase::HeightSpan(float& bottom, float& top) const
{
    bottom = -height_ * 0.5f;
    top = height_ * 0.5f;
}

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
            ids.push_back(radius == 0 && k > 0 ? ids[0] : shape.AddVertex({p[0], y, p[2]}));
        }
        return ids;
    };
    const std::vector<int> lower = ring(bottomRadius_, bottom), upper = ring(ShapeTopRadius(), top);
    // The ring runs clockwise seen from above, so each side quad goes from the next point
    // back to this one to face outwards.
    for (int k = 0; k < slices; ++k) {
        const int next = (k + 1) % slices;
        shape.AddFace({lower[static_cast<size_t>(next)], lower[static_cast<size_t>(k)],
                       upper[static_cast<size_t>(k)], upper[static_cast<size_t>(next)]});
    }
    // The discs face down and up; one that is a point adds nothing.
    shape.AddFace(lower.data(), slices);
    shape.AddFace(std::vector<int>(upper.rbegin(), upper.rend()).data(), slices);
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    shape.AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

void TGLCylinderBase::Assign(const TPersistent* source)
{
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
    glTranslatef(0, 0, -Height() * 0.5f);
    if (parts_.Contains(coSides))
        gluCylinder(q, BottomRadius(), 0, Height(), Slices(), Stacks());
    if (parts_.Contains(coBottom)) {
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
        glPushMatrix();
        glTranslatef(0, 0, h);
        gluDisk(q, 0, topRadius_, Slices(), Loops());
        glPopMatrix();
    }
    if (parts_.Contains(cyBottom)) {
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
        if (!(t > 0) || !parts_.Contains(part))
            return;
        const float x = s[0] + t * v[0], z = s[2] + t * v[2];
        if (x * x + z * z <= radius * radius)
            consider(t, {x, y, z, 1}, {0, normalY, 0, 0});
    };

    double tMin, tMax;
    if (v[1] != 0) {
        const float k = 1 / v[1];
        const float tTop = (top - s[1]) * k, tBottom = (bottom - s[1]) * k;
        disk(cyTop, top, topRadius_, tTop, 1);
        disk(cyBottom, bottom, BottomRadius(), tBottom, -1);
        tMin = std::min(tTop, tBottom);
        tMax = std::max(tTop, tBottom);
    } else {
        if (!(bottom <= s[1] && s[1] <= top))
            return false;
        tMin = -std::numeric_limits<double>::infinity();
        tMax = std::numeric_limits<double>::infinity();
    }

    if (parts_.Contains(cySides)) {
        // The side's radius runs linearly from BottomRadius at the bottom to TopRadius at
        // the top: r(y) = r0 + slope·y. The hit solves x² + z² = r(y)² along the ray.
        const double slope = h != 0 ? (static_cast<double>(topRadius_) - BottomRadius()) / h : 0.0;
        const double r0 = BottomRadius() - slope * bottom;
        const double sx = s[0], sy = s[1], sz = s[2], vx = v[0], vy = v[1], vz = v[2];
        const double rs = r0 + slope * sy;
        const double c2 = vx * vx + vz * vz - slope * slope * vy * vy;
        const double c1 = 2 * (sx * vx + sz * vz - rs * slope * vy);
        const double c0 = sx * sx + sz * sz - rs * rs;
        double roots[2];
        const int n = SolveQuadratic(c0, c1, c2, roots);
        for (int i = 0; i < n; ++i) {
            const double t = roots[i];
            if (t < 0 || t < tMin || t >= tMax)
                continue;
            const TVector p{static_cast<float>(sx + t * vx), static_cast<float>(sy + t * vy),
                            static_cast<float>(sz + t * vz), 1};
            const float radiusAtP = static_cast<float>(r0 + slope * p[1]);
            consider(t, p, {p[0], -radiusAtP * static_cast<float>(slope), p[2], 0});
            break;
        }
    }

    if (std::isinf(best))
        return false;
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

void TGLFrustrum::SetApexHeight(float value)
{
    if (value < 0 || !StoreChanged(apexHeight_, value))
        return;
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

TPrimitiveGeometry TGLFrustrum::Geometry() const
{
    const float hw = baseWidth_ * 0.5f, hd = baseDepth_ * 0.5f;
    const float a = apexHeight_, h = height_;
    // A pyramid of height 0 is flat: its top shrinks to the apex point like any full pyramid's.
    const float tw = a > 0 ? (a - h) * hw / a : 0.0f;
    const float td = a > 0 ? (a - h) * hd / a : 0.0f;
    const float n = normalDirection_ == ndOutside ? 1.0f : -1.0f;
    TPrimitiveBatch quads{GL_QUADS, true, true, {}};
    float s, c;
    if (parts_.Contains(fpFront) || parts_.Contains(fpBack)) {
        SinAndCos(std::atan(a / hd), s, c);
        if (parts_.Contains(fpFront))
            AddFace(quads, {0, n * c, n * s}, {{1, 1, tw, h, td}, {0, 1, -tw, h, td}, {0, 0, -hw, 0, hd}, {1, 0, hw, 0, hd}});
        if (parts_.Contains(fpBack))
            AddFace(quads, {0, n * c, -n * s},
                 {{0, 1, tw, h, -td}, {0, 0, hw, 0, -hd}, {1, 0, -hw, 0, -hd}, {1, 1, -tw, h, -td}});
    }
    if (parts_.Contains(fpLeft) || parts_.Contains(fpRight)) {
        SinAndCos(std::atan(a / hw), s, c);
        if (parts_.Contains(fpLeft))
            AddFace(quads, {-n * s, n * c, 0},
                 {{1, 1, -tw, h, td}, {0, 1, -tw, h, -td}, {0, 0, -hw, 0, -hd}, {1, 0, -hw, 0, hd}});
        if (parts_.Contains(fpRight))
            AddFace(quads, {n * s, n * c, 0}, {{0, 1, tw, h, td}, {0, 0, hw, 0, hd}, {1, 0, hw, 0, -hd}, {1, 1, tw, h, -td}});
    }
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

TVector TGLFrustrum::UnscaledHalfExtents() const { return {baseWidth_ * 0.5f, height_, baseDepth_ * 0.5f, 0}; }

void TGLFrustrum::DefineProperties(TFiler& filer)
{
    TGLSceneObject::DefineProperties(filer);
    const bool hasData = apexHeight_ != 1 || baseDepth_ != 1 || baseWidth_ != 1 || height_ != 0.5f;
    DefineFloatsProperty(filer, "FrustrumSize", {&apexHeight_, &baseDepth_, &baseWidth_, &height_}, hasData);
}

void TGLFrustrum::Assign(const TPersistent* source)
{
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

} // namespace vornek
