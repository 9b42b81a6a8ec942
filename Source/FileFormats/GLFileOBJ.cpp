/*
 * Turns an OBJ file into mesh objects and library materials. The stream is read whole, brought to
 * UTF-8 and parsed into a flat model of polygons, corners and state changes; the MTL libraries
 * then go into a table, and BuildMeshes walks polygons and changes in step. One TMeshBuilder per
 * mesh object merges equal corners into shared vertices, using two scratch arrays that BuildMeshes
 * lends to each in turn. A material enters the owner's library when a face group first needs it,
 * so the table must be filled before the meshes are built.
 */
#include "FileFormats/GLFileOBJ.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <tiny_obj_loader.h>

#include "ApplicationFileIO.h"
#include "FileFormats/FileOBJ.h"
#include "Framework/Graphics.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLTexture.h"

namespace vornek {

struct TGLOBJVectorFile::TMaterialTable {
    // Grows with each library read; the two maps hold indices into it, which stay valid when the
    // vector reallocates.
    std::vector<tinyobj::material_t> Materials;
    // Filled by the MTL reader, which keeps blanks around the names as written.
    std::map<std::string, int> Written;
    // The materials by name without surrounding blanks, as usemtl names them; the first
    // definition of a name wins.
    std::unordered_map<std::string, size_t> ByName;
};

namespace {

// Vertex indices are int32_t and the lists are sized by int, so the casts to int further down rely
// on this limit.
constexpr size_t MaxIndices = size_t(std::numeric_limits<int32_t>::max());

std::string LowerCase(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // above 127 have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trimmed(const std::string& s)
{
    // Text of nothing but blanks gives an empty string; " dark red\r" gives "dark red", with the
    // inner blank kept.
    const size_t first = s.find_first_not_of(" \t\r");
    return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The whole of what is left of the stream, read at once: the parser works on memory.
std::vector<char> ReadAll(TStream& stream)
{
    const int64_t size = stream.Remaining();
    if (size < 0 || uint64_t(size) > std::numeric_limits<size_t>::max() / 2)
        throw EInvalidVectorFile("file too large");
    std::vector<char> data(static_cast<size_t>(size));
    if (size > 0)
        stream.ReadBuffer(data.data(), size);
    return data;
}

// Text saved as UTF-16 (told by its byte-order mark) as UTF-8, and UTF-8 without its mark;
// other text as it is.
std::vector<char> AsUTF8(std::vector<char> data)
{
    // Unsigned, since a plain char may be negative and would then never equal 0xEF or 0xFF.
    const auto byte = [&data](size_t i) { return static_cast<unsigned char>(data[i]); };
    if (data.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return std::vector<char>(data.begin() + 3, data.end());
    if (data.size() < 2 || !((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
        return data;
    const bool big = byte(0) == 0xFE;
    std::vector<char> text;
    text.reserve(data.size() / 2);
    // Starts behind the mark and takes two bytes at a time; an odd byte at the end is dropped. The
    // unit 0x00E9, for example, becomes the two bytes C3 A9.
    for (size_t i = 2; i + 1 < data.size(); i += 2) {
        const unsigned unit = big ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
        // Names outside the basic plane are rare in models; a surrogate half becomes '?'.
        if (unit < 0x80) {
            text.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            text.push_back(static_cast<char>(0xC0 | unit >> 6));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else if (unit >= 0xD800 && unit < 0xE000) {
            text.push_back('?');
        } else {
            text.push_back(static_cast<char>(0xE0 | unit >> 12));
            text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return text;
}

// The flat normal of a polygon by Newell's method (for a triangle, the normalised cross
// product of its edges), or zero for a polygon without area.
TAffineVector PolygonNormal(const TOBJModel& m, size_t first, size_t count)
{
    TAffineVector n{0, 0, 0};
    for (size_t k = 0; k < count; ++k) {
        const float* a = &m.Positions[3 * size_t(m.Corners[first + k].Vertex)];
        // The modulo pairs the last corner with the first, which closes the outline. For (0,0,0),
        // (1,0,0), (0,1,0) only the second edge adds anything, (1 - 0) * (0 + 1) to z, so
        // counter-clockwise corners give (0,0,1).
        const float* b = &m.Positions[3 * size_t(m.Corners[first + (k + 1) % count].Vertex)];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0)
        n = {n[0] / length, n[1] / length, n[2] / length};
    return n;
}

// One mesh object under construction: its vertices are the distinct (position, texture
// coordinate, normal) combinations its corners use, found through a chain per position.
class TMeshBuilder {
public:
    // head and stamp have one entry per position of the model and outlive the builder. The id must
    // differ from that of every earlier builder using the same arrays, or old chain heads would be
    // taken for this mesh's own.
    TMeshBuilder(const TOBJModel& model, bool inverted, std::vector<int32_t>& head, std::vector<int32_t>& stamp,
                 int32_t id)
        : m_(model), inverted_(inverted), head_(head), stamp_(stamp), id_(id)
    {
    }

    // Adds polygon p to the indices of group, fan-triangulated.
    void AddPolygon(size_t p, std::vector<int32_t>& group)
    {
        const size_t first = m_.Polygons[p].First;
        const size_t count = m_.CornerCount(p);
        corners_.resize(count);
        bool flat = false;
        for (size_t k = 0; k < count; ++k)
            flat |= m_.Corners[first + k].Normal < 0;
        // Computed once per polygon, and only if some corner lacks a normal; a polygon may mix
        // corners with and without one.
        const TAffineVector flatNormal = flat ? FlatNormal(first, count) : TAffineVector{0, 0, 0};
        for (size_t k = 0; k < count; ++k) {
            const TOBJCorner& c = m_.Corners[first + k];
            corners_[k] = c.Normal < 0 ? NewVertex(c, flatNormal) : SharedVertex(c);
        }
        if (group.size() + 3 * (count - 2) > MaxIndices)
            throw EInvalidVectorFile("line " + std::to_string(m_.Polygons[p].Line) + ": too many faces in one group");
        // Each triangle starts at corner 0: a quad gives 0,1,2 and 0,2,3, which is count - 2 = 2
        // triangles and the 6 indices the check above allowed for.
        for (size_t k = 1; k + 1 < count; ++k) {
            group.push_back(corners_[0]);
            group.push_back(corners_[k]);
            group.push_back(corners_[k + 1]);
        }
    }

    // Moves the vertices made into mesh.
    void Fill(TMeshObject& mesh) const
    {
        // Copies to the start of the list, so the mesh must come in with empty lists.
        const auto copy = [](TAffineVectorList& list, const std::vector<TAffineVector>& from) {
            list.AppendZeroed(static_cast<int>(from.size()));
            std::copy(from.begin(), from.end(), list.List());
        };
        copy(*mesh.Vertices(), vertices_);
        copy(*mesh.Normals(), normals_);
        // Without a single texture coordinate the mesh's list stays empty instead of holding
        // zeros.
        if (textured_)
            copy(*mesh.TexCoords(), texCoords_);
    }

private:
    // Only computed normals are turned round for an inverted mesh; normals from the file are used
    // as written.
    TAffineVector FlatNormal(size_t first, size_t count) const
    {
        const TAffineVector n = PolygonNormal(m_, first, count);
        return inverted_ ? TAffineVector{-n[0], -n[1], -n[2]} : n;
    }

    // Keeps vertices_, normals_, texCoords_, keys_ and next_ the same length, as one index
    // addresses them all; hence the zero texture coordinate for corners without one. The new
    // vertex is in no chain yet: SharedVertex links it, while vertices with a flat normal stay
    // unlinked and so are never found for sharing.
    int32_t Append(const TOBJCorner& c, const TAffineVector& normal)
    {
        if (vertices_.size() >= MaxIndices)
            throw EInvalidVectorFile("too many vertices in one group");
        const float* v = &m_.Positions[3 * size_t(c.Vertex)];
        vertices_.push_back({v[0], v[1], v[2]});
        normals_.push_back(normal);
        if (c.TexCoord >= 0) {
            const float* t = &m_.TexCoords[2 * size_t(c.TexCoord)];
            texCoords_.push_back({t[0], t[1], 0});
            textured_ = true;
        } else {
            texCoords_.push_back({0, 0, 0});
        }
        keys_.push_back({c.TexCoord, c.Normal});
        next_.push_back(-1);
        return static_cast<int32_t>(vertices_.size() - 1);
    }

    // Corners without a normal of their own have their polygon's: not shared with others.
    int32_t NewVertex(const TOBJCorner& c, const TAffineVector& normal) { return Append(c, normal); }

    // Needs a corner with a normal, as the index is used unchecked. Corners 5/1/1, 5/2/1 and 5/1/1
    // of one mesh make two vertices: the second differs in its texture coordinate, and the third
    // finds the first again through the chain of position 5.
    int32_t SharedVertex(const TOBJCorner& c)
    {
        const size_t v = size_t(c.Vertex);
        // The first use of a position in this mesh empties its chain. Resetting on demand avoids
        // clearing the whole array for each mesh, which would be slow in files with many small
        // groups.
        if (stamp_[v] != id_) {
            stamp_[v] = id_;
            head_[v] = -1;
        }
        for (int32_t e = head_[v]; e >= 0; e = next_[size_t(e)])
            if (keys_[size_t(e)].first == c.TexCoord && keys_[size_t(e)].second == c.Normal)
                return e;
        const float* n = &m_.Normals[3 * size_t(c.Normal)];
        const int32_t e = Append(c, {n[0], n[1], n[2]});
        // The new vertex goes to the front of the chain; next_ must take the old head before head_
        // is overwritten.
        next_[size_t(e)] = head_[v];
        head_[v] = e;
        return e;
    }

    const TOBJModel& m_;
    bool inverted_;
    std::vector<int32_t>& head_;
    std::vector<int32_t>& stamp_;
    int32_t id_;
    std::vector<TAffineVector> vertices_, normals_, texCoords_;
    // Texture coordinate and normal index of each vertex; the position need not be compared, as a
    // chain holds vertices of one position only.
    std::vector<std::pair<int32_t, int32_t>> keys_;
    // The next vertex in the same position's chain, or -1 at its end.
    std::vector<int32_t> next_;
    // Scratch for AddPolygon, kept as a member so that its memory is reused from polygon to
    // polygon.
    std::vector<int32_t> corners_;
    bool textured_ = false;
};

// Loads the texture of a new library material from fileName, enabled and modulating. An
// unreadable or missing picture is passed over when ignore is set.
void LoadTexture(TGLLibMaterial& material, const std::string& fileName, bool ignore)
{
    // A picture passed over returns before the texture is enabled, so the material keeps its plain
    // colour. Exceptions of other kinds pass through whatever ignore says.
    TGLTexture* texture = material.Material()->Texture();
    try {
        texture->Image()->LoadFromFile(fileName);
    } catch (const ETexture&) {
        if (!ignore)
            throw;
        return;
    } catch (const EInvalidGraphic&) {
        if (!ignore)
            throw;
        return;
    }
    texture->SetDisabled(false);
    texture->SetTextureMode(tmModulate);
}

} // namespace

TGLOBJVectorFile::TGLOBJVectorFile(TGLBaseMesh* owner)
    : TVectorFile(owner), materials_(std::make_unique<TMaterialTable>())
{
}

TGLOBJVectorFile::TGLOBJVectorFile(TPersistent* owner)
    : TVectorFile(owner), materials_(std::make_unique<TMaterialTable>())
{
}

// Defined here because the unique_ptr can only destroy TMaterialTable where that type is complete.
TGLOBJVectorFile::~TGLOBJVectorFile() = default;

std::unique_ptr<TDataFile> TGLOBJVectorFile::CreateCopy(TPersistent* owner) const
{
    // The copy starts with an empty material table; nothing read by this object goes with it.
    return std::make_unique<TGLOBJVectorFile>(owner);
}

void TGLOBJVectorFile::LoadFromStream(TStream& stream)
{
    const std::vector<char> data = AsUTF8(ReadAll(stream));
    // Parsing comes before anything touches the mesh objects, so a malformed file leaves them as
    // they were.
    const TOBJModel model = ParseOBJ(data.data(), data.size());
    for (const std::string& feature : model.Ignored)
        Owner()->NoteIgnoredFeature(feature);
    ReadMaterialLibraries(model);
    BuildMeshes(model);
}

void TGLOBJVectorFile::ReadMaterialLibraries(const TOBJModel& model)
{
    // Without a library the materials would go nowhere.
    if (!Owner()->MaterialLibrary())
        return;
    for (const std::string& name : model.MaterialLibraries) {
        const std::string path = FindBeside(name);
        // FindBeside returns a name even when it finds no file, hence the test. A missing library
        // is noted and the load goes on.
        if (!FileStreamExists(path)) {
            Owner()->NoteIgnoredFeature("missing material library " + name);
            continue;
        }
        const std::unique_ptr<TStream> file = CreateFileStream(path, fmOpenRead | fmShareDenyWrite);
        const std::vector<char> text = ReadAll(*file);
        std::istringstream in(std::string(text.begin(), text.end()));
        std::string warning, error;
        tinyobj::LoadMtl(&materials_->Written, &materials_->Materials, &in, &warning, &error);
    }
    // Done once all libraries are read. emplace does not replace an entry, so a material in an
    // earlier library also wins over one of the same name in a later one.
    for (size_t i = 0; i < materials_->Materials.size(); ++i)
        materials_->ByName.emplace(Trimmed(materials_->Materials[i].name), i);
}

void TGLOBJVectorFile::BuildMeshes(const TOBJModel& model)
{
    const bool inverted = NormalsOrientation() != mnoDefault;
    // Ids count up from 0, so a stamp of -1 matches no mesh and the first contents of head are
    // never followed.
    std::vector<int32_t> head(model.PositionCount()), stamp(model.PositionCount(), -1);
    std::string groupName, materialName;
    size_t change = 0;
    int32_t id = 0;
    size_t p = 0;
    // Each pass makes one mesh object. With group "a" and material "red" at polygon 0, "blue" at
    // 2, group "b" at 3 and five polygons, mesh "a" gets 0 and 1 in red and 2 in blue, and mesh
    // "b" gets 3 and 4, still in blue, since the material outlasts the group. The changes must be
    // in ascending polygon order.
    while (p < model.Polygons.size()) {
        // Group statements before the next polygon name the mesh object it starts.
        while (change < model.Changes.size() && model.Changes[change].Polygon <= p) {
            const TOBJStateChange& c = model.Changes[change++];
            (c.Kind == TOBJStateChange::kGroup ? groupName : materialName) = c.Name;
        }
        TMeshBuilder builder(model, inverted, head, stamp, id++);
        // Face groups in the order their materials first appear.
        std::vector<std::pair<std::string, std::vector<int32_t>>> groups;
        std::unordered_map<std::string, size_t> groupByMaterial;
        // Gives an index, not a reference, because groups may reallocate when a material is added.
        // Returning to an earlier material continues its face group.
        const auto groupOf = [&](const std::string& material) {
            const auto [at, added] = groupByMaterial.emplace(material, groups.size());
            if (added)
                groups.emplace_back(material, std::vector<int32_t>());
            return at->second;
        };
        size_t current = groupOf(materialName);
        for (; p < model.Polygons.size(); ++p) {
            bool newMesh = false;
            while (change < model.Changes.size() && model.Changes[change].Polygon <= p) {
                const TOBJStateChange& c = model.Changes[change];
                // The group change is left unconsumed: the outer loop reads it to name the next
                // mesh. At the first polygon of a pass no change is pending, so every mesh gets at
                // least one polygon.
                if (c.Kind == TOBJStateChange::kGroup) {
                    newMesh = true;
                    break;
                }
                materialName = c.Name;
                current = groupOf(materialName);
                ++change;
            }
            if (newMesh)
                break;
            builder.AddPolygon(p, groups[current].second);
        }

        auto* mesh = new TMeshObject(Owner()->MeshObjects());
        mesh->SetName(groupName);
        mesh->SetMode(omFaceGroups);
        builder.Fill(*mesh);
        for (const auto& g : groups) {
            // A material replaced, or followed by a new group, before any polygon used it leaves
            // an empty list; skipping it also keeps that material out of the library.
            if (g.second.empty())
                continue;
            auto* group = new TFGVertexIndexList(mesh->FaceGroups());
            group->SetMaterialName(ResolveMaterial(g.first));
            TIntegerList& indices = *group->VertexIndices();
            indices.AppendZeroed(static_cast<int>(g.second.size()));
            std::copy(g.second.begin(), g.second.end(), indices.List());
        }
    }
}

std::string TGLOBJVectorFile::ResolveMaterial(const std::string& name)
{
    TGLMaterialLibrary* library = Owner()->MaterialLibrary();
    // Faces before any usemtl draw in the mesh's own material.
    if (!library || name.empty())
        return std::string();
    // A material already in the library is left untouched, so the program's own settings win over
    // the MTL file, and later meshes reuse what an earlier one added.
    if (library->FindLibMaterial(name))
        return name;
    TGLLibMaterial* material = library->Materials()->Add();
    material->SetName(name);
    const auto found = materials_->ByName.find(name);
    // A name no material library defines keeps the library material's defaults.
    if (found == materials_->ByName.end())
        return name;
    const tinyobj::material_t& source = materials_->Materials[found->second];
    // Colours are fractions; a file may hold anything.
    const auto fraction = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    // A dissolve that is not finite counts as opaque; fraction alone would make the material
    // invisible.
    const float alpha = std::isfinite(source.dissolve) ? fraction(source.dissolve) : 1.0f;
    material->Material()->FrontProperties()->Diffuse()->SetColor(
        fraction(source.diffuse[0]), fraction(source.diffuse[1]), fraction(source.diffuse[2]), alpha);
    if (alpha < 1)
        material->Material()->SetBlendingMode(bmTransparency);
    if (!source.diffuse_texname.empty())
        LoadTexture(*material, FindBeside(source.diffuse_texname), Owner()->IgnoreMissingTextures());
    return name;
}

std::string TGLOBJVectorFile::FindBeside(const std::string& name) const
{
    namespace fs = std::filesystem;
    std::string written = name;
    // Files written on Windows name their folders with backslashes.
    std::replace(written.begin(), written.end(), '\\', '/');
    const fs::path folder = fs::path(ResourceName()).parent_path();
    // An absolute name replaces the folder, and ".." is resolved as text: "..\tex\Red.png" named
    // by "models/car.obj" becomes "tex/Red.png".
    const fs::path beside = (folder / written).lexically_normal();
    if (FileStreamExists(beside.string()))
        return beside.string();
    std::error_code error;
    // An empty path cannot be listed, so a model without a folder part searches the current
    // directory.
    const fs::path parent = beside.parent_path().empty() ? fs::path(".") : beside.parent_path();
    const std::string wanted = LowerCase(beside.filename().string());
    // Only the file name is compared without regard to case; the folders must match as written.
    // With the error code, a folder that cannot be read ends the search instead of throwing.
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
        if (LowerCase(it->path().filename().string()) == wanted)
            return (beside.parent_path() / it->path().filename()).string();
    return written;
}

bool RegisterGLOBJVectorFile()
{
    // A function's static is initialised once, even when several threads or source files call this
    // at start.
    static const bool registered = [] {
        RegisterVectorFileFormat<TGLOBJVectorFile>("obj", "Wavefront OBJ files");
        return true;
    }();
    return registered;
}

} // namespace vornek
