#include "FileFormats/GLFileGLTF.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <vector>

#include "ApplicationFileIO.h"
#include "Framework/Graphics.h"
#include "GLActor.h"
#include "GLMaterial.h"
#include "GLMaterialLibrary.h"
#include "GLSkeleton.h"
#include "GLTexture.h"

namespace vornek {

namespace {

// Column-major, as the file stores node matrices.
using TMatrix4D = std::array<double, 16>;

constexpr TMatrix4D Identity4D{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// More vertices or corners than this in one mesh object could not be indexed by the face
// groups' 32-bit indices.
constexpr uint64_t MaxItems = uint64_t(std::numeric_limits<int32_t>::max());
// JSON nested deeper than this is refused before it is parsed: the parser follows nesting
// by recursion, and a file of nothing but brackets would run it out of stack.
constexpr int MaxJsonDepth = 256;
// An accessor without data may stand for at most this many zero elements.
constexpr uint64_t MaxZeroElements = uint64_t(1) << 20;
// Nodes are followed by recursion; a chain deeper than this is no model but a fault.
constexpr int MaxNodeDepth = 1024;

[[noreturn]] void Refuse(const std::string& what) { throw EInvalidVectorFile(what); }

std::string Str(uint64_t n) { return std::to_string(n); }

TMatrix4D Multiply(const TMatrix4D& a, const TMatrix4D& b)
{
    TMatrix4D r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

bool AllFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The node's local transform: its matrix, or translation * rotation * scale.
TMatrix4D LocalTransform(const tinygltf::Node& node, int index)
{
    const auto bad = [index](const char* what) { Refuse("node " + Str(index) + " has an invalid " + what); };
    if (!node.matrix.empty()) {
        if (node.matrix.size() != 16 || !AllFinite(node.matrix))
            bad("matrix");
        TMatrix4D m;
        std::copy(node.matrix.begin(), node.matrix.end(), m.begin());
        return m;
    }
    TMatrix4D m = Identity4D;
    if (!node.rotation.empty()) {
        if (node.rotation.size() != 4 || !AllFinite(node.rotation))
            bad("rotation");
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        const double length = std::sqrt(x * x + y * y + z * z + w * w);
        if (length == 0)
            bad("rotation");
        x /= length, y /= length, z /= length, w /= length;
        m = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
             2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
             2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
             0,                       0,                       0,                       1};
    }
    if (!node.scale.empty()) {
        if (node.scale.size() != 3 || !AllFinite(node.scale))
            bad("scale");
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                m[c * 4 + row] *= node.scale[c];
    }
    if (!node.translation.empty()) {
        if (node.translation.size() != 3 || !AllFinite(node.translation))
            bad("translation");
        for (int row = 0; row < 3; ++row)
            m[12 + row] = node.translation[row];
    }
    return m;
}

size_t ComponentSize(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

int ComponentCount(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// An accessor whose elements have been checked to lie inside their buffer: element i
// starts at Data + i * Stride. No Data means every element is zero.
struct TAccessorData {
    const uint8_t* Data = nullptr;
    size_t Count = 0;
    size_t Stride = 0;
    int ComponentType = 0;
    int Components = 0;
    bool Normalized = false;

    // Component c of element i as a float (normalised integers scaled to 0..1 or -1..1).
    float Get(size_t i, int c) const
    {
        if (!Data)
            return 0;
        const uint8_t* p = Data + i * Stride + size_t(c) * ComponentSize(ComponentType);
        switch (ComponentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return Normalized ? p[0] / 255.0f : p[0];
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const float v = static_cast<int8_t>(p[0]);
            return Normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return Normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return Normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(v);
        }
        }
    }

    // Element i of a scalar accessor of unsigned integers.
    uint32_t Index(size_t i) const
    {
        if (!Data)
            return 0;
        const uint8_t* p = Data + i * Stride;
        switch (ComponentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }
};

// Whether the JSON text nests arrays and objects deeper than MaxJsonDepth; brackets inside
// strings do not count.
bool NestsTooDeep(const unsigned char* text, size_t size)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxJsonDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Holds what the parser hands over while it reads: the encoded bytes of each image the
// file embeds, and the model being filled (so an image in a buffer view can be checked
// against its buffer before the parser's pointer into it is used).
struct TParseState {
    tinygltf::Model* Model = nullptr;
    std::map<int, std::vector<uint8_t>> EmbeddedImages;
    std::string Fault;
};

bool KeepImageBytes(tinygltf::Image* image, int index, std::string* err, std::string* warn, int, int,
                    const unsigned char* bytes, int size, void* userData)
{
    (void)warn;
    auto& state = *static_cast<TParseState*>(userData);
    // An external file is read again through the texture's own loader, so that the
    // program's texture lookup sees its name.
    if (!image->uri.empty())
        return true;
    if (image->bufferView >= 0) {
        const tinygltf::Model& model = *state.Model;
        const tinygltf::BufferView& view = model.bufferViews[size_t(image->bufferView)];
        const size_t bufferSize = model.buffers[size_t(view.buffer)].data.size();
        if (view.byteOffset > bufferSize || view.byteLength > bufferSize - view.byteOffset) {
            state.Fault = "image " + Str(uint64_t(index)) + " lies outside its buffer";
            if (err)
                *err += state.Fault;
            return false;
        }
    }
    if (size > 0)
        state.EmbeddedImages[index].assign(bytes, bytes + size);
    return true;
}

// The parser's file access goes through the program's file hooks.
bool HookedFileExists(const std::string& fileName, void*) { return FileStreamExists(fileName); }

std::string UnchangedPath(const std::string& fileName, void*) { return fileName; }

bool HookedReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& fileName, void*)
{
    try {
        std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
        const int64_t size = stream->Size();
        if (size < 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max())
            throw EInvalidVectorFile("too large");
        out->resize(size_t(size));
        stream->ReadBuffer(out->data(), size);
        return true;
    } catch (const std::exception& e) {
        if (err)
            *err += fileName + ": " + e.what() + "\n";
        return false;
    }
}

bool NoWriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*)
{
    if (err)
        *err += "writing is not supported\n";
    return false;
}

std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

// The extension, with its dot, a picture class is registered for, from an image's MIME
// type or else the extension of its name.
std::string PictureExtension(const tinygltf::Image& image)
{
    if (image.mimeType == "image/png")
        return ".png";
    if (image.mimeType == "image/jpeg")
        return ".jpg";
    if (image.mimeType == "image/bmp")
        return ".bmp";
    const size_t dot = image.uri.find_last_of("./");
    return dot != std::string::npos && image.uri[dot] == '.' ? image.uri.substr(dot) : std::string();
}

// Percent-escapes in a URI become the bytes they stand for.
std::string DecodedUri(const std::string& uri)
{
    std::string result;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            result += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            result += uri[i];
        }
    }
    return result;
}

// The offset, rotation and scale of a texture-transform extension as a 2 x 3 matrix
// (u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5); identity without one.
std::array<float, 6> TextureTransform(const tinygltf::TextureInfo& info)
{
    std::array<float, 6> m{1, 0, 0, 0, 1, 0};
    const auto found = info.extensions.find("KHR_texture_transform");
    if (found == info.extensions.end() || !found->second.IsObject())
        return m;
    const tinygltf::Value& t = found->second;
    const auto number = [&t](const char* key, int i, double fallback) {
        if (!t.Has(key))
            return fallback;
        const tinygltf::Value& v = t.Get(key);
        if (i < 0)
            return v.IsNumber() ? v.GetNumberAsDouble() : fallback;
        return v.IsArray() && v.ArrayLen() > size_t(i) && v.Get(i).IsNumber() ? v.Get(i).GetNumberAsDouble()
                                                                              : fallback;
    };
    const double r = number("rotation", -1, 0);
    const double sx = number("scale", 0, 1), sy = number("scale", 1, 1);
    const double c = std::cos(r), s = std::sin(r);
    m = {float(c * sx), float(s * sy), float(number("offset", 0, 0)),
         float(-s * sx), float(c * sy), float(number("offset", 1, 0))};
    if (!std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); }))
        Refuse("a texture transform holds a value that is not finite");
    return m;
}

