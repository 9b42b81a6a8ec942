// Meshes: the mesh object model (named pieces of geometry with their vertex lists and face
// groups that name library materials), how that model draws itself with vertex arrays,
// the base mesh scene object that owns and draws a list of mesh objects, the free form,
// and the registry of vector-file formats that load meshes by file extension.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <type_traits>
#include <vector>

#include "ApplicationFileIO.h"
#include "Base/PersistentClasses.h"
#include "Base/VectorLists.h"
#include "Base/VectorTypes.h"
#include "GLMisc.h"
#include "GLRenderContextInfo.h"
#include "GLScene.h"

namespace vornek {

class TConnectivity;
class TFaceGroup;
class TGLActor;
class TGLBaseMesh;
class TGLLibMaterial;
class TGLMaterialLibrary;
class TGLTexture;
class TMeshObject;
class TMeshObjectList;
class TSkeleton;

// How the vertices of a mesh object form faces: taken three at a time, as one strip, or
// through the face groups.
enum TMeshObjectMode : uint8_t { omTriangles, omTriangleStrip, omFaceGroups };

// How the indices of a face group form faces. fgTrianglesAlt behaves as fgTriangles.
enum TFaceGroupMode : uint8_t { fgTriangles, fgTriangleStrip, fgTrianglesAlt, fgTriangleFan, fgQuads };

enum TMeshRenderingOption : uint8_t { mroGroupByMaterial };
using TMeshRenderingOptions = TEnumSet<TMeshRenderingOption, uint8_t>;

// When false, loaders give every imported mesh one face group without material.
extern bool MaterialGroupsEnabled;

// The OpenGL primitive of a face-group mode; any other mode byte fails an assertion.
GLenum FaceGroupPrimitive(TFaceGroupMode mode);

// The face groups of one mesh object, owned, in order.
class TFaceGroups : public TPersistentObjectList {
public:
    explicit TFaceGroups(TMeshObject* owner = nullptr) : owner_(owner) {}
    ~TFaceGroups() override;

    TMeshObject* Owner() const { return owner_; }
    inline TFaceGroup* Items(int index) const;

    void Clear() override;
    // The members read become owned by this list.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    TMeshObject* owner_;
};

// A named piece of geometry: vertex positions and, when used, one normal per vertex.
// Owns both lists.
class TBaseMeshObject : public TPersistentObject {
public:
    TBaseMeshObject();
    ~TBaseMeshObject() override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& value) { name_ = value; }
    TAffineVectorList* Vertices() const { return &vertices_; }
    // Copies the list.
    void SetVertices(const TAffineVectorList* value);
    TAffineVectorList* Normals() const { return &normals_; }
    // Copies the list.
    void SetNormals(const TAffineVectorList* value);
    // Invisible mesh objects are skipped by their list's render operations.
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }

    // Frees the storage of the vertices and normals.
    virtual void Clear();
    // Adds the sum of the vertices to sum and their count to count.
    virtual void ContributeToBarycenter(TAffineVector& sum, int32_t& count) const;
    // Moves the vertices; normals are unchanged.
    virtual void Translate(const TAffineVector& delta);
    // A copy of the vertices when their count is a multiple of 3 (normals, when given, get
    // a copy of Normals); otherwise an empty list and nothing else is touched.
    virtual std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* texCoords = nullptr,
                                                               TAffineVectorList* normals = nullptr) const;

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::string name_;
    // Held in the object rather than each on its own, so that a mesh object costs one
    // allocation and not one per list; mutable as the getters hand out the lists to change.
    mutable TAffineVectorList vertices_;
    mutable TAffineVectorList normals_;
    bool visible_ = true;
};

// A mesh object with texture coordinates, light-map coordinates, per-vertex colours,
// extra four-component coordinate sets and face groups; draws itself with vertex arrays.
// Owns all its lists and face groups. Each of Normals, TexCoords, Colors and
// LightMapTexCoords is either empty or holds one item per vertex; a list of another count
// is left out of drawing and of the face groups' triangle extraction.
class TMeshObject : public TBaseMeshObject {
public:
    // With an owner the new mesh object appends itself to it, and the list owns it.
    explicit TMeshObject(TMeshObjectList* owner = nullptr);
    // Leaves its owner's list when it has one.
    ~TMeshObject() override;

