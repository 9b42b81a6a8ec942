#include "FileFormats/GLFile3DS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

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

// The highest vertex index of the faces (0 for none).
uint16_t HighestVertexIndex(const std::vector<TFace3DS>& faces)
{
    size_t f = 0;
    uint16_t highest = 0;
#if defined(__SSE2__)
    // Two faces to a register, their flags cleared; each lane's top bit is flipped so that
    // the signed maximum SSE2 has orders the indices as unsigned ones.
    const __m128i keep = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i flip = _mm_set1_epi16(INT16_MIN);
    __m128i top = flip;
    for (; f + 2 <= faces.size(); f += 2) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(faces.data() + f));
        top = _mm_max_epi16(top, _mm_xor_si128(_mm_and_si128(pair, keep), flip));
    }
    alignas(16) uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(top, flip));
    highest = *std::max_element(lanes, lanes + 8);
#endif
    for (; f < faces.size(); ++f)
        highest = std::max(highest, std::max(faces[f].A, std::max(faces[f].B, faces[f].C)));
    return highest;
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
    // The highest index first, in a loop without branches; the faces are looked at one by
    // one only when some index is out of range.
    const uint16_t highest = HighestVertexIndex(m.FaceArray);
    for (size_t f = 0; f < faces && highest >= vertices; ++f)
        for (const uint16_t v : {m.FaceArray[f].A, m.FaceArray[f].B, m.FaceArray[f].C})
            if (v >= vertices)
                refuse("face " + Grouped3DS(f) + " refers to vertex " + Grouped3DS(v) + " of " +
                       Grouped3DS(vertices));
    if (!m.SmoothArray.empty() && m.SmoothArray.size() < faces)
        refuse(Grouped3DS(m.SmoothArray.size()) + " smoothing masks for " + Grouped3DS(faces) + " faces");
    if (useGroups)
        for (const TObjMat3DS& group : m.MatArray) {
            uint16_t highestFace = 0;
            for (const uint16_t face : group.FaceIndex)
                highestFace = std::max(highestFace, face);
            if (highestFace < faces)
                continue;
            for (const uint16_t face : group.FaceIndex)
                if (face >= faces)
                    refuse("the face group of material \"" + group.Name + "\" refers to face " + Grouped3DS(face) +
                           " of " + Grouped3DS(faces));
        }
}

// What the import knows of one vertex of the file while it splits vertices along the
// smoothing keys of the faces that use it: first is kUnused until a face gives the vertex
// its normal, then that face's smoothing key (kNoKey for a face without one), whose normal
// the vertex itself carries. A vertex on the border of two smoothing groups is common, so
// the copy made for a second key is held here too (secondKey kUnused until then); more
// heads the chain of the copies for further keys.
struct TVertexKeys {
    static constexpr int32_t kUnused = -1;
    static constexpr int32_t kNoKey = -2;
    int32_t first;
    int32_t secondKey;
    int32_t second;
    int32_t more;
};

// A copy of a vertex that carries the normal of one smoothing key, linked to the vertex's
// next such copy (-1 ends the chain).
struct TKeyCopy {
    int32_t key;
    int32_t vertex;
    int32_t next;
};

// The storage an import works in: per vertex of the file its smoothing state (16 bytes,
// so that a mesh's state stays in the processor's caches), the copies made for further
// keys, the faces' corners and the normals' sums in four-float slots. Kept from one mesh to
// the next, so later meshes reuse the memory the first ones touched.
struct TImportWork {
    std::vector<TVertexKeys> keys;
    std::vector<TKeyCopy> copies;
    std::vector<std::array<int32_t, 3>> corners;
    std::vector<TVector> sums;
};

