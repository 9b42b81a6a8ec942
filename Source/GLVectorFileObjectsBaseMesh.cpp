// The base mesh and free form, the vector-file registry and the native mesh format.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Base/ScopeGuards.h"
#include "Base/StoreChanged.h"
#include "Base/VectorGeometry.h"
#include "FileFormats/GLFileGLTF.h"
#include "FileFormats/GLFileOBJ.h"
#include "GLConnectivity.h"
#include "GLContext.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLSilhouette.h"
#include "GLSkeleton.h"
#include "GLState.h"
#include "GLVectorFileObjects.h"
#include "XOpenGL.h"

namespace vornek {

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLFreeForm>("TGLFreeForm");
    RegisterVectorFileFormat<TGLNativeMeshVectorFile>("nmesh", "Native Mesh");
    // Named here so that a program linking the static library gets the formats without
    // naming their units.
    RegisterGLOBJVectorFile();
    RegisterGLGLTFVectorFile();
    return true;
}();

// Works on its own copy. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string LowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Used for the unit name in the unknown-extension message; lookups go through LowerCase.
std::string UpperCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The part of the file name after its last dot, without the dot; a dot in a directory
// name does not count.
std::string FileExtension(const std::string& fileName)
{
    // Both separators count on every platform. For "a.b/mesh" the slash is at 3, so the name
    // starts at 4; the last dot is at 1, before the name, and the result is empty.
    // "a/mesh.old.NMESH" gives "NMESH", with its letter case kept.
    const size_t slash = fileName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return std::string();
    return fileName.substr(dot + 1);
}

} // namespace

// TVectorFile

TVectorFile::TVectorFile(TGLBaseMesh* owner) : TDataFile(owner), mesh_(owner)
{
    VORNEK_ASSERT_MSG(mesh_ != nullptr, "A vector file needs a base mesh as owner");
}

// The run-time class test is the point here: the owner comes in as any persistent.
TVectorFile::TVectorFile(TPersistent* owner) : TVectorFile(dynamic_cast<TGLBaseMesh*>(owner)) {}

// The registry

void TVectorFileFormatsList::Add(const std::string& extension, const std::string& description, int32_t descResID,
                                 const TVectorFileClass& cls)
{
    auto format = std::make_unique<TVectorFileFormat>();
    format->VectorFileClass = cls;
    // Stored in lower case once, so that FindExt has to convert only the extension it is asked
    // for.
    format->Extension = LowerCase(extension);
    format->Description = description;
    format->DescResID = descResID;
    TPersistentObjectList::Add(std::move(format));
}

TVectorFileClass TVectorFileFormatsList::FindExt(const std::string& extension) const
{
    const std::string ext = LowerCase(extension);
    // Searched from the end, so a later registration for the same extension takes over from an
    // earlier one, and removing the later one brings the earlier back.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->Extension == ext)
            return Items(i)->VectorFileClass;
    return {};
}

TVectorFileClass TVectorFileFormatsList::FindFromFileName(const std::string& fileName) const
{
    const std::string ext = FileExtension(fileName);
    TVectorFileClass cls = FindExt(ext);
    // For "model.xyz" with nothing registered the message names the extension as "xyz" and
    // suggests "GLFileXYZ". The temporary strings behind c_str() live until the whole throw
    // expression has been evaluated.
    if (!cls)
        throw EInvalidVectorFile(
            Format("Unknown file extension (%s), maybe you forgot to add the support unit to your uses? (%s?)",
                   ext.c_str(), ("GLFile" + UpperCase(ext)).c_str()));
    return cls;
}

void TVectorFileFormatsList::Remove(const std::type_index& type)
{
    // Goes backwards because Delete(i) moves the later items down by one; those have been checked
    // already, so none is skipped.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->VectorFileClass.Type == type)
            Delete(i);
}

TVectorFileFormatsList& GetVectorFileFormats()
{
    // A function-local static is built on the first call, so static initialisers in other source
    // files can register formats whatever order they run in.
    static TVectorFileFormatsList formats;
    return formats;
}

void RegisterVectorFileFormat(const std::string& extension, const std::string& description,
                              const TVectorFileClass& cls)
{
    GetVectorFileFormats().Add(extension, description, 0, cls);
}

// TGLBaseMesh

TGLBaseMesh::TGLBaseMesh(TComponent* owner)
    : TGLSceneObject(owner),
      autoScaling_(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 1}, ckPoint)),
      meshObjects_(std::make_unique<TMeshObjectList>(this)),
      skeleton_(std::make_unique<TSkeleton>())
{
    SetStyleFlag(sfResetStates, true);
}

TGLBaseMesh::~TGLBaseMesh()
{
    connectivity_.reset();
    DropMaterialCache();
    meshObjects_.reset();
    skeleton_.reset();
}