    TMeshObjectList* Owner() const { return owner_; }
    // Only records the list; neither adds to it nor leaves it.
    void SetOwner(TMeshObjectList* value) { owner_ = value; }

    TAffineVectorList* TexCoords() const { return &texCoords_; }
    void SetTexCoords(const TAffineVectorList* value);
    TTexPointList* LightMapTexCoords() const { return &lightMapTexCoords_; }
    void SetLightMapTexCoords(const TTexPointList* value);
    TVectorList* Colors() const { return &colors_; }
    void SetColors(const TVectorList* value);
    TFaceGroups* FaceGroups() const { return &faceGroups_; }
    TMeshObjectMode Mode() const { return mode_; }
    void SetMode(TMeshObjectMode value) { mode_ = value; }
    TMeshRenderingOptions RenderingOptions() const { return renderingOptions_; }
    void SetRenderingOptions(TMeshRenderingOptions value) { renderingOptions_ = value; }

    // The extra set index (for texture unit index), appending empty sets until it exists.
    TVectorList* GetTexCoordsEx(int index);
    int TexCoordsExCount() const { return static_cast<int>(texCoordsEx_.size()); }
    int32_t TangentsTexCoordIndex() const { return tangentsTexCoordIndex_; }
    // A negative index fails an assertion.
    void SetTangentsTexCoordIndex(int32_t value);
    int32_t BinormalsTexCoordIndex() const { return binormalsTexCoordIndex_; }
    void SetBinormalsTexCoordIndex(int32_t value);

    // Base part, then the face groups are destroyed and the storage of the colours,
    // texture coordinates, light-map coordinates and extra sets freed (the sets stay).
    void Clear() override;
    // omTriangles: the base extraction, and copies of TexCoords and Normals into the given
    // lists whatever its outcome; omTriangleStrip: the strip as triangles; omFaceGroups:
    // every face group's triangles in order.
    std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* texCoords = nullptr,
                                                       TAffineVectorList* normals = nullptr) const override;
    // What ExtractTriangles gives, with the triangles appended to triangles instead of a new
    // list.
    void AppendTriangles(TAffineVectorList& triangles, TAffineVectorList* texCoords = nullptr,
                         TAffineVectorList* normals = nullptr) const;
    virtual int TriangleCount() const;
    // The bounds of the vertices; (+inf, -inf) on every axis without vertices.
    virtual void GetExtents(TAffineVector& min, TAffineVector& max) const;
    // Prepares every face group.
    virtual void Prepare();
    // Each coordinate within the extents, bounds included.
    virtual bool PointInObject(const TAffineVector& point) const;

    // Animation hooks an actor drives without knowing the kind of mesh object. A plain mesh
    // object has no morph targets and keeps its shape.
    virtual int MorphTargetCount() const { return 0; }
    // The weights the targets hold now, one per target; empty without targets.
    virtual std::vector<float> CurrentMorphWeights() const { return {}; }
    // Moves the vertices into the pose: boneMatrices (one per bone of the mesh's skeleton)
    // for a skinned mesh object, morphWeights (one per target; empty leaves the weights
    // alone) for a morphed one.
    virtual void ApplyPose(const std::vector<TMatrix>& boneMatrices, const std::vector<float>& morphWeights)
    {
        (void)boneMatrices, (void)morphWeights;
    }

    // Replaces Normals with one unit normal per vertex: the sum of the (area-weighted)
    // normals of the triangles that use the vertex, counter-clockwise faces pointing to
    // the viewer. A vertex that no triangle uses gets a zero normal.
    void BuildNormals();

    void PrepareMaterialCache(TGLMaterialLibrary* library);
    void DropMaterialCache();

    // Declares the vertex, normal, colour and texture-coordinate arrays (and the light-map
    // and extra sets with multitexturing), once per BuildGeometry unless forced.
    void DeclareArrays(TRenderContextInfo& rci, bool evenIfAlreadyDeclared);
    void DisableArrays(TRenderContextInfo& rci);
    // Switches texture unit 1 on for the light map; the arrays must be declared.
    void EnableLightMapArray(TRenderContextInfo& rci);
    void DisableLightMapArray(TRenderContextInfo& rci);
    // Makes the textures of the face groups' materials ready before a display list is
    // recorded.
    virtual void PrepareBuildList(TRenderContextInfo& rci);
    // Draws the mesh object; face groups apply their cached materials when rci carries a
    // material library.
    virtual void BuildGeometry(TRenderContextInfo& rci);

    // Transient drawing state, valid inside one BuildGeometry.
    bool ArraysDeclared() const { return arraysDeclared_; }
    bool LightMapArrayEnabled() const { return lightMapArrayEnabled_; }
    int32_t LastLightMapIndex() const { return lastLightMapIndex_; }
    void SetLastLightMapIndex(int32_t value) { lastLightMapIndex_ = value; }
    int32_t LastTexMapping() const { return lastTexMapping_; }

    void WriteToFiler(TBinaryWriter& writer) const override;
    // Every count, mode and index is checked against the data read: an archive whose
    // lists or face-group indices do not fit the vertices raises EReadError.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    // Whether a per-vertex list of count items is drawn.
    bool MatchesVertices(int count) const { return count > 0 && count == Vertices()->Count(); }
    void DrawFaceGroups(TRenderContextInfo& rci);
    void DrawVertexSequence(TRenderContextInfo& rci, GLenum primitive);
    void ApplyMultiTexArrays(bool enable);

    TMeshObjectList* owner_ = nullptr;
    // Held in the object, as the base's lists are.
    mutable TAffineVectorList texCoords_;
    mutable TTexPointList lightMapTexCoords_;
    mutable TVectorList colors_;
    mutable TFaceGroups faceGroups_;
    TMeshObjectMode mode_ = omTriangles;
    TMeshRenderingOptions renderingOptions_;
    std::vector<std::unique_ptr<TVectorList>> texCoordsEx_;
    int32_t tangentsTexCoordIndex_ = 1;
    int32_t binormalsTexCoordIndex_ = 2;
    bool arraysDeclared_ = false;
    bool lightMapArrayEnabled_ = false;
    int32_t lastLightMapIndex_ = -1;
    int32_t lastTexMapping_ = 0;
    bool arraysLocked_ = false;
};