// One mesh under import: its mesh object and what splitting vertices along the faces'
// smoothing groups needs. While the normals are built, the per-vertex lists are claimed up
// to their capacity and written through plain pointers; BuildNormals sets their counts to the
// vertices made. Corners redirected to split vertices are kept as 32-bit indices, so a mesh
// may grow past what the file's 16-bit indices can name.
class TMeshImport {
public:
    // Fills the mesh's vertices (and texture coordinates, when the file has any) from the
    // record, with room from the start for a quarter more vertices, which the copies split
    // along smoothing groups seldom exceed (more is made when they do), so that the lists
    // rarely move. Room for the most copies there can be (three per face) would make every
    // mesh's lists large enough to be mapped afresh from the system, every page touched anew.
    TMeshImport(TMeshObject& mesh, const TMesh3DS& source, bool inverted, TImportWork& work)
        : mesh_(mesh), source_(source), inverted_(inverted), nv_(source.NVertices()), n_(nv_),
          textured_(source.NTextVerts() > 0), keys_(work.keys), copies_(work.copies), corners_(work.corners),
          sums_(work.sums)
    {
        Claim(nv_ + nv_ / 4);
        for (int32_t k = 0; k < nv_; ++k)
            vertices_[k] = {source.VertexArray[k].x, source.VertexArray[k].y, source.VertexArray[k].z};
        if (textured_) {
            // A file with fewer texture vertices than vertices gives the rest (0, 0).
            const int32_t given = std::min<int32_t>(nv_, source.NTextVerts());
            for (int32_t k = 0; k < given; ++k)
                texCoords_[k] = {source.TextArray[k].u, source.TextArray[k].v, 0};
            std::fill(texCoords_ + given, texCoords_ + nv_, TAffineVector{0, 0, 0});
        }
        keys_.assign(size_t(nv_), TVertexKeys{TVertexKeys::kUnused, TVertexKeys::kUnused, -1, -1});
        copies_.clear();
        corners_.resize(source.FaceArray.size());
    }

