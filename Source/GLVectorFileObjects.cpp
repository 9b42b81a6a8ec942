/*
 * Holds, draws, extracts and archives meshes: a list of mesh objects, each with per-vertex lists
 * and, in omFaceGroups mode, groups that index into them. Drawing runs from the list to the
 * visible objects and on to their groups, bracketed by the passes of the cached library materials,
 * so PrepareMaterialCache has to run before materials can show. Groups share the array and light
 * map state kept in their mesh object, which BuildGeometry resets at the start and undoes at the
 * end. Extraction, counting and normal building walk the same corners through ForEachCorner, which
 * keeps their results parallel. Members record their owner, and reading checks the indices against
 * the finished lists.
 */
#include "GLVectorFileObjects.h"

#include <GL/glext.h>

#include <algorithm>

#include "Base/ScopeGuards.h"
#include "Base/VectorGeometry.h"
#include "GLContext.h"
#include "GLExtensions.h"
#include "GLMaterialLibrary.h"
#include "GLState.h"
#include "GLTexture.h"
#include "MeshUtils.h"
#include "GLLibrary.h"
#include "XOpenGL.h"

namespace vornek {

bool MaterialGroupsEnabled = true;

namespace {

// The initializer runs for its side effect of registering the classes; the constant itself carries
// no information.
const bool classesRegistered = [] {
    RegisterPersistentClass<TMeshObject>("TMeshObject");
    RegisterPersistentClass<TFaceGroup>("TFaceGroup");
    RegisterPersistentClass<TFGVertexIndexList>("TFGVertexIndexList");
    RegisterPersistentClass<TFGVertexNormalTexIndexList>("TFGVertexNormalTexIndexList");
    RegisterPersistentClass<TFGIndexTexCoordList>("TFGIndexTexCoordList");
    return true;
}();

// Tags the passes of the material-grouped drawing order.
int32_t renderGroupCounter = 1;

// Guards both the cast of an archived integer to the enumeration and the table lookup in
// FaceGroupPrimitive. It relies on the modes being numbered without gaps from fgTriangles to
// fgQuads.
bool ValidFaceGroupMode(int32_t mode) { return mode >= fgTriangles && mode <= fgQuads; }

// The immediate-mode primitive of a face group; quads are not drawn that way.
GLenum ImmediatePrimitive(TFaceGroupMode mode)
{
    switch (mode) {
    case fgTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case fgTriangleFan:
        return GL_TRIANGLE_FAN;
    case fgTriangles:
    case fgTrianglesAlt:
        return GL_TRIANGLES;
    default:
        VORNEK_ASSERT_MSG(false, "Face group mode not drawn in immediate mode");
    }
}

// Calls corner(position) for every triangle corner that n indices in mode describe.
template <class F>
void ForEachCorner(TFaceGroupMode mode, int n, F&& corner)
{
    switch (mode) {
    case fgTriangles:
    case fgTrianglesAlt:
        // The rounding drops an incomplete last triangle: with 8 indices only positions 0 to 5 are
        // visited.
        for (int i = 0; i < n / 3 * 3; ++i)
            corner(i);
        break;
    case fgTriangleStrip:
        ForEachStripCorner(n, corner);
        break;
    case fgTriangleFan:
        // All triangles share position 0, so five indices give (0,1,2), (0,2,3) and (0,3,4); fewer
        // than three give nothing.
        for (int i = 2; i < n; ++i) {
            corner(0);
            corner(i - 1);
            corner(i);
        }
        break;
    case fgQuads:
        // Each quad is cut along the diagonal from its first to its third corner. With 8 indices
        // the second quad visits 4, 5, 6, 4, 6, 7; indices after the last whole quad are skipped.
        for (int j = 0; j + 3 < n; j += 4)
            for (int k : {0, 1, 2, 0, 2, 3})
                corner(j + k);
        break;
    default:
        VORNEK_ASSERT_MSG(false, "Unknown face group mode");
    }
}

// The compiled-vertex-array entry points, looked up once a context offers them.
struct TArrayLocking {
    PFNGLLOCKARRAYSEXTPROC lock = nullptr;
    PFNGLUNLOCKARRAYSEXTPROC unlock = nullptr;
};
const TArrayLocking& ArrayLocking()
{
    // The first call fixes both pointers for the rest of the run, so it has to be made with a
    // context current. DeclareArrays therefore tests for the extension before it asks.
    static const TArrayLocking locking{
        reinterpret_cast<PFNGLLOCKARRAYSEXTPROC>(GLProcAddress("glLockArraysEXT")),
        reinterpret_cast<PFNGLUNLOCKARRAYSEXTPROC>(GLProcAddress("glUnlockArraysEXT"))};
    return locking;
}

int CornerCount(TFaceGroupMode mode, int n)
{
    // Counting with the same walk that later writes the corners guarantees that the space reserved
    // equals the number of items written. A fan of 5 indices, for example, counts 9.
    int count = 0;
    ForEachCorner(mode, n, [&](int) { ++count; });
    return count;
}

[[noreturn]] void RaiseBadArchive(const TObject& object, const char* what)
{
    // Puts the class name in front, so that the message tells which kind of object in a nested
    // archive failed.
    throw EReadError(object.ClassName() + " : " + what);
}

// Raises EReadError unless every index lies in [0, count).
void CheckIndexRange(const TObject& object, const TIntegerList& indices, int used, int count, const char* what)
{
    // Looks at the first used entries alone, so the list must hold at least that many; entries
    // beyond them are not checked.
    for (int i = 0; i < used; ++i)
        if (indices[i] < 0 || indices[i] >= count)
            RaiseBadArchive(object, what);
}

} // namespace

GLenum FaceGroupPrimitive(TFaceGroupMode mode)
{
    // Indexed by the numeric value of the mode, so the entries must keep the order of the
    // enumerators, and a new mode needs its entry at its own position.
    static const GLenum primitives[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN, GL_QUADS};
    VORNEK_ASSERT_MSG(ValidFaceGroupMode(mode), "Unknown face group mode");
    return primitives[mode];
}

// TBaseMeshObject

TBaseMeshObject::TBaseMeshObject()
{
}

TBaseMeshObject::~TBaseMeshObject() = default;

void TBaseMeshObject::SetVertices(const TAffineVectorList* value) { vertices_.Assign(value); }

void TBaseMeshObject::SetNormals(const TAffineVectorList* value) { normals_.Assign(value); }

void TBaseMeshObject::Clear()
{
    normals_.FreeStorage();
    vertices_.FreeStorage();
}

void TBaseMeshObject::ContributeToBarycenter(TAffineVector& sum, int32_t& count) const
{
    // Adds to both outputs instead of setting them, so that several objects can be accumulated
    // before one division. The caller starts from zero, and count is still zero afterwards when
    // there were no vertices.
    V3AddInPlace(sum, vertices_.Sum());
    count += vertices_.Count();
}

// Normals stay as they are, since moving an object does not change directions.
void TBaseMeshObject::Translate(const TAffineVector& delta) { vertices_.OffsetAll(delta); }

// Takes the vertices as a plain run of triangles. When their count is not a multiple of three the
// result is empty and normals is left untouched; texCoords is not filled in either case.
std::unique_ptr<TAffineVectorList> TBaseMeshObject::ExtractTriangles(TAffineVectorList* texCoords,
                                                                    TAffineVectorList* normals) const
{
    (void)texCoords;
    auto result = std::make_unique<TAffineVectorList>();
    if (vertices_.Count() % 3 == 0) {
        result->Assign(&vertices_);
        if (normals)
            normals->Assign(&normals_);
    }
    return result;
}

void TBaseMeshObject::WriteToFiler(TBinaryWriter& writer) const
{
    TPersistentObject::WriteToFiler(writer);
    // Version of this class's part of the archive. The reader goes by it to decide whether the
    // visibility flag follows the two lists.
    writer.WriteInteger(1);
    writer.WriteString(name_);
    vertices_.WriteToFiler(writer);
    normals_.WriteToFiler(writer);
    writer.WriteBoolean(visible_);
}

void TBaseMeshObject::ReadFromFiler(TBinaryReader& reader)
{
    TPersistentObject::ReadFromFiler(reader);
    const int32_t version = ReadArchiveVersion(reader, 1);
    name_ = reader.ReadString();
    vertices_.ReadFromFiler(reader);
    normals_.ReadFromFiler(reader);
    // Version 0 has no flag in the stream; reading one there would swallow the data that follows.
    visible_ = version >= 1 ? reader.ReadBoolean() : true;
}

// TMeshObject

TMeshObject::TMeshObject(TMeshObjectList* owner)
    : faceGroups_(this)
{
    owner_ = owner;
    // The owner takes over this object through the unique_ptr, so an object made with an owner has
    // to come from new and must not be held by a second owning pointer. Without an owner it
    // belongs to the caller.
    if (owner)
        owner->Add(std::unique_ptr<TObject>(this));
}

TMeshObject::~TMeshObject()
{
    // The face groups reach back to this object while they go.
    faceGroups_.Clear();
    // An object deleted on its own takes itself out of the list. When the list is cleared it has
    // already reset owner_, so this step is skipped.
    if (owner_)
        owner_->Detach(this);
}

void TMeshObject::SetTexCoords(const TAffineVectorList* value) { texCoords_.Assign(value); }

void TMeshObject::SetLightMapTexCoords(const TTexPointList* value) { lightMapTexCoords_.Assign(value); }

void TMeshObject::SetColors(const TVectorList* value) { colors_.Assign(value); }

TVectorList* TMeshObject::GetTexCoordsEx(int index)
{
    VORNEK_ASSERT(index >= 0);
    // Makes the sets up to index as needed: asking for set 2 of an object without sets creates 0,
    // 1 and 2, all empty. Growing the vector moves only the unique_ptrs, so pointers returned
    // earlier stay valid until ReadFromFiler replaces the sets.
    while (static_cast<int>(texCoordsEx_.size()) <= index)
        texCoordsEx_.push_back(std::make_unique<TVectorList>());
    return texCoordsEx_[static_cast<size_t>(index)].get();
}

void TMeshObject::SetTangentsTexCoordIndex(int32_t value)
{
    VORNEK_ASSERT(value >= 0);
    tangentsTexCoordIndex_ = value;
}

void TMeshObject::SetBinormalsTexCoordIndex(int32_t value)
{
    VORNEK_ASSERT(value >= 0);
    binormalsTexCoordIndex_ = value;
}

void TMeshObject::Clear()
{
    TBaseMeshObject::Clear();
    faceGroups_.Clear();
    colors_.FreeStorage();
    texCoords_.FreeStorage();
    lightMapTexCoords_.FreeStorage();
    // Empties the sets but keeps the list objects, so pointers obtained from GetTexCoordsEx
    // survive a Clear.
    for (auto& set : texCoordsEx_)
        set->FreeStorage();
}

std::unique_ptr<TAffineVectorList> TMeshObject::ExtractTriangles(TAffineVectorList* texCoords,
                                                                TAffineVectorList* normals) const
{
    auto result = std::make_unique<TAffineVectorList>();
    AppendTriangles(*result, texCoords, normals);
    return result;
}

// Triangles are appended, but in omTriangles mode the other two lists are replaced, while face
// groups append to them. Callers therefore pass texCoords and normals empty to get the same result
// in every mode.
void TMeshObject::AppendTriangles(TAffineVectorList& triangles, TAffineVectorList* texCoords,
                                  TAffineVectorList* normals) const
{
    switch (mode_) {
    case omTriangles:
        // A vertex count that is not a multiple of three adds no triangles at all, not even the
        // complete ones.
        if (Vertices()->Count() % 3 == 0)
            triangles.AppendList(Vertices());
        if (texCoords)
            texCoords->Assign(&texCoords_);
        if (normals)
            normals->Assign(Normals());
        break;
    case omTriangleStrip:
        ConvertStripToList(*Vertices(), triangles);
        if (texCoords)
            ConvertStripToList(texCoords_, *texCoords);
        if (normals)
            ConvertStripToList(*Normals(), *normals);
        break;
    case omFaceGroups: {
        // Room for every group's corners at once, so that the groups' appends do not each
        // move the lists.
        const int corners = 3 * TriangleCount();
        for (TAffineVectorList* list : {&triangles, texCoords, normals})
            if (list)
                list->EnsureCapacity(list->Count() + corners);
        for (int i = 0; i < faceGroups_.Count(); ++i)
            faceGroups_.Items(i)->AddToTriangles(triangles, texCoords, normals);
        break;
    }
    default:
        VORNEK_ASSERT_MSG(false, "Unknown mesh object mode");
    }
}

int TMeshObject::TriangleCount() const
{
    switch (mode_) {
    case omTriangles:
        return Vertices()->Count() / 3;
    case omTriangleStrip:
        // A strip has two vertices fewer triangles than vertices, so 5 give 3; the maximum keeps 0
        // or 1 vertices from giving a negative count.
        return std::max(0, Vertices()->Count() - 2);
    case omFaceGroups: {
        int count = 0;
        for (int i = 0; i < faceGroups_.Count(); ++i)
            count += faceGroups_.Items(i)->TriangleCount();
        return count;
    }
    default:
        VORNEK_ASSERT_MSG(false, "Unknown mesh object mode");
    }
}

void TMeshObject::GetExtents(TAffineVector& min, TAffineVector& max) const { Vertices()->Bounds(min, max); }

void TMeshObject::Prepare()
{
    for (int i = 0; i < faceGroups_.Count(); ++i)
        faceGroups_.Items(i)->Prepare();
}

// Tests the axis-aligned box around the vertices, not the surface, so a point in an empty corner
// of that box counts as inside.
bool TMeshObject::PointInObject(const TAffineVector& point) const
{
    TAffineVector min, max;
    GetExtents(min, max);
    // Points on a face of the box are inside. The test is written as a negation so that a NaN
    // coordinate, which fails every comparison, ends up outside.
    for (int i = 0; i < 3; ++i)
        if (!(point[i] >= min[i] && point[i] <= max[i]))
            return false;
    return true;
}

// Reduces each mode to one list of vertex indices, three per triangle, and lets the free function
// of the same name work on that. For the two modes without groups a corner's position is its
// vertex index.
void TMeshObject::BuildNormals()
{
    TIntegerList triangles;
    const int n = Vertices()->Count();
    switch (mode_) {
    case omTriangles:
        ForEachCorner(fgTriangles, n, [&](int i) { triangles.Add(i); });
        break;
    case omTriangleStrip:
        ForEachCorner(fgTriangleStrip, n, [&](int i) { triangles.Add(i); });
        break;
    case omFaceGroups:
        for (int g = 0; g < faceGroups_.Count(); ++g)
            faceGroups_.Items(g)->AddTriangleVertexIndices(triangles);
        break;
    default:
        VORNEK_ASSERT_MSG(false, "Unknown mesh object mode");
    }
    // The qualification is required: inside this class the plain name finds the member function,
    // which takes no arguments.
    vornek::BuildNormals(*Vertices(), triangles, *Normals());
}

void TMeshObject::PrepareMaterialCache(TGLMaterialLibrary* library)
{
    for (int i = 0; i < faceGroups_.Count(); ++i)
        faceGroups_.Items(i)->PrepareMaterialCache(library);
}

void TMeshObject::DropMaterialCache()
{
    for (int i = 0; i < faceGroups_.Count(); ++i)
        faceGroups_.Items(i)->DropMaterialCache();
}

// Sets up or switches off the coordinate arrays of the light map (unit 1) and of the extra sets
// (set k on unit k). Both directions use the same conditions, so the lists must not change size
// between the enabling and the disabling call.
void TMeshObject::ApplyMultiTexArrays(bool enable)
{
    // Client texture units beyond unit 0 are selected directly; the routing layer only
    // covers the main coordinates.
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
    auto apply = [&](int unit, GLint size, const void* pointer) {
        // Sets beyond the units the driver offers are left out. If the query fails, units keeps
        // its initial 1 and just unit 0 is touched.
        if (unit >= units)
            return;
        glClientActiveTexture(GL_TEXTURE0_ARB + unit);
        if (enable) {
            glTexCoordPointer(size, GL_FLOAT, size * static_cast<GLsizei>(sizeof(float)), pointer);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    };
    if (MatchesVertices(lightMapTexCoords_.Count()))
        apply(1, 2, lightMapTexCoords_.List());
    // Runs after the light map and after the main coordinates, so a matching set 1 replaces the
    // light map pointer on unit 1, and set 0 replaces the main coordinates on unit 0.
    for (size_t k = 0; k < texCoordsEx_.size(); ++k)
        if (MatchesVertices(texCoordsEx_[k]->Count()))
            apply(static_cast<int>(k), 4, texCoordsEx_[k]->List());
    // The selected client unit is global state; the later array calls expect unit 0.
    glClientActiveTexture(GL_TEXTURE0_ARB);
}

// Points OpenGL at the per-vertex lists and records that in arraysDeclared_, so that the groups of
// one object can each call this while just the first call does the full work. The lists must not
// be changed or moved until DisableArrays, because OpenGL keeps their addresses.
void TMeshObject::DeclareArrays(TRenderContextInfo& rci, bool evenIfAlreadyDeclared)
{
    const bool hasTexCoords = MatchesVertices(texCoords_.Count());
    if (!evenIfAlreadyDeclared && arraysDeclared_) {
        // With the arrays in place only the texture coordinates may need another call, namely when
        // the material applied since then routes them to a different set of units.
        if (!rci.IgnoreMaterials && hasTexCoords && TexCoordUnitMask() != lastTexMapping_) {
            xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
            xglTexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), texCoords_.List());
            lastTexMapping_ = TexCoordUnitMask();
        }
        return;
    }
    const int vertexCount = Vertices()->Count();
    // Each array is declared only when it holds one item per vertex, so that no index
    // reads past the end of a shorter list.
    auto declare = [](GLenum array, bool on, const std::function<void()>& pointer) {
        if (on) {
            pointer();
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    };
    declare(GL_VERTEX_ARRAY, vertexCount > 0, [&] { glVertexPointer(3, GL_FLOAT, 0, Vertices()->List()); });
    // Without materials just the positions matter. The other arrays are switched off explicitly,
    // so that none left enabled by earlier drawing is read.
    if (rci.IgnoreMaterials) {
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
        declare(GL_NORMAL_ARRAY, MatchesVertices(Normals()->Count()),
                [&] { glNormalPointer(GL_FLOAT, 0, Normals()->List()); });
        declare(GL_COLOR_ARRAY, MatchesVertices(colors_.Count()),
                [&] { glColorPointer(4, GL_FLOAT, 0, colors_.List()); });
        if (hasTexCoords) {
            // The coordinates are stored as three floats; the stride of a whole vector makes
            // OpenGL read the first two and step over the third.
            xglTexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), texCoords_.List());
            xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        if (CurrentGLExtensions().ARB_multitexture)
            ApplyMultiTexArrays(true);
    }
    // Locking promises the driver that vertices 0 to vertexCount - 1 stay unchanged until the
    // unlock in DisableArrays. Objects with light map coordinates are not locked.
    if (CurrentGLExtensions().EXT_compiled_vertex_array && lightMapTexCoords_.Count() == 0 && vertexCount > 0 &&
        ArrayLocking().lock && ArrayLocking().unlock) {
        ArrayLocking().lock(0, vertexCount);
        arraysLocked_ = true;
    }
    // -1 stands for no light map, so the first group that has one binds it, while groups without
    // one return from SetupLightmap at once.
    lastLightMapIndex_ = -1;
    arraysDeclared_ = true;
    lightMapArrayEnabled_ = false;
    lastTexMapping_ = TexCoordUnitMask();
}

