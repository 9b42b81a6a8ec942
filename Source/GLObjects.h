// Simple scene objects: the invisible grouping cube that can compile its subtree into one
// display list, the flat plane (single quad or tiled grid), the box with selectable faces,
// and the sphere with the base it shares with the other curved shapes. Also the vertex
// records the primitives build their geometry into before sending it.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Base/StoreChanged.h"
#include "Base/VectorTypes.h"
#include "GLScene.h"

struct GLUquadric;

namespace vornek {

class TAffineVectorList;
class TGLColor;
class TGLListHandle;
class TGLSwitchRecord;

// Which side the normals of a closed shape face.
enum TNormalDirection : uint8_t { ndInside, ndOutside };

// One vertex of a primitive: position, normal and texture coordinate.
struct TPrimitiveVertex {
    TAffineVector Position{};
    TAffineVector Normal{};
    TTexPoint TexCoord{};
};

// One glBegin/glEnd block. Normals and texture coordinates are sent only when the batch
// carries them; texture coordinates go through the routing layer.
struct TPrimitiveBatch {
    GLenum Mode = GL_TRIANGLES;
    bool Normals = true;
    bool TexCoords = true;
    std::vector<TPrimitiveVertex> Vertices;
};

using TPrimitiveGeometry = std::vector<TPrimitiveBatch>;

// Appends one face: the normal and four corners given as (s, t, x, y, z).
void AddFace(TPrimitiveBatch& batch, const TAffineVector& normal, std::initializer_list<std::array<float, 5>> corners);

// Sends the batches to OpenGL in order; a normal is sent only when it differs from the one
// sent before it in the same batch.
void EmitGeometry(const TPrimitiveGeometry& geometry);

// The outline of a solid given as triangles, three corners each, wound counter-clockwise
// from outside; corners at the same position are one vertex.
std::unique_ptr<TGLSilhouette> TrianglesSilhouette(const TAffineVectorList& corners,
                                                   const TGLSilhouetteParameters& silhouetteParameters);
// The rim of a flat sheet seen from either side, given as the triangles of its front, three
// corners each: the front and the back are kept apart, so that each has its rim as open
// edges and the side that faces the viewer gives it.
std::unique_ptr<TGLSilhouette> SheetSilhouette(const TAffineVectorList& frontCorners,
                                               const TGLSilhouetteParameters& silhouetteParameters);
// The outline of a solid drawn as the batches are, from the triangles OpenGL makes of them
// (triangle lists, strips, fans, quads and polygons).
std::unique_ptr<TGLSilhouette> GeometrySilhouette(const TPrimitiveGeometry& geometry,
                                                  const TGLSilhouetteParameters& silhouetteParameters);

// A binary property holding the fields as little-endian 32-bit floats, in order. Reading
// stores them only when exactly 4 bytes per field are present (EReadError otherwise).
void DefineFloatsProperty(TFiler& filer, const std::string& name, const std::vector<float*>& fields, bool hasData);

// A ray in an object's own frame: the start as a point (w = 1), the vector as a direction
// (w = 0), both through the inverse absolute matrix.
struct TLocalRay {
    TVector Start;
    TVector Vector;
};
TLocalRay LocalRay(const TGLBaseSceneObject& object, const TVector& rayStart, const TVector& rayVector);
// Hands a hit found in the object's own frame back through the absolute matrix (the point
// as a point, the normal as a direction) into the outputs that are given. Answers true.
bool ReportLocalHit(const TGLBaseSceneObject& object, const TAffineVector& point, const TAffineVector& normal,
                    TVector* intersectPoint, TVector* intersectNormal);

// Stores value into the object's field when they differ, then marks the object's structure
// changed.
template <class T>
void StoreAndSignalStructure(TGLBaseSceneObject& object, T& field, const T& value)
{
    if (StoreChanged(field, value))
        object.SignalStructureChange();
}

// Answers whether the object and its subtree are rendered this frame.
using TGLVisibilityDeterminationEvent = std::function<bool(TObject* Sender, TRenderContextInfo& rci)>;

// An invisible grouping node with a size. Optionally drawn as a dotted wire cube, and
// optionally compiling its whole subtree into one display list that is replayed until the
// cube's structure changes. Owns its edge colour and that group list.
class TGLDummyCube : public TGLCameraInvariantObject {
public:
    explicit TGLDummyCube(TComponent* owner);
    ~TGLDummyCube() override;