    // Gives every corner the normal of its face, summed over the faces that share the
    // vertex (and, with smoothing groups, a smoothing key), splitting the vertex otherwise;
    // then sets the lists' counts and normalises the normals.
    void BuildNormals()
    {
        const bool smoothed = !source_.SmoothArray.empty();
        smoothed ? ResolveCorners<true>() : ResolveCorners<false>();
        inverted_ ? SumNormals<true>() : SumNormals<false>();
        StoreNormalized();
        mesh_.Vertices()->SetCount(n_);
        mesh_.Normals()->SetCount(n_);
        if (textured_)
            mesh_.TexCoords()->SetCount(n_);
        // A vertex no face uses has a zero normal: normalising its empty sum gave NaNs.
        // Copies are all used, so only the file's vertices are looked at, and only when some
        // of them are unused.
        if (usedVertices_ < nv_)
            for (int32_t v = 0; v < nv_; ++v)
                if (keys_[size_t(v)].first == TVertexKeys::kUnused)
                    mesh_.Normals()->List()[v] = TAffineVector{0, 0, 0};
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

    // Gives back the room the split copies did not take, when that is more than a little.
    void FitVertexRoom()
    {
        const int count = mesh_.Vertices()->Count();
        if (mesh_.Vertices()->Capacity() > count + count / 8 + 16)
            SetVertexRoom(count);
    }

private:
    // Room for count items in the per-vertex lists the mesh fills: vertices, normals and,
    // when it has them, texture coordinates.
    void SetVertexRoom(int count)
    {
        mesh_.Vertices()->SetCapacity(count);
        mesh_.Normals()->SetCapacity(count);
        if (textured_)
            mesh_.TexCoords()->SetCapacity(count);
    }
    // Makes room for count vertices and claims all of it, its items written before they are
    // read; the plain pointers are taken again.
    void Claim(int32_t count)
    {
        SetVertexRoom(count);
        room_ = count;
        const auto claim = [count](TAffineVectorList& list) {
            list.AppendForWriting(count - list.Count());
            return list.List();
        };
        vertices_ = claim(*mesh_.Vertices());
        normals_ = claim(*mesh_.Normals());
        texCoords_ = textured_ ? claim(*mesh_.TexCoords()) : nullptr;
    }

    // Which vertex each corner uses, face by face in file order, splitting vertices along
    // the faces' smoothing keys; the normals are summed afterwards by SumNormals. The loop's
    // state is in locals so that it stays in registers: the stores of the corners cannot
    // then be taken to change it. A face without smoothing key has the key kNoFaceKey, which
    // no vertex's first key equals.
    template <bool Smoothed>
    void ResolveCorners()
    {
        const TFace3DS* faces = source_.FaceArray.data();
        const uint32_t* masks = source_.SmoothArray.data();
        const size_t count = source_.FaceArray.size();
        TVertexKeys* keys = keys_.data();
        std::array<int32_t, 3>* corners = corners_.data();
        int32_t used = 0;
        for (size_t f = 0; f < count; ++f) {
            int32_t key = kNoFaceKey;
            if (Smoothed && masks[f] != 0)
                key = __builtin_ctz(masks[f]);
            // The vertex that carries the normal of vertex v for the key: v itself on its first
            // use or when it carries that key's normal, its second copy when that does;
            // otherwise decided by ResolveFurther.
            const auto resolve = [&](int32_t v) {
                TVertexKeys& state = keys[v];
                if (state.first == key)
                    return v;
                if (state.secondKey == key)
                    return state.second;
                if (state.first == TVertexKeys::kUnused) {
                    state.first = key >= 0 ? key : TVertexKeys::kNoKey;
                    ++used;
                    return v;
                }
                return ResolveFurther(v, key);
            };
            // Written field by field: a whole face built on the stack and copied would be
            // read back with a wider load than it was stored with, which stalls every face.
            corners[f][0] = resolve(faces[f].A);
            corners[f][1] = resolve(faces[f].B);
            corners[f][2] = resolve(faces[f].C);
        }
        usedVertices_ = used;
    }

    // Adds each face's normal to the normals of its three corners' vertices, face by face in
    // file order as the corners were resolved, so every sum is formed in the same order. The
    // sums are formed in the work's padded four-float slots, one SSE load, add and store per
    // corner, and copied to the normals after. They start as -0, which added to a value gives
    // that value bit for bit (0 would turn a -0 into 0): a vertex's first face sets its
    // normal. Four faces' normals are formed side by side in SSE lanes, each lane with the
    // operations of FaceNormal in its order (no fused multiply-add), so they equal the normals
    // FaceNormal gives the rest.
    template <bool Inverted>
    void SumNormals()
    {
        const TFace3DS* faces = source_.FaceArray.data();
        const std::array<int32_t, 3>* corners = corners_.data();
        const size_t count = source_.FaceArray.size();
        sums_.assign(size_t(n_), TVector{-0.0f, -0.0f, -0.0f, -0.0f});
        float* sums = sums_.data()->data();
        size_t f = 0;
#if defined(__SSE2__)
        const float* vertices = reinterpret_cast<const float*>(vertices_);
        // A vertex is loaded with the first coordinate of the one after it, which is there
        // (the lists have room past the file's vertices) and lands in the fourth lane, which
        // the transposition sets aside unused.
        for (; nv_ < room_ && f + 4 <= count; f += 4) {
            // The three corners of the four faces, one coordinate per register.
            __m128 a[3], b[3], c[3];
            const auto gather = [&](__m128* rows, auto corner) {
                __m128 r0 = _mm_loadu_ps(vertices + 3 * size_t(corner(faces[f])));
                __m128 r1 = _mm_loadu_ps(vertices + 3 * size_t(corner(faces[f + 1])));
                __m128 r2 = _mm_loadu_ps(vertices + 3 * size_t(corner(faces[f + 2])));
                __m128 r3 = _mm_loadu_ps(vertices + 3 * size_t(corner(faces[f + 3])));
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                rows[0] = r0;
                rows[1] = r1;
                rows[2] = r2;
            };
            gather(a, [](const TFace3DS& face) { return face.A; });
            gather(b, [](const TFace3DS& face) { return face.B; });
            gather(c, [](const TFace3DS& face) { return face.C; });
            const __m128 e1[3] = {_mm_sub_ps(a[0], b[0]), _mm_sub_ps(a[1], b[1]), _mm_sub_ps(a[2], b[2])};
            const __m128 e2[3] = {_mm_sub_ps(c[0], b[0]), _mm_sub_ps(c[1], b[1]), _mm_sub_ps(c[2], b[2])};
            const __m128* l = Inverted ? e1 : e2;
            const __m128* r = Inverted ? e2 : e1;
            __m128 n0 = _mm_sub_ps(_mm_mul_ps(l[1], r[2]), _mm_mul_ps(l[2], r[1]));
            __m128 n1 = _mm_sub_ps(_mm_mul_ps(l[2], r[0]), _mm_mul_ps(l[0], r[2]));
            __m128 n2 = _mm_sub_ps(_mm_mul_ps(l[0], r[1]), _mm_mul_ps(l[1], r[0]));
            __m128 n3 = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
            const __m128 normal[4] = {n0, n1, n2, n3};
            for (size_t k = 0; k < 4; ++k)
                for (const int32_t v : corners[f + k]) {
                    float* sum = sums + 4 * size_t(v);
                    _mm_storeu_ps(sum, _mm_add_ps(_mm_loadu_ps(sum), normal[k]));
                }
        }
#endif
        for (; f < count; ++f) {
            const TAffineVector normal = FaceNormal<Inverted>(faces[f]);
            for (const int32_t v : corners[f])
                for (size_t i = 0; i < 3; ++i)
                    sums[4 * size_t(v) + i] += normal[i];
        }
    }

    // The normals from the sums, each scaled to unit length with the operations of
    // V3Normalize in their order, four at a time in SSE lanes. A vertex no face uses gets NaNs
    // here, which BuildNormals replaces.
    void StoreNormalized()
    {
        int32_t v = 0;
#if defined(__SSE2__)
        const __m128 one = _mm_set1_ps(1);
        for (; v + 4 <= n_; v += 4) {
            __m128 x = _mm_loadu_ps(sums_[size_t(v)].data()), y = _mm_loadu_ps(sums_[size_t(v) + 1].data());
            __m128 z = _mm_loadu_ps(sums_[size_t(v) + 2].data()), w = _mm_loadu_ps(sums_[size_t(v) + 3].data());
            _MM_TRANSPOSE4_PS(x, y, z, w);
            const __m128 lengthSq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
            const __m128 f = _mm_div_ps(one, _mm_sqrt_ps(lengthSq));
            x = _mm_mul_ps(x, f);
            y = _mm_mul_ps(y, f);
            z = _mm_mul_ps(z, f);
            w = _mm_setzero_ps();
            _MM_TRANSPOSE4_PS(x, y, z, w);
            // Each of the first three spills one float into the next normal, which the next
            // store writes over; the last writes its three floats only.
            float* out = normals_[v].data();
            _mm_storeu_ps(out, x);
            _mm_storeu_ps(out + 3, y);
            _mm_storeu_ps(out + 6, z);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 9), w);
            _mm_store_ss(out + 11, _mm_movehl_ps(w, w));
        }
#endif
        for (; v < n_; ++v)
            normals_[v] = V3Normalize({sums_[size_t(v)][0], sums_[size_t(v)][1], sums_[size_t(v)][2]});
    }

    // The normal of a face, not normalised: larger faces weigh more in the sums.
    template <bool Inverted>
    TAffineVector FaceNormal(const TFace3DS& face) const
    {
        const TAffineVector e1 = V3Sub(vertices_[face.A], vertices_[face.B]);
        const TAffineVector e2 = V3Sub(vertices_[face.C], vertices_[face.B]);
        return Inverted ? V3Cross(e1, e2) : V3Cross(e2, e1);
    }


    // For a used vertex v whose own normal and second copy are not those of the face's key:
    // a further copy made for the key before, or a new copy.
    __attribute__((noinline)) int32_t ResolveFurther(int32_t v, int32_t key)
    {
        TVertexKeys& state = keys_[size_t(v)];
        if (key >= 0)
            for (int32_t c = state.more; c >= 0; c = copies_[size_t(c)].next)
                if (copies_[size_t(c)].key == key)
                    return copies_[size_t(c)].vertex;
        const int32_t copy = DuplicateVertex(v);
        if (key >= 0 && state.secondKey == TVertexKeys::kUnused) {
            state.secondKey = key;
            state.second = copy;
        } else if (key >= 0) {
            copies_.push_back({key, copy, state.more});
            state.more = static_cast<int32_t>(copies_.size() - 1);
        }
        return copy;
    }

    static constexpr int32_t kNoFaceKey = -3;

    // Appends a copy of vertex v (position, texture coordinate); SumNormals gives it its
    // normal.
    int32_t DuplicateVertex(int32_t v)
    {
        // Doubling keeps many copies linear.
        if (n_ == room_)
            Claim(2 * n_ + 16);
        vertices_[n_] = vertices_[v];
        if (textured_)
            texCoords_[n_] = texCoords_[v];
        return n_++;
    }

    TMeshObject& mesh_;
    const TMesh3DS& source_;
    bool inverted_;
    // The file's vertex count, and the count with the copies made so far.
    int32_t nv_;
    int32_t n_;
    bool textured_;
    int32_t usedVertices_ = 0;
    int32_t room_ = 0;
    TAffineVector* vertices_ = nullptr;
    TAffineVector* normals_ = nullptr;
    TAffineVector* texCoords_ = nullptr;
    std::vector<TVertexKeys>& keys_;
    std::vector<TKeyCopy>& copies_;
    std::vector<std::array<int32_t, 3>>& corners_;
    std::vector<TVector>& sums_;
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
