/*
 * Runs the make-data tool and checks the picture and the 3DS model it writes. The suite set-up
 * runs the tool once into a temporary directory, whose path the tests share, and the tear-down
 * removes it. The floor test loads the bitmap through TBitmap and measures its pixels. The
 * skeleton test reads raw bytes, has Walk turn them into a tree of Chunk nodes, then looks chunks
 * up by tag and decodes their data with U16, U32 and F32. Those nodes point into the bytes read,
 * so the byte vector must outlive the tree.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileFormats/Const3DS.h"
#include "Framework/Graphics.h"

using namespace vornek;

namespace {

using Bytes = std::vector<uint8_t>;

// Folder of the running test binary, so the tool beside it is found whatever the working directory
// is.
std::string BinDir()
{
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. On
    // failure that length is -1, which gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    // "/build/tests/run" gives "/build/tests". With no slash the position is npos and substr keeps
    // the whole string.
    return exe.substr(0, exe.find_last_of('/'));
}

// A file that cannot be opened comes back as an empty vector, so callers check the size before
// they trust the content.
Bytes ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 3DS numbers are little-endian: the bytes 34 12 read as 0x1234. Working byte by byte also allows
// odd addresses, which occur after names of varying length.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
float F32(const uint8_t* p)
{
    const uint32_t v = U32(p);
    float f;
    // Copying the bits avoids an aliasing violation that reading the integer through a float
    // pointer would be.
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// One chunk of a 3DS file: its own data and the sub-chunks that follow it.
struct Chunk {
    uint16_t tag = 0;
    // Not owned: points into the file's bytes, just after the six-byte header.
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    std::vector<Chunk> children;

    // First direct child with the tag, or null; deeper levels are not searched.
    const Chunk* Find(uint16_t t) const
    {
        for (const Chunk& c : children)
            if (c.tag == t)
                return &c;
        return nullptr;
    }
    // Direct children with the tag, in file order. The pointers refer to elements of children, so
    // they hold only while that vector is left alone.
    std::vector<const Chunk*> All(uint16_t t) const
    {
        std::vector<const Chunk*> out;
        for (const Chunk& c : children)
            if (c.tag == t)
                out.push_back(&c);
        return out;
    }
};

// Own data ahead of the sub-chunks, for the chunks the generator nests; other chunks are leaves.
bool Lead(uint16_t tag, const uint8_t* body, size_t size, size_t& lead)
{
    switch (tag) {
    case M3DMAGIC: case MDATA: case MAT_ENTRY: case MAT_AMBIENT: case MAT_DIFFUSE: case MAT_SPECULAR:
    case MAT_SHININESS: case MAT_SHIN2PCT: case MAT_TRANSPARENCY: case N_TRI_OBJECT: case KFDATA:
    case OBJECT_NODE_TAG:
        lead = 0;
        return true;
    case NAMED_OBJECT:
        // The name and its zero come first. Without a zero inside the body this yields size + 1,
        // which Walk rejects as an overrun.
        lead = strnlen(reinterpret_cast<const char*>(body), size) + 1;
        return true;
    case FACE_ARRAY:
        // A 16-bit count and eight bytes per face: 10 faces make 82 bytes. A body too short for
        // the count gets size + 1, again so that Walk rejects it.
        lead = size >= 2 ? 2 + 8 * size_t(U16(body)) : size + 1;
        return true;
    default:
        return false;
    }
}

// Reads the chunk at p, checking that its sub-chunks fill it exactly.
::testing::AssertionResult Walk(const uint8_t* p, size_t available, Chunk& out)
{
    // A header is a 16-bit tag and a 32-bit size, six bytes. Fewer bytes left over after the last
    // sub-chunk fail here too, which is how stray padding is caught.
    if (available < 6)
        return ::testing::AssertionFailure() << "header runs past its parent";
    out.tag = U16(p);
    const uint32_t size = U32(p + 2);
    // The size includes the header, so less than 6 is impossible. Refusing it also keeps the
    // subtraction below from wrapping and guarantees that the parent's loop moves forward.
    if (size < 6 || size > available)
        return ::testing::AssertionFailure() << "chunk 0x" << std::hex << out.tag << " of size " << std::dec << size
                                             << " does not fit in " << available << " bytes";
    const uint8_t* body = p + 6;
    const size_t bodySize = size - 6;
    size_t lead = bodySize;
    // For a leaf the whole body is its own data, and the loop below does not run.
    if (!Lead(out.tag, body, bodySize, lead))
        lead = bodySize;
    if (lead > bodySize)
        return ::testing::AssertionFailure() << "data of chunk 0x" << std::hex << out.tag << " overruns it";
    out.data = body;
    out.dataSize = lead;
    size_t at = lead;
    while (at < bodySize) {
        Chunk child;
        const auto ok = Walk(body + at, bodySize - at, child);
        if (!ok)
            return ok;
        // The recursive call has already checked this size against the space left, so at can reach
        // bodySize but not pass it.
        at += U32(body + at + 2);
        out.children.push_back(std::move(child));
    }
    return ::testing::AssertionSuccess();
}

// Vertices at one position count as one; solids are the groups of faces joined by shared edges.
// Each solid must be closed (every edge met once in each direction) and enclose a positive
// volume, so its faces wind counter-clockwise seen from outside.
::testing::AssertionResult EverySolidClosedAndOutward(const std::vector<std::array<float, 3>>& v,
                                                      const std::vector<std::array<uint16_t, 3>>& tris)
{
    std::map<std::array<float, 3>, int> ids;
    std::vector<int> weld(v.size());
    // emplace keeps the first number given to a position, so positions A, B, A get 0, 1, 0. The
    // comparison is exact: corners that differ in the last bit stay apart.
    for (size_t i = 0; i < v.size(); ++i)
        weld[i] = ids.emplace(v[i], static_cast<int>(ids.size())).first->second;
    std::map<std::pair<int, int>, int> edges;
    std::vector<int> parent(ids.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = static_cast<int>(i);
    // Union-find lookup that shortens the path as it climbs, so later lookups stay quick.
    auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto& t : tris)
        for (int k = 0; k < 3; ++k) {
            const int a = weld[t[k]], b = weld[t[(k + 1) % 3]];
            // Edges are counted with their direction. In a closed, consistently wound surface the
            // neighbouring face runs along the same edge the other way.
            ++edges[{a, b}];
            parent[root(a)] = root(b);
        }
    for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        // The two counts must match but need not be 1, so solids that touch along an edge, with 2
        // each way, still pass.
        if (back == edges.end() || back->second != count)
            return ::testing::AssertionFailure() << "an edge is not met once each way: the surface is open or "
                                                    "winds inconsistently";
    }
    std::map<int, double> volume;
    for (const auto& t : tris) {
        const auto &p = v[t[0]], &q = v[t[1]], &r = v[t[2]];
        // Signed volume of the tetrahedron from the origin to the face. Corners (1,0,0), (0,1,0),
        // (0,0,1) give 1/6, and swapping two of them gives -1/6. Over a closed surface the sum
        // does not depend on where the origin lies, which is why the edge check comes first.
        volume[root(weld[t[0]])] += (p[0] * (q[1] * r[2] - q[2] * r[1]) - p[1] * (q[0] * r[2] - q[2] * r[0]) +
                                     p[2] * (q[0] * r[1] - q[1] * r[0])) / 6.0;
    }
    for (const auto& [solid, vol] : volume)
        if (vol <= 0)
            return ::testing::AssertionFailure() << "a solid of volume " << vol << " is inside out";
    return ::testing::AssertionSuccess();
}

std::string Text(const Chunk& c) { return std::string(reinterpret_cast<const char*>(c.data), strnlen(reinterpret_cast<const char*>(c.data), c.dataSize)); }

class MakeData : public ::testing::Test {
protected:
    static std::string dir;

    static void SetUpTestSuite()
    {
        // mkdtemp replaces the X's in this string itself, so pattern holds the real path
        // afterwards.
        std::string pattern = ::testing::TempDir() + "make-data-XXXXXX";
        dir = mkdtemp(pattern.data()) ? pattern : std::string();
        Run(dir + "/out");
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Returns the status from system, 0 when the tool succeeded. The quotes keep paths with spaces
    // in one piece.
    static int Run(const std::string& out)
    {
        const std::string tool = BinDir() + "/make-data";
        return std::system(("'" + tool + "' '" + out + "' > /dev/null").c_str());
    }
    static std::string File(const std::string& name) { return dir + "/out/" + name; }
};
std::string MakeData::dir;

} // namespace

TEST_F(MakeData, FloorPictureIsA24BitTextureThatTilesWithoutSeams)
{
    ASSERT_EQ(access(File("1.bmp").c_str(), R_OK), 0) << "make-data did not run; is it built next to the tests?";
    TBitmap floor;
    floor.LoadFromFile(File("1.bmp"));
    ASSERT_EQ(floor.Width(), 256);
    ASSERT_EQ(floor.Height(), 256);
    EXPECT_EQ(floor.PixelFormat(), pf24bit);

    // Mean difference between neighbouring columns (and rows), inside the picture and across its wrap.
    auto at = [&](int x, int y, int c) { return static_cast<int>(floor.ScanLine(y)[3 * x + c]); };
    // Doubles, because the sum of squares can reach about 1.3e10, beyond a 32-bit int.
    double inside = 0, acrossX = 0, acrossY = 0, sum = 0, sumSq = 0;
    for (int y = 0; y < 256; ++y)
        for (int c = 0; c < 3; ++c) {
            for (int x = 0; x + 1 < 256; ++x)
                inside += std::abs(at(x + 1, y, c) - at(x, y, c)) / 255.0;
            acrossX += std::abs(at(0, y, c) - at(255, y, c));
            acrossY += std::abs(at(y, 0, c) - at(y, 255, c));
            for (int x = 0; x < 256; ++x) {
                sum += at(x, y, c);
                sumSq += at(x, y, c) * at(x, y, c);
            }
        }
    inside /= 256 * 3;
    acrossX /= 256 * 3;
    acrossY /= 256 * 3;
    const double n = 256.0 * 256 * 3, mean = sum / n;
    // The usual step between neighbours is the yardstick: if it averages 4, the step across the
    // wrap may average up to 8.
    EXPECT_LE(acrossX, 2 * inside);
    EXPECT_LE(acrossY, 2 * inside);
    // Standard deviation, as the root of the mean square less the squared mean; a picture of one
    // flat colour gives 0.
    EXPECT_GT(std::sqrt(sumSq / n - mean * mean), 10.0) << "the picture has some pattern";
    EXPECT_GT(mean, 80.0);
    EXPECT_LT(mean, 200.0);
}

TEST_F(MakeData, SkeletonIsAWellFormedChunkTreeOfUprightClosedMeshes)
{
    const Bytes file = ReadFile(File("skelet.3DS"));
    ASSERT_GE(file.size(), 6u);
    Chunk root;
    ASSERT_TRUE(Walk(file.data(), file.size(), root));
    EXPECT_EQ(root.tag, M3DMAGIC);
    // Walk accepts a root smaller than the file, so bytes trailing after it are caught here.
    EXPECT_EQ(U32(file.data() + 2), file.size());
    ASSERT_NE(root.Find(M3D_VERSION), nullptr);
    ASSERT_NE(root.Find(KFDATA), nullptr);
    const Chunk* mdata = root.Find(MDATA);
    ASSERT_NE(mdata, nullptr);

    std::set<std::string> materials;
    for (const Chunk* entry : mdata->All(MAT_ENTRY)) {
        const Chunk* name = entry->Find(MAT_NAME);
        ASSERT_NE(name, nullptr);
        materials.insert(Text(*name));
        for (uint16_t colour : {MAT_AMBIENT, MAT_DIFFUSE, MAT_SPECULAR}) {
            const Chunk* c = entry->Find(colour);
            ASSERT_NE(c, nullptr);
            ASSERT_NE(c->Find(COLOR_24), nullptr);
            EXPECT_EQ(c->Find(COLOR_24)->dataSize, 3u);
        }
    }
    EXPECT_TRUE(materials.count("Bone"));

    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    size_t triangles = 0;
    std::set<std::string> names;
    for (const Chunk* object : mdata->All(NAMED_OBJECT)) {
        const std::string name = Text(*object);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "object names are unique";
        const Chunk* mesh = object->Find(N_TRI_OBJECT);
        ASSERT_NE(mesh, nullptr);
        const Chunk* points = mesh->Find(POINT_ARRAY);
        const Chunk* faces = mesh->Find(FACE_ARRAY);
        ASSERT_NE(points, nullptr);
        ASSERT_NE(faces, nullptr);
        ASSERT_NE(mesh->Find(MESH_MATRIX), nullptr);
        EXPECT_EQ(mesh->Find(MESH_MATRIX)->dataSize, 48u);
        const size_t nv = U16(points->data), nf = U16(faces->data);
        // A 16-bit count, then three 4-byte floats per vertex: 100 vertices take 1202 bytes.
        ASSERT_EQ(points->dataSize, 2 + 12 * nv);
        std::vector<std::array<float, 3>> v(nv);
        for (size_t i = 0; i < nv; ++i)
            for (int k = 0; k < 3; ++k) {
                v[i][k] = F32(points->data + 2 + 12 * i + 4 * k);
                low[k] = std::min(low[k], v[i][k]);
                high[k] = std::max(high[k], v[i][k]);
            }

        std::vector<std::array<uint16_t, 3>> tris(nf);
        for (size_t f = 0; f < nf; ++f) {
            const uint8_t* face = faces->data + 2 + 8 * f;
            tris[f] = {U16(face), U16(face + 2), U16(face + 4)};
            // Must stop the test on failure, since the mesh check below indexes the vertices
            // without bounds checks.
            ASSERT_TRUE(tris[f][0] < nv && tris[f][1] < nv && tris[f][2] < nv) << "face " << f;
        }
        EXPECT_TRUE(EverySolidClosedAndOutward(v, tris));
        triangles += nf;
        if (name.rfind("Foot", 0) == 0) {
            float back = 0, front = 0;
            for (const auto& p : v) {
                back = std::min(back, p[2]);
                front = std::max(front, p[2]);
            }
            // back is zero or negative, so with the heel at -8 the toes must reach past 16.
            EXPECT_GT(front, -2 * back) << "toes point to +z";
        }

        std::vector<int> used(nf, 0);
        for (const Chunk* group : faces->All(MSH_MAT_GROUP)) {
            const std::string material = Text(*group);
            EXPECT_TRUE(materials.count(material)) << material;
            // The list follows the name and its zero. For "Bone" it starts at byte 5, and with 3
            // faces the group is 5 + 2 + 6 = 13 bytes.
            const uint8_t* list = group->data + material.size() + 1;
            const size_t count = U16(list);
            ASSERT_EQ(group->dataSize, material.size() + 1 + 2 + 2 * count);
            for (size_t i = 0; i < count; ++i) {
                const uint16_t f = U16(list + 2 + 2 * i);
                ASSERT_LT(f, nf);
                ++used[f];
            }
        }
        // Counting the entries equal to 1 catches both a face left out and a face listed twice.
        EXPECT_EQ(std::count(used.begin(), used.end(), 1), static_cast<long>(nf)) << "every face in one group";
        const Chunk* smoothing = faces->Find(SMOOTH_GROUP);
        ASSERT_NE(smoothing, nullptr);
        EXPECT_EQ(smoothing->dataSize, 4 * nf);
    }
    EXPECT_GE(names.size(), 10u);
    EXPECT_GE(triangles, 2000u);
    EXPECT_LE(triangles, 12000u);

    // Standing on y = 0 with y up, about 170 units tall, left and right alike.
    EXPECT_NEAR(low[1], 0, 0.5);
    EXPECT_NEAR(high[1], 170, 10);
    EXPECT_NEAR(low[0] + high[0], 0, 0.5);
    EXPECT_GT(high[1] - low[1], 3 * (high[0] - low[0]));
    EXPECT_GT(high[1] - low[1], 5 * (high[2] - low[2]));
}

TEST_F(MakeData, WritesTheSameBytesEveryRun)
{
    ASSERT_EQ(Run(dir + "/again"), 0);
    for (const char* name : {"1.bmp", "skelet.3DS"}) {
        SCOPED_TRACE(name);
        const Bytes first = ReadFile(File(name));
        // Two missing files would both read as empty and compare equal.
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(ReadFile(dir + "/again/" + name), first);
    }
}