// The mesh objects of a base mesh, owned, in order.
class TMeshObjectList : public TPersistentObjectList {
public:
    explicit TMeshObjectList(TGLBaseMesh* owner = nullptr) : owner_(owner) {}
    ~TMeshObjectList() override;

    TGLBaseMesh* Owner() const { return owner_; }
    TMeshObject* Items(int index) const { return static_cast<TMeshObject*>(TPersistentObjectList::Items(index)); }

    void PrepareMaterialCache(TGLMaterialLibrary* library);
    void DropMaterialCache();
    // On every visible mesh object, in order.
    virtual void PrepareBuildList(TRenderContextInfo& rci);
    virtual void BuildGeometry(TRenderContextInfo& rci);
    // Widened from (1e30, 1e30, 1e30) and (-1e30, -1e30, -1e30) by every mesh object,
    // visible or not.
    void GetExtents(TAffineVector& min, TAffineVector& max) const;
    void Translate(const TAffineVector& delta);
    // Every mesh object's triangles in order; texCoords and normals, when given, receive
    // the lists parallel to them.
    std::unique_ptr<TAffineVectorList> ExtractTriangles(TAffineVectorList* texCoords = nullptr,
                                                       TAffineVectorList* normals = nullptr) const;
    int TriangleCount() const;
    virtual void Prepare();
    // Drops the material caches, then destroys every mesh object.
    void Clear() override;
    // The members read become owned by this list.
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    TGLBaseMesh* owner_;
};

// A run of faces of one mesh object that share a material, named by MaterialName and
// resolved against a material library into MaterialCache (not owned). Usable only inside
// a TFaceGroups that belongs to a TMeshObject.
class TFaceGroup : public TPersistentObject {
public:
    // With an owner the new face group appends itself to it, and the list owns it.
    explicit TFaceGroup(TFaceGroups* owner = nullptr);
    // Leaves its owner's list when it has one.
    ~TFaceGroup() override;