void TMeshObject::DisableArrays(TRenderContextInfo& rci)
{
    // Makes the call harmless when nothing was declared, as after drawing groups in immediate
    // mode; BuildGeometry calls it on every exit.
    if (!arraysDeclared_)
        return;
    // Has to come before arraysDeclared_ is reset, while the object still knows whether it enabled
    // unit 1.
    DisableLightMapArray(rci);
    if (arraysLocked_) {
        ArrayLocking().unlock();
        arraysLocked_ = false;
    }
    if (Vertices()->Count() > 0)
        glDisableClientState(GL_VERTEX_ARRAY);
    // Mirrors DeclareArrays, so IgnoreMaterials must have the same value as at the declaration;
    // otherwise the normal, colour and coordinate arrays would stay enabled for the next object.
    if (!rci.IgnoreMaterials) {
        if (Normals()->Count() > 0)
            glDisableClientState(GL_NORMAL_ARRAY);
        if (colors_.Count() > 0)
            glDisableClientState(GL_COLOR_ARRAY);
        if (texCoords_.Count() > 0)
            xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (CurrentGLExtensions().ARB_multitexture)
            ApplyMultiTexArrays(false);
    }
    arraysDeclared_ = false;
}

// Texture unit 1 is switched directly: the state cache keeps the enables of unit 0 only.
void TMeshObject::EnableLightMapArray(TRenderContextInfo& rci)
{
    if (!CurrentGLExtensions().ARB_multitexture || rci.IgnoreMaterials)
        return;
    // DeclareArrays resets lightMapArrayEnabled_, so enabling before it would lose the record that
    // unit 1 has to be switched off again.
    VORNEK_ASSERT(arraysDeclared_);
    if (lightMapArrayEnabled_)
        return;
    glActiveTexture(GL_TEXTURE1_ARB);
    rci.StateCache->Enable(stTexture2D, 1);
    glActiveTexture(GL_TEXTURE0_ARB);
    lightMapArrayEnabled_ = true;
}

