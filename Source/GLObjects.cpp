/*
 * Builds, draws, measures and hit-tests basic scene shapes: a grouping cube, plane, box, sphere,
 * point set and line strip. Plane, box and sphere describe themselves as vertex batches in a
 * Geometry method, which EmitGeometry sends to OpenGL; points and lines send their vertices
 * directly. Ray tests bring the ray into the object's own space and carry the hit back with its
 * absolute matrix, while silhouettes are made in local space. Setters signal a structure change,
 * which also makes an amalgamating TGLDummyCube drop its compiled display list. OpenGL state
 * changed for drawing is put back through the attribute stack, the state cache or both, and the
 * two must agree afterwards.
 */
#include "GLObjects.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "Base/ScopeGuards.h"
#include "Base/Spline.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "Base/VectorLists.h"
#include "GLConnectivity.h"
#include "GLContext.h"
#include "GLHUDObjects.h"
#include "GLMaterial.h"
#include "GLSceneBuffer.h"
#include "GLSilhouette.h"
#include "GLState.h"
#include "MeshUtils.h"
#include "XOpenGL.h"

namespace vornek {

// DefineFloatsProperty copies the bytes of each float unchanged, so a machine with the other byte
// order would read and write different numbers; the build stops there instead.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "binary float properties are stored as in memory");

namespace {

// The lambda runs once while this constant is initialised, so registration needs no explicit call.
// The value itself carries no information.
const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLDummyCube>("TGLDummyCube");
    RegisterSceneObjectClass<TGLPlane>("TGLPlane");
    RegisterSceneObjectClass<TGLCube>("TGLCube");
    RegisterSceneObjectClass<TGLSphere>("TGLSphere");
    RegisterSceneObjectClass<TGLSprite>("TGLSprite");
    RegisterSceneObjectClass<TGLPoints>("TGLPoints");
    RegisterSceneObjectClass<TGLLines>("TGLLines");
    return true;
}();

// Texture coordinates come before the position, the same order as in the five-float corners of
// AddFace.
TPrimitiveVertex TexturedVertex(float s, float t, float x, float y, float z, const TAffineVector& normal)
{
    return {{x, y, z}, normal, {s, t}};
}

// The point at latitude phi and longitude theta (radians) on the unit sphere.
TAffineVector SpherePoint(float phi, float theta)
{
    float sinPhi, cosPhi, sinTheta, cosTheta;
    SinAndCos(phi, sinPhi, cosPhi);
    SinAndCos(theta, sinTheta, cosTheta);
    // The y axis is the pole: phi = 90 degrees gives (0, 1, 0) for each theta. On the equator
    // theta = 0 gives +z and theta = 90 degrees gives +x.
    return {cosPhi * sinTheta, sinPhi, cosPhi * cosTheta};
}

// Puts a capability into a state through the state cache for a scope and back afterwards,
// so that a display list compiled from the drawing switches it both ways. Does nothing
// without a cache.
class TTemporaryState {
public:
    // The cache is kept only when the capability is not yet in the wanted state. If lighting is
    // already off and off is wanted, cache_ is null and neither the constructor nor the destructor
    // switches anything; otherwise the old state was the opposite one, which is why the destructor
    // can restore it by negating enabled_.
    TTemporaryState(TGLStateCache* cache, TGLState state, bool enabled)
        : cache_(cache && cache->IsEnabled(state) != enabled ? cache : nullptr), state_(state), enabled_(enabled)
    {
        Switch(enabled_);
    }
    ~TTemporaryState() { Switch(!enabled_); }
    // A copy would switch the capability back a second time, at the end of its own scope.
    TTemporaryState(const TTemporaryState&) = delete;
    TTemporaryState& operator=(const TTemporaryState&) = delete;

private:
    void Switch(bool on)
    {
        if (!cache_)
            return;
        if (on)
            cache_->Enable(state_);
        else
            cache_->Disable(state_);
    }

    TGLStateCache* cache_;
    TGLState state_;
    bool enabled_;
};

// A box round the origin holding every position.
template <class Range, class Position>
TVector HalfExtentsOf(const Range& items, Position position)
{
    // Starts at zero, so an empty range gives a box without size, and w stays 0. The box is
    // centred on the origin and not on the items: (1, -3, 0) and (-2, 1, 0) give half extents (2,
    // 3, 0).
    TVector extents{};
    for (const auto& item : items) {
        const TAffineVector& p = position(item);
        for (size_t k = 0; k < 3; ++k)
            extents[k] = std::max(extents[k], std::fabs(p[k]));
    }
    return extents;
}

// Appends the triangles of the batches as OpenGL draws them, three corners each, wound as
// sent.
void AddGeometryTriangles(const TPrimitiveGeometry& geometry, TAffineVectorList& corners)
{
    for (const TPrimitiveBatch& batch : geometry) {
        const std::vector<TPrimitiveVertex>& v = batch.Vertices;
        auto add = [&](size_t a, size_t b, size_t c) { corners.Add(v[a].Position, v[b].Position, v[c].Position); };
        switch (batch.Mode) {
        case GL_TRIANGLES:
            // Counting from the last corner of each triangle drops an incomplete one at the end:
            // five vertices give one triangle. The loops below use the same bound, so batches that
            // are too short add nothing.
            for (size_t i = 2; i < v.size(); i += 3)
                add(i - 2, i - 1, i);
            break;
        case GL_TRIANGLE_STRIP:
            // Every other triangle of a strip is sent the other way round.
            for (size_t i = 2; i < v.size(); ++i)
                i % 2 == 0 ? add(i - 2, i - 1, i) : add(i - 1, i - 2, i);
            break;
        case GL_TRIANGLE_FAN:
        // OpenGL requires polygons to be convex, so splitting one into a fan from its first vertex
        // covers the same area.
        case GL_POLYGON:
            for (size_t i = 2; i < v.size(); ++i)
                add(0, i - 1, i);
            break;
        case GL_QUADS:
            for (size_t i = 3; i < v.size(); i += 4) {
                // A quad 0, 1, 2, 3 becomes (0, 1, 2) and (0, 2, 3), which keeps its winding in
                // both halves.
                add(i - 3, i - 2, i - 1);
                add(i - 3, i - 1, i);
            }
            break;
        // Point and line batches have no surface and add no triangles.
        default:
            break;
        }
    }
}

} // namespace

// Each corner is s, t, x, y, z. The one normal goes to all corners, so the face is lit as flat.
void AddFace(TPrimitiveBatch& batch, const TAffineVector& normal, std::initializer_list<std::array<float, 5>> corners)
{
    for (const auto& c : corners)
        batch.Vertices.push_back(TexturedVertex(c[0], c[1], c[2], c[3], c[4], normal));
}