    float CubeSize() const { return cubeSize_; }
    void SetCubeSize(float value);
    TGLColor* EdgeColor() const { return edgeColor_.get(); }
    void SetEdgeColor(const TGLColor* value);
    bool VisibleAtRunTime() const { return visibleAtRunTime_; }
    void SetVisibleAtRunTime(bool value);
    bool Amalgamate() const { return amalgamate_; }
    // On: the state cache is reset after the cube has rendered. Off: the group list goes.
    void SetAmalgamate(bool value);
    TGLVisibilityDeterminationEvent OnVisibilityDetermination;

    // The twelve edges of the wire cube: one line strip and three separate lines.
    TPrimitiveGeometry WireGeometry() const;
    // The compiled subtree; none before the first amalgamated render.
    TGLListHandle* GroupList() const { return groupList_.get(); }

    TVector UnscaledHalfExtents() const override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // The mean of the children's centres; the own position without children.
    TVector CenterAbsolutePosition() const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    void SignalStructureChange() override;
    void DestroyHandle() override;
    void Assign(const TPersistent* source) override;

private:
    void ReleaseGroupList();

    float cubeSize_ = 1;
    std::unique_ptr<TGLColor> edgeColor_;
    bool visibleAtRunTime_ = false;
    bool amalgamate_ = false;
    std::unique_ptr<TGLListHandle> groupList_;
    // What the group list switches through the state cache, told to the cache at each call.
    std::unique_ptr<TGLSwitchRecord> groupSwitches_;
};

enum TPlaneStyle : uint8_t { psSingleQuad, psTileTexture };
using TPlaneStyles = TEnumSet<TPlaneStyle, uint8_t>;

// The screen rectangle a plane covers, in window pixels.
struct TPlaneScreenRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// A flat rectangle in the local XY plane facing +Z, drawn as one quad or as a grid of
// triangle strips with tiled texture coordinates.
class TGLPlane : public TGLSceneObject {
public:
    explicit TGLPlane(TComponent* owner);

    float Width() const { return width_; }
    void SetWidth(float value);
    float Height() const { return height_; }
    void SetHeight(float value);
    float XOffset() const { return xOffset_; }
    void SetXOffset(float value);
    float YOffset() const { return yOffset_; }
    void SetYOffset(float value);
    float XScope() const { return xScope_; }
    // Values above 1 are stored as 1.
    void SetXScope(float value);
    float YScope() const { return yScope_; }
    void SetYScope(float value);
    uint32_t XTiles() const { return xTiles_; }
    void SetXTiles(uint32_t value);
    uint32_t YTiles() const { return yTiles_; }
    void SetYTiles(uint32_t value);
    TPlaneStyles Style() const { return style_; }
    void SetStyle(TPlaneStyles value);
    bool NoZWrite() const { return noZWrite_; }
    void SetNoZWrite(bool value);

    // The quad or the grid strips, in the object's frame.
    TPrimitiveGeometry Geometry() const;
    // The window rectangle of the four corners as the scene's current buffer projects them;
    // all zero without a current buffer.
    TPlaneScreenRect ScreenRect() const;
    // Signed distance of p from the plane, positive on the side its direction points to.
    float PointDistance(const TVector& p) const;

    TVector UnscaledHalfExtents() const override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // The four corners and the four edges round them, whatever the viewpoint; with capping
    // the plane itself as two triangles.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    // Row 2 of the absolute matrix, unit length, w = 0.
    TVector AbsoluteDirection() const;

    float width_ = 1;
    float height_ = 1;
    float xOffset_ = 0;
    float yOffset_ = 0;
    float xScope_ = 1;
    float yScope_ = 1;
    uint32_t xTiles_ = 1;
    uint32_t yTiles_ = 1;
    TPlaneStyles style_{psSingleQuad, psTileTexture};
    bool noZWrite_ = false;
};

enum TCubePart : uint8_t { cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight };
using TCubeParts = TEnumSet<TCubePart, uint8_t>;

// A box centred on the origin with selectable faces. The three extents are streamed
// together as the 12-byte binary property "CubeSize".
class TGLCube : public TGLSceneObject {
public:
    explicit TGLCube(TComponent* owner);