void TGLBaseMesh::Assign(const TPersistent* source)
{
    if (const auto* src = dynamic_cast<const TGLBaseMesh*>(source)) {
        DropMaterialCache();
        normalsOrientation_ = src->normalsOrientation_;
        SetMaterialLibrary(src->materialLibrary_);
        SetLightmapLibrary(src->lightmapLibrary_);
        axisAlignedDimensionsCache_ = src->axisAlignedDimensionsCache_;
        useMeshMaterials_ = src->useMeshMaterials_;
        overlaySkeleton_ = src->overlaySkeleton_;
        ignoreMissingTextures_ = src->ignoreMissingTextures_;
        autoCentering_ = src->autoCentering_;
        autoScaling_->Assign(src->autoScaling_.get());
        meshObjects_->Assign(src->meshObjects_.get());
        skeleton_->Assign(src->skeleton_.get());
    }
    TGLSceneObject::Assign(source);
    SignalStructureChange();
}

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation value)
{
    StoreAndSignalStructure(*this, normalsOrientation_, value);
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary* value)
{
    if (value == materialLibrary_)
        return;
    // The face groups hold bare pointers to materials of the old library, so they are cleared
    // before the switch.
    if (materialLibraryCachesPrepared_)
        DropMaterialCache();
    if (materialLibrary_) {
        // Must come before the pointer changes: DestroyHandle discards the handles of whatever
        // library materialLibrary_ names at that moment.
        DestroyHandle();
        // The same component may still be the light-map library.
        if (materialLibrary_ != lightmapLibrary_)
            RemoveFreeNotification(materialLibrary_);
    }
    materialLibrary_ = value;
    // Asks to be told when the library is destroyed; Notification then clears the pointer, which
    // does not own the library.
    if (value)
        FreeNotification(value);
    SignalStructureChange();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* value)
{
    if (value == lightmapLibrary_)
        return;
    // The same steps as for the material library, but without dropping the material cache here:
    // that cache is filled from materialLibrary_ alone.
    if (lightmapLibrary_) {
        DestroyHandle();
        if (lightmapLibrary_ != materialLibrary_)
            RemoveFreeNotification(lightmapLibrary_);
    }
    lightmapLibrary_ = value;
    if (value)
        FreeNotification(value);
    SignalStructureChange();
}

void TGLBaseMesh::SetUseMeshMaterials(bool value)
{
    if (!StoreChanged(useMeshMaterials_, value))
        return;
    // Switching on prepares nothing here; the next RenderContent that needs the materials fills
    // the cache.
    if (materialLibraryCachesPrepared_ && !value)
        DropMaterialCache();
    SignalStructureChange();
}

void TGLBaseMesh::SetOverlaySkeleton(bool value)
{
    // Sends a plain change rather than a structure change, since the flag leaves the vertices,
    // extents and cached materials as they are.
    if (StoreChanged(overlaySkeleton_, value))
        SignalChange(this);
}

void TGLBaseMesh::SetAutoScaling(const TGLCoordinates* value) { autoScaling_->Assign(value); }

void TGLBaseMesh::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component && (component == materialLibrary_ || component == lightmapLibrary_)) {
        // The library is already past its own destructor here, so it is only forgotten,
        // never asked to discard its textures.
        DropMaterialCache();
        // Two separate tests, not a choice, because one component may serve as both libraries and
        // both references must then go.
        if (component == materialLibrary_)
            materialLibrary_ = nullptr;
        if (component == lightmapLibrary_)
            lightmapLibrary_ = nullptr;
        // The base version is named explicitly: the override would also discard the handles of the
        // other library, which is still in use.
        TGLSceneObject::DestroyHandle();
        SignalStructureChange();
    }
    TGLSceneObject::Notification(component, operation);
}

void TGLBaseMesh::PrepareMaterialCache()
{
    // Dropping first resets the flag and clears old pointers, so the method can be called again
    // after the library's contents change.
    DropMaterialCache();
    meshObjects_->PrepareMaterialCache(materialLibrary_);
    materialLibraryCachesPrepared_ = true;
}

void TGLBaseMesh::DropMaterialCache()
{
    // The flag makes repeated calls cheap; setters, structure changes and the destructor can all
    // call this without checking first.
    if (!materialLibraryCachesPrepared_)
        return;
    meshObjects_->DropMaterialCache();
    materialLibraryCachesPrepared_ = false;
}

void TGLBaseMesh::GetExtents(TAffineVector& min, TAffineVector& max) const
{
    // Starting from an inverted infinite box lets the first real bounds replace it. A mesh object
    // without vertices reports the same inverted box and so changes nothing: x ranges [0, 2] and
    // [-1, 1] plus an empty object give [-1, 2].
    const float inf = std::numeric_limits<float>::infinity();
    min = {inf, inf, inf};
    max = {-inf, -inf, -inf};
    for (int i = 0; i < meshObjects_->Count(); ++i) {
        TAffineVector lo, hi;
        meshObjects_->Items(i)->GetExtents(lo, hi);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], lo[k]);
            max[k] = std::max(max[k], hi[k]);
        }
    }
}

TAffineVector TGLBaseMesh::GetBarycenter() const
{
    // Sums and counts run over all mesh objects, so each vertex weighs the same whatever object it
    // is in. One vertex at x = 0 and three in another object at x = 4 give 12 / 4 = 3, not the 2
    // that averaging the objects' centres would give.
    TAffineVector sum{0, 0, 0};
    int32_t count = 0;
    for (int i = 0; i < meshObjects_->Count(); ++i)
        meshObjects_->Items(i)->ContributeToBarycenter(sum, count);
    return count >= 1 ? V3Scale(sum, 1.0f / static_cast<float>(count)) : TAffineVector{0, 0, 0};
}

TVector TGLBaseMesh::UnscaledHalfExtents() const
{
    // A negative first component means the cache is stale; a computed one cannot be negative
    // because it comes from absolute values.
    if (axisAlignedDimensionsCache_[0] < 0) {
        TAffineVector min, max;
        meshObjects_->GetExtents(min, max);
        // Measured from the local origin, not from the middle of the mesh, so that a symmetric box
        // around the origin holds everything: x from -1 to 3 gives 3, not 2.
        for (int i = 0; i < 3; ++i)
            axisAlignedDimensionsCache_[i] = std::max(std::fabs(max[i]), std::fabs(min[i]));
    }
    return axisAlignedDimensionsCache_;
}