void TMeshObject::DisableLightMapArray(TRenderContextInfo& rci)
{
    // Goes by the recorded flag and undoes just what EnableLightMapArray did, whatever the light
    // map index is by now.
    if (!CurrentGLExtensions().ARB_multitexture || !lightMapArrayEnabled_)
        return;
    glActiveTexture(GL_TEXTURE1_ARB);
    rci.StateCache->Disable(stTexture2D, 1);
    glActiveTexture(GL_TEXTURE0_ARB);
    lightMapArrayEnabled_ = false;
}

void TMeshObject::PrepareBuildList(TRenderContextInfo& rci)
{
    // DrawFaceGroups applies materials only under these two conditions, so in other cases there
    // are no textures to prepare. The materials come from the cache, which PrepareMaterialCache
    // has to have filled.
    if (mode_ != omFaceGroups || !rci.MaterialLibrary)
        return;
    for (int i = 0; i < faceGroups_.Count(); ++i)
        if (TGLLibMaterial* material = faceGroups_.Items(i)->MaterialCache())
            material->PrepareTextures();
}

// Draws the groups in list order when there is no library, gathered by material when
// mroGroupByMaterial is set, and otherwise in runs of neighbours that share a material. The last
// form keeps the list order, which gathering does not.
void TMeshObject::DrawFaceGroups(TRenderContextInfo& rci)
{
    const int count = faceGroups_.Count();
    auto group = [&](int i) { return faceGroups_.Items(i); };
    if (!rci.MaterialLibrary) {
        for (int i = 0; i < count; ++i)
            group(i)->BuildGeometry(rci);
        return;
    }
    // Draws a set of groups inside one material's passes; each pass draws all of them.
    auto drawWithMaterial = [&](TGLLibMaterial* material, const std::vector<int>& members) {
        if (material)
            material->Apply(rci);
        // The body runs at least once, so groups without a material are drawn exactly once. With a
        // material, Unapply asks for another pass by returning true, and the whole set is drawn
        // again.
        do {
            for (int j : members)
                group(j)->BuildGeometry(rci);
        } while (material && material->Unapply(rci));
    };
    std::vector<int> members;
    if (renderingOptions_.Contains(mroGroupByMaterial)) {
        // A fresh tag per call marks the groups already drawn without having to reset the marks of
        // earlier calls. With materials A, B, A the first round draws groups 0 and 2, the second
        // group 1, and group 2 is then skipped.
        const int32_t tag = renderGroupCounter++;
        for (int i = 0; i < count; ++i) {
            if (group(i)->RenderGroupID() == tag)
                continue;
            TGLLibMaterial* material = group(i)->MaterialCache();
            members.clear();
            // Starting at i is enough, because earlier groups carry the tag already. Groups
            // without a material compare equal as well and are drawn together as one set.
            for (int j = i; j < count; ++j)
                if (group(j)->RenderGroupID() != tag && group(j)->MaterialCache() == material) {
                    group(j)->SetRenderGroupID(tag);
                    members.push_back(j);
                }
            drawWithMaterial(material, members);
        }
    } else {
        // The index is advanced inside the body. Materials A, A, B, A give the sets {0, 1}, {2}
        // and {3}, so A is applied twice.
        for (int i = 0; i < count;) {
            TGLLibMaterial* material = group(i)->MaterialCache();
            members.assign(1, i++);
            // Only groups with a material form runs; a group without one is drawn alone.
            while (material && i < count && group(i)->MaterialCache() == material)
                members.push_back(i++);
            drawWithMaterial(material, members);
        }
    }
    // The library materials may have switched face culling; back to what the buffer wants.
    TGLStateCache& cache = *rci.StateCache;
    if (cache.IsEnabled(stCullFace) && !rci.BufferFaceCulling)
        cache.Disable(stCullFace);
    else if (!cache.IsEnabled(stCullFace) && rci.BufferFaceCulling)
        cache.Enable(stCullFace);
}