    float CubeWidth() const { return cubeWidth_; }
    void SetCubeWidth(float value);
    float CubeHeight() const { return cubeHeight_; }
    void SetCubeHeight(float value);
    float CubeDepth() const { return cubeDepth_; }
    void SetCubeDepth(float value);
    TCubeParts Parts() const { return parts_; }
    void SetParts(TCubeParts value);
    TNormalDirection NormalDirection() const { return normalDirection_; }
    void SetNormalDirection(TNormalDirection value);

    // One quads block with the selected faces: front, back, left, right, top, bottom.
    TPrimitiveGeometry Geometry() const;

    TVector UnscaledHalfExtents() const override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // Through the connectivity of the faces drawn; the edges of a missing face are open.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void DefineProperties(TFiler& filer) override;
    void Assign(const TPersistent* source) override;

private:
    float cubeWidth_ = 1;
    float cubeHeight_ = 1;
    float cubeDepth_ = 1;
    TCubeParts parts_{cpTop, cpBottom, cpFront, cpBack, cpLeft, cpRight};
    TNormalDirection normalDirection_ = ndOutside;
};

// Normal generation of a GLU quadric.
enum TNormalSmoothing : uint8_t { nsFlat, nsSmooth, nsNone };

// Common base of the curved shapes: which normals they get and which side they face.
class TGLQuadricObject : public TGLSceneObject {
public:
    using TGLSceneObject::TGLSceneObject;

    TNormalSmoothing Normals() const { return normals_; }
    void SetNormals(TNormalSmoothing value);
    TNormalDirection NormalDirection() const { return normalDirection_; }
    void SetNormalDirection(TNormalDirection value);

    void Assign(const TPersistent* source) override;

protected:
    // Filled drawing, the normals, the normal orientation and texture coordinates.
    void SetupQuadricParams(GLUquadric* quadric) const;
    void SetNormalQuadricOrientation(GLUquadric* quadric) const;
    // The opposite orientation, for disks that face down.
    void SetInvertedQuadricOrientation(GLUquadric* quadric) const;

private:
    TNormalSmoothing normals_ = nsSmooth;
    TNormalDirection normalDirection_ = ndOutside;
};

// How a cut sphere is closed: not at all, by a cone to the centre, or by a flat disc.
enum TCapType : uint8_t { ctNone, ctCenter, ctFlat };

// A sphere of latitude/longitude strips, limited to latitudes Bottom … Top and longitudes
// Start … Stop (degrees); longitude 0 lies on +Z and the poles on ±Y.
class TGLSphere : public TGLQuadricObject {
public:
    explicit TGLSphere(TComponent* owner);

    float Radius() const { return radius_; }
    void SetRadius(float value);
    int Slices() const { return slices_; }
    // Values ≤ 0 are stored as 1.
    void SetSlices(int value);
    int Stacks() const { return stacks_; }
    void SetStacks(int value);
    float Top() const { return top_; }
    void SetTop(float value);
    float Bottom() const { return bottom_; }
    void SetBottom(float value);
    float Start() const { return start_; }
    // Start above Stop fails an assertion and is not stored.
    void SetStart(float value);
    float Stop() const { return stop_; }
    // Stop below Start fails an assertion and is not stored.
    void SetStop(float value);
    TCapType TopCap() const { return topCap_; }
    void SetTopCap(TCapType value);
    TCapType BottomCap() const { return bottomCap_; }
    void SetBottomCap(TCapType value);

    // The caps and strips of the unit sphere; BuildGeometry scales them by Radius.
    TPrimitiveGeometry Geometry() const;

    TVector UnscaledHalfExtents() const override;
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // A ring of max(Stacks, Slices) points of radius Radius round the centre, in the plane
    // perpendicular to the direction the sphere is seen in; with capping the disc inside
    // it. Seen from the centre itself there is no outline. The latitude and longitude
    // limits are not looked at.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    float radius_ = 0.5f;
    int slices_ = 16;
    int stacks_ = 16;
    float top_ = 90;
    float bottom_ = -90;
    float start_ = 0;
    float stop_ = 360;
    TCapType topCap_ = ctNone;
    TCapType bottomCap_ = ctNone;
};

// How a point of TGLPoints is drawn: a square, or a round antialiased dot (blended).
enum TGLPointStyle : uint8_t { psSquare, psRound };

// A cloud of points in the object's frame with one pixel size for all or one per point, and
// one colour for all or one per point. Lighting is off while they draw: points have no
// normals. A few pixels wide at any distance, they have no surface of their own to hit: ray
// hits are the base object's, on the bounding sphere of the extents.
class TGLPoints : public TGLSceneObject {
public:
    explicit TGLPoints(TComponent* owner);

