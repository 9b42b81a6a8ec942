#include "FileFormats/GLFile3DS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/VectorGeometry.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/Utils3DS.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"

namespace vornek {

namespace {

bool IsBlank(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The material of the file that a face group names; a name the file does not define is a
// fault of the file.
const TMaterial3DS& DefinedMaterial(TMaterialList& materials, const std::string& name)
{
    const TMaterial3DS* material = materials.MaterialByName(name);
    if (!material)
        throw E3DSError(Format(Err3DSUndefinedMaterial, name.c_str()) + "\nthe file defines " +
                        Grouped3DS(static_cast<uint64_t>(materials.Count())) + " materials, none of that name");
    return *material;
}

// The vertex and face indices of the mesh record index what is there; the record keeps
// what the file holds, so a mesh that does not is refused before anything is made of it,
// with the mesh, the item and what it refers to named.
void CheckMeshIndices(const TMesh3DS& m, bool useGroups)
{
    const auto refuse = [&](const std::string& detail) {
        throw E3DSError(std::string(Err3DSInvalidChunk) + "\nmesh \"" + m.Name + "\": " + detail);
    };
    const size_t vertices = m.VertexArray.size(), faces = m.FaceArray.size();
    for (size_t f = 0; f < faces; ++f)
        for (const uint16_t v : {m.FaceArray[f].A, m.FaceArray[f].B, m.FaceArray[f].C})
            if (v >= vertices)
                refuse("face " + Grouped3DS(f) + " refers to vertex " + Grouped3DS(v) + " of " +
                       Grouped3DS(vertices));
    if (!m.SmoothArray.empty() && m.SmoothArray.size() < faces)
        refuse(Grouped3DS(m.SmoothArray.size()) + " smoothing masks for " + Grouped3DS(faces) + " faces");
    if (useGroups)
        for (const TObjMat3DS& group : m.MatArray)
            for (uint16_t face : group.FaceIndex)
                if (face >= faces)
                    refuse("the face group of material \"" + group.Name + "\" refers to face " + Grouped3DS(face) +
                           " of " + Grouped3DS(faces));
}

// The storage an import works in: the used-vertex flags, the smoothing table (Keys entries
// a row) and the faces' corners. Kept from one mesh to the next, so later meshes reuse the
// memory the first ones touched.
struct TImportWork {
    std::vector<uint8_t> used;
    std::unique_ptr<int32_t[]> table;
    size_t tableRows = 0;
    std::vector<std::array<int32_t, 3>> corners;
};

// One mesh under import: its mesh object and what splitting vertices along the faces'
// smoothing groups needs. Corners redirected to split vertices are kept here as 32-bit
// indices, so a mesh may grow past what the file's 16-bit indices can name.
class TMeshImport {
public:
    static constexpr int Keys = 32;

    TMeshImport(TMeshObject& mesh, const TMesh3DS& source, bool inverted, TImportWork& work)
        : mesh_(mesh), source_(source), inverted_(inverted), n_(source.NVertices()), used_(work.used),
          table_(work.table), tableRows_(work.tableRows), corners_(work.corners)
    {
        used_.assign(size_t(n_), 0);
        // Only smoothing groups read the table. Rows are set when their vertex is first used,
        // so each is written while it is about to be read; room for as many split copies as
        // there are vertices before the table moves.
        if (!source.SmoothArray.empty() && tableRows_ < 2 * size_t(n_))
            GrowTable(2 * size_t(n_), 0);
        // Written field by field: a whole face built on the stack and copied would be read
        // back with a wider load than it was stored with, which stalls every face.
        corners_.resize(source.FaceArray.size());
        for (size_t f = 0; f < corners_.size(); ++f) {
            corners_[f][0] = source.FaceArray[f].A;
            corners_[f][1] = source.FaceArray[f].B;
            corners_[f][2] = source.FaceArray[f].C;
        }
    }

    // Gives every corner the normal of its face, summed over the faces that share the
    // vertex (and, with smoothing groups, a smoothing key), splitting the vertex otherwise.
    void BuildNormals()
    {
        const bool smoothed = !source_.SmoothArray.empty();
        // Read through plain pointers, taken again whenever a split copy may have moved them.
        TAffineVector* normals = mesh_.Normals()->List();
        const TAffineVector* vertices = mesh_.Vertices()->List();
        for (size_t f = 0; f < corners_.size(); ++f) {
            std::array<int32_t, 3>& face = corners_[f];
            const TAffineVector normal = FaceNormal(vertices, face);
            const uint32_t mask = smoothed ? source_.SmoothArray[f] : 0;
            const int key = mask ? LowestBit(mask) : 0;
            for (int32_t& corner : face) {
                const int32_t v = corner;
                if (!used_[v]) {
                    normals[v] = normal;
                    if (smoothed)
                        StartRow(v);
                    if (mask)
                        Entry(v, key) = v;
                    used_[v] = 1;
                } else if (const int32_t w = mask ? Entry(v, key) : -1; w >= 0) {
                    corner = w;
                    normals[w] = V3Add(normals[w], normal);
                } else {
                    corner = DuplicateVertex(v);
                    normals = mesh_.Normals()->List();
                    vertices = mesh_.Vertices()->List();
                    normals[corner] = normal;
                    if (mask)
                        Entry(v, key) = Entry(corner, key) = corner;
                    used_[corner] = 1;
                }
            }
        }
        VORNEK_ASSERT(mesh_.Vertices()->Count() == n_);
        // A vertex no face uses has a zero normal (the others were written above), and keeps
        // it: normalising it would give NaNs.
        const auto zeroUnused = [&] {
            bool any = false;
            for (int32_t v = 0; v < n_; ++v)
                if (!used_[v]) {
                    normals[v] = TAffineVector{0, 0, 0};
                    any = true;
                }
            return any;
        };
        const bool unused = zeroUnused();
        mesh_.Normals()->NormalizeAll();
        if (unused)
            zeroUnused();
    }

    // Appends to group, in one piece, the three corners of count faces, the k-th being face
    // faceAt(k) of the mesh.
    template <class FaceAt>
    void AddFaces(TFGVertexIndexList& group, size_t count, FaceAt faceAt) const
    {
        int32_t* out = group.VertexIndices()->AppendForWriting(3 * static_cast<int>(count));
        for (size_t k = 0; k < count; ++k) {
            const auto& c = corners_[static_cast<size_t>(faceAt(k))];
            *out++ = c[0];
            *out++ = c[1];
            *out++ = c[2];
        }
    }
    size_t FaceCount() const { return corners_.size(); }

    // Room for count items in the per-vertex lists the mesh fills: vertices, normals and,
    // when it has them, texture coordinates.
    static void SetVertexRoom(TMeshObject& mesh, int count)
    {
        mesh.Vertices()->SetCapacity(count);
        mesh.Normals()->SetCapacity(count);
        if (mesh.TexCoords()->Count() > 0)
            mesh.TexCoords()->SetCapacity(count);
    }
    // Gives back the room the split copies did not take, when that is more than a little.
    void FitVertexRoom()
    {
        const int count = mesh_.Vertices()->Count();
        if (mesh_.Vertices()->Capacity() > count + count / 8 + 16)
            SetVertexRoom(mesh_, count);
    }

private:
    TAffineVector FaceNormal(const TAffineVector* v, const std::array<int32_t, 3>& face) const
    {
        const TAffineVector e1 = V3Sub(v[face[0]], v[face[1]]);
        const TAffineVector e2 = V3Sub(v[face[2]], v[face[1]]);
        // Not normalised: larger faces weigh more in the sums.
        return inverted_ ? V3Cross(e1, e2) : V3Cross(e2, e1);
    }

    // mask is not 0.
    static int LowestBit(uint32_t mask) { return __builtin_ctz(mask); }

    int32_t& Entry(int32_t v, int key) { return table_[size_t(v) * Keys + key]; }
    void StartRow(int32_t v) { std::fill_n(&Entry(v, 0), Keys, -1); }
    // Room for rows rows, keeping the first kept ones.
    void GrowTable(size_t rows, size_t kept)
    {
        std::unique_ptr<int32_t[]> grown(new int32_t[rows * Keys]);
        std::copy_n(table_.get(), kept * Keys, grown.get());
        table_ = std::move(grown);
        tableRows_ = rows;
    }

    // Appends a copy of vertex v (position, texture coordinate) with a zero normal.
    int32_t DuplicateVertex(int32_t v)
    {
        // The lists grow by a fixed step of their own; doubling keeps many copies linear.
        if (mesh_.Vertices()->Count() == mesh_.Vertices()->Capacity())
            SetVertexRoom(mesh_, 2 * mesh_.Vertices()->Count() + 16);
        const TAffineVector position = (*mesh_.Vertices())[v];
        mesh_.Vertices()->Add(position);
        mesh_.Normals()->Add(TAffineVector{0, 0, 0});
        if (mesh_.TexCoords()->Count() > 0) {
            const TAffineVector t = (*mesh_.TexCoords())[v];
            mesh_.TexCoords()->Add(t);
        }
        if (!source_.SmoothArray.empty()) {
            if (size_t(n_) == tableRows_)
                GrowTable(2 * tableRows_, size_t(n_));
            StartRow(n_);
        }
        used_.push_back(false);
        return n_++;
    }

    TMeshObject& mesh_;
    const TMesh3DS& source_;
    bool inverted_;
    int32_t n_;
    std::vector<uint8_t>& used_;
    std::unique_ptr<int32_t[]>& table_;
    size_t& tableRows_;
    std::vector<std::array<int32_t, 3>>& corners_;
};

// Loads the texture of a new library material from fileName, enabled and modulating. A
// texture error is swallowed when ignore is set; the texture then stays as it was.
void LoadTexture(TGLLibMaterial& material, const std::string& fileName, bool ignore)
{
    TGLTexture* texture = material.Material()->Texture();
    try {
        texture->Image()->LoadFromFile(fileName);
    } catch (const ETexture&) {
        if (!ignore)
            throw;
        return;
    }
    texture->SetDisabled(false);
    texture->SetTextureMode(tmModulate);
}

} // namespace

std::unique_ptr<TDataFile> TGL3DSVectorFile::CreateCopy(TPersistent* owner) const
{
    return std::make_unique<TGL3DSVectorFile>(owner);
}

void TGL3DSVectorFile::LoadFromStream(TStream& stream)
{
    TFile3DS file;
    file.LoadFromStream(stream);
    // The reader takes any other root for an empty file; a model that is no 3DS file at
    // all is refused rather than loaded as nothing.
    const TChunk3DS* root = file.Database().TopChunk;
    if (!root || !IsMainChunkTag(root->Tag))
        throw E3DSError(std::string(Err3DSNoMainChunk) + "\n" +
                        (root ? ChunkText3DS(root->Tag, 0) + " is no model, material library or project"
                              : std::string("the file holds no chunk")));
    const bool inverted = NormalsOrientation() != mnoDefault;
    const int32_t meshCount = file.Objects().MeshCount();
    Owner()->MeshObjects()->Reserve(Owner()->MeshObjects()->Count() + meshCount);
    TMesh3DS m;
    TImportWork work;
    // What each material name of the file resolved to, so that a name shared by many face
    // groups is looked up in the file's and the libraries' lists once per import.
    struct TResolved {
        std::string material;
        int32_t lightMap;
        bool lightmapped;
    };
    std::unordered_map<std::string, TResolved> resolved;
    const auto resolve = [&](const std::string& name) -> const TResolved& {
        auto found = resolved.find(name);
        if (found == resolved.end()) {
            lightmapped_ = false;
            std::string material = ResolveMaterial(file.Materials(), name);
            const int32_t lightMap = ResolveLightMap(file.Materials(), name);
            found = resolved.emplace(name, TResolved{std::move(material), lightMap, lightmapped_}).first;
        }
        return found->second;
    };
    for (int32_t i = 0; i < meshCount; ++i) {
        // One record at a time, read by the same reader as the object list's: its cache
        // would hold every mesh of the file until the end of the import.
        GetMeshByIndex(file.Database(), i, m);
        if (m.IsHidden || m.NVertices() < 3)
            continue;
        const bool useGroups = m.NMats() > 0 && MaterialGroupsEnabled;
        CheckMeshIndices(m, useGroups);

        auto* mesh = new TMeshObject(Owner()->MeshObjects());
        mesh->SetName(m.Name);
        mesh->SetMode(omFaceGroups);
        const int nv = m.NVertices();
        // Each list is filled in place at the size the file gives, every item written once:
        // the normals by BuildNormals, the rest here.
        // Room from the start for a quarter more vertices, which the copies split along
        // smoothing groups seldom exceed (more is reserved when they do), so that the lists
        // rarely move; a large rest is given back once the normals are built. Room for the
        // most copies there can be (three per face) would make every mesh's lists large
        // enough to be mapped afresh from the system, every page touched anew.
        const int room = nv + nv / 4;
        mesh->Vertices()->SetCapacity(room);
        mesh->Normals()->SetCapacity(room);
        TAffineVector* vertices = mesh->Vertices()->AppendForWriting(nv);
        mesh->Normals()->AppendForWriting(nv);
        for (int k = 0; k < nv; ++k)
            vertices[k] = {m.VertexArray[k].x, m.VertexArray[k].y, m.VertexArray[k].z};
        if (m.NTextVerts() > 0) {
            // A file with fewer texture vertices than vertices gives the rest (0, 0).
            mesh->TexCoords()->SetCapacity(room);
            TAffineVector* texCoords = mesh->TexCoords()->AppendForWriting(nv);
            const int given = std::min<int>(nv, m.NTextVerts());
            for (int k = 0; k < given; ++k)
                texCoords[k] = {m.TextArray[k].u, m.TextArray[k].v, 0};
            std::fill(texCoords + given, texCoords + nv, TAffineVector{0, 0, 0});
        }

        TMeshImport import(*mesh, m, inverted, work);
        import.BuildNormals();
        import.FitVertexRoom();

        bool lightmapped = false;
        if (useGroups) {
            for (const TObjMat3DS& g : m.MatArray) {
                const TResolved& material = resolve(g.Name);
                auto* group = new TFGVertexIndexList(mesh->FaceGroups());
                group->SetMaterialName(material.material);
                group->SetLightMapIndex(material.lightMap);
                lightmapped = lightmapped || material.lightmapped;
                import.AddFaces(*group, g.FaceIndex.size(), [&](size_t k) { return g.FaceIndex[k]; });
            }
        } else {
            auto* group = new TFGVertexIndexList(mesh->FaceGroups());
            import.AddFaces(*group, import.FaceCount(), [](size_t k) { return k; });
        }
        if (lightmapped) {
            const int count = mesh->TexCoords()->Count();
            mesh->LightMapTexCoords()->SetCapacity(count);
            for (int k = 0; k < count; ++k) {
                const TAffineVector& t = (*mesh->TexCoords())[k];
                mesh->LightMapTexCoords()->Add(t[0], t[1]);
            }
        }
    }
}

std::string TGL3DSVectorFile::ResolveMaterial(TMaterialList& materials, const std::string& name)
{
    const TMaterial3DS& source = DefinedMaterial(materials, name);
    TGLMaterialLibrary* library = Owner()->MaterialLibrary();
    if (!library)
        return std::string();
    if (library->FindLibMaterial(name))
        return name;
    TGLLibMaterial* material = library->Materials()->Add();
    material->SetName(name);
    TGLFaceProperties* front = material->Material()->FrontProperties();
    front->Ambient()->SetColor(source.Ambient.r, source.Ambient.g, source.Ambient.b, 1);
    front->Diffuse()->SetColor(source.Diffuse.r, source.Diffuse.g, source.Diffuse.b, 1);
    const float specular = 1 - source.Shininess;
    front->Specular()->SetColor(source.Specular.r * specular, source.Specular.g * specular,
                                source.Specular.b * specular, specular);
    front->SetShininess(std::max(0, static_cast<int>(std::lround((1 - source.ShinStrength) * 128))));
    if (!IsBlank(source.Texture.Map.MapName))
        LoadTexture(*material, source.Texture.Map.MapName, Owner()->IgnoreMissingTextures());
    return name;
}

int32_t TGL3DSVectorFile::ResolveLightMap(TMaterialList& materials, const std::string& name)
{
    const TMaterial3DS& source = DefinedMaterial(materials, name);
    TGLMaterialLibrary* library = Owner()->LightmapLibrary();
    const std::string& map = source.IllumMap.Map.MapName;
    if (!library || IsBlank(map))
        return -1;
    TGLLibMaterial* material = library->FindLibMaterial(map);
    if (!material) {
        material = library->Materials()->Add();
        material->SetName(map);
        LoadTexture(*material, map, Owner()->IgnoreMissingTextures());
    }
    lightmapped_ = true;
    return material->Index();
}

bool RegisterGL3DSVectorFile()
{
    static const bool registered = [] {
        RegisterVectorFileFormat<TGL3DSVectorFile>("3ds", "3D Studio files");
        RegisterVectorFileFormat<TGL3DSVectorFile>("prj", "3D Studio project files");
        return true;
    }();
    return registered;
}

} // namespace vornek