bool TGLBaseMesh::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                         TVector* intersectNormal)
{
    // The triangles are extracted anew on each call and every one is tested, so the cost grows
    // with the whole mesh. The test runs in local space, which saves transforming the vertices.
    const std::unique_ptr<TAffineVectorList> triangles = meshObjects_->ExtractTriangles();
    const TLocalRay ray = LocalRay(*this, rayStart, rayVector);
    bool found = false;
    float bestDistance = 0;
    TVector bestPoint{}, bestNormal{};
    for (int k = 0; k + 2 < triangles->Count(); k += 3) {
        TVector point, normal;
        if (!RayTriangleHit(ray.Start, ray.Vector, (*triangles)[k], (*triangles)[k + 1], (*triangles)[k + 2], &point,
                            &normal))
            continue;
        // Squared distances order the hits just as real ones do. All hits lie on one ray, so the
        // nearest in local space is also the nearest in world space, even under scaling.
        const float distance = V3DistanceSq(ray.Start, point);
        if (!found || distance < bestDistance) {
            found = true;
            bestDistance = distance;
            bestPoint = point;
            bestNormal = normal;
        }
    }
    if (!found)
        return false;
    if (intersectPoint)
        *intersectPoint = V4Transform(V4MakePoint(V3Make(bestPoint)), AbsoluteMatrix());
    if (intersectNormal) {
        // The normal is transformed as a direction, so translation does not affect it, and
        // normalised because scaling may have changed its length. An inverted mesh reports it the
        // other way round, to match the faces it shows.
        TVector normal = V4Normalize3(V4Transform(V4MakeDirection(V3Make(bestNormal)), AbsoluteMatrix()));
        if (normalsOrientation_ == mnoInvert)
            normal = V4Negate(normal);
        *intersectNormal = normal;
    }
    return true;
}

void TGLBaseMesh::SetConnectivity(std::unique_ptr<TConnectivity> value) { connectivity_ = std::move(value); }

std::unique_ptr<TGLSilhouette> TGLBaseMesh::GenerateSilhouette(
    const TGLSilhouetteParameters& silhouetteParameters) const
{
    // Owns the connectivity built for this call and keeps it alive until the silhouette is filled.
    // It is not stored, so without a given connectivity each call pays for extraction and building
    // again.
    std::unique_ptr<TConnectivity> temporary;
    const TConnectivity* connectivity = connectivity_.get();
    if (!connectivity) {
        temporary = ConnectivityFromFaces(*meshObjects_->ExtractTriangles(), 3);
        connectivity = temporary.get();
    }
    auto silhouette = std::make_unique<TGLSilhouette>(silhouetteParameters);
    connectivity->AddSilhouette(silhouetteParameters, *silhouette);
    return silhouette;
}

void TGLBaseMesh::BuildGeometry(TRenderContextInfo& rci) { meshObjects_->BuildGeometry(rci); }

void TGLBaseMesh::RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren)
{
    if (drawSelf) {
        if (Scene())
            Scene()->SetRenderedObject(this);
        // Undoes the light-map reservation, the winding flip and the libraries handed to
        // the face groups, also when drawing fails.
        const bool reserved = lightmapLibrary_ != nullptr;
        const bool inverted = normalsOrientation_ == mnoInvert;
        TScopeExit restore([&rci, reserved, inverted, materialLibrary = rci.MaterialLibrary,
                            lightmapLibrary = rci.LightmapLibrary] {
            if (inverted)
                rci.StateCache->InvertFrontFace();
            rci.MaterialLibrary = materialLibrary;
            rci.LightmapLibrary = lightmapLibrary;
            if (reserved)
                SetSecondUnitReserved(false);
        });
        if (reserved)
            SetSecondUnitReserved(true);
        if (inverted)
            rci.StateCache->InvertFrontFace();
        if (rci.IgnoreMaterials) {
            DrawGeometry(rci);
        } else {
            if (useMeshMaterials_ && materialLibrary_) {
                if (!materialLibraryCachesPrepared_)
                    PrepareMaterialCache();
                rci.MaterialLibrary = materialLibrary_;
            } else {
                rci.MaterialLibrary = nullptr;
            }
            rci.LightmapLibrary = lightmapLibrary_;
            const bool listValid = DisplayList() && DisplayList()->Handle() != 0 && !Changes().Contains(chDisplayList);
            if (rci.Amalgamating || (!listValid && !StyleFlags().Contains(sfDrawDirect)))
                PrepareBuildList(rci);
            Material()->Apply(rci);
            do
                DrawGeometry(rci);
            while (Material()->Unapply(rci));
            rci.MaterialLibrary = nullptr;
        }
    }
    if (drawChildren && Count() > 0)
        RenderChildObjects(0, Count() - 1, rci);
}

void TGLBaseMesh::DestroyHandle()
{
    // The libraries' names are discarded along with this object's own; a library shared with other
    // meshes loses its handles for them too.
    if (materialLibrary_)
        materialLibrary_->DiscardHandles();
    if (lightmapLibrary_)
        lightmapLibrary_->DiscardHandles();
    TGLSceneObject::DestroyHandle();
}

void TGLBaseMesh::SignalStructureChange()
{
    // Marking the first component is enough, since UnscaledHalfExtents looks only at that one and
    // then refills all three axes.
    axisAlignedDimensionsCache_[0] = -1;
    DropMaterialCache();
    meshObjects_->Prepare();
    TGLSceneObject::SignalStructureChange();
}

void TGLBaseMesh::CoordsModified(TGLCoordinates* Sender)
{
    // The scale factors only act at the next load.
    if (Sender == autoScaling_.get())
        return;
    TGLSceneObject::CoordsModified(Sender);
}

// Must happen before the format reads, because loaders use the orientation when they compute
// normals.
void TGLBaseMesh::PrepareVectorFile(TVectorFile& file) { file.SetNormalsOrientation(normalsOrientation_); }

void TGLBaseMesh::PrepareMesh() { SignalStructureChange(); }

void TGLBaseMesh::PrepareBuildList(TRenderContextInfo& rci)
{
    // Texture uploads issued while OpenGL compiles a display list would be recorded into it, so
    // both the face groups' textures and the light maps are made ready beforehand.
    meshObjects_->PrepareBuildList(rci);
    if (lightmapLibrary_)
        lightmapLibrary_->Materials()->PrepareTextures();
}