    TFaceGroups* Owner() const { return owner_; }
    // Only records the list; neither adds to it nor leaves it.
    void SetOwner(TFaceGroups* value) { owner_ = value; }
    // The mesh object whose arrays this group indexes; fails an assertion without one.
    TMeshObject* MeshObject() const;

    const std::string& MaterialName() const { return materialName_; }
    void SetMaterialName(const std::string& value) { materialName_ = value; }
    TGLLibMaterial* MaterialCache() const { return materialCache_; }
    // Index of the light-map library material whose texture is this group's light map.
    int32_t LightMapIndex() const { return lightMapIndex_; }
    void SetLightMapIndex(int32_t value) { lightMapIndex_ = value; }
    int32_t RenderGroupID() const { return renderGroupID_; }
    void SetRenderGroupID(int32_t value) { renderGroupID_ = value; }

    // The library material named MaterialName, or none.
    void PrepareMaterialCache(TGLMaterialLibrary* library);
    void DropMaterialCache() { materialCache_ = nullptr; }

    virtual void BuildGeometry(TRenderContextInfo& rci) = 0;
    // Appends the group's triangles to list, and the parallel coordinates and normals to
    // the lists given.
    virtual void AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords, TAffineVectorList* normals) const
    {
        (void)list, (void)texCoords, (void)normals;
    }
    virtual int TriangleCount() const = 0;
    virtual void Reverse() {}
    virtual void Prepare() {}
    // Raises EReadError when an index of the group lies outside the lists of mesh.
    virtual void CheckIndices(const TMeshObject& mesh) const { (void)mesh; }
    // Appends the mesh-object vertex index of each triangle corner of the group; a group
    // without vertex indices adds nothing.
    virtual void AddTriangleVertexIndices(TIntegerList& corners) const { (void)corners; }
    // The group's vertex indices when they list plain triangles, three corners each, in
    // order; none for groups of any other kind or mode.
    virtual const TIntegerList* PlainTriangleIndices() const { return nullptr; }

    // Binds the group's light map on texture unit 1 (or switches unit 1 off), only when
    // it differs from the one the mesh object bound last.
    void SetupLightmap(TRenderContextInfo& rci);
    void BindLightmapTexture(TGLTexture& texture, TRenderContextInfo& rci);

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    TFaceGroups* owner_ = nullptr;
    std::string materialName_;
    TGLLibMaterial* materialCache_ = nullptr;
    int32_t lightMapIndex_ = -1;
    int32_t renderGroupID_ = 0;
};

TFaceGroup* TFaceGroups::Items(int index) const
{
    return static_cast<TFaceGroup*>(TPersistentObjectList::Items(index));
}

// Faces given by indices into all of the mesh object's per-vertex lists at once; drawn
// with one glDrawElements over the mesh object's arrays.
class TFGVertexIndexList : public TFaceGroup {
public:
    explicit TFGVertexIndexList(TFaceGroups* owner = nullptr);
    ~TFGVertexIndexList() override;

    TIntegerList* VertexIndices() const { return &vertexIndices_; }
    void SetVertexIndices(const TIntegerList* value);
    TFaceGroupMode Mode() const { return mode_; }
    void SetMode(TFaceGroupMode value) { mode_ = value; }
    void Add(int32_t index) { vertexIndices_.Add(index); }

    void BuildGeometry(TRenderContextInfo& rci) override;
    void AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                        TAffineVectorList* normals) const override;
    int TriangleCount() const override;
    void Reverse() override { vertexIndices_.Reverse(); }
    void CheckIndices(const TMeshObject& mesh) const override;
    void AddTriangleVertexIndices(TIntegerList& corners) const override;
    const TIntegerList* PlainTriangleIndices() const override
    {
        return mode_ == fgTriangles || mode_ == fgTrianglesAlt ? &vertexIndices_ : nullptr;
    }

    // Appends the triangle corners of source picked by indices, by Mode, to destination;
    // zero vectors instead when source is empty. Nothing without a destination or with
    // fewer than 3 indices.
    void AddToList(const TAffineVectorList& source, TAffineVectorList* destination,
                   const TIntegerList& indices) const;

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    // Held in the group: one allocation less per face group.
    mutable TIntegerList vertexIndices_;
    TFaceGroupMode mode_ = fgTriangles;
};