// Only x, y and z of the arguments are used: the start gets w = 1 and the vector w = 0, so the
// object's translation moves the start alone. The vector is not normalised: in an object scaled by
// 2 a unit vector comes out with length 0.5, and callers that need distances normalise it
// themselves.
TLocalRay LocalRay(const TGLBaseSceneObject& object, const TVector& rayStart, const TVector& rayVector)
{
    const TMatrix& inv = object.InvAbsoluteMatrix();
    return {V4Transform(V4MakePoint(V3Make(rayStart)), inv), V4Transform(V4MakeDirection(V3Make(rayVector)), inv)};
}

// Takes a hit in the object's space and writes it in absolute space. Either output may be null and
// is then skipped. The result is true in each case, so a ray test can end by returning this call.
bool ReportLocalHit(const TGLBaseSceneObject& object, const TAffineVector& point, const TAffineVector& normal,
                    TVector* intersectPoint, TVector* intersectNormal)
{
    if (intersectPoint)
        *intersectPoint = V4Transform(V4MakePoint(point), object.AbsoluteMatrix());
    if (intersectNormal)
        *intersectNormal = V4Transform(V4MakeDirection(normal), object.AbsoluteMatrix());
    return true;
}

void EmitGeometry(const TPrimitiveGeometry& geometry)
{
    for (const TPrimitiveBatch& batch : geometry) {
        glBegin(batch.Mode);
        // Points at the normal sent last within this batch, so equal neighbours are sent once: a
        // full box has 24 vertices but sends 6 normals. It starts as null for each batch, hence
        // the first vertex sends its normal whatever the batch before left behind.
        const TAffineVector* lastNormal = nullptr;
        for (const TPrimitiveVertex& v : batch.Vertices) {
            if (batch.Normals && (!lastNormal || *lastNormal != v.Normal)) {
                glNormal3fv(v.Normal.data());
                lastNormal = &v.Normal;
            }
            if (batch.TexCoords)
                xglTexCoord2fv(v.TexCoord.data());
            glVertex3fv(v.Position.data());
        }
        glEnd();
    }
}