// Sends the vertices one by one with the attributes that have one item per vertex; lists of
// another length are left out rather than read past their end.
void TMeshObject::DrawVertexSequence(TRenderContextInfo& rci, GLenum primitive)
{
    (void)rci;
    const TAffineVectorList& vertices = *Vertices();
    const bool normals = MatchesVertices(Normals()->Count());
    const bool colors = MatchesVertices(colors_.Count());
    const bool texCoords = MatchesVertices(texCoords_.Count());
    std::vector<const TVectorList*> extraSets;
    // Unusable sets are kept as null entries instead of being dropped, so that position k still
    // means texture unit k.
    for (const auto& set : texCoordsEx_)
        extraSets.push_back(CurrentGLExtensions().ARB_multitexture && MatchesVertices(set->Count()) ? set.get() : nullptr);
    glBegin(primitive);
    for (int i = 0; i < vertices.Count(); ++i) {
        // glVertex emits the vertex with whatever attributes are current, so normal, colour and
        // coordinates have to be sent first.
        if (normals)
            glNormal3fv((*Normals())[i].data());
        if (colors)
            glColor4fv(colors_[i].data());
        // Extra set 0 takes the place of the main coordinates, since both would go to unit 0.
        if (!extraSets.empty() && extraSets[0])
            glMultiTexCoord4fv(GL_TEXTURE0_ARB, (*extraSets[0])[i].data());
        else if (texCoords)
            xglTexCoord2fv(texCoords_[i].data());
        for (size_t k = 1; k < extraSets.size(); ++k)
            if (extraSets[k])
                glMultiTexCoord4fv(GL_TEXTURE0_ARB + static_cast<GLenum>(k), (*extraSets[k])[i].data());
        glVertex3fv(vertices[i].data());
    }
    glEnd();
}