void TGLBaseMesh::ApplyAutoCentering()
{
    // Without centring the offset is zero, and moving every vertex by it changes nothing.
    if (autoCentering_.Empty())
        return;
    TAffineVector offset{0, 0, 0};
    // The barycentre takes precedence: when it is chosen, the per-axis options are ignored.
    if (autoCentering_.Contains(macUseBarycenter)) {
        offset = V3Negate(GetBarycenter());
    } else {
        TAffineVector min, max;
        GetExtents(min, max);
        const TMeshAutoCentering axes[3] = {macCenterX, macCenterY, macCenterZ};
        // Axes that are not chosen keep a zero offset. For x from 2 to 6 the offset is -(2 + 6) /
        // 2 = -4, which moves the range to [-2, 2].
        for (int i = 0; i < 3; ++i)
            if (autoCentering_.Contains(axes[i]))
                offset[i] = -(min[i] + max[i]) / 2;
    }
    meshObjects_->Translate(offset);
}

void TGLBaseMesh::PerformAutoScaling()
{
    // Only the three axis factors are used. They multiply the vertices in place, so a second call
    // would scale them again; LoadFromStream therefore calls this once, on freshly read mesh
    // objects.
    const TAffineVector factors = autoScaling_->Affine();
    if (factors[0] == 1 && factors[1] == 1 && factors[2] == 1)
        return;
    for (int i = 0; i < meshObjects_->Count(); ++i)
        meshObjects_->Items(i)->Vertices()->ScaleBy(factors);
}

void TGLBaseMesh::ReadWithFormat(const std::string& fileName, TStream& stream)
{
    // Looked up before the scene's update bracket opens, so an unknown extension raises with no
    // update to close.
    const TVectorFileClass cls = GetVectorFileFormats().FindFromFileName(fileName);
    std::unique_ptr<TVectorFile> reader = cls.Create(this);
    reader->SetResourceName(fileName);
    PrepareVectorFile(*reader);
    TGLScene* scene = Scene();
    if (scene)
        scene->BeginUpdate();
    // BeginUpdate and EndUpdate must pair up even when the format raises, or the scene would stay
    // in its updating state. The error itself travels on unchanged.
    try {
        reader->LoadFromStream(stream);
    } catch (...) {
        if (scene)
            scene->EndUpdate();
        throw;
    }
    if (scene)
        scene->EndUpdate();
}

void TGLBaseMesh::ReadFile(const std::string& fileName,
                           void (TGLBaseMesh::*readStream)(const std::string&, TStream&))
{
    if (fileName.empty())
        return;
    const std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    try {
        (this->*readStream)(fileName, *stream);
    } catch (Exception& e) {
        // Whoever sees the error learns which file it is about.
        e.SetMessage(MessageNamingFile(e.Message(), fileName));
        throw;
    }
}

void TGLBaseMesh::LoadFromFile(const std::string& fileName) { ReadFile(fileName, &TGLBaseMesh::LoadFromStream); }

void TGLBaseMesh::LoadFromStream(const std::string& fileName, TStream& stream)
{
    if (fileName.empty())
        return;
    meshObjects_->Clear();
    skeleton_->Clear();
    ignoredFeatures_.clear();
    ReadWithFormat(fileName, stream);
    PerformAutoScaling();
    ApplyAutoCentering();
    PrepareMesh();
}

void TGLBaseMesh::NoteIgnoredFeature(const std::string& feature)
{
    if (std::find(ignoredFeatures_.begin(), ignoredFeatures_.end(), feature) == ignoredFeatures_.end())
        ignoredFeatures_.push_back(feature);
}

void TGLBaseMesh::SaveToFile(const std::string& fileName)
{
    if (fileName.empty())
        return;
    const std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmCreate);
    SaveToStream(fileName, *stream);
}

void TGLBaseMesh::SaveToStream(const std::string& fileName, TStream& stream)
{
    if (fileName.empty())
        return;
    // The writer is chosen by extension, as for loading, and takes the mesh objects from this
    // mesh, its owner.
    std::unique_ptr<TVectorFile> writer = GetVectorFileFormats().FindFromFileName(fileName).Create(this);
    writer->SetResourceName(fileName);
    PrepareVectorFile(*writer);
    writer->SaveToStream(stream);
}

void TGLBaseMesh::AddDataFromFile(const std::string& fileName)
{
    ReadFile(fileName, &TGLBaseMesh::AddDataFromStream);
}

void TGLBaseMesh::AddDataFromStream(const std::string& fileName, TStream& stream)
{
    if (fileName.empty())
        return;
    // Scaling and centring are left out because they act on every mesh object and would change
    // those already present a second time.
    ReadWithFormat(fileName, stream);
    PrepareMesh();
}

// TOctree