// Treats each three consecutive corners as one face, links the faces through ConnectivityFromFaces
// and lets the connectivity add the outline for the given viewer or light.
std::unique_ptr<TGLSilhouette> TrianglesSilhouette(const TAffineVectorList& corners,
                                                   const TGLSilhouetteParameters& silhouetteParameters)
{
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    ConnectivityFromFaces(corners, 3)->AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

// Makes the silhouette of an open surface that counts from both sides. Each front triangle gets a
// twin with reversed winding on a second copy of the vertices, so whichever way the surface is
// turned, one of the two sides faces the viewer.
std::unique_ptr<TGLSilhouette> SheetSilhouette(const TAffineVectorList& frontCorners,
                                               const TGLSilhouetteParameters& silhouetteParameters)
{
    TAffineVectorList vertices;
    vertices.Assign(&frontCorners);
    TIntegerList indices;
    // Integer division drops corners that do not fill a triangle: 8 corners give 6 indices.
    indices.SetCount(frontCorners.Count() / 3 * 3);
    for (int i = 0; i < indices.Count(); ++i)
        indices[i] = i;
    // Takes both lists, which start with one index per corner. The vertex count must be read after
    // this call, since it is the offset of the second copy.
    WeldVertices(vertices, indices);
    TConnectivity sheet;
    const int count = vertices.Count();
    // The two sides have separate vertices so that they share no edges; a shared edge would link
    // front and back faces. With 4 vertices the front face (0, 1, 2) has the back face (6, 5, 4).
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < count; ++i)
            sheet.AddVertex(vertices[i]);
    for (int f = 0; f + 2 < indices.Count(); f += 3) {
        sheet.AddFace({indices[f], indices[f + 1], indices[f + 2]});
        sheet.AddFace({indices[f + 2] + count, indices[f + 1] + count, indices[f] + count});
    }
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    sheet.AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

// For shapes that already have drawing batches: the outline comes from the same triangles that
// EmitGeometry draws, so the two cannot drift apart. Line batches add nothing to it.
std::unique_ptr<TGLSilhouette> GeometrySilhouette(const TPrimitiveGeometry& geometry,
                                                  const TGLSilhouetteParameters& silhouetteParameters)
{
    TAffineVectorList corners;
    AddGeometryTriangles(geometry, corners);
    return TrianglesSilhouette(corners, silhouetteParameters);
}

// Stores the fields one after another as raw floats, so their order in the list is the stored
// layout and must stay the same for data already written. The lambdas copy the list of pointers,
// not the floats, so the pointed-to fields must still exist when the filer calls them.
void DefineFloatsProperty(TFiler& filer, const std::string& name, const std::vector<float*>& fields, bool hasData)
{
    const int64_t size = static_cast<int64_t>(fields.size() * sizeof(float));
    const auto read = [fields, name, size](TStream& stream) {
        // The size is checked before the first field is written, so a block of the wrong length
        // leaves all fields as they were. Three fields expect exactly 12 bytes.
        const int64_t available = stream.Remaining();
        if (available != size)
            throw EReadError(Format("Invalid \"%s\" data: %lld bytes instead of %lld", name.c_str(),
                                    static_cast<long long>(available), static_cast<long long>(size)));
        for (float* field : fields)
            stream.ReadBuffer(field, sizeof(float));
    };
    const auto write = [fields](TStream& stream) {
        for (const float* field : fields)
            stream.WriteBuffer(field, sizeof(float));
    };
    filer.DefineBinaryProperty(name, read, write, hasData);
}

// TGLDummyCube

TGLDummyCube::TGLDummyCube(TComponent* owner)
    : TGLCameraInvariantObject(owner), edgeColor_(std::make_unique<TGLColor>(this, TVector{1, 1, 1, 1}))
{
    SetStyleFlag(sfDrawDirect, true);
}

TGLDummyCube::~TGLDummyCube() = default;

void TGLDummyCube::SetCubeSize(float value)
{
    StoreAndSignalStructure(*this, cubeSize_, value);
}

void TGLDummyCube::SetEdgeColor(const TGLColor* value) { edgeColor_->Assign(value); }

void TGLDummyCube::SetVisibleAtRunTime(bool value)
{
    StoreAndSignalStructure(*this, visibleAtRunTime_, value);
}

void TGLDummyCube::SetAmalgamate(bool value)
{
    if (!StoreChanged(amalgamate_, value))
        return;
    if (value) {
        SetStyleFlag(sfResetStates, true);
    } else {
        // Needed here because amalgamate_ is already false, and SignalStructureChange releases the
        // list only while it is true.
        ReleaseGroupList();
        SetStyleFlag(sfResetStates, false);
    }
    SignalStructureChange();
}

// The strip of 10 points draws 9 of the 12 edges in one go, and the three separate lines add the
// remaining ones, all parallel to the x or y axis. The batches carry no normals or texture
// coordinates.
TPrimitiveGeometry TGLDummyCube::WireGeometry() const
{
    const float s = cubeSize_ * 0.5f;
    auto corner = [](float x, float y, float z) { return TPrimitiveVertex{{x, y, z}, {}, {}}; };
    TPrimitiveBatch strip{GL_LINE_STRIP, false, false, {}};
    strip.Vertices = {corner(s, -s, -s), corner(s, s, -s),  corner(s, s, s),   corner(s, -s, s),
                      corner(s, -s, -s), corner(-s, -s, -s), corner(-s, -s, s), corner(-s, s, s),
                      corner(-s, s, -s), corner(s, s, -s)};
    TPrimitiveBatch lines{GL_LINES, false, false, {}};
    lines.Vertices = {corner(s, s, s),   corner(-s, s, s),  corner(-s, -s, -s),
                      corner(-s, s, -s), corner(s, -s, s),  corner(-s, -s, s)};
    return {strip, lines};
}

TVector TGLDummyCube::UnscaledHalfExtents() const
{
    // A negative size draws the same box, so the extents take its absolute value.
    const float h = std::fabs(cubeSize_) * 0.5f;
    return {h, h, h, 0};
}

// The cube itself is not hit by rays, even while its wires are drawn.
bool TGLDummyCube::RayHit(const TVector&, const TVector&, TVector*, TVector*) { return false; }

// The centre of a group is the mean of its children's centres, each found by the child's own
// method, so nested groups count once and not per member. Children at x = 0 and x = 4 give 2. The
// sum includes w, and dividing brings points with w = 1 back to 1. An empty group uses the
// inherited centre, which also avoids dividing by zero.
TVector TGLDummyCube::CenterAbsolutePosition() const
{
    if (Count() == 0)
        return TGLCameraInvariantObject::CenterAbsolutePosition();
    TVector sum{};
    for (int i = 0; i < Count(); ++i)
        sum = V4Add(sum, Children(i)->CenterAbsolutePosition());
    return V4Scale(sum, 1.0f / static_cast<float>(Count()));
}

void TGLDummyCube::BuildGeometry(TRenderContextInfo& rci)
{
    if (!visibleAtRunTime_)
        return;
    // Direct OpenGL calls: the attribute stack restores everything changed here.
    glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With a factor of 1 each pattern bit covers one pixel, so the line alternates between two
    // pixels off and two on.
    glLineStipple(1, 0xCCCC);
    glLineWidth(1);
    // The calls below change the emission colour directly in OpenGL, outside the cache, so its
    // knowledge of material colours is reset first.
    if (rci.StateCache)
        rci.StateCache->ResetMaterialColors();
    // Must come before GL_COLOR_MATERIAL is enabled: enabling it copies the current colour into
    // the selected material property at once, which would otherwise be the one selected earlier.
    glColorMaterial(GL_FRONT, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(edgeColor_->AsAddress());
    EmitGeometry(WireGeometry());
    glPopAttrib();
}

// Draws the group directly, or from one display list when amalgamating. The list is compiled on
// the first draw after it was released and then reused, so what the children draw stays fixed
// until SignalStructureChange or DestroyHandle drops it. The state cache records the switches made
// during compilation and replays them after each call, which keeps it in step with OpenGL.
void TGLDummyCube::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    // The handler is asked before the list is used, so a refusal hides the cube with all its
    // children and compiles nothing.
    if (OnVisibilityDetermination && !OnVisibilityDetermination(this, rci))
        return;
    // OpenGL cannot open a display list while another is being compiled. Inside an outer
    // amalgamating cube this one therefore draws directly, and its content becomes part of the
    // outer list.
    if (!amalgamate_ || rci.Amalgamating) {
        TGLCameraInvariantObject::RenderContent(rci, drawSelf, drawChildren);
        return;
    }
    if (!groupList_)
        groupList_ = std::make_unique<TGLListHandle>();
    // A zero handle stands for a list that has yet to be compiled; ReleaseGroupList brings this
    // about by discarding the handle.
    if (groupList_->Handle() == 0) {
        groupList_->Allocate();
        VORNEK_ASSERT_MSG(groupList_->Handle() != 0, ("Handle=0 for " + ClassName()).c_str());
        if (!groupSwitches_)
            groupSwitches_ = std::make_unique<TGLSwitchRecord>();
        TGLStateCache* cache = rci.StateCache;
        if (cache)
            cache->BeginRecording(*groupSwitches_);
        glNewList(groupList_->Handle(), GL_COMPILE);
        try {
            // Tells nested cubes that a list is open. The old value comes back at the end of the
            // try block, also when a child throws.
            TRestoreValue amalgamating(rci.Amalgamating, true);
            TGLCameraInvariantObject::RenderContent(rci, drawSelf, drawChildren);
        } catch (...) {
            // An open list would swallow all later OpenGL commands, and an open recording all
            // later cache switches, so both are closed before the exception goes on.
            glEndList();
            if (cache)
                cache->EndRecording(*groupSwitches_);
            throw;
        }
        glEndList();
        if (cache)
            cache->EndRecording(*groupSwitches_);
    }
    glCallList(groupList_->Handle());
    // Compiling executed nothing; the call leaves what the compile recorded.
    if (rci.StateCache && groupSwitches_)
        rci.StateCache->ReplayList(*groupSwitches_);
}

// Each structure change of the cube makes its compiled list stale; the next RenderContent finds no
// handle and compiles again. The inherited part then passes the change on.
void TGLDummyCube::SignalStructureChange()
{
    if (amalgamate_)
        ReleaseGroupList();
    TGLCameraInvariantObject::SignalStructureChange();
}

void TGLDummyCube::DestroyHandle()
{
    TGLCameraInvariantObject::DestroyHandle();
    ReleaseGroupList();
}

// Discards the list but keeps the handle object for the next compilation. Does nothing before the
// first amalgamated draw or after an earlier release, so callers need not check.
void TGLDummyCube::ReleaseGroupList()
{
    if (groupList_ && groupList_->Handle() != 0)
        groupList_->Discard();
}

void TGLDummyCube::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLDummyCube*>(source)) {
        cubeSize_ = src->cubeSize_;
        // The colour is set directly and the other fields are written without their setters, so
        // the copy ends in the one signal below instead of one for each value.
        edgeColor_->SetDirectColor(src->edgeColor_->Color());
        visibleAtRunTime_ = src->visibleAtRunTime_;
        SignalStructureChange();
    }
    TGLCameraInvariantObject::Assign(source);
}

// TGLPlane

TGLPlane::TGLPlane(TComponent* owner) : TGLSceneObject(owner) { SetStyleFlag(sfDrawDirect, true); }

void TGLPlane::SetWidth(float value)
{
    StoreAndSignalStructure(*this, width_, value);
}

void TGLPlane::SetHeight(float value)
{
    StoreAndSignalStructure(*this, height_, value);
}

void TGLPlane::SetXOffset(float value)
{
    StoreAndSignalStructure(*this, xOffset_, value);
}