// Appends n items left for the caller to write, without the list's zero fill; the first
// of them.
template <class TList>
auto* AppendUnfilled(TList& list, int n)
{
    const int start = list.Count();
    const TBaseListOptions options = list.Options();
    list.SetOptions(options & ~TBaseListOptions(bloZeroFill));
    list.SetCount(start + n);
    list.SetOptions(options);
    return list.List() + start;
}

// Writes the corners of count / 3 triangles of indices of type T, each plus base, after
// checking the largest against the n vertices; mirrored swaps each triangle's last two.
template <class T>
void CopyTriangleIndices(int32_t* out, const uint8_t* data, size_t stride, size_t count, size_t n, size_t base,
                         bool mirrored)
{
    uint32_t largest = 0;
    const size_t corners = count / 3 * 3;
    for (size_t i = 0; i < corners; ++i) {
        T v;
        std::memcpy(&v, data + i * stride, sizeof v);
        largest = std::max<uint32_t>(largest, v);
        out[i] = int32_t(base + v);
    }
    if (corners > 0 && largest >= n)
        Refuse("index " + Str(largest) + " is outside the " + Str(n) + " vertices of its primitive");
    if (mirrored)
        for (size_t i = 0; i < corners; i += 3)
            std::swap(out[i + 1], out[i + 2]);
}

TAffineVector FaceNormal(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c)
{
    const TAffineVector u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const TAffineVector v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    TAffineVector n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0)
        for (float& x : n)
            x /= length;
    return n;
}

// What a skinned or morphed mesh gathers over its primitives beside the vertex lists, one
// item per vertex of the mesh object: the bones and weights, or each target's deltas.
struct TPrimitiveExtras {
    std::vector<TVertexBoneWeights> Bones;
    std::vector<std::vector<TAffineVector>> PositionDeltas;
    std::vector<std::vector<TAffineVector>> NormalDeltas;
};

// A node's local transform as translation, rotation (x, y, z, w) and scale.
struct TLocalPose {
    TAffineVector Translation{0, 0, 0};
    TQuaternion Rotation;
    TAffineVector Scale{1, 1, 1};
};

// The unit quaternion of the rotation part of a column-major matrix whose columns have been
// divided by their lengths.
TQuaternion RotationOfMatrix(const TMatrix4D& m)
{
    const auto at = [&m](int row, int column) { return m[size_t(column * 4 + row)]; };
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    double x, y, z, w;
    // The largest of the four terms is divided by, which keeps the result exact near
    // half turns.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        w = s / 4, x = (at(2, 1) - at(1, 2)) / s, y = (at(0, 2) - at(2, 0)) / s, z = (at(1, 0) - at(0, 1)) / s;
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const double s = std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
        w = (at(2, 1) - at(1, 2)) / s, x = s / 4, y = (at(0, 1) + at(1, 0)) / s, z = (at(0, 2) + at(2, 0)) / s;
    } else if (at(1, 1) > at(2, 2)) {
        const double s = std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
        w = (at(0, 2) - at(2, 0)) / s, x = (at(0, 1) + at(1, 0)) / s, y = s / 4, z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const double s = std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
        w = (at(1, 0) - at(0, 1)) / s, x = (at(0, 2) + at(2, 0)) / s, y = (at(1, 2) + at(2, 1)) / s, z = s / 4;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0))
        return TQuaternion();
    return {{float(x / length), float(y / length), float(z / length)}, float(w / length)};
}

// The node's local transform taken apart; a matrix is split into translation, scale
// (negative along x when it mirrors) and rotation.
TLocalPose LocalPose(const tinygltf::Node& node, int index)
{
    TMatrix4D m = LocalTransform(node, index);
    TLocalPose pose;
    pose.Translation = {float(m[12]), float(m[13]), float(m[14])};
    double scale[3];
    for (int c = 0; c < 3; ++c)
        scale[c] = std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
    const double determinant = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                               m[8] * (m[1] * m[6] - m[5] * m[2]);
    if (determinant < 0)
        scale[0] = -scale[0];
    for (int c = 0; c < 3; ++c)
        if (scale[c] != 0)
            for (int row = 0; row < 3; ++row)
                m[size_t(c * 4 + row)] /= scale[c];
    pose.Rotation = RotationOfMatrix(m);
    pose.Scale = {float(scale[0]), float(scale[1]), float(scale[2])};
    return pose;
}

// One import: the parsed model, the materials made so far and the mesh objects it adds.
class TGLTFImport {
public:
    TGLTFImport(TGLGLTFVectorFile& file, tinygltf::Model& model, TParseState& state)
        : file_(file), model_(model), state_(state), materialNames_(model.materials.size()),
          materialResolved_(model.materials.size(), false), actor_(file.Actor()),
          nodeParent_(model.nodes.size(), -1), nodeBone_(model.nodes.size(), -1),
          nodeMeshObject_(model.nodes.size(), -1)
    {
    }

    void Run()
    {
        NoteIgnored();
        std::vector<int> roots;
        if (model_.defaultScene >= 0 && size_t(model_.defaultScene) < model_.scenes.size()) {
            roots = model_.scenes[size_t(model_.defaultScene)].nodes;
        } else {
            std::vector<bool> isChild(model_.nodes.size(), false);
            for (const tinygltf::Node& node : model_.nodes)
                for (int child : node.children)
                    if (child >= 0 && size_t(child) < isChild.size())
                        isChild[size_t(child)] = true;
            for (size_t i = 0; i < model_.nodes.size(); ++i)
                if (!isChild[i])
                    roots.push_back(int(i));
        }
        for (size_t i = 0; i < model_.nodes.size(); ++i)
            for (int child : model_.nodes[i].children)
                if (child >= 0 && size_t(child) < nodeParent_.size())
                    nodeParent_[size_t(child)] = int(i);
        // A file that animates replaces what the actor held: the old channels would name
        // bones and mesh objects that are gone.
        const bool animates = actor_ && (!model_.skins.empty() || !model_.animations.empty());
        if (animates) {
            actor_->KeyedAnimations().clear();
            actor_->SwitchToKeyedAnimation(-1);
            AddSkeleton();
        }
        std::vector<bool> visited(model_.nodes.size(), false);
        for (int root : roots)
            AddNode(root, Identity4D, visited, 0);
        if (animates) {
            AddAnimations();
            // The rest pose; without bones the actor's frame posing would show morph target
            // 0 in place of the mesh's default weights.
            if (actor_->Skeleton()->BoneCount() > 0)
                actor_->BuildPose();
        }
    }

private:
    void Note(const char* feature) { file_.Owner()->NoteIgnoredFeature(feature); }

    void NoteIgnored()
    {
        // An actor takes them; other meshes cannot hold them.
        if (!actor_ && !model_.animations.empty())
            Note("animations");
        if (!actor_ && !model_.skins.empty())
            Note("skins");
        if (!model_.cameras.empty())
            Note("cameras");
        for (const std::string& extension : model_.extensionsUsed)
            if (extension != "KHR_texture_transform")
                file_.Owner()->NoteIgnoredFeature(extension);
    }