namespace {

bool BoxesMeet(const TAffineVector& min1, const TAffineVector& max1, const TAffineVector& min2,
               const TAffineVector& max2)
{
    // Bounds are inclusive, so [0, 1] and [1, 2] meet. Written as a negated condition so that a
    // NaN bound counts as not meeting.
    for (int i = 0; i < 3; ++i)
        if (!(min1[i] <= max2[i] && min2[i] <= max1[i]))
            return false;
    return true;
}

// The halving of one axis: the cells at the leaf level, numbered from the low end, whose
// extent and the extents of all cells above them meet [lo, hi], appended to cells. The
// midpoints are those the octants' boxes get, so the cells are the octants' own.
void AxisCellsMeeting(float a, float b, float lo, float hi, int levels, uint32_t number, std::vector<uint32_t>& cells)
{
    if (!(a <= hi && lo <= b))
        return;
    if (levels == 0) {
        cells.push_back(number);
        return;
    }
    const float mid = (a + b) * 0.5f;
    AxisCellsMeeting(a, mid, lo, hi, levels - 1, number * 2, cells);
    AxisCellsMeeting(mid, b, lo, hi, levels - 1, number * 2 + 1, cells);
}

// The bits of a cell number spread to every third bit, so that the three axes' numbers
// interleave into the leaf's key: the key's top three bits are the octant at the root,
// bit i of each octant the upper half on axis i, and ascending keys are the leaves depth
// first with the octants in order.
uint64_t SpreadBits(uint64_t x)
{
    x &= 0x1fffff;
    x = (x | x << 32) & 0x1f00000000ffffULL;
    x = (x | x << 16) & 0x1f0000ff0000ffULL;
    x = (x | x << 8) & 0x100f00f00f00f00fULL;
    x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
    x = (x | x << 2) & 0x1249249249249249ULL;
    return x;
}

// One axis of the tree as the filing sees it. Where the leaf boundaries grow from a to b
// (a <= b, no midpoint overflows, a depth whose boundaries are worth keeping) they are kept,
// each the midpoint of its two neighbours one level up as the octants' boxes get them, and
// the cells an extent meeting [a, b] meets form one run: a cell lies within the cells above
// it, so it meets together with them when it meets itself. Elsewhere the axis is halved
// for every triangle.
class TFilingAxis {
public:
    TFilingAxis(float a, float b, int levels) : a_(a), b_(b), levels_(levels)
    {
        constexpr int kMaxKeptLevels = 12;
        if (levels > kMaxKeptLevels || !(a <= b) || !std::isfinite(2 * std::max(std::fabs(a), std::fabs(b))))
            return;
        const uint32_t cells = uint32_t{1} << levels;
        ends_.resize(cells + 1);
        ends_[0] = a;
        ends_[cells] = b;
        for (uint32_t step = cells; step > 1; step /= 2)
            for (uint32_t i = 0; i < cells; i += step)
                ends_[i + step / 2] = (ends_[i] + ends_[i + step]) * 0.5f;
        // The outer ends become infinite: values are first clamped to [a, b], which moves
        // no value into another cell, so every cell c is then the one with ends_[c] below
        // and ends_[c + 1] above, without a test for the first and last cells.
        ends_[0] = -std::numeric_limits<float>::infinity();
        ends_[cells] = std::numeric_limits<float>::infinity();
        lastCell_ = cells - 1;
        // Only a first guess of the cell, corrected against the boundaries.
        scale_ = b > a ? static_cast<float>(cells) / (b - a) : 0.0f;
    }

    bool Runs() const { return !ends_.empty(); }

    // For an axis that runs, and an extent [lo, hi] that meets [a, b]: the first cell whose
    // upper end reaches lo. Neighbouring triangles mostly lie in the cells of the one before,
    // so that cell is tried first, unclamped: it reaches past [a, b] only on the side where
    // every value lies in the end cell either way (below a here, above b for Last).
    uint32_t First(float lo)
    {
        if ((firstLower_ < lo) & (lo <= firstUpper_))
            return first_;
        const float v = Clamp(lo);
        first_ = Guess(v);
        // The guess from the axis' scale misses only values on a boundary or within float
        // steps of one, which then search.
        if (!((ends_[first_] < v) & (v <= ends_[first_ + 1])))
            first_ = static_cast<uint32_t>(std::lower_bound(ends_.begin() + 1, ends_.end(), v) - ends_.begin() - 1);
        firstLower_ = ends_[first_];
        // The last cell is kept only up to b, so that a value found in it meets [a, b].
        firstUpper_ = first_ == lastCell_ ? b_ : ends_[first_ + 1];
        return first_;
    }

    // The same for the last cell whose lower end is within hi.
    uint32_t Last(float hi)
    {
        if ((lastLower_ <= hi) & (hi < lastUpper_))
            return last_;
        const float v = Clamp(hi);
        last_ = Guess(v);
        if (!((ends_[last_] <= v) & (v < ends_[last_ + 1])))
            last_ = static_cast<uint32_t>(std::upper_bound(ends_.begin() + 1, ends_.end(), v) - ends_.begin() - 1);
        lastLower_ = last_ == 0 ? a_ : ends_[last_];
        lastUpper_ = ends_[last_ + 1];
        return last_;
    }

    // For any axis: the cells [lo, hi] meets, ascending.
    void Cells(float lo, float hi, std::vector<uint32_t>& cells)
    {
        cells.clear();
        if (Runs()) {
            for (uint32_t c = First(lo), last = Last(hi); c <= last; ++c)
                cells.push_back(c);
        } else {
            AxisCellsMeeting(a_, b_, lo, hi, levels_, 0, cells);
        }
    }

    // The ends of the cells First and Last found last: a value strictly above the lower
    // and at most the upper of First's lies in its cell, a value at least the lower and
    // strictly below the upper of Last's in its cell; both values then meet [a, b].
    float FirstLower() const { return firstLower_; }
    float FirstUpper() const { return firstUpper_; }
    float LastLower() const { return lastLower_; }
    float LastUpper() const { return lastUpper_; }
    uint32_t FirstFound() const { return first_; }
    uint32_t LastFound() const { return last_; }

private:
    float Clamp(float v) const { return std::min(std::max(v, a_), b_); }

    uint32_t Guess(float v) const
    {
        const float f = (v - a_) * scale_;
        return f < static_cast<float>(lastCell_) ? static_cast<uint32_t>(f) : lastCell_;
    }