void TGLPlane::SetYOffset(float value)
{
    StoreAndSignalStructure(*this, yOffset_, value);
}

// The scope is the share of the texture used across the plane, at most 1: 1.5 is stored as 1,
// while lower values are kept as given. SetYScope does the same for the other axis.
void TGLPlane::SetXScope(float value)
{
    StoreAndSignalStructure(*this, xScope_, value > 1 ? 1.0f : value);
}

void TGLPlane::SetYScope(float value)
{
    StoreAndSignalStructure(*this, yScope_, value > 1 ? 1.0f : value);
}

void TGLPlane::SetXTiles(uint32_t value)
{
    StoreAndSignalStructure(*this, xTiles_, value);
}

void TGLPlane::SetYTiles(uint32_t value)
{
    StoreAndSignalStructure(*this, yTiles_, value);
}

void TGLPlane::SetStyle(TPlaneStyles value)
{
    StoreAndSignalStructure(*this, style_, value);
}

void TGLPlane::SetNoZWrite(bool value)
{
    StoreAndSignalStructure(*this, noZWrite_, value);
}

// Returns either one quad or a strip for each row of tiles, centred on the origin in the z = 0
// plane and facing +z. Texture coordinates are chosen first and shared by both forms, so the style
// changes the number of vertices but not the mapping.
TPrimitiveGeometry TGLPlane::Geometry() const
{
    const float w = width_ * 0.5f, h = height_ * 0.5f;
    float s0 = 0, t0 = 0, s1 = xScope_, t1 = yScope_;
    // Tiling repeats the texture once per tile: 4 tiles with scope 1 and offset 0.25 run from s =
    // 0.25 to 4.25. Without it the offsets are unused and s runs from 0 to the scope.
    if (style_.Contains(psTileTexture)) {
        s0 = xOffset_;
        t0 = yOffset_;
        s1 = static_cast<float>(xTiles_) * xScope_ + xOffset_;
        t1 = static_cast<float>(yTiles_) * yScope_ + yOffset_;
    }
    const TAffineVector n{0, 0, 1};
    if (style_.Contains(psSingleQuad)) {
        TPrimitiveBatch quad{GL_QUADS, true, true, {}};
        quad.Vertices = {TexturedVertex(s1, t1, w, h, 0, n), TexturedVertex(s0, t1, -w, h, 0, n),
                         TexturedVertex(s0, t0, -w, -h, 0, n), TexturedVertex(s1, t0, w, -h, 0, n)};
        return {quad};
    }
    // A grid without cells draws nothing (the steps would not be finite).
    TPrimitiveGeometry rows;
    if (xTiles_ == 0 || yTiles_ == 0)
        return rows;
    const float ds = (s1 - s0) / static_cast<float>(xTiles_), dt = (t1 - t0) / static_cast<float>(yTiles_);
    const float dx = width_ / static_cast<float>(xTiles_), dy = height_ / static_cast<float>(yTiles_);
    for (uint32_t r = 0; r < yTiles_; ++r) {
        const float rf = static_cast<float>(r);
        TPrimitiveBatch strip{GL_TRIANGLE_STRIP, true, true, {}};
        strip.Vertices.reserve(2 * (xTiles_ + 1));
        // One column more than there are tiles, as each tile needs both its edges: 3 tiles give 8
        // vertices and 6 triangles. The upper vertex comes before the lower one, which makes the
        // triangles counter-clockwise seen from +z, to match the normal.
        for (uint32_t c = 0; c <= xTiles_; ++c) {
            const float s = s0 + static_cast<float>(c) * ds;
            const float x = static_cast<float>(c) * dx - w;
            strip.Vertices.push_back(TexturedVertex(s, t0 + (rf + 1) * dt, x, (rf + 1) * dy - h, 0, n));
            strip.Vertices.push_back(TexturedVertex(s, t0 + rf * dt, x, rf * dy - h, 0, n));
        }
        rows.push_back(std::move(strip));
    }
    return rows;
}

void TGLPlane::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    // Depth testing still applies to the plane; only its own depth is not stored, so things drawn
    // later behind it are not hidden by it.
    if (noZWrite_)
        glDepthMask(GL_FALSE);
    EmitGeometry(Geometry());
    if (noZWrite_)
        glDepthMask(GL_TRUE);
}

// Gives the upright rectangle round the four projected corners, so for a turned plane it is larger
// than the plane's image. Without a scene or a current buffer there is no projection, and the
// default rectangle is returned.
TPlaneScreenRect TGLPlane::ScreenRect() const
{
    TPlaneScreenRect rect;
    const TGLSceneBuffer* buffer = Scene() ? Scene()->CurrentBuffer() : nullptr;
    if (!buffer)
        return rect;
    const float w = width_ * 0.5f, h = height_ * 0.5f;
    TVector corners[4] = {{-w, -h, 0, 1}, {w, -h, 0, 1}, {w, h, 0, 1}, {-w, h, 0, 1}};
    for (TVector& c : corners)
        c = V4Transform(c, AbsoluteMatrix());
    // Replaces the absolute corners by screen positions in place, so only x and y are read from
    // here on.
    buffer->WorldToScreen(corners, 4);
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = corners[i][0];
        ys[i] = corners[i][1];
    }
    rect.Left = RoundToInt(MinOfArray(xs, 4));
    rect.Right = RoundToInt(MaxOfArray(xs, 4));
    rect.Top = RoundToInt(MinOfArray(ys, 4));
    rect.Bottom = RoundToInt(MaxOfArray(ys, 4));
    return rect;
}

// Row 2 of the matrix is the local z axis in absolute space. Its length is the object's scale,
// which normalising removes so that PointDistance measures true distances.
TVector TGLPlane::AbsoluteDirection() const { return V4Normalize3(AbsoluteMatrix()[2]); }

// The distance is signed: for an unturned plane at z = 0 a point at z = 3 gives 3 and one at z =
// -2 gives -2. It refers to the endless plane, not to the rectangle.
float TGLPlane::PointDistance(const TVector& p) const
{
    return V4Dot(V4Sub(p, AbsolutePosition()), AbsoluteDirection());
}

TVector TGLPlane::UnscaledHalfExtents() const { return {std::fabs(width_) * 0.5f, std::fabs(height_) * 0.5f, 0, 0}; }

// The outline is the full rectangle wherever the viewer or light is. Each edge joins a corner to
// the next and the last returns to corner 0; the cap consists of the two triangles on either side
// of the diagonal 0-2.
std::unique_ptr<TGLSilhouette> TGLPlane::GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const
{
    const float w = width_ * 0.5f, h = height_ * 0.5f;
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    for (const TAffineVector& corner : {TAffineVector{w, h, 0}, {w, -h, 0}, {-w, -h, 0}, {-w, h, 0}})
        silhouette->AddVertex(corner);
    for (int i = 0; i < 4; ++i)
        silhouette->AddEdge(i, (i + 1) % 4);
    if (silhouetteParameters.CappingRequired) {
        silhouette->AddCap(0, 1, 2);
        silhouette->AddCap(2, 3, 0);
    }
    return silhouette;
}