    // Each node is placed once: a node met again (a cycle, or a node with two parents,
    // which the format forbids) is refused rather than followed.
    void AddNode(int index, const TMatrix4D& parent, std::vector<bool>& visited, int depth)
    {
        if (index < 0 || size_t(index) >= model_.nodes.size())
            Refuse("node " + std::to_string(index) + " is not in the file");
        if (visited[size_t(index)])
            Refuse("node " + Str(uint64_t(index)) + " is placed more than once in the node hierarchy");
        if (depth > MaxNodeDepth)
            Refuse("the node hierarchy is deeper than " + Str(MaxNodeDepth) + " levels");
        visited[size_t(index)] = true;
        const tinygltf::Node& node = model_.nodes[size_t(index)];
        const TMatrix4D world = Multiply(parent, LocalTransform(node, index));
        if (node.mesh >= 0) {
            if (size_t(node.mesh) >= model_.meshes.size())
                Refuse("node " + Str(uint64_t(index)) + " names mesh " + Str(uint64_t(node.mesh)) +
                       ", which is not in the file");
            AddMesh(model_.meshes[size_t(node.mesh)], world, index);
        } else if (node.mesh < -1) {
            Refuse("node " + Str(uint64_t(index)) + " names a negative mesh");
        }
        for (int child : node.children)
            AddNode(child, world, visited, depth + 1);
    }

    // The start of count elements of element bytes, stride apart, from offset on in buffer
    // view viewIndex, after checking that they lie inside the view and the view inside its
    // buffer. name says whose elements they are.
    const uint8_t* ViewData(int viewIndex, uint64_t offset, size_t element, size_t& stride, uint64_t count,
                            const std::string& name) const
    {
        if (viewIndex < 0 || size_t(viewIndex) >= model_.bufferViews.size())
            Refuse(name + " names buffer view " + std::to_string(viewIndex) + ", which is not in the file");
        const tinygltf::BufferView& view = model_.bufferViews[size_t(viewIndex)];
        const std::string viewName = "buffer view " + Str(uint64_t(viewIndex));
        if (view.buffer < 0 || size_t(view.buffer) >= model_.buffers.size())
            Refuse(viewName + " names a buffer that is not in the file");
        const std::vector<unsigned char>& buffer = model_.buffers[size_t(view.buffer)].data;
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
            Refuse(viewName + " lies outside its buffer");
        if (stride == 0)
            stride = view.byteStride ? view.byteStride : element;
        if (stride < element)
            Refuse(viewName + " has a stride shorter than the elements of " + name);
        // Each bound is checked before it enters a product or sum: the view's length is below
        // the buffer's size, and the count below 2^31.
        if (count > 0) {
            if (offset > view.byteLength || stride > view.byteLength ||
                stride * (count - 1) > view.byteLength - offset ||
                element > view.byteLength - offset - stride * (count - 1))
                Refuse(name + " reaches outside " + viewName);
        }
        return buffer.data() + view.byteOffset + offset;
    }

    // The accessor index names, checked against its buffer view and buffer. A sparse
    // accessor comes back as a copy with its substitutions made.
    TAccessorData Accessor(int index, const char* role) const
    {
        if (index < 0 || size_t(index) >= model_.accessors.size())
            Refuse(std::string("the ") + role + " accessor " + std::to_string(index) + " is not in the file");
        const tinygltf::Accessor& a = model_.accessors[size_t(index)];
        const std::string name = "accessor " + Str(uint64_t(index));
        TAccessorData d;
        d.ComponentType = a.componentType;
        d.Components = ComponentCount(a.type);
        d.Normalized = a.normalized;
        d.Count = a.count;
        const size_t componentSize = ComponentSize(a.componentType);
        if (componentSize == 0 || d.Components == 0)
            Refuse(name + " has an unknown component type or element type");
        if (a.count > MaxItems)
            Refuse(name + " has too many elements");
        const size_t element = componentSize * size_t(d.Components);
        if (a.bufferView >= 0) {
            d.Data = ViewData(a.bufferView, a.byteOffset, element, d.Stride, a.count, name);
        } else if (a.count > MaxZeroElements) {
            // Elements without a buffer view are zeroes; their count alone sets what is made
            // of them, so it is held to what a model of this size may have.
            Refuse(name + " has no buffer view and too many elements");
        }
        return a.sparse.isSparse ? Substituted(d, a, element, name) : d;
    }

    // A dense copy of the accessor's elements d with the sparse substitutions of a made;
    // kept until the import ends.
    TAccessorData Substituted(TAccessorData d, const tinygltf::Accessor& a, size_t element,
                              const std::string& name) const
    {
        const auto& sparse = a.sparse;
        if (sparse.count < 1 || size_t(sparse.count) > d.Count)
            Refuse(name + " has an invalid count of sparse values");
        const int indexType = sparse.indices.componentType;
        if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            Refuse(name + " has sparse indices that are not unsigned integers");
        TAccessorData indices;
        indices.ComponentType = indexType;
        indices.Components = 1;
        indices.Stride = ComponentSize(indexType);
        indices.Data = ViewData(sparse.indices.bufferView, uint64_t(std::max(sparse.indices.byteOffset, 0)),
                                indices.Stride, indices.Stride, uint64_t(sparse.count), "the sparse index list of " + name);
        size_t valueStride = element;
        const uint8_t* values = ViewData(sparse.values.bufferView, uint64_t(std::max(sparse.values.byteOffset, 0)),
                                         element, valueStride, uint64_t(sparse.count), "the sparse value list of " + name);
        dense_.emplace_back(d.Count * element);
        std::vector<uint8_t>& dense = dense_.back();
        if (d.Data)
            for (size_t i = 0; i < d.Count; ++i)
                std::memcpy(dense.data() + i * element, d.Data + i * d.Stride, element);
        for (size_t k = 0; k < size_t(sparse.count); ++k) {
            const uint32_t target = indices.Index(k);
            if (target >= d.Count)
                Refuse(name + " has a sparse index outside its " + Str(d.Count) + " elements");
            std::memcpy(dense.data() + size_t(target) * element, values + k * valueStride, element);
        }
        d.Data = dense.data();
        d.Stride = element;
        return d;
    }