// Faces with separate normal and texture-coordinate indices, each list empty (then the
// vertex indices serve) or at least as long as the vertex indices; drawn in immediate mode.
class TFGVertexNormalTexIndexList : public TFGVertexIndexList {
public:
    explicit TFGVertexNormalTexIndexList(TFaceGroups* owner = nullptr);
    ~TFGVertexNormalTexIndexList() override;

    TIntegerList* NormalIndices() const { return normalIndices_.get(); }
    void SetNormalIndices(const TIntegerList* value);
    TIntegerList* TexCoordIndices() const { return texCoordIndices_.get(); }
    void SetTexCoordIndices(const TIntegerList* value);

    void BuildGeometry(TRenderContextInfo& rci) override;
    void AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                        TAffineVectorList* normals) const override;
    void CheckIndices(const TMeshObject& mesh) const override;

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    std::unique_ptr<TIntegerList> normalIndices_;
    std::unique_ptr<TIntegerList> texCoordIndices_;
};

// Faces whose texture coordinates are stored per index position (one per vertex index)
// instead of per vertex; drawn in immediate mode.
class TFGIndexTexCoordList : public TFGVertexIndexList {
public:
    explicit TFGIndexTexCoordList(TFaceGroups* owner = nullptr);
    ~TFGIndexTexCoordList() override;

    TAffineVectorList* TexCoords() const { return &texCoords_; }
    void SetTexCoords(const TAffineVectorList* value);

    void BuildGeometry(TRenderContextInfo& rci) override;
    void AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                        TAffineVectorList* normals) const override;
    void CheckIndices(const TMeshObject& mesh) const override;

    void WriteToFiler(TBinaryWriter& writer) const override;
    void ReadFromFiler(TBinaryReader& reader) override;

private:
    mutable TAffineVectorList texCoords_;
};

// Which way the faces of a mesh point: as loaded, or inverted (the front-face winding is
// flipped while drawing and loaders flip the normals they compute).
enum TMeshNormalsOrientation : uint8_t { mnoDefault, mnoInvert };
enum TMeshAutoCentering : uint8_t { macCenterX, macCenterY, macCenterZ, macUseBarycenter };
using TMeshAutoCenterings = TEnumSet<TMeshAutoCentering, uint8_t>;

// A vector file that cannot be read: an unknown extension.
class EInvalidVectorFile : public Exception {
public:
    using Exception::Exception;
};

// Base of the vector-file formats: reads (and possibly writes) a base mesh's mesh objects.
// The owner, which must be a TGLBaseMesh, is not owned.
class TVectorFile : public TDataFile {
public:
    // The form the base mesh and the format registry use: the owner is known to be a mesh.
    explicit TVectorFile(TGLBaseMesh* owner);
    // For owners of any class (a copy made through CreateCopy): one that is not a
    // TGLBaseMesh fails an assertion.
    explicit TVectorFile(TPersistent* owner);

    TGLBaseMesh* Owner() const { return mesh_; }
    TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
    virtual void SetNormalsOrientation(TMeshNormalsOrientation value) { normalsOrientation_ = value; }
    // The actor that takes the file's skeleton, skins, morph targets and animations, when the
    // owner is one (it hands itself over in PrepareVectorFile); none for a plain mesh, whose
    // readers keep only the shapes.
    TGLActor* Actor() const { return actor_; }
    void SetActor(TGLActor* value) { actor_ = value; }

private:
    TGLBaseMesh* mesh_;
    TGLActor* actor_ = nullptr;
    TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
};