void TMeshObject::BuildGeometry(TRenderContextInfo& rci)
{
    // Forces a full declaration at the first DeclareArrays of this drawing, as the array state may
    // have been changed by others since the last one.
    arraysDeclared_ = false;
    lastTexMapping_ = 0;
    const bool colorMaterial = MatchesVertices(colors_.Count());
    if (colorMaterial) {
        // The attribute stack restores the colour-material switch and the cache's belief.
        rci.StateCache->PushAttrib(GL_ENABLE_BIT);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        // With colour material on, every vertex colour also overwrites the ambient and diffuse
        // material, so the material colours remembered by the cache no longer hold.
        rci.StateCache->ResetMaterialColors();
    }
    // Undoes the steps above also when drawing fails.
    TScopeExit restore([this, &rci, colorMaterial] {
        if (colorMaterial)
            rci.StateCache->PopAttrib();
        DisableArrays(rci);
    });
    switch (mode_) {
    case omFaceGroups:
        DrawFaceGroups(rci);
        break;
    case omTriangles:
    case omTriangleStrip:
        // An object without vertices neither declares arrays nor opens a primitive.
        if (Vertices()->Count() > 0) {
            DeclareArrays(rci, false);
            DrawVertexSequence(rci, mode_ == omTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
        }
        break;
    default:
        VORNEK_ASSERT_MSG(false, "Unknown mesh object mode");
    }
}

void TMeshObject::WriteToFiler(TBinaryWriter& writer) const
{
    TBaseMeshObject::WriteToFiler(writer);
    // Version 2 of this class's part: the light map coordinates belong to it from 1 on, the extra
    // sets and the two set indices from 2 on. The order of the writes below is the format and must
    // match ReadFromFiler.
    writer.WriteInteger(2);
    texCoords_.WriteToFiler(writer);
    lightMapTexCoords_.WriteToFiler(writer);
    colors_.WriteToFiler(writer);
    faceGroups_.WriteToFiler(writer);
    writer.WriteInteger(mode_);
    // A fixed marker in front of the options byte; the reader asserts this very value.
    writer.WriteInteger(1);
    const uint8_t options = renderingOptions_.Mask();
    writer.Write(&options, 1);
    writer.WriteInteger(static_cast<int32_t>(texCoordsEx_.size()));
    for (const auto& set : texCoordsEx_)
        set->WriteToFiler(writer);
    writer.WriteInteger(binormalsTexCoordIndex_);
    writer.WriteInteger(tangentsTexCoordIndex_);
}

void TMeshObject::ReadFromFiler(TBinaryReader& reader)
{
    TBaseMeshObject::ReadFromFiler(reader);
    const int32_t version = ReadArchiveVersion(reader, 2);
    texCoords_.ReadFromFiler(reader);
    if (version >= 1)
        lightMapTexCoords_.ReadFromFiler(reader);
    else
        lightMapTexCoords_.Clear();
    colors_.ReadFromFiler(reader);
    faceGroups_.ReadFromFiler(reader);
    const int32_t mode = reader.ReadInteger();
    // Checked before the cast, because the switches over mode_ treat other values as a programming
    // error and assert.
    if (mode < omTriangles || mode > omFaceGroups)
        RaiseBadArchive(*this, "unknown mesh object mode");
    mode_ = static_cast<TMeshObjectMode>(mode);
    const int32_t marker = reader.ReadInteger();
    VORNEK_ASSERT(marker == 1);
    uint8_t options = 0;
    reader.Read(&options, 1);
    renderingOptions_ = TMeshRenderingOptions();
    // Bit 0 of the byte is the one option taken over; other bits are ignored.
    renderingOptions_.Set(mroGroupByMaterial, (options & 1) != 0);
    if (version >= 2) {
        const int32_t sets = reader.ReadInteger();
        // Every set takes at least its version, count and item size.
        if (sets < 0 || sets > reader.Remaining() / 12)
            RaiseBadArchive(*this, "texture coordinate set count does not fit the stream");
        texCoordsEx_.clear();
        for (int32_t k = 0; k < sets; ++k)
            GetTexCoordsEx(k)->ReadFromFiler(reader);
        const int32_t binormals = reader.ReadInteger();
        const int32_t tangents = reader.ReadInteger();
        if (binormals < 0 || tangents < 0)
            RaiseBadArchive(*this, "negative tangent or binormal set index");
        binormalsTexCoordIndex_ = binormals;
        tangentsTexCoordIndex_ = tangents;
    }
    // Drawing and extraction index these lists by vertex, so they must fit the vertices.
    const int vertexCount = Vertices()->Count();
    // An empty list means that the attribute is absent and is accepted. The extra sets are not
    // tested here, since drawing compares their length with the vertices itself.
    for (int count : {Normals()->Count(), texCoords_.Count(), colors_.Count(), lightMapTexCoords_.Count()})
        if (count != 0 && count != vertexCount)
            RaiseBadArchive(*this, "per-vertex list does not match the vertex count");
    // Has to be the last step, as the groups compare their indices with lists that must all have
    // been read by then.
    for (int i = 0; i < faceGroups_.Count(); ++i)
        faceGroups_.Items(i)->CheckIndices(*this);
}

// TMeshObjectList

TMeshObjectList::~TMeshObjectList() { Clear(); }

void TMeshObjectList::PrepareMaterialCache(TGLMaterialLibrary* library)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->PrepareMaterialCache(library);
}

void TMeshObjectList::DropMaterialCache()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->DropMaterialCache();
}

void TMeshObjectList::PrepareBuildList(TRenderContextInfo& rci)
{
    // Invisible objects are skipped here as in BuildGeometry, so their textures are not prepared.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible())
            Items(i)->PrepareBuildList(rci);
}

void TMeshObjectList::BuildGeometry(TRenderContextInfo& rci)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Visible())
            Items(i)->BuildGeometry(rci);
}

void TMeshObjectList::GetExtents(TAffineVector& min, TAffineVector& max) const
{
    // Starts from an inverted box that the first object replaces. For an empty list it is returned
    // as it is, with min above max, which callers can test for. Invisible objects are included.
    min = {1e30f, 1e30f, 1e30f};
    max = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < Count(); ++i) {
        TAffineVector lo, hi;
        Items(i)->GetExtents(lo, hi);
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], lo[k]);
            max[k] = std::max(max[k], hi[k]);
        }
    }
}

