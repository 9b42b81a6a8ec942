// The base mesh and free form, the vector-file registry and the native mesh format.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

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

std::string LowerCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string UpperCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The part of the file name after its last dot, without the dot; a dot in a directory
// name does not count.
std::string FileExtension(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return std::string();
    return fileName.substr(dot + 1);
}

} // namespace

// TVectorFile

TVectorFile::TVectorFile(TPersistent* owner) : TDataFile(owner), mesh_(dynamic_cast<TGLBaseMesh*>(owner))
{
    VORNEK_ASSERT_MSG(mesh_ != nullptr, "A vector file needs a base mesh as owner");
}

// The registry

void TVectorFileFormatsList::Add(const std::string& extension, const std::string& description, int32_t descResID,
                                 const TVectorFileClass& cls)
{
    auto format = std::make_unique<TVectorFileFormat>();
    format->VectorFileClass = cls;
    format->Extension = LowerCase(extension);
    format->Description = description;
    format->DescResID = descResID;
    TPersistentObjectList::Add(std::move(format));
}

TVectorFileClass TVectorFileFormatsList::FindExt(const std::string& extension) const
{
    const std::string ext = LowerCase(extension);
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->Extension == ext)
            return Items(i)->VectorFileClass;
    return {};
}

TVectorFileClass TVectorFileFormatsList::FindFromFileName(const std::string& fileName) const
{
    const std::string ext = FileExtension(fileName);
    TVectorFileClass cls = FindExt(ext);
    if (!cls)
        throw EInvalidVectorFile(
            Format("Unknown file extension (%s), maybe you forgot to add the support unit to your uses? (%s?)",
                   ext.c_str(), ("GLFile" + UpperCase(ext)).c_str()));
    return cls;
}

void TVectorFileFormatsList::Remove(const std::type_index& type)
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->VectorFileClass.Type == type)
            Delete(i);
}

TVectorFileFormatsList& GetVectorFileFormats()
{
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
    if (materialLibraryCachesPrepared_)
        DropMaterialCache();
    if (materialLibrary_) {
        DestroyHandle();
        // The same component may still be the light-map library.
        if (materialLibrary_ != lightmapLibrary_)
            RemoveFreeNotification(materialLibrary_);
    }
    materialLibrary_ = value;
    if (value)
        FreeNotification(value);
    SignalStructureChange();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* value)
{
    if (value == lightmapLibrary_)
        return;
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
    if (materialLibraryCachesPrepared_ && !value)
        DropMaterialCache();
    SignalStructureChange();
}

void TGLBaseMesh::SetOverlaySkeleton(bool value)
{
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
        if (component == materialLibrary_)
            materialLibrary_ = nullptr;
        if (component == lightmapLibrary_)
            lightmapLibrary_ = nullptr;
        TGLSceneObject::DestroyHandle();
        SignalStructureChange();
    }
    TGLSceneObject::Notification(component, operation);
}

void TGLBaseMesh::PrepareMaterialCache()
{
    DropMaterialCache();
    meshObjects_->PrepareMaterialCache(materialLibrary_);
    materialLibraryCachesPrepared_ = true;
}

void TGLBaseMesh::DropMaterialCache()
{
    if (!materialLibraryCachesPrepared_)
        return;
    meshObjects_->DropMaterialCache();
    materialLibraryCachesPrepared_ = false;
}

void TGLBaseMesh::GetExtents(TAffineVector& min, TAffineVector& max) const
{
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
    TAffineVector sum{0, 0, 0};
    int32_t count = 0;
    for (int i = 0; i < meshObjects_->Count(); ++i)
        meshObjects_->Items(i)->ContributeToBarycenter(sum, count);
    return count >= 1 ? V3Scale(sum, 1.0f / static_cast<float>(count)) : TAffineVector{0, 0, 0};
}

TVector TGLBaseMesh::UnscaledHalfExtents() const
{
    if (axisAlignedDimensionsCache_[0] < 0) {
        TAffineVector min, max;
        meshObjects_->GetExtents(min, max);
        for (int i = 0; i < 3; ++i)
            axisAlignedDimensionsCache_[i] = std::max(std::fabs(max[i]), std::fabs(min[i]));
    }
    return axisAlignedDimensionsCache_;
}

bool TGLBaseMesh::RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                         TVector* intersectNormal)
{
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
    if (materialLibrary_)
        materialLibrary_->DiscardHandles();
    if (lightmapLibrary_)
        lightmapLibrary_->DiscardHandles();
    TGLSceneObject::DestroyHandle();
}