    float a_, b_;
    int levels_;
    uint32_t lastCell_ = 0;
    float scale_ = 0;
    std::vector<float> ends_;
    // The cells found last and their ends; none at first.
    uint32_t first_ = 0, last_ = 0;
    float firstLower_ = std::numeric_limits<float>::quiet_NaN(), firstUpper_ = firstLower_;
    float lastLower_ = firstLower_, lastUpper_ = firstLower_;
};

// Four floats in one register where the target has one: lanes 0 to 2 are the axes, lane 3
// is not looked at.
typedef float TFloat4 __attribute__((vector_size(16)));
typedef int32_t TMask4 __attribute__((vector_size(16)));

TFloat4 Load3(const TAffineVector& v) { return TFloat4{v[0], v[1], v[2], 0}; }

// The vector at v with the float after it in lane 3, in one load: only for a vector that
// is not the last of its block.
TFloat4 LoadWithNext(const TAffineVector& v)
{
    TFloat4 result;
    std::memcpy(&result, v.data(), sizeof(result));
    return result;
}

// Whether the mask holds for all three axes.
bool AllAxes(TMask4 mask)
{
#if defined(__SSE__)
    return (_mm_movemask_ps(reinterpret_cast<__m128>(mask)) & 7) == 7;
#else
    return mask[0] && mask[1] && mask[2];
#endif
}

} // namespace

// The build: triangles are filed as they come, each into the leaves its bounding box
// meets, and the leaves' lists are laid out in one block, with the nodes above them, when
// all have come. Each triangle is looked at once; a leaf's list holds runs of consecutive
// triangle numbers, so that neighbours filed together cost one entry.
class TOctree::TFiler {
public:
    TFiler(TOctree& tree, const TAffineVector& min, const TAffineVector& max, int depth)
        : tree_(tree),
          min_(Load3(min)),
          max_(Load3(max)),
          axes_{TFilingAxis(min[0], max[0], depth), TFilingAxis(min[1], max[1], depth),
                TFilingAxis(min[2], max[2], depth)},
          runs_(axes_[0].Runs() && axes_[1].Runs() && axes_[2].Runs())
    {
        // Up to this many leaves a table by key finds a leaf's list; beyond, a map.
        constexpr int kMaxTableDepth = 5;
        if (depth <= kMaxTableDepth)
            listOfKey_.assign(size_t{1} << (3 * depth), -1);
    }

    // Files count triangles from corners (three vectors each), numbered on from those before.
    // Neighbouring triangles mostly lie in the cells of the one before: such a run of
    // triangles is only counted, and goes into its leaves' lists in one piece when it ends.
    void File(const TAffineVector* corners, int count) { FileCorners(TPackedCorners{corners, count}, count); }

    // Files count triangles whose corners are vertices[indices[0 .. 3 count)], without
    // first copying them out; every index must lie within the vertexCount vertices.
    void File(const TAffineVector* vertices, int vertexCount, const int32_t* indices, int count)
    {
        FileCorners(TIndexedCorners{vertices, indices, vertexCount - 1}, count);
    }

    // Lays the leaves out in key order, each with the nodes above it.
    void Finish();

private:
    // The corners of triangle n, three vectors one after another for each triangle. All but
    // the very last corner load with the float after them.
    struct TPackedCorners {
        const TAffineVector* corners;
        int count;
        TFloat4 operator()(int n, int k) const
        {
            const TAffineVector& v = corners[3 * n + k];
            return 3 * n + k + 1 < 3 * count ? LoadWithNext(v) : Load3(v);
        }
    };

    // The corners of triangle n as indices of vertices; the last vertex alone loads by itself.
    struct TIndexedCorners {
        const TAffineVector* vertices;
        const int32_t* indices;
        int32_t lastVertex;
        TFloat4 operator()(int n, int k) const
        {
            const int32_t i = indices[3 * n + k];
            return i < lastVertex ? LoadWithNext(vertices[i]) : Load3(vertices[i]);
        }
    };

    template <class TCorners>
    void FileCorners(const TCorners& corner, int count)
    {
        int runStart = 0, runEnd = 0;
        for (int n = 0; n < count; ++n) {
            const int t = next_ + n;
            // The bounding box corner by corner, in the order that decides where a NaN
            // coordinate is dropped: a later corner's NaN does not replace the box's, the
            // first corner's stays.
            const TFloat4 c0 = corner(n, 0), c1 = corner(n, 1), c2 = corner(n, 2);
            TFloat4 lo = c0, hi = c0;
            lo = c1 < lo ? c1 : lo;
            hi = hi < c1 ? c1 : hi;
            lo = c2 < lo ? c2 : lo;
            hi = hi < c2 ? c2 : hi;
            // In the cells of the triangle filed before, the box meets the tree's.
            if (AllAxes((firstLower_ < lo) & (lo <= firstUpper_) & (lastLower_ <= hi) & (hi < lastUpper_))) {
                if (t != runEnd) {
                    FileRun(runStart, runEnd);
                    runStart = t;
                }
                runEnd = t + 1;
                continue;
            }
            if (!AllAxes((min_ <= hi) & (lo <= max_)))
                continue;
            FileRun(runStart, runEnd);
            runStart = runEnd = 0;
            FileTriangle(t, lo, hi);
        }
        FileRun(runStart, runEnd);
        next_ += std::max(count, 0);
    }


    // Files triangle t with the bounding box [lo, hi], which meets the tree's box.
    void FileTriangle(int t, const TFloat4& lo, const TFloat4& hi)
    {
        if (!runs_) {
            for (size_t i = 0; i < 3; ++i)
                axes_[i].Cells(lo[i], hi[i], cells_[i]);
            for (uint32_t z : cells_[2])
                for (uint32_t y : cells_[1])
                    for (uint32_t x : cells_[0])
                        Append(List(Key(x, y, z)), t, t + 1);
            return;
        }
        for (size_t i = 0; i < 3; ++i) {
            axes_[i].First(lo[i]);
            axes_[i].Last(hi[i]);
        }
        FileInRun(t);
        // The next triangle in the same cells goes where this one went, unless its leaves
        // were too many to keep.
        if (lastListCount_ == 0) {
            firstLower_ = firstUpper_ = lastLower_ = lastUpper_ = NoCells();
            return;
        }
        firstLower_ = TFloat4{axes_[0].FirstLower(), axes_[1].FirstLower(), axes_[2].FirstLower(), 0};
        firstUpper_ = TFloat4{axes_[0].FirstUpper(), axes_[1].FirstUpper(), axes_[2].FirstUpper(), 0};
        lastLower_ = TFloat4{axes_[0].LastLower(), axes_[1].LastLower(), axes_[2].LastLower(), 0};
        lastUpper_ = TFloat4{axes_[0].LastUpper(), axes_[1].LastUpper(), axes_[2].LastUpper(), 0};
    }

