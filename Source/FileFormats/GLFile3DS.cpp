#include "FileFormats/GLFile3DS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Base/VectorGeometry.h"
#include "FileFormats/File3DS.h"
#include "FileFormats/Utils3DS.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"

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
        throw E3DSError(Format(Err3DSUndefinedMaterial, name.c_str()));
    return *material;
}

// The vertex and face indices of the mesh record index what is there; the record keeps
// what the file holds, so a mesh that does not is refused before anything is made of it.
void CheckMeshIndices(const TMesh3DS& m, bool useGroups)
{
    const auto fits = [](uint16_t index, size_t count) { return index < count; };
    for (const TFace3DS& f : m.FaceArray)
        if (!fits(f.A, m.VertexArray.size()) || !fits(f.B, m.VertexArray.size()) || !fits(f.C, m.VertexArray.size()))
            throw E3DSError(Err3DSInvalidChunk);
    if (!m.SmoothArray.empty() && m.SmoothArray.size() < m.FaceArray.size())
        throw E3DSError(Err3DSInvalidChunk);
    if (useGroups)
        for (const TObjMat3DS& group : m.MatArray)
            for (uint16_t face : group.FaceIndex)
                if (!fits(face, m.FaceArray.size()))
                    throw E3DSError(Err3DSInvalidChunk);
}

// One mesh under import: its mesh object and what splitting vertices along the faces'
// smoothing groups needs. Corners redirected to split vertices are kept here as 32-bit
// indices, so a mesh may grow past what the file's 16-bit indices can name.
class TMeshImport {
public:
    static constexpr int Keys = 32;

    TMeshImport(TMeshObject& mesh, const TMesh3DS& source, bool inverted)
        : mesh_(mesh), source_(source), inverted_(inverted), n_(source.NVertices()),
          used_(n_, false), table_(size_t(n_) * Keys, -1)
    {
        corners_.reserve(source.FaceArray.size());
        for (const TFace3DS& f : source.FaceArray)
            corners_.push_back({f.A, f.B, f.C});
    }

    // Gives every corner the normal of its face, summed over the faces that share the
    // vertex (and, with smoothing groups, a smoothing key), splitting the vertex otherwise.
    void BuildNormals()
    {
        TAffineVectorList& normals = *mesh_.Normals();
        const bool smoothed = !source_.SmoothArray.empty();
        for (size_t f = 0; f < corners_.size(); ++f) {
            const TAffineVector normal = FaceNormal(corners_[f]);
            const uint32_t mask = smoothed ? source_.SmoothArray[f] : 0;
            const int key = mask ? LowestBit(mask) : 0;
            for (int32_t& corner : corners_[f]) {
                const int32_t v = corner;
                if (!used_[v]) {
                    normals[v] = normal;
                    if (mask)
                        Entry(v, key) = v;
                    used_[v] = true;
                } else if (mask && Entry(v, key) >= 0) {
                    corner = Entry(v, key);
                    normals[corner] = V3Add(normals[corner], normal);
                } else {
                    corner = DuplicateVertex(v);
                    normals[corner] = normal;
                    if (mask)
                        Entry(v, key) = Entry(corner, key) = corner;
                    used_[corner] = true;
                }
            }
        }
        Assert(mesh_.Vertices()->Count() == n_);
        normals.NormalizeAll();
    }

    // Appends the three corners of face f to group.
    void AddFace(TFGVertexIndexList& group, size_t f) const
    {
        const auto& c = corners_[f];
        group.VertexIndices()->Add(c[0], c[1], c[2]);
    }
    size_t FaceCount() const { return corners_.size(); }

private:
    TAffineVector FaceNormal(const std::array<int32_t, 3>& face) const
    {
        const TAffineVectorList& v = *mesh_.Vertices();
        const TAffineVector e1 = V3Sub(v[face[0]], v[face[1]]);
        const TAffineVector e2 = V3Sub(v[face[2]], v[face[1]]);
        // Not normalised: larger faces weigh more in the sums.
        return inverted_ ? V3Cross(e1, e2) : V3Cross(e2, e1);
    }

    static int LowestBit(uint32_t mask)
    {
        int bit = 0;
        while (!(mask & 1u)) {
            mask >>= 1;
            ++bit;
        }
        return bit;
    }

    int32_t& Entry(int32_t v, int key) { return table_[size_t(v) * Keys + key]; }

    // Appends a copy of vertex v (position, texture coordinate) with a zero normal.
    int32_t DuplicateVertex(int32_t v)
    {
        const TAffineVector position = (*mesh_.Vertices())[v];
        mesh_.Vertices()->Add(position);
        mesh_.Normals()->Add(TAffineVector{0, 0, 0});
        if (mesh_.TexCoords()->Count() > 0) {
            const TAffineVector t = (*mesh_.TexCoords())[v];
            mesh_.TexCoords()->Add(t);
        }
        table_.insert(table_.end(), Keys, -1);
        used_.push_back(false);
        return n_++;
    }

    TMeshObject& mesh_;
    const TMesh3DS& source_;
    bool inverted_;
    int32_t n_;
    std::vector<bool> used_;
    std::vector<int32_t> table_;
    std::vector<std::array<int32_t, 3>> corners_;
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
    const TChunk3DS* root = file.Database().TopChunk.get();
    if (!root || !IsMainChunkTag(root->Tag))
        throw E3DSError(Err3DSNoMainChunk);
    const bool inverted = NormalsOrientation() != mnoDefault;
    for (int32_t i = 0; i < file.Objects().MeshCount(); ++i) {
        const TMesh3DS& m = *file.Objects().Mesh(i);
        if (m.IsHidden || m.NVertices() < 3)
            continue;
        const bool useGroups = m.NMats() > 0 && MaterialGroupsEnabled;
        CheckMeshIndices(m, useGroups);

        auto* mesh = new TMeshObject(Owner()->MeshObjects());
        mesh->SetName(m.Name);
        mesh->SetMode(omFaceGroups);
        const int nv = m.NVertices();
        mesh->Vertices()->SetCapacity(nv);
        mesh->Normals()->AppendZeroed(nv);
        for (const TPoint3DS& p : m.VertexArray)
            mesh->Vertices()->Add(p.x, p.y, p.z);
        if (m.NTextVerts() > 0) {
            // A file with fewer texture vertices than vertices gives the rest (0, 0).
            mesh->TexCoords()->SetCapacity(nv);
            for (int k = 0; k < nv; ++k)
                if (k < m.NTextVerts())
                    mesh->TexCoords()->Add(m.TextArray[k].u, m.TextArray[k].v);
                else
                    mesh->TexCoords()->Add(0.0f, 0.0f);
        }

        TMeshImport import(*mesh, m, inverted);
        import.BuildNormals();

        lightmapped_ = false;
        if (useGroups) {
            for (const TObjMat3DS& g : m.MatArray) {
                auto* group = new TFGVertexIndexList(mesh->FaceGroups());
                group->SetMaterialName(ResolveMaterial(file.Materials(), g.Name));
                group->SetLightMapIndex(ResolveLightMap(file.Materials(), g.Name));
                for (uint16_t f : g.FaceIndex)
                    import.AddFace(*group, f);
            }
        } else {
            auto* group = new TFGVertexIndexList(mesh->FaceGroups());
            for (size_t f = 0; f < import.FaceCount(); ++f)
                import.AddFace(*group, f);
        }
        if (lightmapped_)
            for (int k = 0; k < mesh->TexCoords()->Count(); ++k) {
                const TAffineVector& t = (*mesh->TexCoords())[k];
                mesh->LightMapTexCoords()->Add(t[0], t[1]);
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