    // The mesh object of a mesh placed by node nodeIndex. Into an actor, a mesh of a skinned
    // node becomes a skeleton mesh object and a mesh with morph targets a morphable one.
    void AddMesh(const tinygltf::Mesh& source, const TMatrix4D& world, int nodeIndex)
    {
        const tinygltf::Node& node = model_.nodes[size_t(nodeIndex)];
        const tinygltf::Skin* skin = nullptr;
        if (actor_ && node.skin >= 0) {
            if (size_t(node.skin) >= model_.skins.size())
                Refuse("node " + Str(uint64_t(nodeIndex)) + " names skin " + Str(uint64_t(node.skin)) +
                       ", which is not in the file");
            skin = &model_.skins[size_t(node.skin)];
        } else if (node.skin < -1) {
            Refuse("node " + Str(uint64_t(nodeIndex)) + " names a negative skin");
        }
        const size_t targetCount = actor_ && !skin ? MorphTargetCount(source) : 0;
        const bool morphed = targetCount > 0;
        // The vertices of a skinned mesh are placed by its joints, not by its node.
        const TMatrix4D& placement = skin ? Identity4D : world;
        TMeshObject* mesh = nullptr;
        // The same object as mesh, by its kind, when it is skinned or morphed.
        TSkeletonMeshObject* skinned = nullptr;
        TMorphableMeshObject* morph = nullptr;
        TPrimitiveExtras extras;
        for (size_t p = 0; p < source.primitives.size(); ++p) {
            const tinygltf::Primitive& primitive = source.primitives[p];
            if (!primitive.targets.empty() && !morphed)
                Note(skin ? "morph targets of skinned meshes" : "morph targets");
            if (primitive.attributes.count("COLOR_0"))
                Note("vertex colours");
            if (primitive.mode >= TINYGLTF_MODE_POINTS && primitive.mode <= TINYGLTF_MODE_LINE_STRIP) {
                Note("points and lines");
                continue;
            }
            if (primitive.mode < TINYGLTF_MODE_POINTS || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
                Refuse("a primitive of mesh \"" + source.name + "\" has the unknown mode " +
                       std::to_string(primitive.mode));
            if (!mesh) {
                TMeshObjectList* owner = file_.Owner()->MeshObjects();
                if (skin)
                    mesh = skinned = new TSkeletonMeshObject(owner);
                else if (morphed)
                    mesh = morph = new TMorphableMeshObject(owner);
                else
                    mesh = new TMeshObject(owner);
                mesh->SetName(source.name);
                mesh->SetMode(omFaceGroups);
            }
            // A primitive refused half-way leaves no mesh object with indices that name
            // vertices it does not have.
            try {
                const std::vector<uint32_t> sources = AddPrimitive(*mesh, primitive, placement);
                if (skin)
                    AddVertexBones(extras, primitive, *skin, sources);
                else if (morphed)
                    AddTargetDeltas(extras, primitive, targetCount, sources, world);
            } catch (...) {
                delete mesh;
                throw;
            }
        }
        if (!mesh)
            return;
        nodeMeshObject_[size_t(nodeIndex)] = mesh->Owner()->Count() - 1;
        if (skinned) {
            TAffineVectorList bind;
            bind.Assign(skinned->Vertices());
            skinned->SetBindVertices(&bind);
            bind.Assign(skinned->Normals());
            skinned->SetBindNormals(&bind);
            for (size_t v = 0; v < extras.Bones.size(); ++v)
                skinned->SetVertexBones(int(v), extras.Bones[v].Bones.data(), extras.Bones[v].Weights.data(), 4);
        } else if (morph) {
            TAffineVectorList base;
            base.Assign(morph->Vertices());
            morph->SetBaseVertices(&base);
            base.Assign(morph->Normals());
            morph->SetBaseNormals(&base);
            const bool normalDeltas = morph->Normals()->Count() == morph->Vertices()->Count();
            for (size_t t = 0; t < targetCount; ++t) {
                TMeshMorphTarget* target = morph->MorphTargets()->Add("target" + Str(t));
                for (const TAffineVector& d : extras.PositionDeltas[t])
                    target->PositionDeltas()->Add(d);
                if (normalDeltas)
                    for (const TAffineVector& d : extras.NormalDeltas[t])
                        target->NormalDeltas()->Add(d);
            }
            std::vector<float> weights(targetCount, 0.0f);
            if (!source.weights.empty() && source.weights.size() != targetCount)
                Refuse("mesh \"" + source.name + "\" has " + Str(source.weights.size()) + " default weights for " +
                       Str(targetCount) + " morph targets");
            for (size_t t = 0; t < source.weights.size(); ++t) {
                if (!std::isfinite(source.weights[t]))
                    Refuse("mesh \"" + source.name + "\" has a default weight that is not finite");
                weights[t] = float(source.weights[t]);
            }
            morph->SetMorphWeights(weights);
        }
    }

    // The morph targets every primitive of the mesh has (the format wants the same count in
    // each).
    static size_t MorphTargetCount(const tinygltf::Mesh& mesh)
    {
        const size_t count = mesh.primitives.empty() ? 0 : mesh.primitives.front().targets.size();
        for (const tinygltf::Primitive& primitive : mesh.primitives)
            if (primitive.targets.size() != count)
                Refuse("the primitives of mesh \"" + mesh.name + "\" have different numbers of morph targets");
        return count;
    }

    // The bones and weights of the vertices a primitive made: sources[i] is the vertex of the
    // primitive vertex i of the mesh object was made from.
    void AddVertexBones(TPrimitiveExtras& extras, const tinygltf::Primitive& primitive, const tinygltf::Skin& skin,
                        const std::vector<uint32_t>& sources) const
    {
        const auto joints = primitive.attributes.find("JOINTS_0");
        const auto weights = primitive.attributes.find("WEIGHTS_0");
        if (joints == primitive.attributes.end() || weights == primitive.attributes.end())
            Refuse("a primitive of a skinned mesh has no JOINTS_0 or no WEIGHTS_0 attribute");
        const TAccessorData j = Accessor(joints->second, "JOINTS_0");
        const TAccessorData w = Accessor(weights->second, "WEIGHTS_0");
        const size_t n = PrimitiveVertexCount(primitive);
        if (j.Components != 4 || j.Count != n || (j.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                                  j.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT))
            Refuse("the JOINTS_0 accessor does not hold one 4-component vector of unsigned bytes or shorts per vertex");
        if (w.Components != 4 || w.Count != n ||
            (w.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !w.Normalized))
            Refuse("the WEIGHTS_0 accessor does not hold one 4-component vector of weights per vertex");
        for (const uint32_t source : sources) {
            TVertexBoneWeights bones;
            for (int k = 0; k < 4; ++k) {
                const float joint = j.Get(source, k);
                const float weight = w.Get(source, k);
                if (!std::isfinite(weight))
                    Refuse("the WEIGHTS_0 accessor holds a weight that is not finite");
                if (joint >= float(skin.joints.size()))
                    Refuse("joint " + Str(uint64_t(joint)) + " of a vertex is outside the " + Str(skin.joints.size()) +
                           " joints of its skin");
                bones.Bones[size_t(k)] = nodeBone_[size_t(skin.joints[size_t(joint)])];
                bones.Weights[size_t(k)] = weight;
            }
            extras.Bones.push_back(bones);
        }
    }

    // The position (and normal) deltas of each morph target for the vertices a primitive
    // made, moved as the vertices were. A normal delta is turned by the normal matrix and
    // divided by the length its base normal had before renormalising, so that base plus
    // delta points where the placed morphed normal does.
    void AddTargetDeltas(TPrimitiveExtras& extras, const tinygltf::Primitive& primitive, size_t targetCount,
                         const std::vector<uint32_t>& sources, const TMatrix4D& world) const
    {
        extras.PositionDeltas.resize(targetCount);
        extras.NormalDeltas.resize(targetCount);
        const size_t n = PrimitiveVertexCount(primitive);
        const auto normalAttribute = primitive.attributes.find("NORMAL");
        const bool hasNormals = normalAttribute != primitive.attributes.end();
        const TAccessorData normals = hasNormals ? Accessor(normalAttribute->second, "NORMAL") : TAccessorData();
        const std::array<double, 9> c = NormalMatrix(world);
        // Row-major 3 x 3 times (x, y, z).
        const auto turn = [](const double* m, double x, double y, double z) {
            return std::array<double, 3>{m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                                         m[6] * x + m[7] * y + m[8] * z};
        };
        const std::array<double, 9> linear{world[0], world[4], world[8], world[1], world[5],
                                           world[9], world[2], world[6], world[10]};
        const auto deltas = [&](const std::map<std::string, int>& target, const char* name,
                                std::vector<TAffineVector>& out) {
            const bool normal = std::strcmp(name, "NORMAL") == 0;
            const auto found = target.find(name);
            // Flat normals are worked out from the corners and take no deltas.
            if (found == target.end() || (normal && !hasNormals)) {
                out.resize(out.size() + sources.size(), TAffineVector{0, 0, 0});
                return;
            }
            const TAccessorData a = Accessor(found->second, "morph target");
            if (a.Components != 3 || a.Count != n)
                Refuse(std::string("a morph target's ") + name + " accessor does not hold one 3-component vector per vertex");
            for (const uint32_t source : sources) {
                std::array<double, 3> d = turn(normal ? c.data() : linear.data(), a.Get(source, 0),
                                               a.Get(source, 1), a.Get(source, 2));
                if (normal) {
                    const std::array<double, 3> b =
                        turn(c.data(), normals.Get(source, 0), normals.Get(source, 1), normals.Get(source, 2));
                    const double length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
                    for (double& x : d)
                        x = length > 0 ? x / length : 0;
                }
                const TAffineVector v{float(d[0]), float(d[1]), float(d[2])};
                if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
                    Refuse("a morph target holds a value that is not finite");
                out.push_back(v);
            }
        };
        for (size_t t = 0; t < targetCount; ++t) {
            deltas(primitive.targets[t], "POSITION", extras.PositionDeltas[t]);
            deltas(primitive.targets[t], "NORMAL", extras.NormalDeltas[t]);
        }
    }

    size_t PrimitiveVertexCount(const tinygltf::Primitive& primitive) const
    {
        return Accessor(primitive.attributes.at("POSITION"), "POSITION").Count;
    }

    // Appends n items of the accessor's 3-component elements to list, which is then
    // checked to hold finite values only.
    static void AppendVectors(TAffineVectorList& list, const TAccessorData& a, const char* role)
    {
        if (!a.Data) {
            list.AppendZeroed(int(a.Count));
            return;
        }
        TAffineVector* out = AppendUnfilled(list, int(a.Count));
        if (a.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT && a.Stride == sizeof(TAffineVector))
            std::memcpy(out, a.Data, a.Count * sizeof(TAffineVector));
        else if (a.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
            for (size_t i = 0; i < a.Count; ++i)
                std::memcpy(&out[i], a.Data + i * a.Stride, sizeof(TAffineVector));
        else
            for (size_t i = 0; i < a.Count; ++i)
                out[i] = {a.Get(i, 0), a.Get(i, 1), a.Get(i, 2)};
        bool finite = true;
        for (size_t i = 0; i < a.Count; ++i)
            finite &= std::isfinite(out[i][0]) & std::isfinite(out[i][1]) & std::isfinite(out[i][2]);
        if (!finite)
            Refuse(std::string("the ") + role + " hold a value that is not finite");
    }

    // Returns, for each vertex the primitive added to the mesh object, the primitive's vertex
    // it was made from.
    std::vector<uint32_t> AddPrimitive(TMeshObject& mesh, const tinygltf::Primitive& primitive,
                                       const TMatrix4D& world)
    {
        const auto attribute = [&primitive](const char* name) {
            const auto found = primitive.attributes.find(name);
            return found == primitive.attributes.end() ? -1 : found->second;
        };
        if (attribute("POSITION") < 0)
            Refuse("a primitive has no POSITION attribute");
        const TAccessorData positions = Accessor(attribute("POSITION"), "POSITION");
        if (positions.Components != 3)
            Refuse("the POSITION accessor does not hold 3-component vectors");
        const size_t n = positions.Count;
        const int normalIndex = attribute("NORMAL");
        const int uvIndex = attribute("TEXCOORD_0");
        TAccessorData normals, uvs;
        if (normalIndex >= 0) {
            normals = Accessor(normalIndex, "NORMAL");
            if (normals.Components != 3 || normals.Count != n)
                Refuse("the NORMAL accessor does not hold one 3-component vector per vertex");
        }
        if (uvIndex >= 0) {
            uvs = Accessor(uvIndex, "TEXCOORD_0");
            if (uvs.Components != 2 || uvs.Count != n)
                Refuse("the TEXCOORD_0 accessor does not hold one 2-component vector per vertex");
        }
        const size_t base = size_t(mesh.Vertices()->Count());
        if (base + n > MaxItems)
            Refuse("a mesh has too many vertices");

        // The corners, as triangles, into the new face group; checked against the vertices.
        auto* group = new TFGVertexIndexList(mesh.FaceGroups());
        group->SetMaterialName(ResolveMaterial(primitive.material));
        AppendCorners(*group->VertexIndices(), primitive, n, base, Determinant3(world) < 0);

        const int start = mesh.Vertices()->Count();
        AppendVectors(*mesh.Vertices(), positions, "positions");
        const bool hasNormals = normalIndex >= 0;
        // Per-vertex lists are drawn only when every vertex has one: a mesh object whose
        // earlier primitives lacked a list gets zeroes for them.
        if (hasNormals) {
            mesh.Normals()->AppendZeroed(start - mesh.Normals()->Count());
            AppendVectors(*mesh.Normals(), normals, "normals");
        }
        if (uvIndex >= 0) {
            TAffineVectorList& texCoords = *mesh.TexCoords();
            texCoords.AppendZeroed(start - texCoords.Count());
            TAffineVector* out = AppendUnfilled(texCoords, int(n));
            const std::array<float, 6> m = TextureTransform(BaseColorTexture(primitive.material));
            const bool plain = uvs.Data && uvs.ComponentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
            for (size_t i = 0; i < n; ++i) {
                float u, v;
                if (plain) {
                    std::memcpy(&u, uvs.Data + i * uvs.Stride, 4);
                    std::memcpy(&v, uvs.Data + i * uvs.Stride + 4, 4);
                } else {
                    u = uvs.Get(i, 0), v = uvs.Get(i, 1);
                }
                // The file counts rows from the top of the image, OpenGL from the bottom.
                out[i] = {m[0] * u + m[1] * v + m[2], 1 - (m[3] * u + m[4] * v + m[5]), 0};
            }
        }
        Transform(mesh, start, hasNormals, world);
        std::vector<uint32_t> sources(n);
        for (size_t i = 0; i < n; ++i)
            sources[i] = uint32_t(i);
        if (!hasNormals) {
            // Flat normals make one vertex per corner, each from the vertex its corner names.
            const TIntegerList& corners = *group->VertexIndices();
            sources.assign(size_t(corners.Count()), 0);
            for (int i = 0; i < corners.Count(); ++i)
                sources[size_t(i)] = uint32_t(corners.List()[i] - start);
            SplitFlat(mesh, *group, start);
        }
        // Lists the primitive did not give have no items for its vertices.
        const int count = mesh.Vertices()->Count();
        if (mesh.Normals()->Count() > 0 && mesh.Normals()->Count() < count)
            mesh.Normals()->AppendZeroed(count - mesh.Normals()->Count());
        if (mesh.TexCoords()->Count() > 0 && mesh.TexCoords()->Count() < count)
            mesh.TexCoords()->AppendZeroed(count - mesh.TexCoords()->Count());
        return sources;
    }

    static double Determinant3(const TMatrix4D& m)
    {
        return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
               m[8] * (m[1] * m[6] - m[5] * m[2]);
    }

    void AppendCorners(TIntegerList& list, const tinygltf::Primitive& primitive, size_t n, size_t base,
                       bool mirrored) const
    {
        TAccessorData indices;
        size_t count = n;
        if (primitive.indices >= 0) {
            indices = Accessor(primitive.indices, "index");
            if (indices.Components != 1 || (indices.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                            indices.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                            indices.ComponentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                Refuse("the index accessor does not hold unsigned integers");
            count = indices.Count;
        } else if (primitive.indices < -1) {
            Refuse("a primitive names a negative index accessor");
        }
        const bool indexed = primitive.indices >= 0;
        const auto corner = [&](size_t i) -> int32_t {
            const uint32_t v = indexed ? indices.Index(i) : uint32_t(i);
            if (v >= n)
                Refuse("index " + Str(v) + " is outside the " + Str(n) + " vertices of its primitive");
            return int32_t(base + v);
        };
        const size_t triangles =
            primitive.mode == TINYGLTF_MODE_TRIANGLES ? count / 3 : (count >= 3 ? count - 2 : 0);
        if (uint64_t(list.Count()) + 3 * uint64_t(triangles) > MaxItems)
            Refuse("a mesh has too many triangles");
        int32_t* out = AppendUnfilled(list, int(3 * triangles));
        // Mirroring transforms turn the faces' winding, which is turned back here.
        if (indexed && indices.Data && primitive.mode == TINYGLTF_MODE_TRIANGLES) {
            if (indices.ComponentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
                CopyTriangleIndices<uint32_t>(out, indices.Data, indices.Stride, count, n, base, mirrored);
            else if (indices.ComponentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
                CopyTriangleIndices<uint16_t>(out, indices.Data, indices.Stride, count, n, base, mirrored);
            else
                CopyTriangleIndices<uint8_t>(out, indices.Data, indices.Stride, count, n, base, mirrored);
            return;
        }
        const int second = mirrored ? 2 : 1, third = mirrored ? 1 : 2;
        for (size_t t = 0; t < triangles; ++t, out += 3) {
            size_t a, b, c;
            if (primitive.mode == TINYGLTF_MODE_TRIANGLES)
                a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
            else if (primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN)
                a = 0, b = t + 1, c = t + 2;
            else if (t % 2 == 0)
                a = t, b = t + 1, c = t + 2;
            else
                a = t + 1, b = t, c = t + 2;
            out[0] = corner(a);
            out[second] = corner(b);
            out[third] = corner(c);
        }
    }

    // The matrix (row-major 3 x 3) that turns normals as m turns the points, up to length:
    // the cofactor matrix, the inverse transpose times the determinant, whose sign keeps
    // normals pointing out under mirroring.
    static std::array<double, 9> NormalMatrix(const TMatrix4D& m)
    {
        const double sign = Determinant3(m) < 0 ? -1 : 1;
        return {sign * (m[5] * m[10] - m[9] * m[6]), sign * (m[9] * m[2] - m[1] * m[10]),
                sign * (m[1] * m[6] - m[5] * m[2]),  sign * (m[8] * m[6] - m[4] * m[10]),
                sign * (m[0] * m[10] - m[8] * m[2]), sign * (m[4] * m[2] - m[0] * m[6]),
                sign * (m[4] * m[9] - m[8] * m[5]),  sign * (m[8] * m[1] - m[0] * m[9]),
                sign * (m[0] * m[5] - m[4] * m[1])};
    }

    // Moves the vertices from start on by world, and their normals by its inverse
    // transpose (renormalised).
    static void Transform(TMeshObject& mesh, int start, bool hasNormals, const TMatrix4D& m)
    {
        if (m == Identity4D)
            return;
        TAffineVector* v = mesh.Vertices()->List();
        for (int i = start; i < mesh.Vertices()->Count(); ++i) {
            const double x = v[i][0], y = v[i][1], z = v[i][2];
            v[i] = {float(m[0] * x + m[4] * y + m[8] * z + m[12]), float(m[1] * x + m[5] * y + m[9] * z + m[13]),
                    float(m[2] * x + m[6] * y + m[10] * z + m[14])};
        }
        if (!hasNormals)
            return;
        const std::array<double, 9> c = NormalMatrix(m);
        TAffineVector* nl = mesh.Normals()->List();
        for (int i = start; i < mesh.Normals()->Count(); ++i) {
            const double x = nl[i][0], y = nl[i][1], z = nl[i][2];
            const double nx = c[0] * x + c[1] * y + c[2] * z, ny = c[3] * x + c[4] * y + c[5] * z,
                         nz = c[6] * x + c[7] * y + c[8] * z;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            nl[i] = length > 0 ? TAffineVector{float(nx / length), float(ny / length), float(nz / length)}
                               : TAffineVector{0, 0, 0};
        }
    }

    // Gives the primitive's triangles flat normals: its vertices from start on become
    // one vertex per corner, normalled by the corner's triangle.
    static void SplitFlat(TMeshObject& mesh, TFGVertexIndexList& group, int start)
    {
        TIntegerList& corners = *group.VertexIndices();
        const int n = corners.Count();
        if (uint64_t(start) + uint64_t(n) > MaxItems)
            Refuse("a mesh has too many vertices");
        std::vector<TAffineVector> positions(mesh.Vertices()->List() + start,
                                             mesh.Vertices()->List() + mesh.Vertices()->Count());
        std::vector<TAffineVector> texCoords;
        const bool textured = mesh.TexCoords()->Count() == mesh.Vertices()->Count();
        if (textured)
            texCoords.assign(mesh.TexCoords()->List() + start, mesh.TexCoords()->List() + mesh.TexCoords()->Count());
        mesh.Vertices()->SetCount(start);
        mesh.Vertices()->AppendZeroed(n);
        if (textured) {
            mesh.TexCoords()->SetCount(start);
            mesh.TexCoords()->AppendZeroed(n);
        }
        mesh.Normals()->AppendZeroed(start + n - mesh.Normals()->Count());
        TAffineVector* v = mesh.Vertices()->List() + start;
        TAffineVector* nl = mesh.Normals()->List() + start;
        TAffineVector* t = textured ? mesh.TexCoords()->List() + start : nullptr;
        int32_t* c = corners.List();
        for (int i = 0; i + 2 < n; i += 3) {
            for (int k = 0; k < 3; ++k) {
                const size_t source = size_t(c[i + k] - start);
                v[i + k] = positions[source];
                if (t)
                    t[i + k] = texCoords[source];
                c[i + k] = start + i + k;
            }
            nl[i] = nl[i + 1] = nl[i + 2] = FaceNormal(v[i], v[i + 1], v[i + 2]);
        }
    }

    // One bone per joint of the skins (the first skin's joints first and in its order, so
    // that its joint indices are bone indices), then one per node above a joint, so that each
    // bone's parent node is a bone too. The nodes' local transforms are the rest pose, frame 0.
    void AddSkeleton()
    {
        if (model_.skins.empty())
            return;
        TSkeleton& skeleton = *actor_->Skeleton();
        skeleton.Clear();
        std::vector<int> boneNodes;
        std::vector<TMatrix> inverseBind;
        const auto addBone = [&](int node, const TMatrix& matrix) {
            if (nodeBone_[size_t(node)] >= 0)
                return;
            nodeBone_[size_t(node)] = int(boneNodes.size());
            boneNodes.push_back(node);
            inverseBind.push_back(matrix);
        };
        for (size_t s = 0; s < model_.skins.size(); ++s) {
            const tinygltf::Skin& skin = model_.skins[s];
            const std::string name = "skin " + Str(s);
            TAccessorData matrices;
            if (skin.inverseBindMatrices >= 0) {
                matrices = Accessor(skin.inverseBindMatrices, "inverse bind matrix");
                if (matrices.Components != 16 || matrices.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT ||
                    matrices.Count < skin.joints.size())
                    Refuse(name + " does not have a 4 x 4 float matrix for each of its joints");
            } else if (skin.inverseBindMatrices < -1) {
                Refuse(name + " names a negative inverse bind matrix accessor");
            }
            for (size_t j = 0; j < skin.joints.size(); ++j) {
                const int node = skin.joints[j];
                if (node < 0 || size_t(node) >= model_.nodes.size())
                    Refuse(name + " names node " + std::to_string(node) + " as a joint, which is not in the file");
                // Read in order, the column-major matrix is the row-vector one the bones keep.
                TMatrix matrix = IdentityMatrix;
                if (skin.inverseBindMatrices >= 0)
                    for (int k = 0; k < 16; ++k) {
                        matrix[size_t(k / 4)][size_t(k % 4)] = matrices.Get(j, k);
                        if (!std::isfinite(matrix[size_t(k / 4)][size_t(k % 4)]))
                            Refuse(name + " has an inverse bind matrix that is not finite");
                    }
                addBone(node, matrix);
            }
        }
        // The list grows while it is walked: each ancestor added is followed up in turn.
        for (size_t b = 0; b < boneNodes.size(); ++b)
            if (nodeParent_[size_t(boneNodes[b])] >= 0)
                addBone(nodeParent_[size_t(boneNodes[b])], IdentityMatrix);
        // Parents named in a circle would send the pose computation round for ever.
        for (const int node : boneNodes) {
            size_t steps = 0;
            for (int n = nodeParent_[size_t(node)]; n >= 0; n = nodeParent_[size_t(n)])
                if (++steps > boneNodes.size())
                    Refuse("the nodes above joint node " + Str(uint64_t(node)) + " form a cycle");
        }
        TSkeletonFrame& rest = *skeleton.Frames()->AddIdentity(int(boneNodes.size()));
        bool scaled = false;
        std::vector<TAffineVector> scales;
        for (size_t b = 0; b < boneNodes.size(); ++b) {
            const int node = boneNodes[b];
            const tinygltf::Node& source = model_.nodes[size_t(node)];
            const int parent = nodeParent_[size_t(node)];
            skeleton.AddBone(source.name.empty() ? "node" + Str(uint64_t(node)) : source.name,
                             parent >= 0 ? nodeBone_[size_t(parent)] : -1, inverseBind[b]);
            const TLocalPose pose = LocalPose(source, node);
            rest.Position()->Put(int(b), pose.Translation);
            rest.Quaternion()->Put(int(b), pose.Rotation);
            scales.push_back(pose.Scale);
            scaled |= pose.Scale != TAffineVector{1, 1, 1};
        }
        if (scaled)
            for (const TAffineVector& scale : scales)
                rest.Scale()->Add(scale);
    }

    // Each animation of the file becomes a keyed animation of the actor; channels of nodes
    // that are neither bones nor morphed meshes are passed over and noted.
    void AddAnimations()
    {
        for (size_t a = 0; a < model_.animations.size(); ++a) {
            const tinygltf::Animation& source = model_.animations[a];
            TActorKeyedAnimation animation;
            animation.Name = source.name.empty() ? "animation" + Str(a) : source.name;
            for (size_t c = 0; c < source.channels.size(); ++c) {
                TAnimationChannel channel;
                if (ReadChannel(source, c, "animation " + Str(a) + " channel " + Str(c), channel))
                    animation.Channels.push_back(std::move(channel));
            }
            actor_->KeyedAnimations().push_back(std::move(animation));
        }
    }

    // Fills out from channel index of animation, after checking its target, sampler and
    // key data; false for a channel the actor has nothing to play it on.
    bool ReadChannel(const tinygltf::Animation& animation, size_t index, const std::string& name,
                     TAnimationChannel& out) const
    {
        const tinygltf::AnimationChannel& channel = animation.channels[index];
        if (channel.sampler < 0 || size_t(channel.sampler) >= animation.samplers.size())
            Refuse(name + " names sampler " + std::to_string(channel.sampler) + ", which is not in its animation");
        const std::string& path = channel.target_path;
        if (path == "translation")
            out.Path = acpTranslation;
        else if (path == "rotation")
            out.Path = acpRotation;
        else if (path == "scale")
            out.Path = acpScale;
        else if (path == "weights")
            out.Path = acpWeights;
        else {
            // Properties named through extensions are not the actor's to play.
            file_.Owner()->NoteIgnoredFeature("animations of other properties than transforms and weights");
            return false;
        }
        const int node = channel.target_node;
        if (node < 0 || size_t(node) >= model_.nodes.size())
            Refuse(name + " targets node " + std::to_string(node) + ", which is not in the file");
        const tinygltf::AnimationSampler& sampler = animation.samplers[size_t(channel.sampler)];
        if (sampler.interpolation == "LINEAR" || sampler.interpolation.empty())
            out.Interpolation = aiLinear;
        else if (sampler.interpolation == "STEP")
            out.Interpolation = aiStep;
        else if (sampler.interpolation == "CUBICSPLINE")
            out.Interpolation = aiCubicSpline;
        else
            Refuse(name + " has the unknown interpolation \"" + sampler.interpolation + "\"");
        if (out.Path == acpWeights) {
            const int mesh = model_.nodes[size_t(node)].mesh;
            const size_t targets =
                mesh >= 0 && size_t(mesh) < model_.meshes.size() ? MorphTargetCount(model_.meshes[size_t(mesh)]) : 0;
            if (targets == 0)
                Refuse(name + " animates the weights of node " + Str(uint64_t(node)) + ", which has no morph targets");
            out.WeightCount = int32_t(std::min<size_t>(targets, MaxItems));
            out.Target = nodeMeshObject_[size_t(node)];
            if (out.Target < 0 || file_.Owner()->MeshObjects()->Items(out.Target)->MorphTargetCount() == 0) {
                file_.Owner()->NoteIgnoredFeature("weights animations of meshes that are not morphed");
                return false;
            }
        } else {
            out.Target = nodeBone_[size_t(node)];
            if (out.Target < 0) {
                file_.Owner()->NoteIgnoredFeature("animations of nodes that are not joints");
                return false;
            }
        }

        const TAccessorData times = Accessor(sampler.input, "animation input");
        if (times.Components != 1 || times.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT || times.Count == 0)
            Refuse(name + " has key times that are not one or more floats");
        out.Times.resize(times.Count);
        for (size_t k = 0; k < times.Count; ++k) {
            out.Times[k] = times.Get(k, 0);
            if (!std::isfinite(out.Times[k]) || (k > 0 && out.Times[k] < out.Times[k - 1]))
                Refuse(name + " has key times that are not finite and ascending");
        }
        const TAccessorData values = Accessor(sampler.output, "animation output");
        const int components = out.Path == acpWeights ? 1 : out.Path == acpRotation ? 4 : 3;
        // Rotations and weights may be stored as normalised integers, positions and scales not.
        const bool integersAllowed = out.Path == acpRotation || out.Path == acpWeights;
        if (values.Components != components ||
            (values.ComponentType != TINYGLTF_COMPONENT_TYPE_FLOAT && !(integersAllowed && values.Normalized)))
            Refuse(name + " has output values of the wrong type for its property");
        const uint64_t perKey = uint64_t(out.Interpolation == aiCubicSpline ? 3 : 1) *
                                uint64_t(out.Path == acpWeights ? out.WeightCount : 1);
        if (uint64_t(values.Count) != uint64_t(times.Count) * perKey)
            Refuse(name + " has " + Str(values.Count) + " output values for " + Str(times.Count) + " key times");
        out.Values.resize(values.Count * size_t(components));
        for (size_t i = 0; i < values.Count; ++i)
            for (int k = 0; k < components; ++k) {
                const float v = values.Get(i, k);
                if (!std::isfinite(v))
                    Refuse(name + " has an output value that is not finite");
                out.Values[i * size_t(components) + size_t(k)] = v;
            }
        // Keys of linear and step rotations are unit quaternions; cubic ones hold tangents too.
        if (out.Path == acpRotation && out.Interpolation != aiCubicSpline)
            for (size_t i = 0; i + 3 < out.Values.size(); i += 4) {
                float* q = &out.Values[i];
                const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                if (!(length > 0))
                    Refuse(name + " has a rotation key of length 0");
                for (int k = 0; k < 4; ++k)
                    q[k] /= length;
            }
        return out.IsConsistent();
    }

    const tinygltf::TextureInfo& BaseColorTexture(int material) const
    {
        static const tinygltf::TextureInfo none;
        if (material < 0 || size_t(material) >= model_.materials.size())
            return none;
        return model_.materials[size_t(material)].pbrMetallicRoughness.baseColorTexture;
    }

    // The library material for material index of the file, made on first use; empty for
    // none or without a library.
    std::string ResolveMaterial(int index)
    {
        if (index < -1 || index >= int(model_.materials.size()))
            Refuse("a primitive names material " + std::to_string(index) + ", which is not in the file");
        TGLMaterialLibrary* library = file_.Owner()->MaterialLibrary();
        if (index < 0 || !library)
            return std::string();
        if (materialResolved_[size_t(index)])
            return materialNames_[size_t(index)];
        const tinygltf::Material& source = model_.materials[size_t(index)];
        std::string name = source.name.empty() ? "material" + std::to_string(index) : source.name;
        // Two materials of the file under one name stay apart.
        if (std::find(materialNames_.begin(), materialNames_.end(), name) != materialNames_.end())
            name += "_" + std::to_string(index);
        materialNames_[size_t(index)] = name;
        materialResolved_[size_t(index)] = true;
        if (library->FindLibMaterial(name))
            return name;
        TGLLibMaterial* material = library->Materials()->Add();
        material->SetName(name);
        TGLMaterial& m = *material->Material();
        const std::vector<double>& factor = source.pbrMetallicRoughness.baseColorFactor;
        std::array<float, 4> colour{1, 1, 1, 1};
        for (size_t i = 0; i < 4 && i < factor.size(); ++i)
            if (std::isfinite(factor[i]))
                colour[i] = std::clamp(float(factor[i]), 0.0f, 1.0f);
        m.FrontProperties()->Diffuse()->SetColor(colour[0], colour[1], colour[2], colour[3]);
        m.FrontProperties()->Ambient()->SetColor(colour[0] * 0.2f, colour[1] * 0.2f, colour[2] * 0.2f, 1);
        if (source.alphaMode == "BLEND")
            m.SetBlendingMode(bmTransparency);
        else if (source.alphaMode == "MASK")
            m.SetBlendingMode(bmAlphaTest50);
        if (source.doubleSided)
            m.SetFaceCulling(fcNoCull);
        LoadBaseColorTexture(*material, source.pbrMetallicRoughness.baseColorTexture);
        return name;
    }

    void LoadBaseColorTexture(TGLLibMaterial& material, const tinygltf::TextureInfo& info)
    {
        if (info.index < 0)
            return;
        if (size_t(info.index) >= model_.textures.size())
            Refuse("a material names texture " + std::to_string(info.index) + ", which is not in the file");
        const int source = model_.textures[size_t(info.index)].source;
        if (source < 0)
            return;
        if (size_t(source) >= model_.images.size())
            Refuse("texture " + std::to_string(info.index) + " names image " + std::to_string(source) +
                   ", which is not in the file");
        const tinygltf::Image& image = model_.images[size_t(source)];
        TGLTexture* texture = material.Material()->Texture();
        const bool ignore = file_.Owner()->IgnoreMissingTextures();
        try {
            if (!image.uri.empty()) {
                // A texture lookup of the program finds the name as written; without one,
                // the name is taken beside the model, as the format means it.
                std::string name = DecodedUri(image.uri);
                TGLMaterialLibrary* library = file_.Owner()->MaterialLibrary();
                if (!library->OnTextureNeeded && (name.empty() || name[0] != '/'))
                    name = FolderOf(file_.ResourceName()) + name;
                texture->Image()->LoadFromFile(name);
            } else {
                const auto bytes = state_.EmbeddedImages.find(source);
                const std::string extension = PictureExtension(image);
                std::unique_ptr<TGraphic> graphic = CreateGraphicForPictureExtension(extension);
                if (bytes == state_.EmbeddedImages.end() || !graphic)
                    throw ETexture("image " + std::to_string(source) + " of the file is in a picture format (" +
                                   (image.mimeType.empty() ? extension : image.mimeType) + ") that cannot be read");
                TMemoryStream stream(bytes->second);
                graphic->LoadFromStream(stream);
                texture->Image()->Assign(graphic.get());
            }
        } catch (const ETexture&) {
            if (!ignore)
                throw;
            return;
        } catch (const EInvalidGraphic& e) {
            if (!ignore)
                throw ETexture(e.Message());
            return;
        }
        texture->SetDisabled(false);
        texture->SetTextureMode(tmModulate);
    }

    TGLGLTFVectorFile& file_;
    tinygltf::Model& model_;
    TParseState& state_;
    std::vector<std::string> materialNames_;
    std::vector<bool> materialResolved_;
    // The actor the file's skins and animations go into; none for other meshes.
    TGLActor* actor_;
    // Per node: its parent node, the bone it is and the mesh object it placed (-1 for none).
    std::vector<int> nodeParent_;
    std::vector<int> nodeBone_;
    std::vector<int> nodeMeshObject_;
    // The copies sparse accessors are read from.
    mutable std::deque<std::vector<uint8_t>> dense_;
};

} // namespace

std::unique_ptr<TDataFile> TGLGLTFVectorFile::CreateCopy(TPersistent* owner) const
{
    return std::make_unique<TGLGLTFVectorFile>(owner);
}

void TGLGLTFVectorFile::LoadFromStream(TStream& stream)
{
    const int64_t size = stream.Remaining();
    // The parser takes 32-bit sizes.
    if (size < 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max())
        Refuse("the file is too large");
    // Not zero-filled: the stream writes every byte.
    const std::unique_ptr<unsigned char[]> data(new unsigned char[static_cast<size_t>(size)]);
    unsigned char* const bytes = data.get();
    stream.ReadBuffer(bytes, size);

    tinygltf::Model model;
    TParseState state;
    state.Model = &model;
    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(KeepImageBytes, &state);
    parser.SetFsCallbacks({HookedFileExists, UnchangedPath, HookedReadWholeFile, NoWriteWholeFile, nullptr});
    std::string err, warn;
    const std::string folder = FolderOf(ResourceName());
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    // The JSON of a binary file is its first chunk; a header that does not fit is the
    // parser's to refuse.
    const unsigned char* json = bytes;
    uint64_t jsonSize = uint64_t(size);
    if (binary) {
        uint32_t chunkLength = 0;
        if (size >= 20)
            std::memcpy(&chunkLength, bytes + 12, 4);
        const uint64_t start = std::min<uint64_t>(uint64_t(size), 20);
        json = bytes + start;
        jsonSize = std::min<uint64_t>(chunkLength, uint64_t(size) - start);
    }
    if (NestsTooDeep(json, size_t(jsonSize)))
        Refuse("the JSON nests deeper than " + Str(MaxJsonDepth) + " levels");
    const bool parsed =
        binary ? parser.LoadBinaryFromMemory(&model, &err, &warn, bytes, unsigned(size), folder)
               : parser.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes),
                                            unsigned(size), folder);
    if (!parsed) {
        std::string message = !state.Fault.empty() ? state.Fault : err;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        Refuse(message.empty() ? std::string("not a glTF 2.0 file") : message);
    }
    TGLTFImport(*this, model, state).Run();
}

bool RegisterGLGLTFVectorFile()
{
    static const bool registered = [] {
        RegisterVectorFileFormat<TGLGLTFVectorFile>("gltf", "glTF 2.0 files");
        RegisterVectorFileFormat<TGLGLTFVectorFile>("glb", "glTF 2.0 binary files");
        return true;
    }();
    return registered;
}

} // namespace vornek