// Stands for a TVectorFile subclass: makes an instance for an owner and tells what the
// class can do. Empty (false) means no class.
struct TVectorFileClass {
    std::function<std::unique_ptr<TVectorFile>(TGLBaseMesh* owner)> Create;
    TDataFileCapabilities Capabilities = 0;
    std::type_index Type = typeid(void);

    explicit operator bool() const { return static_cast<bool>(Create); }
    template <class T>
    bool Is() const
    {
        return Type == std::type_index(typeid(T));
    }
};

template <class T>
TVectorFileClass VectorFileClassOf()
{
    static_assert(std::is_base_of_v<TVectorFile, T>, "vector-file classes only");
    return {[](TGLBaseMesh* owner) { return std::unique_ptr<TVectorFile>(new T(owner)); }, T::Capabilities(),
            std::type_index(typeid(T))};
}

// One registered format: the class that reads it, the lower-case extension without the
// dot, and a description.
class TVectorFileFormat : public TObject {
public:
    TVectorFileClass VectorFileClass;
    std::string Extension;
    std::string Description;
    int32_t DescResID = 0;
};

// The registered formats in registration order.
class TVectorFileFormatsList : public TPersistentObjectList {
public:
    TVectorFileFormat* Items(int index) const
    {
        return static_cast<TVectorFileFormat*>(TPersistentObjectList::Items(index));
    }
    void Add(const std::string& extension, const std::string& description, int32_t descResID,
             const TVectorFileClass& cls);
    // The class registered last for the extension (letter case ignored), or an empty one.
    TVectorFileClass FindExt(const std::string& extension) const;
    // The class for the extension of fileName (after its last dot). Raises
    // EInvalidVectorFile "Unknown file extension (<ext>), maybe you forgot to add the
    // support unit to your uses? (GLFile<EXT>?)" when none is registered.
    TVectorFileClass FindFromFileName(const std::string& fileName) const;
    // Removes every format of that class.
    void Remove(const std::type_index& type);
};

// The program-wide format list, created on first use.
TVectorFileFormatsList& GetVectorFileFormats();
// Adds a format with the lower-cased extension.
void RegisterVectorFileFormat(const std::string& extension, const std::string& description,
                              const TVectorFileClass& cls);
template <class T>
void RegisterVectorFileFormat(const std::string& extension, const std::string& description)
{
    RegisterVectorFileFormat(extension, description, VectorFileClassOf<T>());
}
// Removes every format read by class T.
template <class T>
void UnregisterVectorFileClass()
{
    GetVectorFileFormats().Remove(std::type_index(typeid(T)));
}

// A scene object that owns a list of mesh objects and draws them with its own material,
// each face group inside the library material it names. Loads its mesh objects through
// the format registry. MaterialLibrary and LightmapLibrary are references cleared when
// those components are destroyed.
class TGLBaseMesh : public TGLSceneObject {
public:
    explicit TGLBaseMesh(TComponent* owner);
    ~TGLBaseMesh() override;

    // From another base mesh: settings, library references, AutoScaling and copies of its
    // mesh objects; then the scene-object part.
    void Assign(const TPersistent* source) override;

    TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
    void SetNormalsOrientation(TMeshNormalsOrientation value);
    TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    TGLMaterialLibrary* LightmapLibrary() const { return lightmapLibrary_; }
    void SetLightmapLibrary(TGLMaterialLibrary* value);
    bool UseMeshMaterials() const { return useMeshMaterials_; }
    void SetUseMeshMaterials(bool value);
    bool OverlaySkeleton() const { return overlaySkeleton_; }
    void SetOverlaySkeleton(bool value);
    bool IgnoreMissingTextures() const { return ignoreMissingTextures_; }
    void SetIgnoreMissingTextures(bool value) { ignoreMissingTextures_ = value; }
    TMeshAutoCenterings AutoCentering() const { return autoCentering_; }
    void SetAutoCentering(TMeshAutoCenterings value) { autoCentering_ = value; }
    // Per-axis factors applied to the vertices after each load; (1, 1, 1, 1) at creation.
    TGLCoordinates* AutoScaling() const { return autoScaling_.get(); }
    void SetAutoScaling(const TGLCoordinates* value);
    bool MaterialLibraryCachesPrepared() const { return materialLibraryCachesPrepared_; }
    TMeshObjectList* MeshObjects() const { return meshObjects_.get(); }
    // The bones and key frames that move the skeleton mesh objects; empty for a static mesh.
    TSkeleton* Skeleton() const { return skeleton_.get(); }
    // The connectivity silhouettes are found through; none until one is given, and kept as
    // given when the mesh objects change.
    TConnectivity* Connectivity() const { return connectivity_.get(); }
    void SetConnectivity(std::unique_ptr<TConnectivity> value);