    const std::vector<TAffineVector>& Positions() const { return positions_; }
    void SetPositions(const std::vector<TAffineVector>& value);
    // One colour tints every point; as many colours as positions colour each point; none
    // leaves the colour OpenGL has current (the material's when lighting is off).
    const std::vector<TVector>& Colors() const { return colors_; }
    void SetColors(const std::vector<TVector>& value);
    // In pixels; values ≤ 0 are ignored.
    float Size() const { return size_; }
    void SetSize(float value);
    // As many sizes as positions size each point, in place of Size; a list holding a size
    // ≤ 0 is ignored.
    const std::vector<float>& Sizes() const { return sizes_; }
    void SetSizes(const std::vector<float>& value);
    TGLPointStyle Style() const { return style_; }
    void SetStyle(TGLPointStyle value);

    // A box round the origin holding every position.
    TVector UnscaledHalfExtents() const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    std::vector<TAffineVector> positions_;
    std::vector<TVector> colors_;
    float size_ = 1;
    std::vector<float> sizes_;
    TGLPointStyle style_ = psSquare;
};

// One node of TGLLines: where the line passes and its colour there.
struct TGLLinesNode {
    TAffineVector Position{};
    TVector Color{1, 1, 1, 1};
    bool operator==(const TGLLinesNode& other) const { return Position == other.Position && Color == other.Color; }
    bool operator!=(const TGLLinesNode& other) const { return !(*this == other); }
};

// Whether TGLLines joins its nodes with straight segments or a natural cubic spline.
enum TGLLineSplineMode : uint8_t { lsmLines, lsmCubicSpline };

// A line strip through nodes in the object's frame, straight or smoothed by a cubic spline,
// with a width, a stipple pattern and either one colour or the nodes' colours blended along
// it. Lighting is off while it draws; as for points, ray hits are the base object's.
class TGLLines : public TGLSceneObject {
public:
    explicit TGLLines(TComponent* owner);

    const std::vector<TGLLinesNode>& Nodes() const { return nodes_; }
    void SetNodes(const std::vector<TGLLinesNode>& value);
    void AddNode(const TAffineVector& position, const TVector& color = {1, 1, 1, 1});
    // In pixels; values ≤ 0 are ignored.
    float LineWidth() const { return lineWidth_; }
    void SetLineWidth(float value);
    // The colour of the whole line unless NodeColors is on.
    const TVector& LineColor() const { return lineColor_; }
    void SetLineColor(const TVector& value);
    bool NodeColors() const { return nodeColors_; }
    void SetNodeColors(bool value);
    // The 16-bit stipple pattern (bit 0 first) repeated every 16·factor pixels; 0xFFFF draws
    // a solid line without enabling stippling. Factors are kept between 1 and 256.
    uint16_t LinePattern() const { return linePattern_; }
    void SetLinePattern(uint16_t value);
    int PatternFactor() const { return patternFactor_; }
    void SetPatternFactor(int value);
    TGLLineSplineMode SplineMode() const { return splineMode_; }
    void SetSplineMode(TGLLineSplineMode value);
    // Points drawn per node-to-node span of a spline; values < 1 are ignored.
    int Division() const { return division_; }
    void SetDivision(int value);

    // The vertices of the strip as drawn: the nodes, or Division points per span along the
    // spline through positions and colours, ending on the last node.
    std::vector<TGLLinesNode> StripNodes() const;

    // A box round the origin holding the strip as drawn.
    TVector UnscaledHalfExtents() const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void Assign(const TPersistent* source) override;

private:
    std::vector<TGLLinesNode> nodes_;
    float lineWidth_ = 2;
    TVector lineColor_{1, 1, 1, 1};
    bool nodeColors_ = false;
    uint16_t linePattern_ = 0xFFFF;
    int patternFactor_ = 1;
    TGLLineSplineMode splineMode_ = lsmLines;
    int division_ = 10;
};

} // namespace vornek