void TGLBaseMesh::SignalStructureChange()
{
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

void TGLBaseMesh::PrepareVectorFile(TVectorFile& file) { file.SetNormalsOrientation(normalsOrientation_); }

void TGLBaseMesh::PrepareMesh() { SignalStructureChange(); }

void TGLBaseMesh::PrepareBuildList(TRenderContextInfo& rci)
{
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
    if (autoCentering_.Contains(macUseBarycenter)) {
        offset = V3Negate(GetBarycenter());
    } else {
        TAffineVector min, max;
        GetExtents(min, max);
        const TMeshAutoCentering axes[3] = {macCenterX, macCenterY, macCenterZ};
        for (int i = 0; i < 3; ++i)
            if (autoCentering_.Contains(axes[i]))
                offset[i] = -(min[i] + max[i]) / 2;
    }
    meshObjects_->Translate(offset);
}

void TGLBaseMesh::PerformAutoScaling()
{
    const TAffineVector factors = autoScaling_->Affine();
    if (factors[0] == 1 && factors[1] == 1 && factors[2] == 1)
        return;
    for (int i = 0; i < meshObjects_->Count(); ++i)
        meshObjects_->Items(i)->Vertices()->ScaleBy(factors);
}

void TGLBaseMesh::ReadWithFormat(const std::string& fileName, TStream& stream)
{
    const TVectorFileClass cls = GetVectorFileFormats().FindFromFileName(fileName);
    std::unique_ptr<TVectorFile> reader = cls.Create(this);
    reader->SetResourceName(fileName);
    PrepareVectorFile(*reader);
    TGLScene* scene = Scene();
    if (scene)
        scene->BeginUpdate();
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
    ReadWithFormat(fileName, stream);
    PrepareMesh();
}

// TOctree

struct TOctree::TNode {
    TAffineVector min{};
    TAffineVector max{};
    std::vector<int> triangles;
    std::array<std::unique_ptr<TNode>, 8> children;
};

namespace {

bool BoxesMeet(const TAffineVector& min1, const TAffineVector& max1, const TAffineVector& min2,
               const TAffineVector& max2)
{
    for (int i = 0; i < 3; ++i)
        if (!(min1[i] <= max2[i] && min2[i] <= max1[i]))
            return false;
    return true;
}

} // namespace

TOctree::TOctree() = default;

TOctree::~TOctree() = default;

void TOctree::DisposeTree()
{
    root_.reset();
    triangleCount_ = 0;
}

namespace {

// The halving of one axis: the cells at the leaf level, numbered from the low end, whose
// extent and the extents of all cells above them meet [lo, hi], appended to cells. The
// midpoints are those the octants' boxes get, so the cells are the octants' own.
void AxisCellsMeeting(float a, float b, float lo, float hi, int levels, size_t number, std::vector<size_t>& cells)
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

// The leaf boundaries along one axis: 2^levels + 1 values from a to b, each the midpoint
// of its two neighbours one level up, as the octants' boxes get them.
std::vector<float> AxisBounds(float a, float b, int levels)
{
    const size_t cells = size_t{1} << levels;
    std::vector<float> bounds(cells + 1);
    bounds[0] = a;
    bounds[cells] = b;
    for (size_t step = cells; step > 1; step /= 2)
        for (size_t i = 0; i < cells; i += step)
            bounds[i + step / 2] = (bounds[i] + bounds[i + step]) * 0.5f;
    return bounds;
}

// The same where the boundaries grow from a to b (a <= b, no midpoint overflows), for an
// extent [lo, hi] that meets [a, b]: a cell lies within the cells above it, so it meets
// together with them when it meets itself, and the cells meeting form one run: from the
// first whose upper end reaches lo to the last whose lower end is within hi.
void AxisRunMeeting(const std::vector<float>& bounds, float lo, float hi, std::vector<size_t>& cells)
{
    const size_t count = bounds.size() - 1;
    size_t before = 0, upTo = 0;
    for (size_t i = 0; i < count; ++i) {
        before += bounds[i + 1] < lo;
        upTo += bounds[i] <= hi;
    }
    for (size_t cell = before; cell < upTo; ++cell)
        cells.push_back(cell);
}

} // namespace

void TOctree::InitializeTree(const TAffineVector& min, const TAffineVector& max, const TAffineVectorList& triangles,
                             int depth)
{
    DisposeTree();
    min_ = min;
    max_ = max;
    depth_ = std::max(0, depth);
    root_ = std::make_unique<TNode>();
    root_->min = min;
    root_->max = max;
    triangleCount_ = triangles.Count() / 3;
    // The leaf at cell (x, y, z), made with the nodes above it when it is first reached: at
    // each level the octant's bit i is the next bit of the cell number on axis i. Neighbouring
    // triangles mostly land in the leaf of the one before.
    std::array<size_t, 3> lastCell{};
    TNode* lastLeaf = nullptr;
    const auto leaf = [&](const std::array<size_t, 3>& cell) -> TNode& {
        if (lastLeaf && cell == lastCell)
            return *lastLeaf;
        TNode* node = root_.get();
        for (int level = depth_ - 1; level >= 0; --level) {
            size_t octant = 0;
            for (size_t i = 0; i < 3; ++i)
                octant |= ((cell[i] >> level) & 1) << i;
            std::unique_ptr<TNode>& child = node->children[octant];
            if (!child) {
                child = std::make_unique<TNode>();
                const TAffineVector mid = V3Scale(V3Add(node->min, node->max), 0.5f);
                for (size_t i = 0; i < 3; ++i) {
                    const bool upper = (octant >> i) & 1;
                    child->min[i] = upper ? mid[i] : node->min[i];
                    child->max[i] = upper ? node->max[i] : mid[i];
                }
            }
            node = child.get();
        }
        lastCell = cell;
        lastLeaf = node;
        return *node;
    };
    // A triangle goes into every leaf its bounding box meets, found axis by axis.
    std::array<std::vector<size_t>, 3> cells;
    // Boundaries are kept for the depths octrees are built with; deeper trees and boxes that
    // do not grow along an axis halve it for every triangle.
    constexpr int kMaxKeptDepth = 12;
    std::array<std::vector<float>, 3> bounds;
    for (size_t i = 0; i < 3; ++i)
        if (depth_ <= kMaxKeptDepth && min[i] <= max[i] &&
            std::isfinite(2 * std::max(std::fabs(min[i]), std::fabs(max[i]))))
            bounds[i] = AxisBounds(min[i], max[i], depth_);
    for (int t = 0; t < triangleCount_; ++t) {
        TAffineVector lo = triangles[3 * t], hi = lo;
        for (int corner = 1; corner < 3; ++corner)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], triangles[3 * t + corner][i]);
                hi[i] = std::max(hi[i], triangles[3 * t + corner][i]);
            }
        if (!BoxesMeet(min, max, lo, hi))
            continue;
        for (size_t i = 0; i < 3; ++i) {
            cells[i].clear();
            if (!bounds[i].empty())
                AxisRunMeeting(bounds[i], lo[i], hi[i], cells[i]);
            else
                AxisCellsMeeting(min[i], max[i], lo[i], hi[i], depth_, 0, cells[i]);
        }
        for (size_t z : cells[2])
            for (size_t y : cells[1])
                for (size_t x : cells[0])
                    leaf({x, y, z}).triangles.push_back(t);
    }
}