    // Cell ends no value lies between.
    static TFloat4 NoCells() { return TFloat4{} + std::numeric_limits<float>::quiet_NaN(); }

    // Files the triangles [start, end) into the lists the triangle before them went to.
    void FileRun(int start, int end)
    {
        if (start == end)
            return;
        for (int l = 0; l < lastListCount_; ++l)
            Append(lists_[static_cast<size_t>(lastLists_[l])], start, end);
    }

    // A leaf's list holds its triangles as runs of consecutive numbers, ascending.
    struct TRun {
        int start, end;
    };

    static void Append(std::vector<TRun>& list, int start, int end)
    {
        if (!list.empty() && list.back().end == start)
            list.back().end = end;
        else
            list.push_back({start, end});
    }

    // Files triangle t into the leaves of the runs of cells the axes found last.
    void FileInRun(int t)
    {
        const uint32_t x0 = axes_[0].FirstFound(), x1 = axes_[0].LastFound();
        const uint32_t y0 = axes_[1].FirstFound(), y1 = axes_[1].LastFound();
        const uint32_t z0 = axes_[2].FirstFound(), z1 = axes_[2].LastFound();
        lastListCount_ = 0;
        const bool kept = uint64_t{x1 - x0 + 1} * (y1 - y0 + 1) * (z1 - z0 + 1) <= lastLists_.size();
        for (uint32_t z = z0; z <= z1; ++z)
            for (uint32_t y = y0; y <= y1; ++y)
                for (uint32_t x = x0; x <= x1; ++x) {
                    Append(List(Key(x, y, z)), t, t + 1);
                    if (kept)
                        lastLists_[lastListCount_++] = lastList_;
                }
    }

    static uint64_t Key(uint32_t x, uint32_t y, uint32_t z)
    {
        return SpreadBits(x) | SpreadBits(y) << 1 | SpreadBits(z) << 2;
    }

    // The list of the leaf with that key, made when first reached. Neighbouring triangles
    // mostly land in the leaf of the one before.
    std::vector<TRun>& List(uint64_t key)
    {
        if (lastList_ >= 0 && key == lastKey_)
            return lists_[lastList_];
        int32_t& list = listOfKey_.empty() ? mapped_.try_emplace(key, -1).first->second : listOfKey_[key];
        if (list < 0) {
            list = static_cast<int32_t>(lists_.size());
            lists_.emplace_back();
            keys_.push_back(key);
        }
        lastKey_ = key;
        lastList_ = list;
        return lists_[list];
    }

    TOctree& tree_;
    const TFloat4 min_, max_;
    std::array<TFilingAxis, 3> axes_;
    bool runs_;
    int next_ = 0;
    std::array<std::vector<uint32_t>, 3> cells_;
    std::vector<std::vector<TRun>> lists_;
    std::vector<uint64_t> keys_;
    std::vector<int32_t> listOfKey_;
    std::unordered_map<uint64_t, int32_t> mapped_;
    uint64_t lastKey_ = 0;
    int32_t lastList_ = -1;
    // The ends of the cells of the triangle filed last, as the axes hold them, and its
    // leaves' lists; no cells at first, where the axes do not run, and where the leaves
    // were too many to keep.
    TFloat4 firstLower_ = NoCells(), firstUpper_ = NoCells(), lastLower_ = NoCells(), lastUpper_ = NoCells();
    std::array<int32_t, 8> lastLists_{};
    int lastListCount_ = 0;
};

void TOctree::TFiler::Finish()
{
    tree_.triangleCount_ = next_;
    std::vector<int32_t> order(lists_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(), [&](int32_t l, int32_t r) { return keys_[l] < keys_[r]; });
    size_t total = 0;
    for (const std::vector<TRun>& list : lists_)
        for (const TRun& run : list)
            total += static_cast<size_t>(run.end - run.start);
    std::vector<int>& triangles = tree_.leafTriangles_;
    triangles.resize(total);
    int* stored = triangles.data();
    std::vector<TNode>& nodes = tree_.nodes_;
    nodes.reserve(1 + order.size() * static_cast<size_t>(std::max(1, tree_.depth_)));
    nodes.push_back({});
    nodes[0].min = tree_.min_;
    nodes[0].max = tree_.max_;
    for (const int32_t l : order) {
        int32_t node = 0;
        for (int level = tree_.depth_ - 1; level >= 0; --level) {
            const size_t octant = (keys_[l] >> (3 * level)) & 7;
            int32_t child = nodes[node].children[octant];
            if (child < 0) {
                child = static_cast<int32_t>(nodes.size());
                nodes.push_back({});
                TNode& parent = nodes[node];
                TNode& made = nodes.back();
                const TAffineVector mid = V3Scale(V3Add(parent.min, parent.max), 0.5f);
                for (size_t i = 0; i < 3; ++i) {
                    const bool upper = (octant >> i) & 1;
                    made.min[i] = upper ? mid[i] : parent.min[i];
                    made.max[i] = upper ? parent.max[i] : mid[i];
                }
                parent.children[octant] = child;
            }
            node = child;
        }
        nodes[node].first = static_cast<int32_t>(stored - triangles.data());
        for (const TRun& run : lists_[l]) {
            std::iota(stored, stored + (run.end - run.start), run.start);
            stored += run.end - run.start;
        }
        nodes[node].last = static_cast<int32_t>(stored - triangles.data());
    }
}

TOctree::TOctree() = default;

TOctree::~TOctree() = default;

void TOctree::DisposeTree()
{
    nodes_.clear();
    leafTriangles_.clear();
    triangleCount_ = 0;
}