void TMeshObjectList::Translate(const TAffineVector& delta)
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Translate(delta);
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::ExtractTriangles(TAffineVectorList* texCoords,
                                                                    TAffineVectorList* normals) const
{
    auto result = std::make_unique<TAffineVectorList>();
    // One block for all objects' triangles instead of one growth per object.
    result->EnsureCapacity(3 * TriangleCount());
    if (!texCoords && !normals) {
        // Straight into the block, without a list per object.
        for (int i = 0; i < Count(); ++i)
            Items(i)->AppendTriangles(*result);
        return result;
    }
    // Coordinates and normals go through lists per object, because an object in omTriangles mode
    // replaces what it is given and would wipe out the items of the objects before it.
    TAffineVectorList objectTexCoords, objectNormals;
    for (int i = 0; i < Count(); ++i) {
        auto triangles = Items(i)->ExtractTriangles(texCoords ? &objectTexCoords : nullptr,
                                                    normals ? &objectNormals : nullptr);
        result->AppendList(triangles.get());
        if (texCoords)
            texCoords->AppendList(&objectTexCoords);
        if (normals)
            normals->AppendList(&objectNormals);
        // Face groups append, so without this the items of one object would be added again with
        // the next one.
        objectTexCoords.Clear();
        objectNormals.Clear();
    }
    return result;
}

int TMeshObjectList::TriangleCount() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        count += Items(i)->TriangleCount();
    return count;
}

void TMeshObjectList::Prepare()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Prepare();
}

void TMeshObjectList::Clear()
{
    // Done while the members still exist and can be reached through the list.
    DropMaterialCache();
    // A member that still knew its owner would call Detach from its destructor while the base
    // class is emptying this very list.
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetOwner(nullptr);
    TPersistentObjectList::Clear();
}

namespace {

// Reads a list whose members record their owner: the members going away forget it first,
// and whatever the list holds afterwards (the new members, or the old ones after a failure)
// gets it.
template <class List, class Owner>
void ReadOwnedMembers(List& list, TBinaryReader& reader, Owner* owner)
{
    auto setOwners = [&](Owner* value) {
        for (int i = 0; i < list.Count(); ++i)
            list.Items(i)->SetOwner(value);
    };
    setOwners(nullptr);
    try {
        // Names the base class version on purpose: both lists override ReadFromFiler to come here,
        // so a plain call would recurse without end.
        list.TPersistentObjectList::ReadFromFiler(reader);
    } catch (...) {
        setOwners(owner);
        throw;
    }
    setOwners(owner);
}

} // namespace

void TMeshObjectList::ReadFromFiler(TBinaryReader& reader)
{
    // The cached materials belong to the members about to be replaced. The new ones start without,
    // so PrepareMaterialCache has to run again before they are drawn with their materials.
    DropMaterialCache();
    ReadOwnedMembers(*this, reader, this);
}

// TFaceGroup

TFaceGroup::TFaceGroup(TFaceGroups* owner) : owner_(owner)
{
    // Ownership passes to the list as for mesh objects, so a group made with an owner must come
    // from new. Just the base part is constructed at this moment, so Add must not rely on anything
    // of the derived class.
    if (owner)
        owner->Add(std::unique_ptr<TObject>(this));
}

TFaceGroup::~TFaceGroup()
{
    if (owner_)
        owner_->Detach(this);
}

TMeshObject* TFaceGroup::MeshObject() const
{
    // Asserts instead of returning null, which is why the drawing and extraction methods use the
    // result without testing it.
    VORNEK_ASSERT_MSG(owner_ && owner_->Owner(), "Face group outside a mesh object");
    return owner_->Owner();
}

void TFaceGroup::PrepareMaterialCache(TGLMaterialLibrary* library)
{
    // The pointer is not owned and has to be renewed or dropped when the library changes. An empty
    // name or a missing library gives null, and the group is then drawn without applying a
    // material.
    materialCache_ = !materialName_.empty() && library ? library->FindLibMaterial(materialName_) : nullptr;
}

void TFaceGroup::SetupLightmap(TRenderContextInfo& rci)
{
    if (!CurrentGLExtensions().ARB_multitexture || rci.IgnoreMaterials || !rci.LightmapLibrary)
        return;
    TMeshObject& mesh = *MeshObject();
    // Neighbouring groups with the same light map skip the rebinding. The index is kept in the
    // mesh object because the comparison runs across groups; DeclareArrays resets it to -1.
    if (mesh.LastLightMapIndex() == lightMapIndex_)
        return;
    mesh.SetLastLightMapIndex(lightMapIndex_);
    if (lightMapIndex_ < 0) {
        mesh.DisableLightMapArray(rci);
        return;
    }
    TGLLibMaterials& materials = *rci.LightmapLibrary->Materials();
    // Only the upper end needs testing, since negative indices have returned above.
    VORNEK_ASSERT_MSG(lightMapIndex_ < materials.Count(), "Light map index out of range");
    BindLightmapTexture(*materials.Items(lightMapIndex_)->Material()->Texture(), rci);
    mesh.EnableLightMapArray(rci);
}

void TFaceGroup::BindLightmapTexture(TGLTexture& texture, TRenderContextInfo& rci)
{
    if (!CurrentGLExtensions().ARB_multitexture)
        return;
    VORNEK_ASSERT_MSG(texture.TextureTarget() == GL_TEXTURE_2D, "Light map texture must be a 2D texture");
    // glTexEnvi acts on the active unit, so unit 1 must be selected around it, and unit 0 again
    // afterwards for the code that follows.
    glActiveTexture(GL_TEXTURE1_ARB);
    rci.StateCache->BindTexture(1, GL_TEXTURE_2D, texture.GetTextureHandle());
    // Multiplies the light map with the colour that unit 0 produced.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0_ARB);
}

void TFaceGroup::WriteToFiler(TBinaryWriter& writer) const
{
    TPersistentObject::WriteToFiler(writer);
    // The version doubles as a flag: 0 says that no light map index follows the name, 1 that one
    // does. The reader turns 0 back into -1.
    writer.WriteInteger(lightMapIndex_ < 0 ? 0 : 1);
    writer.WriteString(materialName_);
    if (lightMapIndex_ >= 0)
        writer.WriteInteger(lightMapIndex_);
}

void TFaceGroup::ReadFromFiler(TBinaryReader& reader)
{
    TPersistentObject::ReadFromFiler(reader);
    const int32_t version = ReadArchiveVersion(reader, 1);
    materialName_ = reader.ReadString();
    lightMapIndex_ = version >= 1 ? reader.ReadInteger() : -1;
}

// TFGVertexIndexList

TFGVertexIndexList::TFGVertexIndexList(TFaceGroups* owner)
    : TFaceGroup(owner)
{
}

TFGVertexIndexList::~TFGVertexIndexList() = default;

void TFGVertexIndexList::SetVertexIndices(const TIntegerList* value) { vertexIndices_.Assign(value); }

