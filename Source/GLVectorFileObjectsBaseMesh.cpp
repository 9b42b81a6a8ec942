// The base mesh and free form, the vector-file registry and the native mesh format.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "Base/VectorGeometry.h"
#include "GLConnectivity.h"
#include "GLContext.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLObjects.h"
#include "GLSilhouette.h"
#include "GLState.h"
#include "GLVectorFileObjects.h"
#include "XOpenGL.h"

namespace {

const bool classesRegistered = [] {
    RegisterSceneObjectClass<TGLFreeForm>("TGLFreeForm");
    RegisterVectorFileFormat<TGLNativeMeshVectorFile>("nmesh", "Native Mesh");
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
    AssertMsg(mesh_ != nullptr, "A vector file needs a base mesh as owner");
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
      meshObjects_(std::make_unique<TMeshObjectList>(this))
{
    SetStyleFlag(sfResetStates, true);
}

TGLBaseMesh::~TGLBaseMesh()
{
    connectivity_.reset();
    DropMaterialCache();
    meshObjects_.reset();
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
        struct TRestore {
            TRenderContextInfo& rci;
            bool reserved;
            bool inverted;
            TGLMaterialLibrary* materialLibrary;
            TGLMaterialLibrary* lightmapLibrary;
            ~TRestore()
            {
                if (inverted)
                    rci.StateCache->InvertFrontFace();
                rci.MaterialLibrary = materialLibrary;
                rci.LightmapLibrary = lightmapLibrary;
                if (reserved)
                    SetSecondUnitReserved(false);
            }
        } restore{rci, lightmapLibrary_ != nullptr, normalsOrientation_ == mnoInvert, rci.MaterialLibrary,
                  rci.LightmapLibrary};
        if (restore.reserved)
            SetSecondUnitReserved(true);
        if (restore.inverted)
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
        e.SetMessage(fileName + ": " + e.Message());
        throw;
    }
}

void TGLBaseMesh::LoadFromFile(const std::string& fileName) { ReadFile(fileName, &TGLBaseMesh::LoadFromStream); }

void TGLBaseMesh::LoadFromStream(const std::string& fileName, TStream& stream)
{
    if (fileName.empty())
        return;
    meshObjects_->Clear();
    ReadWithFormat(fileName, stream);
    PerformAutoScaling();
    ApplyAutoCentering();
    PrepareMesh();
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
    // Files triangle t (bounding box lo, hi) in every leaf below node that its box meets.
    std::function<void(TNode&, int, const TAffineVector&, const TAffineVector&, int)> file =
        [&](TNode& node, int t, const TAffineVector& lo, const TAffineVector& hi, int level) {
            if (level == 0) {
                node.triangles.push_back(t);
                return;
            }
            const TAffineVector mid = V3Scale(V3Add(node.min, node.max), 0.5f);
            for (int octant = 0; octant < 8; ++octant) {
                TAffineVector childMin, childMax;
                for (int i = 0; i < 3; ++i) {
                    const bool upper = (octant >> i) & 1;
                    childMin[i] = upper ? mid[i] : node.min[i];
                    childMax[i] = upper ? node.max[i] : mid[i];
                }
                if (!BoxesMeet(childMin, childMax, lo, hi))
                    continue;
                std::unique_ptr<TNode>& child = node.children[static_cast<size_t>(octant)];
                if (!child) {
                    child = std::make_unique<TNode>();
                    child->min = childMin;
                    child->max = childMax;
                }
                file(*child, t, lo, hi, level - 1);
            }
        };
    for (int t = 0; t < triangleCount_; ++t) {
        TAffineVector lo = triangles[3 * t], hi = lo;
        for (int corner = 1; corner < 3; ++corner)
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], triangles[3 * t + corner][i]);
                hi[i] = std::max(hi[i], triangles[3 * t + corner][i]);
            }
        if (BoxesMeet(min, max, lo, hi))
            file(*root_, t, lo, hi, depth_);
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
}