// Hits the rectangle from either side. In local space the plane is z = 0, so the test is a
// division followed by a bounds check.
bool TGLPlane::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                      TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    const TVector& s = ray.Start;
    const TVector& v = ray.Vector;
    const bool above = s[2] >= 0;
    // The ray must run towards the plane from the side it starts on. The negated comparisons also
    // turn away rays parallel to the plane and NaN values, so the division below has a non-zero
    // divisor.
    if (above ? !(v[2] < 0) : !(v[2] > 0))
        return false;
    // The factor is negative or zero, hence the subtraction: from z = 5 with v[2] = -1 it is -5,
    // and x moves by 5 * v[0]. A start on the plane itself gives 0 and hits where it stands.
    const float k = s[2] / v[2];
    const float x = s[0] - k * v[0], y = s[1] - k * v[1];
    if (!(width_ * 0.5f >= std::fabs(x) && height_ * 0.5f >= std::fabs(y)))
        return false;
    if (intersectNormal) {
        // The normal is turned to the side the ray came from.
        const TVector n = AbsoluteDirection();
        *intersectNormal = above ? n : V4Negate(n);
    }
    if (intersectPoint)
        *intersectPoint = V4Transform(TVector{x, y, 0, 1}, AbsoluteMatrix());
    return true;
}

void TGLPlane::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLPlane*>(source)) {
        width_ = src->width_;
        height_ = src->height_;
    }
    TGLSceneObject::Assign(source);
}

// TGLCube

TGLCube::TGLCube(TComponent* owner) : TGLSceneObject(owner) { SetStyleFlag(sfDrawDirect, true); }

void TGLCube::SetCubeWidth(float value)
{
    StoreAndSignalStructure(*this, cubeWidth_, value);
}

void TGLCube::SetCubeHeight(float value)
{
    StoreAndSignalStructure(*this, cubeHeight_, value);
}

void TGLCube::SetCubeDepth(float value)
{
    StoreAndSignalStructure(*this, cubeDepth_, value);
}

void TGLCube::SetParts(TCubeParts value)
{
    StoreAndSignalStructure(*this, parts_, value);
}

void TGLCube::SetNormalDirection(TNormalDirection value)
{
    StoreAndSignalStructure(*this, normalDirection_, value);
}

// Puts the chosen faces into one batch of quads, each wound counter-clockwise seen from outside.
// Without any parts the batch is still there but empty.
TPrimitiveGeometry TGLCube::Geometry() const
{
    const float w = cubeWidth_ * 0.5f, h = cubeHeight_ * 0.5f, d = cubeDepth_ * 0.5f;
    // Turns the normals alone; the order of the corners stays the same for ndInside.
    const float n = normalDirection_ == ndOutside ? 1.0f : -1.0f;
    TPrimitiveBatch quads{GL_QUADS, true, true, {}};
    if (parts_.Contains(cpFront))
        AddFace(quads, {0, 0, n}, {{1, 1, w, h, d}, {0, 1, -w, h, d}, {0, 0, -w, -h, d}, {1, 0, w, -h, d}});
    if (parts_.Contains(cpBack))
        AddFace(quads, {0, 0, -n}, {{0, 1, w, h, -d}, {0, 0, w, -h, -d}, {1, 0, -w, -h, -d}, {1, 1, -w, h, -d}});
    if (parts_.Contains(cpLeft))
        AddFace(quads, {-n, 0, 0}, {{1, 1, -w, h, d}, {0, 1, -w, h, -d}, {0, 0, -w, -h, -d}, {1, 0, -w, -h, d}});
    if (parts_.Contains(cpRight))
        AddFace(quads, {n, 0, 0}, {{0, 1, w, h, d}, {0, 0, w, -h, d}, {1, 0, w, -h, -d}, {1, 1, w, h, -d}});
    if (parts_.Contains(cpTop))
        AddFace(quads, {0, n, 0}, {{0, 1, -w, h, -d}, {0, 0, -w, h, d}, {1, 0, w, h, d}, {1, 1, w, h, -d}});
    if (parts_.Contains(cpBottom))
        AddFace(quads, {0, -n, 0}, {{0, 0, -w, -h, -d}, {1, 0, w, -h, -d}, {1, 1, w, -h, d}, {0, 1, -w, -h, d}});
    return {quads};
}

void TGLCube::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    EmitGeometry(Geometry());
}

std::unique_ptr<TGLSilhouette> TGLCube::GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const
{
    TAffineVectorList corners;
    // Uses the drawn quads, four corners to a face, so faces left out of parts_ are missing from
    // the outline's connectivity as well.
    for (const TPrimitiveBatch& batch : Geometry())
        for (const TPrimitiveVertex& v : batch.Vertices)
            corners.Add(v.Position);
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    ConnectivityFromFaces(corners, 4)->AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

TVector TGLCube::UnscaledHalfExtents() const
{
    return {cubeWidth_ * 0.5f, cubeHeight_ * 0.5f, cubeDepth_ * 0.5f, 0};
}

// Tests the six sides in turn and reports the one through which the ray enters. All sides count,
// whatever parts_ holds. A ray that starts inside finds its entry sides behind it and hits
// nothing.
bool TGLCube::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                     TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    const TVector& s = ray.Start;
    const TVector d = V4Normalize3(ray.Vector);
    const float extents[3] = {cubeWidth_, cubeHeight_, cubeDepth_};
    // Slightly more than half the size, so that rounding does not reject a point lying exactly on
    // a face or an edge.
    const float tolerant[3] = {cubeWidth_ * 0.5001f, cubeHeight_ * 0.5001f, cubeDepth_ * 0.5001f};
    for (int face = 0; face < 6; ++face) {
        const int axis = face % 3;
        TVector m{0, 0, 0, 0};
        // This is the inward normal: face 0 has +x and stands for the side at x = -width / 2. A
        // positive product with the ray direction therefore means that the ray passes inwards
        // there.
        m[axis] = face < 3 ? 1.0f : -1.0f;
        const float md = V4Dot(m, d);
        if (!(md > 0))
            continue;
        // Distance along the unit direction to the side's plane. For width 2, a start at x = -5
        // and a ray along +x it is -(-5 + 1) / 1 = 4, which puts p at x = -1.
        const float k = -(V4Dot3(m, s) + extents[axis] * 0.5f) / md;
        const TVector p = V4Combine(V4MakePoint(V3Make(s)), d, k);
        if (std::fabs(p[0]) > tolerant[0] || std::fabs(p[1]) > tolerant[1] || std::fabs(p[2]) > tolerant[2])
            continue;
        // Leaves out points behind the start, and the start itself.
        if (V4Dot3(V4Sub(p, s), d) <= 0)
            continue;
        if (intersectPoint)
            *intersectPoint = V4Transform(p, AbsoluteMatrix());
        if (intersectNormal)
            *intersectNormal = V4Transform(V4Negate(m), AbsoluteMatrix());
        // A box is convex, so a line enters it through one side, apart from shared edges where the
        // points coincide; no search for the nearest hit is needed.
        return true;
    }
    return false;
}