void TFGVertexIndexList::BuildGeometry(TRenderContextInfo& rci)
{
    // Returns before declaring, so an object whose groups are all empty leaves the array state
    // alone.
    if (vertexIndices_.Count() == 0)
        return;
    // Must precede SetupLightmap, because it resets the light map index and EnableLightMapArray
    // asserts that the arrays are declared.
    MeshObject()->DeclareArrays(rci, false);
    SetupLightmap(rci);
    glDrawElements(FaceGroupPrimitive(mode_), vertexIndices_.Count(), GL_UNSIGNED_INT, vertexIndices_.List());
}

void TFGVertexIndexList::AddTriangleVertexIndices(TIntegerList& corners) const
{
    // Translates corner positions into vertex indices: a fan with indices 7, 8, 9, 10 adds 7, 8,
    // 9, 7, 9, 10.
    ForEachCorner(mode_, vertexIndices_.Count(), [&](int i) { corners.Add(vertexIndices_[i]); });
}

void TFGVertexIndexList::AddToList(const TAffineVectorList& source, TAffineVectorList* destination,
                                   const TIntegerList& indices) const
{
    // The group's own index count decides the faces, so that every list extracted for
    // them is parallel to the triangle list.
    const int n = vertexIndices_.Count();
    if (!destination || indices.Count() < 3 || n < 3)
        return;
    VORNEK_ASSERT_MSG(indices.Count() >= n, "Index list shorter than the vertex indices");
    const int corners = CornerCount(mode_, n);
    // A missing attribute is filled with zeros so that the output stays parallel to the triangles;
    // a fan of 4 indices adds 6 zero vectors.
    if (source.Count() == 0) {
        destination->AppendZeroed(corners);
        return;
    }
    // The corners in one piece, each written once. The storage is read only after the
    // append, which may move it when source and destination are the same list.
    TAffineVector* out = destination->AppendForWriting(corners);
    const TAffineVector* items = source.List();
    const int32_t* at = indices.List();
    // i is a position in the index list, at[i] the item it selects. The walk is the one
    // CornerCount made, so out ends exactly at the end of the appended block.
    ForEachCorner(mode_, n, [&](int i) { *out++ = items[at[i]]; });
}

void TFGVertexIndexList::AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                                        TAffineVectorList* normals) const
{
    const TMeshObject& mesh = *MeshObject();
    // Lists indexed by vertex that do not hold one item per vertex count as absent, as in
    // drawing.
    const TAffineVectorList none;
    const int vertexCount = mesh.Vertices()->Count();
    auto perVertex = [&](const TAffineVectorList* l) -> const TAffineVectorList& {
        return l->Count() == vertexCount ? *l : none;
    };
    AddToList(*mesh.Vertices(), &list, vertexIndices_);
    AddToList(perVertex(mesh.TexCoords()), texCoords, vertexIndices_);
    AddToList(perVertex(mesh.Normals()), normals, vertexIndices_);
}

// Has to agree with the triangles ForEachCorner visits, since callers reserve room from it. Ten
// quad indices hold 2 whole quads and give 4.
int TFGVertexIndexList::TriangleCount() const
{
    const int n = vertexIndices_.Count();
    switch (mode_) {
    case fgTriangles:
    case fgTrianglesAlt:
        return n / 3;
    case fgTriangleStrip:
    case fgTriangleFan:
        return std::max(0, n - 2);
    case fgQuads:
        // Two per whole quad: indices left over after the last quad draw nothing.
        return n / 4 * 2;
    default:
        VORNEK_ASSERT_MSG(false, "Unknown face group mode");
    }
}

void TFGVertexIndexList::CheckIndices(const TMeshObject& mesh) const
{
    // Covers the whole list whatever the mode, including leftover indices that would not form a
    // triangle, because drawing passes the full count to OpenGL.
    CheckIndexRange(*this, vertexIndices_, vertexIndices_.Count(), mesh.Vertices()->Count(),
                    "vertex index outside the vertices");
}

void TFGVertexIndexList::WriteToFiler(TBinaryWriter& writer) const
{
    TFaceGroup::WriteToFiler(writer);
    writer.WriteInteger(0);
    vertexIndices_.WriteToFiler(writer);
    writer.WriteInteger(mode_);
}

void TFGVertexIndexList::ReadFromFiler(TBinaryReader& reader)
{
    TFaceGroup::ReadFromFiler(reader);
    ReadArchiveVersion(reader, 0);
    vertexIndices_.ReadFromFiler(reader);
    const int32_t mode = reader.ReadInteger();
    // Tested before the cast, as FaceGroupPrimitive uses the value to index its table.
    if (!ValidFaceGroupMode(mode))
        RaiseBadArchive(*this, "unknown face group mode");
    mode_ = static_cast<TFaceGroupMode>(mode);
}

// TFGVertexNormalTexIndexList

TFGVertexNormalTexIndexList::TFGVertexNormalTexIndexList(TFaceGroups* owner)
    : TFGVertexIndexList(owner),
      normalIndices_(std::make_unique<TIntegerList>()),
      texCoordIndices_(std::make_unique<TIntegerList>())
{
}

TFGVertexNormalTexIndexList::~TFGVertexNormalTexIndexList() = default;

void TFGVertexNormalTexIndexList::SetNormalIndices(const TIntegerList* value) { normalIndices_->Assign(value); }

void TFGVertexNormalTexIndexList::SetTexCoordIndices(const TIntegerList* value) { texCoordIndices_->Assign(value); }

// Each corner has its own vertex, normal and coordinate index. glDrawElements takes a single index
// for all arrays, so the corners are sent one by one.
void TFGVertexNormalTexIndexList::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    const TIntegerList& vertexIndices = *VertexIndices();
    const int n = vertexIndices.Count();
    // An empty list means that the vertex indices serve for that attribute too; one that is not
    // empty must cover every corner.
    VORNEK_ASSERT(texCoordIndices_->Count() == 0 || texCoordIndices_->Count() >= n);
    VORNEK_ASSERT(normalIndices_->Count() == 0 || normalIndices_->Count() >= n);
    // Resolved before glBegin, so that a quad group fails the assertion without leaving a
    // primitive open.
    const GLenum primitive = ImmediatePrimitive(Mode());
    const TMeshObject& mesh = *MeshObject();
    const TIntegerList& normalIndices = normalIndices_->Count() > 0 ? *normalIndices_ : vertexIndices;
    const TIntegerList& texCoordIndices = texCoordIndices_->Count() > 0 ? *texCoordIndices_ : vertexIndices;
    // A mesh object without normals (or coordinates) leaves them out instead of reading
    // from an empty list.
    const bool normals = mesh.Normals()->Count() > 0;
    const bool texCoords = mesh.TexCoords()->Count() > 0;
    glBegin(primitive);
    for (int i = 0; i < n; ++i) {
        if (normals)
            glNormal3fv((*mesh.Normals())[normalIndices[i]].data());
        if (texCoords)
            xglTexCoord2fv((*mesh.TexCoords())[texCoordIndices[i]].data());
        glVertex3fv((*mesh.Vertices())[vertexIndices[i]].data());
    }
    glEnd();
}