std::vector<int> TOctree::TrianglesInBox(const TAffineVector& min, const TAffineVector& max) const
{
    std::vector<int> result;
    std::function<void(const TNode&)> visit = [&](const TNode& node) {
        if (!BoxesMeet(node.min, node.max, min, max))
            return;
        result.insert(result.end(), node.triangles.begin(), node.triangles.end());
        for (const auto& child : node.children)
            if (child)
                visit(*child);
    };
    if (root_)
        visit(*root_);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::vector<TOctree::TLeaf> TOctree::Leaves() const
{
    std::vector<TLeaf> leaves;
    const auto visit = [&](const TNode& node, int level, const auto& self) -> void {
        if (level == 0) {
            leaves.push_back({node.min, node.max, node.triangles});
            return;
        }
        for (const auto& child : node.children)
            if (child)
                self(*child, level - 1, self);
    };
    if (root_)
        visit(*root_, depth_, visit);
    return leaves;
}

// TGLFreeForm

TGLFreeForm::TGLFreeForm(TComponent* owner) : TGLBaseMesh(owner) {}

TGLFreeForm::~TGLFreeForm() = default;

TOctree* TGLFreeForm::Octree()
{
    if (!octree_)
        octree_ = std::make_unique<TOctree>();
    return octree_.get();
}

void TGLFreeForm::BuildOctree(int depth)
{
    TOctree* octree = Octree();
    TAffineVector min, max;
    GetExtents(min, max);
    const std::unique_ptr<TAffineVectorList> triangles = MeshObjects()->ExtractTriangles();
    octree->InitializeTree(min, max, *triangles, depth);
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