void TGLCube::DefineProperties(TFiler& filer)
{
    TGLSceneObject::DefineProperties(filer);
    // A box of size 1 in all three directions stores no size data.
    const bool hasData = cubeWidth_ != 1 || cubeHeight_ != 1 || cubeDepth_ != 1;
    DefineFloatsProperty(filer, "CubeSize", {&cubeWidth_, &cubeHeight_, &cubeDepth_}, hasData);
}

void TGLCube::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLCube*>(source)) {
        cubeWidth_ = src->cubeWidth_;
        cubeHeight_ = src->cubeHeight_;
        cubeDepth_ = src->cubeDepth_;
        parts_ = src->parts_;
        normalDirection_ = src->normalDirection_;
    }
    TGLSceneObject::Assign(source);
}

// TGLQuadricObject

void TGLQuadricObject::SetNormals(TNormalSmoothing value)
{
    StoreAndSignalStructure(*this, normals_, value);
}

void TGLQuadricObject::SetNormalDirection(TNormalDirection value)
{
    StoreAndSignalStructure(*this, normalDirection_, value);
}

void TGLQuadricObject::SetupQuadricParams(GLUquadric* quadric) const
{
    gluQuadricDrawStyle(quadric, GLU_FILL);
    // Indexed by the value of normals_, so the order here must match the order of the
    // TNormalSmoothing values.
    const GLenum modes[] = {GLU_FLAT, GLU_SMOOTH, GLU_NONE};
    gluQuadricNormals(quadric, modes[normals_]);
    SetNormalQuadricOrientation(quadric);
    gluQuadricTexture(quadric, GL_TRUE);
}

void TGLQuadricObject::SetNormalQuadricOrientation(GLUquadric* quadric) const
{
    gluQuadricOrientation(quadric, normalDirection_ == ndInside ? GLU_INSIDE : GLU_OUTSIDE);
}

// The opposite of SetNormalQuadricOrientation, for parts of a quadric shape that must face the
// other way: ndInside gives GLU_OUTSIDE here.
void TGLQuadricObject::SetInvertedQuadricOrientation(GLUquadric* quadric) const
{
    gluQuadricOrientation(quadric, normalDirection_ == ndInside ? GLU_OUTSIDE : GLU_INSIDE);
}

void TGLQuadricObject::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLQuadricObject*>(source)) {
        normals_ = src->normals_;
        normalDirection_ = src->normalDirection_;
    }
    TGLSceneObject::Assign(source);
}

// TGLSphere

TGLSphere::TGLSphere(TComponent* owner) : TGLQuadricObject(owner) {}

void TGLSphere::SetRadius(float value)
{
    StoreAndSignalStructure(*this, radius_, value);
}

// Raised to at least 1, as Geometry divides the angle range by this number. SetStacks does the
// same.
void TGLSphere::SetSlices(int value)
{
    StoreAndSignalStructure(*this, slices_, value > 0 ? value : 1);
}

void TGLSphere::SetStacks(int value)
{
    StoreAndSignalStructure(*this, stacks_, value > 0 ? value : 1);
}

void TGLSphere::SetTop(float value)
{
    StoreAndSignalStructure(*this, top_, value);
}

void TGLSphere::SetBottom(float value)
{
    StoreAndSignalStructure(*this, bottom_, value);
}

void TGLSphere::SetStart(float value)
{
    if (value == start_)
        return;
    VORNEK_ASSERT(value <= stop_);
    start_ = value;
    SignalStructureChange();
}

void TGLSphere::SetStop(float value)
{
    if (value == stop_)
        return;
    VORNEK_ASSERT(value >= start_);
    stop_ = value;
    SignalStructureChange();
}

void TGLSphere::SetTopCap(TCapType value)
{
    StoreAndSignalStructure(*this, topCap_, value);
}

void TGLSphere::SetBottomCap(TCapType value)
{
    StoreAndSignalStructure(*this, bottomCap_, value);
}

// Describes a sphere of radius 1, cut at the latitudes top_ and bottom_ and the longitudes start_
// and stop_; BuildGeometry applies the radius by scaling. The order is top cap, strips from top to
// bottom, bottom cap. For ndInside only the normals are reversed here, while BuildGeometry inverts
// the front face.
TPrimitiveGeometry TGLSphere::Geometry() const
{
    const float top = DegreesToRadians(top_), bottom = DegreesToRadians(bottom_);
    const float start = DegreesToRadians(start_), stop = DegreesToRadians(stop_);
    const float slices = static_cast<float>(slices_), stacks = static_cast<float>(stacks_);
    const float dTheta = (stop - start) / slices;
    const float dPhi = (top - bottom) / stacks;
    const float sign = NormalDirection() == ndInside ? -1.0f : 1.0f;
    TPrimitiveGeometry geometry;

    // A fan from the centre of a cap (on the axis at phi, or at the origin) round its rim.
    // up is +1 for the top cap and -1 for the bottom one, which runs the other way round.
    auto cap = [&](TCapType type, float phi, float up, float theta0, float step) {
        const TAffineVector axis{0, up, 0};
        const TAffineVector centreNormal = V3Scale(axis, sign);
        TPrimitiveBatch fan{GL_TRIANGLE_FAN, true, true, {}};
        // A flat cap has its centre at the height of the rim, sin(phi). The other kind has it at
        // the origin, which makes the cap a cone reaching into the sphere.
        fan.Vertices.push_back({{0, type == ctFlat ? std::sin(phi) : 0.0f, 0}, centreNormal, {0.5f, 0.5f}});
        for (int j = 0; j <= slices_; ++j) {
            const float theta = theta0 + static_cast<float>(j) * step;
            const TAffineVector v = SpherePoint(phi, theta);
            // The side of the cone runs from the origin along v, so its normal is the axis with
            // its part along v taken away. A flat cap keeps the axis itself.
            const TAffineVector n = type == ctFlat ? centreNormal : V3Scale(V3Perpendicular(axis, v), sign);
            fan.Vertices.push_back({v, n, {std::sin(theta) * 0.5f + 0.5f, std::cos(theta) * 0.5f + 0.5f}});
        }
        geometry.push_back(std::move(fan));
    };

    // A cap is needed only where the sphere is cut: at 90 degrees the strips already close at the
    // pole.
    if (top_ < 90 && (topCap_ == ctCenter || topCap_ == ctFlat))
        cap(topCap_, top, 1, start, dTheta);
    for (int i = 0; i < stacks_; ++i) {
        // With top 90, bottom -90 and 2 stacks, the first strip spans 90 to 0 and the second 0 to
        // -90, while t runs 1, 0.5, 0.
        const float phi1 = top - static_cast<float>(i) * dPhi;
        const float phi2 = phi1 - dPhi;
        const float t1 = 1 - static_cast<float>(i) / stacks, t2 = 1 - static_cast<float>(i + 1) / stacks;
        TPrimitiveBatch strip{GL_TRIANGLE_STRIP, true, true, {}};
        strip.Vertices.reserve(2 * static_cast<size_t>(slices_ + 1));
        // Includes slices_ itself, so a full turn repeats the first column at the end with u = 1;
        // otherwise the texture could not close at the seam.
        for (int j = 0; j <= slices_; ++j) {
            const float theta = start + static_cast<float>(j) * dTheta;
            const float u = static_cast<float>(j) / slices;
            const TAffineVector v1 = SpherePoint(phi1, theta), v2 = SpherePoint(phi2, theta);
            // On a unit sphere round the origin the position is also the outward normal.
            strip.Vertices.push_back({v1, V3Scale(v1, sign), {u, t1}});
            strip.Vertices.push_back({v2, V3Scale(v2, sign), {u, t2}});
        }
        geometry.push_back(std::move(strip));
    }
    if (bottom_ > -90 && (bottomCap_ == ctCenter || bottomCap_ == ctFlat))
        cap(bottomCap_, bottom, -1, stop, -dTheta);
    return geometry;
}