void TFGVertexNormalTexIndexList::AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                                                 TAffineVectorList* normals) const
{
    const TMeshObject& mesh = *MeshObject();
    const TIntegerList& vertexIndices = *VertexIndices();
    AddToList(*mesh.Vertices(), &list, vertexIndices);
    // Coordinates and normals are used at whatever length they have, unlike in the base class,
    // because separate indices may address lists that do not run parallel to the vertices.
    AddToList(*mesh.TexCoords(), texCoords, texCoordIndices_->Count() > 0 ? *texCoordIndices_ : vertexIndices);
    AddToList(*mesh.Normals(), normals, normalIndices_->Count() > 0 ? *normalIndices_ : vertexIndices);
}

void TFGVertexNormalTexIndexList::CheckIndices(const TMeshObject& mesh) const
{
    TFGVertexIndexList::CheckIndices(mesh);
    const int n = VertexIndices()->Count();
    auto check = [&](const TIntegerList& indices, const TAffineVectorList& target, const char* what) {
        // Drawing falls back to the vertex indices here, which the base class check has covered.
        if (indices.Count() == 0)
            return;
        if (indices.Count() < n)
            RaiseBadArchive(*this, "index list shorter than the vertex indices");
        // An attribute the mesh object lacks is left out when drawing, so its indices are not
        // followed and need no check. Entries beyond the first n are not looked at either.
        if (target.Count() > 0)
            CheckIndexRange(*this, indices, n, target.Count(), what);
    };
    check(*normalIndices_, *mesh.Normals(), "normal index outside the normals");
    check(*texCoordIndices_, *mesh.TexCoords(), "texture coordinate index outside the coordinates");
}

void TFGVertexNormalTexIndexList::WriteToFiler(TBinaryWriter& writer) const
{
    TFGVertexIndexList::WriteToFiler(writer);
    writer.WriteInteger(0);
    normalIndices_->WriteToFiler(writer);
    texCoordIndices_->WriteToFiler(writer);
}

void TFGVertexNormalTexIndexList::ReadFromFiler(TBinaryReader& reader)
{
    TFGVertexIndexList::ReadFromFiler(reader);
    ReadArchiveVersion(reader, 0);
    normalIndices_->ReadFromFiler(reader);
    texCoordIndices_->ReadFromFiler(reader);
}

// TFGIndexTexCoordList

TFGIndexTexCoordList::TFGIndexTexCoordList(TFaceGroups* owner)
    : TFGVertexIndexList(owner)
{
}

TFGIndexTexCoordList::~TFGIndexTexCoordList() = default;

void TFGIndexTexCoordList::SetTexCoords(const TAffineVectorList* value) { texCoords_.Assign(value); }

void TFGIndexTexCoordList::BuildGeometry(TRenderContextInfo& rci)
{
    (void)rci;
    const TIntegerList& vertexIndices = *VertexIndices();
    const int n = vertexIndices.Count();
    // Coordinates belong to positions in the index list, so there must be exactly one per index.
    VORNEK_ASSERT(n == texCoords_.Count());
    const GLenum primitive = ImmediatePrimitive(Mode());
    const TMeshObject& mesh = *MeshObject();
    const int vertexCount = mesh.Vertices()->Count();
    const bool normals = mesh.Normals()->Count() == vertexCount;
    const bool colors = vertexCount > 0 && mesh.Colors()->Count() == vertexCount;
    glBegin(primitive);
    for (int i = 0; i < n; ++i) {
        // Normal and colour go by vertex, the coordinate by position i, so a vertex used by two
        // faces can carry a different coordinate in each.
        const int v = vertexIndices[i];
        xglTexCoord2fv(texCoords_[i].data());
        if (colors)
            glColor4fv((*mesh.Colors())[v].data());
        if (normals)
            glNormal3fv((*mesh.Normals())[v].data());
        glVertex3fv((*mesh.Vertices())[v].data());
    }
    glEnd();
}

void TFGIndexTexCoordList::AddToTriangles(TAffineVectorList& list, TAffineVectorList* texCoords,
                                          TAffineVectorList* normals) const
{
    const TMeshObject& mesh = *MeshObject();
    const TIntegerList& vertexIndices = *VertexIndices();
    AddToList(*mesh.Vertices(), &list, vertexIndices);
    AddToList(*mesh.Normals(), normals, vertexIndices);
    // Vertices and normals are complete by now; the asserts below concern the coordinates alone.
    if (!texCoords)
        return;
    const int n = vertexIndices.Count();
    VORNEK_ASSERT(n == texCoords_.Count());
    VORNEK_ASSERT_MSG(Mode() != fgQuads, "Quads have no per-index texture coordinates");
    TAffineVector* out = texCoords->AppendForWriting(CornerCount(Mode(), n));
    const TAffineVector* items = texCoords_.List();
    // Copies by position, without going through the vertex indices: a fan of 4 takes coordinates
    // 0, 1, 2, 0, 2, 3, in step with the corners added to list.
    ForEachCorner(Mode(), n, [&](int i) { *out++ = items[i]; });
}

void TFGIndexTexCoordList::CheckIndices(const TMeshObject& mesh) const
{
    TFGVertexIndexList::CheckIndices(mesh);
    // Drawing asserts the same equality; testing it here reports a bad archive as a read error
    // instead.
    if (texCoords_.Count() != VertexIndices()->Count())
        RaiseBadArchive(*this, "texture coordinate count differs from the index count");
}

void TFGIndexTexCoordList::WriteToFiler(TBinaryWriter& writer) const
{
    TFGVertexIndexList::WriteToFiler(writer);
    writer.WriteInteger(0);
    texCoords_.WriteToFiler(writer);
}

void TFGIndexTexCoordList::ReadFromFiler(TBinaryReader& reader)
{
    TFGVertexIndexList::ReadFromFiler(reader);
    ReadArchiveVersion(reader, 0);
    // The count is not compared at this point; that happens in CheckIndices, once the whole mesh
    // object has been read.
    texCoords_.ReadFromFiler(reader);
}

// TFaceGroups

TFaceGroups::~TFaceGroups() { Clear(); }

void TFaceGroups::Clear()
{
    // As in TMeshObjectList::Clear, the groups forget the list first so that their destructors do
    // not detach themselves from it while it is being emptied.
    for (int i = 0; i < Count(); ++i)
        Items(i)->SetOwner(nullptr);
    TPersistentObjectList::Clear();
}

void TFaceGroups::ReadFromFiler(TBinaryReader& reader) { ReadOwnedMembers(*this, reader, this); }

} // namespace vornek