void TOctree::StartTree(const TAffineVector& min, const TAffineVector& max, int depth)
{
    DisposeTree();
    min_ = min;
    max_ = max;
    depth_ = std::clamp(depth, 0, kMaxDepth);
}

void TOctree::InitializeTree(const TAffineVector& min, const TAffineVector& max, const TAffineVectorList& triangles,
                             int depth)
{
    StartTree(min, max, depth);
    TFiler filer(*this, min, max, depth_);
    filer.File(triangles.List(), triangles.Count() / 3);
    filer.Finish();
}

void TOctree::InitializeTree(const TAffineVector& min, const TAffineVector& max, const TMeshObjectList& meshObjects,
                             int depth)
{
    StartTree(min, max, depth);
    TFiler filer(*this, min, max, depth_);
    TAffineVectorList piece;
    // Files the whole triangles of piece; corners that end inside a triangle are handed on
    // to the next, as in the one list all objects' triangles make together.
    const auto filePiece = [&]() {
        const int whole = piece.Count() / 3;
        filer.File(piece.List(), whole);
        const int rest = piece.Count() - 3 * whole;
        for (int k = 0; k < rest; ++k)
            piece[k] = piece[3 * whole + k];
        piece.SetCount(rest);
    };
    for (int i = 0; i < meshObjects.Count(); ++i) {
        const TMeshObject& object = *meshObjects.Items(i);
        if (object.Mode() != omFaceGroups) {
            object.AppendTriangles(piece);
            filePiece();
            continue;
        }
        // Groups that list their triangles' corners as vertex indices are filed straight
        // from the vertices, each corner read once; the others' corners are copied out.
        const TAffineVectorList& vertices = *object.Vertices();
        for (int g = 0; g < object.FaceGroups()->Count(); ++g) {
            const TFaceGroup* group = object.FaceGroups()->Items(g);
            const TIntegerList* indices = group->PlainTriangleIndices();
            if (!indices || vertices.Count() == 0 || piece.Count() != 0) {
                group->AddToTriangles(piece, nullptr, nullptr);
                filePiece();
                continue;
            }
            filer.File(vertices.List(), vertices.Count(), indices->List(), indices->Count() / 3);
        }
    }
    filer.Finish();
}

std::vector<int> TOctree::TrianglesInBox(const TAffineVector& min, const TAffineVector& max) const
{
    std::vector<int> result;
    const auto visit = [&](int32_t index, const auto& self) -> void {
        const TNode& node = nodes_[static_cast<size_t>(index)];
        if (!BoxesMeet(node.min, node.max, min, max))
            return;
        result.insert(result.end(), leafTriangles_.begin() + node.first, leafTriangles_.begin() + node.last);
        for (const int32_t child : node.children)
            if (child >= 0)
                self(child, self);
    };
    if (!nodes_.empty())
        visit(0, visit);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::vector<TOctree::TLeaf> TOctree::Leaves() const
{
    std::vector<TLeaf> leaves;
    const auto visit = [&](int32_t index, int level, const auto& self) -> void {
        const TNode& node = nodes_[static_cast<size_t>(index)];
        if (level == 0) {
            leaves.push_back({node.min, node.max,
                              std::vector<int>(leafTriangles_.begin() + node.first,
                                               leafTriangles_.begin() + node.last)});
            return;
        }
        for (const int32_t child : node.children)
            if (child >= 0)
                self(child, level - 1, self);
    };
    if (!nodes_.empty())
        visit(0, depth_, visit);
    return leaves;
}

// TGLFreeForm

TGLFreeForm::TGLFreeForm(TComponent* owner) : TGLBaseMesh(owner) {}

TGLFreeForm::~TGLFreeForm() = default;

TOctree* TGLFreeForm::Octree()
{
    // The form keeps ownership, and BuildOctree refills this same object, so the pointer stays
    // valid across rebuilds. Before the first build the tree is empty and queries find nothing.
    if (!octree_)
        octree_ = std::make_unique<TOctree>();
    return octree_.get();
}

void TGLFreeForm::BuildOctree(int depth)
{
    TOctree* octree = Octree();
    TAffineVector min, max;
    GetExtents(min, max);
    octree->InitializeTree(min, max, *MeshObjects(), depth);
}

// TGLNativeMeshVectorFile

std::unique_ptr<TDataFile> TGLNativeMeshVectorFile::CreateCopy(TPersistent* owner) const
{
    return std::make_unique<TGLNativeMeshVectorFile>(owner);
}

void TGLNativeMeshVectorFile::LoadFromStream(TStream& stream)
{
    // Read aside first, so that a broken archive adds nothing and a good one appends to
    // the mesh objects already there.
    TMeshObjectList loaded;
    TBinaryReader reader(stream);
    loaded.ReadFromFiler(reader);
    // Archives of animated meshes go on with the skeleton.
    std::unique_ptr<TSkeleton> skeleton;
    if (reader.Remaining() > 0) {
        skeleton = std::make_unique<TSkeleton>();
        skeleton->ReadFromFiler(reader);
        Owner()->Skeleton()->Assign(skeleton.get());
    }
    TMeshObjectList& target = *Owner()->MeshObjects();
    while (loaded.Count() > 0) {
        TMeshObject* item = loaded.Items(0);
        std::unique_ptr<TObject> moved = loaded.Extract(item);
        item->SetOwner(&target);
        target.TPersistentObjectList::Add(std::move(moved));
    }
}

void TGLNativeMeshVectorFile::SaveToStream(TStream& stream)
{
    TBinaryWriter writer(stream);
    Owner()->MeshObjects()->WriteToFiler(writer);
    const TSkeleton& skeleton = *Owner()->Skeleton();
    if (skeleton.BoneCount() > 0 || skeleton.Frames()->Count() > 0)
        skeleton.WriteToFiler(writer);
}

} // namespace vornek