void TGLSphere::BuildGeometry(TRenderContextInfo& rci)
{
    const bool inside = NormalDirection() == ndInside && rci.StateCache;
    glPushAttrib(GL_POLYGON_BIT);
    if (inside)
        rci.StateCache->InvertFrontFace();
    glPushMatrix();
    glScalef(radius_, radius_, radius_);
    EmitGeometry(Geometry());
    // The second inversion brings the cache back to its earlier front face before glPopAttrib
    // restores the same value in OpenGL, so the two still agree.
    if (inside)
        rci.StateCache->InvertFrontFace();
    glPopMatrix();
    glPopAttrib();
}

std::unique_ptr<TGLSilhouette> TGLSphere::GenerateSilhouette(const TGLSilhouetteParameters& silhouetteParameters) const
{
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    // The direction the sphere is seen in, from the viewer towards the centre.
    const TAffineVector seen = silhouetteParameters.Style == ssParallel ? silhouetteParameters.LightDirection
                                                                        : V3Negate(silhouetteParameters.SeenFrom);
    // From the centre itself there is no direction to look in, so the silhouette stays empty;
    // normalising would divide by zero.
    if (!(V3LengthSq(seen) > 0))
        return silhouette;
    const TAffineVector view = V3Normalize(seen);
    // u and w span the ring's plane with u × w = -view, so that the ring runs
    // counter-clockwise seen from the viewer.
    int least = 0;
    // Picks the coordinate axis furthest from the view direction, so that its perpendicular part
    // cannot vanish. For view (0, 0, -1) this is x, which gives u = (1, 0, 0) and w = (0, 1, 0).
    for (int k = 1; k < 3; ++k)
        if (std::fabs(view[k]) < std::fabs(view[least]))
            least = k;
    TAffineVector axis{};
    axis[least] = 1;
    const TAffineVector u = V3Normalize(V3Perpendicular(axis, view));
    const TAffineVector w = V3Cross(u, view);
    const int count = std::max(stacks_, slices_);
    // The ring is a full circle of the sphere's radius through its centre, whatever part of the
    // sphere top_, bottom_, start_ and stop_ leave.
    for (int k = 0; k < count; ++k)
        silhouette->AddVertex(RingPoint(k, count, u, w, radius_));
    for (int k = 0; k < count; ++k)
        silhouette->AddEdge(k, (k + 1) % count);
    if (silhouetteParameters.CappingRequired)
        for (int k = 1; k + 1 < count; ++k)
            silhouette->AddCap(0, k, k + 1);
    return silhouette;
}

TVector TGLSphere::UnscaledHalfExtents() const
{
    const float r = std::fabs(radius_);
    return {r, r, r, 0};
}

// Tests the whole sphere, without regard to cuts or caps. The direction is normalised first
// because the object's scale may have changed its length.
bool TGLSphere::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                       TVector* intersectNormal)
{
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    TVector i1, i2;
    if (RaySphereHit(ray.Start, V4Normalize3(ray.Vector), OriginPoint4, radius_, i1, i2) < 1)
        return false;
    if (intersectPoint)
        *intersectPoint = V4Transform(V4MakePoint(V3Make(i1)), AbsoluteMatrix());
    if (intersectNormal)
        *intersectNormal = V4Transform(V4MakeDirection(V3Make(i1)), AbsoluteMatrix());
    return true;
}

void TGLSphere::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLSphere*>(source)) {
        radius_ = src->radius_;
        slices_ = src->slices_;
        stacks_ = src->stacks_;
        bottom_ = src->bottom_;
        top_ = src->top_;
        start_ = src->start_;
        stop_ = src->stop_;
    }
    TGLQuadricObject::Assign(source);
}

// TGLPoints

TGLPoints::TGLPoints(TComponent* owner) : TGLSceneObject(owner) {}

void TGLPoints::SetPositions(const std::vector<TAffineVector>& value)
{
    StoreAndSignalStructure(*this, positions_, value);
}

void TGLPoints::SetColors(const std::vector<TVector>& value)
{
    StoreAndSignalStructure(*this, colors_, value);
}

// Zero and negative sizes are ignored and the old size stays, since glPointSize rejects them.
void TGLPoints::SetSize(float value)
{
    if (value > 0)
        StoreAndSignalStructure(*this, size_, value);
}

// One size that is not positive rejects the whole list. An empty list passes, and BuildGeometry
// then goes back to size_ for all points.
void TGLPoints::SetSizes(const std::vector<float>& value)
{
    if (std::all_of(value.begin(), value.end(), [](float size) { return size > 0; }))
        StoreAndSignalStructure(*this, sizes_, value);
}

void TGLPoints::SetStyle(TGLPointStyle value)
{
    StoreAndSignalStructure(*this, style_, value);
}

TVector TGLPoints::UnscaledHalfExtents() const
{
    return HalfExtentsOf(positions_, [](const TAffineVector& p) -> const TAffineVector& { return p; });
}