    void PrepareMaterialCache();
    void DropMaterialCache();

    // Widened from (+inf, +inf, +inf) and (-inf, -inf, -inf) by every mesh object.
    void GetExtents(TAffineVector& min, TAffineVector& max) const;
    // The mean of all vertices; the origin without vertices.
    TAffineVector GetBarycenter() const;
    // Cached until the next structure change.
    TVector UnscaledHalfExtents() const override;
    // The nearest hit among the mesh's triangles.
    bool RayHit(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                TVector* intersectNormal = nullptr) override;
    // Through Connectivity, or through a temporary connectivity of the mesh objects'
    // triangles (vertices at the same position merged) when there is none.
    std::unique_ptr<TGLSilhouette> GenerateSilhouette(
        const TGLSilhouetteParameters& silhouetteParameters) const override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    void RenderContent(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) override;
    // Also discards the OpenGL names of the two libraries.
    void DestroyHandle() override;
    // Forgets the dimension and material caches and prepares the mesh objects again.
    void SignalStructureChange() override;
    void CoordsModified(TGLCoordinates* Sender) override;

    virtual void PrepareVectorFile(TVectorFile& file);
    virtual void PrepareMesh();
    virtual void PrepareBuildList(TRenderContextInfo& rci);
    virtual void ApplyAutoCentering();
    virtual void PerformAutoScaling();
    // Nothing for an empty name. The file is opened through CreateFileStream (a missing
    // file raises before anything changes) and read by LoadFromStream.
    virtual void LoadFromFile(const std::string& fileName);
    // Replaces the mesh objects with those the format registered for fileName's extension
    // reads from stream, then scales, centres and signals the structure change.
    virtual void LoadFromStream(const std::string& fileName, TStream& stream);
    virtual void SaveToFile(const std::string& fileName);
    virtual void SaveToStream(const std::string& fileName, TStream& stream);
    // As the loads, but appending to the mesh objects and without scaling or centring.
    virtual void AddDataFromFile(const std::string& fileName);
    virtual void AddDataFromStream(const std::string& fileName, TStream& stream);

    // What the files read since the last load held that the mesh does not model (skins,
    // animations, cameras, ...), each named once, in the order the readers met them.
    const std::vector<std::string>& IgnoredFeatures() const { return ignoredFeatures_; }
    // Called by the readers; a name already listed is not listed again.
    void NoteIgnoredFeature(const std::string& feature);

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // For subclasses that move the vertices: forgets the cached extents.
    void ForgetDimensionsCache() { axisAlignedDimensionsCache_[0] = -1; }

private:
    // Reads stream with the format of fileName into the mesh objects, inside the scene's
    // update bracket.
    void ReadWithFormat(const std::string& fileName, TStream& stream);
    // Opens a non-empty fileName for reading and hands the stream to readStream.
    void ReadFile(const std::string& fileName, void (TGLBaseMesh::*readStream)(const std::string&, TStream&));

    TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
    TGLMaterialLibrary* materialLibrary_ = nullptr;
    TGLMaterialLibrary* lightmapLibrary_ = nullptr;
    mutable TVector axisAlignedDimensionsCache_{-1, 0, 0, 0};
    bool useMeshMaterials_ = true;
    bool overlaySkeleton_ = false;
    bool ignoreMissingTextures_ = false;
    TMeshAutoCenterings autoCentering_;
    std::unique_ptr<TGLCoordinates> autoScaling_;
    bool materialLibraryCachesPrepared_ = false;
    std::unique_ptr<TConnectivity> connectivity_;
    std::unique_ptr<TMeshObjectList> meshObjects_;
    std::unique_ptr<TSkeleton> skeleton_;
    std::vector<std::string> ignoredFeatures_;
};

// A spatial index of triangles in an axis-aligned box: the box is split into eight
// octants per level down to the given depth, and each leaf lists the triangles whose
// bounding box meets it. Only octants that hold triangles exist. The tree owns its nodes
// (one block, the root first) and one block of the leaves' triangle numbers.
class TOctree : public TObject {
public:
    TOctree();
    ~TOctree() override;

    // The deepest tree built (8^21 leaves at most, far more than triangles ever fill).
    static constexpr int kMaxDepth = 21;

    // Empties the tree and rebuilds it over the box from triangles (every three vectors one
    // triangle; a trailing incomplete one is ignored). A negative depth counts as 0, one
    // above kMaxDepth as kMaxDepth.
    void InitializeTree(const TAffineVector& min, const TAffineVector& max, const TAffineVectorList& triangles,
                        int depth);
    // The same over the triangles meshObjects.ExtractTriangles() lists, taken one mesh object
    // at a time so that the list of all of them is never made.
    void InitializeTree(const TAffineVector& min, const TAffineVector& max, const TMeshObjectList& meshObjects,
                        int depth);
    void DisposeTree();

    int Depth() const { return depth_; }
    const TAffineVector& Min() const { return min_; }
    const TAffineVector& Max() const { return max_; }
    int TriangleCount() const { return triangleCount_; }
    // The triangles filed in leaves whose box meets [min, max], each once, ascending.
    std::vector<int> TrianglesInBox(const TAffineVector& min, const TAffineVector& max) const;
    // A leaf's box and its triangles, ascending.
    struct TLeaf {
        TAffineVector min, max;
        std::vector<int> triangles;
    };
    // The leaves that exist, depth first with the octants in order.
    std::vector<TLeaf> Leaves() const;

private:
    // A node's box, its children by their index in nodes_ (-1 where the octant does not
    // exist) and, for a leaf, its run [first, last) of leafTriangles_.
    struct TNode {
        TAffineVector min{};
        TAffineVector max{};
        std::array<int32_t, 8> children{-1, -1, -1, -1, -1, -1, -1, -1};
        int32_t first = 0;
        int32_t last = 0;
    };
    class TFiler;
    // Disposes of the tree and takes the box and the depth of the next one.
    void StartTree(const TAffineVector& min, const TAffineVector& max, int depth);

    std::vector<TNode> nodes_;
    std::vector<int> leafTriangles_;
    TAffineVector min_{};
    TAffineVector max_{};
    int depth_ = 0;
    int triangleCount_ = 0;
};

// The scene object you load a model file into: its mesh objects, face groups and
// materials come from the file (3DS through FileFormats/GLFile3DS.h), and an octree for
// ray and collision queries is built on request.
//
//     #include <vornek/GLVectorFileObjects.h>
//
//     auto* model = &scene->ObjectRoot()->AddNewChild<TGLFreeForm>();
//     model->SetMaterialLibrary(library);  // optional: the file's materials go there
//     model->LoadFromFile("model.3ds");      // raises when the file cannot be read
//     TAffineVector min, max;
//     model->GetExtents(min, max);           // its box, to scale or place it
class TGLFreeForm : public TGLBaseMesh {
public:
    explicit TGLFreeForm(TComponent* owner);
    ~TGLFreeForm() override;

    // Created on first use.
    TOctree* Octree();
    // Rebuilds the octree over the extents from the mesh objects' triangles.
    void BuildOctree(int depth = 3);

private:
    std::unique_ptr<TOctree> octree_;
};

// Reads and writes a base mesh's mesh objects as one archive of the mesh-object list, followed
// by the archive of its skeleton when the skeleton has bones or frames.
class TGLNativeMeshVectorFile : public TVectorFile {
public:
    using TVectorFile::TVectorFile;
    static TDataFileCapabilities Capabilities() { return dfcRead | dfcWrite; }
    std::unique_ptr<TDataFile> CreateCopy(TPersistent* owner) const override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
};

} // namespace vornek