void TGLPoints::BuildGeometry(TRenderContextInfo& rci)
{
    if (positions_.empty())
        return;
    // Point size, blend function and colour have no place in the state cache: the attribute
    // stack gives them back.
    glPushAttrib(GL_POINT_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    {
        // The guards live in an inner block so that they switch back through the cache before
        // glPopAttrib; cache and OpenGL then hold the same state.
        const TTemporaryState lighting(rci.StateCache, stLighting, false);
        const bool round = style_ == psRound;
        const TTemporaryState smooth(rci.StateCache, stPointSmooth, round);
        // Square points get no cache here, so blending stays as it was found.
        const TTemporaryState blend(round ? rci.StateCache : nullptr, stBlend, true);
        if (round)
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Colours apply point by point only when there are as many as positions. With any other
        // number the first colour serves all points, and with none the current OpenGL colour is
        // used.
        const bool perPoint = colors_.size() == positions_.size();
        if (!perPoint && !colors_.empty())
            glColor4fv(colors_[0].data());
        // The size cannot change between glBegin and glEnd: one block per run of equal sizes.
        const bool perPointSize = sizes_.size() == positions_.size();
        for (size_t first = 0, end = 0; first < positions_.size(); first = end) {
            const float size = perPointSize ? sizes_[first] : size_;
            // Each run has at least one point, so the loop moves on. Sizes 2, 2, 5 give the blocks
            // 0 to 1 and 2; without a size per point a single block takes everything.
            end = first + 1;
            while (end < positions_.size() && (!perPointSize || sizes_[end] == size))
                ++end;
            glPointSize(size);
            glBegin(GL_POINTS);
            for (size_t i = first; i < end; ++i) {
                if (perPoint)
                    glColor4fv(colors_[i].data());
                glVertex3fv(positions_[i].data());
            }
            glEnd();
        }
    }
    glPopAttrib();
}

void TGLPoints::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLPoints*>(source)) {
        positions_ = src->positions_;
        colors_ = src->colors_;
        size_ = src->size_;
        sizes_ = src->sizes_;
        style_ = src->style_;
    }
    TGLSceneObject::Assign(source);
}

// TGLLines

TGLLines::TGLLines(TComponent* owner) : TGLSceneObject(owner) {}

void TGLLines::SetNodes(const std::vector<TGLLinesNode>& value)
{
    StoreAndSignalStructure(*this, nodes_, value);
}

void TGLLines::AddNode(const TAffineVector& position, const TVector& color)
{
    nodes_.push_back({position, color});
    SignalStructureChange();
}

void TGLLines::SetLineWidth(float value)
{
    if (value > 0)
        StoreAndSignalStructure(*this, lineWidth_, value);
}

void TGLLines::SetLineColor(const TVector& value)
{
    StoreAndSignalStructure(*this, lineColor_, value);
}

void TGLLines::SetNodeColors(bool value)
{
    StoreAndSignalStructure(*this, nodeColors_, value);
}

void TGLLines::SetLinePattern(uint16_t value)
{
    StoreAndSignalStructure(*this, linePattern_, value);
}

// Limits the factor to the range glLineStipple works with, so 0 becomes 1 and 1000 becomes 256.
void TGLLines::SetPatternFactor(int value)
{
    StoreAndSignalStructure(*this, patternFactor_, std::clamp(value, 1, 256));
}

void TGLLines::SetSplineMode(TGLLineSplineMode value)
{
    StoreAndSignalStructure(*this, splineMode_, value);
}

// Values below 1 are ignored, because StripNodes divides each span by this number.
void TGLLines::SetDivision(int value)
{
    if (value >= 1)
        StoreAndSignalStructure(*this, division_, value);
}

// Gives the points that are really drawn. In the cubic spline mode each span between two nodes is
// split into division_ steps; in other modes, or with fewer than two nodes, the nodes are returned
// as they are.
std::vector<TGLLinesNode> TGLLines::StripNodes() const
{
    if (splineMode_ != lsmCubicSpline || nodes_.size() < 2)
        return nodes_;
    std::vector<TVector> positions, colors;
    positions.reserve(nodes_.size());
    colors.reserve(nodes_.size());
    for (const TGLLinesNode& node : nodes_) {
        positions.push_back(V4MakePoint(node.Position));
        colors.push_back(node.Color);
    }
    // Positions and colours get a spline each over the same parameter, so colour changes as
    // smoothly as the path; the colour spline also covers alpha.
    const TCubicSpline path(positions, 3), tint(colors, 4);
    std::vector<TGLLinesNode> strip;
    const size_t spans = nodes_.size() - 1;
    strip.reserve(spans * static_cast<size_t>(division_) + 1);
    for (size_t i = 0; i < spans; ++i)
        for (int d = 0; d < division_; ++d) {
            // The parameter counts in nodes: with 4 divisions, step 2 of span 1 is t = 1.5,
            // halfway between nodes 1 and 2.
            const double t = static_cast<double>(i) + static_cast<double>(d) / division_;
            strip.push_back({V3Make(path.Value(t)), tint.Value(t)});
        }
    // The loops stop one step short of the end, so the last node is added unchanged. Three nodes
    // with 4 divisions give 2 * 4 + 1 = 9 points.
    strip.push_back(nodes_.back());
    return strip;
}

TVector TGLLines::UnscaledHalfExtents() const
{
    // Measures the drawn strip and not the nodes, as a spline can swing out beyond them.
    return HalfExtentsOf(StripNodes(), [](const TGLLinesNode& n) -> const TAffineVector& { return n.Position; });
}

void TGLLines::BuildGeometry(TRenderContextInfo& rci)
{
    const std::vector<TGLLinesNode> strip = StripNodes();
    if (strip.size() < 2)
        return;
    // Width, stipple pattern and colour have no place in the state cache: the attribute stack
    // gives them back.
    glPushAttrib(GL_LINE_BIT | GL_CURRENT_BIT);
    {
        const TTemporaryState lighting(rci.StateCache, stLighting, false);
        // A pattern with all bits set is a solid line, so stippling is not switched on for it.
        const bool stippled = linePattern_ != 0xFFFF;
        const TTemporaryState stipple(stippled ? rci.StateCache : nullptr, stLineStipple, true);
        if (stippled)
            glLineStipple(patternFactor_, linePattern_);
        glLineWidth(lineWidth_);
        if (!nodeColors_)
            glColor4fv(lineColor_.data());
        glBegin(GL_LINE_STRIP);
        for (const TGLLinesNode& node : strip) {
            // The colour must be sent before its vertex; OpenGL then blends between neighbouring
            // nodes when shading is smooth.
            if (nodeColors_)
                glColor4fv(node.Color.data());
            glVertex3fv(node.Position.data());
        }
        glEnd();
    }
    glPopAttrib();
}

void TGLLines::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLLines*>(source)) {
        nodes_ = src->nodes_;
        lineWidth_ = src->lineWidth_;
        lineColor_ = src->lineColor_;
        nodeColors_ = src->nodeColors_;
        linePattern_ = src->linePattern_;
        patternFactor_ = src->patternFactor_;
        splineMode_ = src->splineMode_;
        division_ = src->division_;
    }
    TGLSceneObject::Assign(source);
}

} // namespace vornek
