#include "FileFormats/FileOBJ.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

#include <fast_float/fast_float.h>

#include "GLVectorFileObjects.h"

namespace vornek {

namespace {

constexpr int64_t MaxIndex = std::numeric_limits<int32_t>::max();
// Files below this size are parsed on the calling thread; larger ones get one block of
// lines per this many bytes, up to the thread count.
constexpr size_t BytesPerBlock = size_t(1) << 20;

// A fault met while parsing a block, at a line counted from the block's start.
struct TParseError {
    size_t Line = 0;
    std::string What;
};

// Which list a corner index points into.
enum TComponent : uint8_t { cVertex, cTexCoord, cNormal };

const char* const ComponentNames[] = {"vertex", "texture coordinate", "normal"};

void AddOnce(std::vector<std::string>& list, const std::string& item)
{
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// What one block of lines gives: the model's lists with indices still local to the block
// where the file wrote them relative (negative), and the corners that need the block's
// counts added once the blocks before it are known.
struct TBlock {
    TOBJModel Part;
    struct TRelative {
        size_t Corner;
        TComponent Component;
    };
    std::vector<TRelative> Relative;
    size_t Lines = 0;
    bool Failed = false;
    TParseError Error;
    // Any other failure (out of memory), raised again on the calling thread.
    std::exception_ptr Other;
};

// Parses the lines of [begin, end) into a block. Stops at the first fault.
class TBlockParser {
public:
    TBlockParser(const char* begin, const char* end, TBlock& block) : p_(begin), end_(end), block_(block) {}

    void Run()
    {
        try {
            while (p_ < end_) {
                const char* eol = static_cast<const char*>(std::memchr(p_, '\n', size_t(end_ - p_)));
                if (!eol)
                    eol = end_;
                ++block_.Lines;
                ParseLine(p_, eol);
                p_ = eol + 1;
            }
        } catch (const TParseError& e) {
            block_.Failed = true;
            block_.Error = e;
            block_.Error.Line = block_.Lines;
        } catch (...) {
            block_.Other = std::current_exception();
        }
    }

private:
    [[noreturn]] static void Fail(std::string what) { throw TParseError{0, std::move(what)}; }

    static std::string Token(const char* s, const char* e)
    {
        const char* t = s;
        while (t < e && !IsSpace(*t))
            ++t;
        // Long garbage is cut so that the message stays readable.
        return std::string(s, std::min<size_t>(size_t(t - s), 32));
    }

    static const char* SkipSpaces(const char* s, const char* e)
    {
        while (s < e && IsSpace(*s))
            ++s;
        return s;
    }

    // The rest of the line without surrounding blanks and without a trailing comment; a
    // '#' inside a word ("Box#1") belongs to the name.
    static std::string Rest(const char* s, const char* e)
    {
        s = SkipSpaces(s, e);
        for (const char* c = s; c < e; ++c)
            if (*c == '#' && (c == s || IsSpace(c[-1]))) {
                e = c;
                break;
            }
        while (e > s && IsSpace(e[-1]))
            --e;
        return std::string(s, e);
    }

    // Reads the number at s into value; false when the line has no more numbers.
    static bool Number(const char*& s, const char* e, float& value)
    {
        s = SkipSpaces(s, e);
        if (s == e || *s == '#')
            return false;
        const char* start = s;
        if (*s == '+')
            ++s;
        const fast_float::from_chars_result r = fast_float::from_chars(s, e, value);
        if (r.ec != std::errc())
            Fail("malformed number '" + Token(start, e) + "'");
        if (!std::isfinite(value))
            Fail("number out of range '" + Token(start, e) + "'");
        s = r.ptr;
        // A misplaced exponent sign ("3.1+e2", seen in files in use) ends the number where
        // other readers end it too; letters or other characters are a fault.
        while (s < e && !IsSpace(*s)) {
            if (!std::strchr("0123456789+-.eE", *s))
                Fail("malformed number '" + Token(start, e) + "'");
            ++s;
        }
        return true;
    }

    // Appends count numbers of the line to list; those after the first required ones may
    // be missing and are then 0.
    static void Numbers(const char* s, const char* e, std::vector<float>& list, int count, int required,
                        const char* what)
    {
        for (int i = 0; i < count; ++i) {
            float value = 0;
            if (!Number(s, e, value) && i < required)
                Fail(std::string(what) + " needs " + std::to_string(required) + " numbers");
            list.push_back(value);
        }
    }

    // The index at s up to the next '/' or blank, as the file wrote it (1-based, or
    // negative for relative).
    static int64_t Index(const char*& s, const char* e)
    {
        const char* start = s;
        const bool negative = s < e && *s == '-';
        if (negative)
            ++s;
        int64_t value = 0;
        const char* digits = s;
        while (s < e && *s >= '0' && *s <= '9') {
            value = value * 10 + (*s - '0');
            if (value > MaxIndex)
                Fail("index out of range '" + Token(start, e) + "'");
            ++s;
        }
        if (s == digits || (s < e && *s != '/' && !IsSpace(*s)))
            Fail("malformed index '" + Token(start, e) + "'");
        if (value == 0)
            Fail("index 0 (indices start at 1)");
        return negative ? -value : value;
    }

    // Stores the index written for a component of the newest corner, local to the block.
    void StoreIndex(int64_t written, TComponent component, int32_t& slot)
    {
        if (written > 0) {
            slot = int32_t(written - 1);
            return;
        }
        const size_t local = component == cVertex     ? block_.Part.PositionCount()
                             : component == cTexCoord ? block_.Part.TexCoordCount()
                                                      : block_.Part.NormalCount();
        // Both fit 32 bits: local counts are kept below MaxIndex, written is at least -MaxIndex.
        slot = int32_t(int64_t(local) + written);
        block_.Relative.push_back({block_.Part.Corners.size() - 1, component});
    }

    void Face(const char* s, const char* e)
    {
        TOBJModel& m = block_.Part;
        const size_t first = m.Corners.size();
        for (;;) {
            s = SkipSpaces(s, e);
            if (s == e || *s == '#')
                break;
            m.Corners.emplace_back();
            TOBJCorner& c = m.Corners.back();
            StoreIndex(Index(s, e), cVertex, c.Vertex);
            if (s < e && *s == '/') {
                ++s;
                if (s < e && *s != '/')
                    StoreIndex(Index(s, e), cTexCoord, m.Corners.back().TexCoord);
                if (s < e && *s == '/') {
                    ++s;
                    StoreIndex(Index(s, e), cNormal, m.Corners.back().Normal);
                }
            }
            if (s < e && !IsSpace(*s))
                Fail("malformed face corner '" + Token(s, e) + "'");
        }
        if (m.Corners.size() - first < 3) {
            // Nothing to draw; the indices were still checked for their form.
            while (!block_.Relative.empty() && block_.Relative.back().Corner >= first)
                block_.Relative.pop_back();
            m.Corners.resize(first);
            AddOnce(m.Ignored, "faces with fewer than three corners");
            return;
        }
        m.Polygons.push_back({first, block_.Lines});
    }

    void ParseLine(const char* s, const char* e)
    {
        s = SkipSpaces(s, e);
        const char* k = s;
        while (s < e && !IsSpace(*s))
            ++s;
        const size_t n = size_t(s - k);
        const auto is = [&](const char* keyword) { return n == std::strlen(keyword) && std::memcmp(k, keyword, n) == 0; };
        TOBJModel& m = block_.Part;
        if (n == 0 || *k == '#')
            return;
        if (is("v")) {
            Numbers(s, e, m.Positions, 3, 3, "vertex");
            if (m.PositionCount() >= size_t(MaxIndex))
                Fail("too many vertices");
        } else if (is("vt")) {
            Numbers(s, e, m.TexCoords, 2, 1, "texture coordinate");
            if (m.TexCoordCount() >= size_t(MaxIndex))
                Fail("too many texture coordinates");
        } else if (is("vn")) {
            Numbers(s, e, m.Normals, 3, 3, "normal");
            if (m.NormalCount() >= size_t(MaxIndex))
                Fail("too many normals");
        } else if (is("f")) {
            Face(s, e);
        } else if (is("o") || is("g")) {
            m.Changes.push_back({TOBJStateChange::kGroup, m.Polygons.size(), Rest(s, e)});
        } else if (is("usemtl")) {
            m.Changes.push_back({TOBJStateChange::kMaterial, m.Polygons.size(), Rest(s, e)});
        } else if (is("mtllib")) {
            const std::string names = Rest(s, e);
            for (size_t i = 0; i < names.size();) {
                size_t j = i;
                while (j < names.size() && !IsSpace(names[j]))
                    ++j;
                if (j > i)
                    AddOnce(m.MaterialLibraries, names.substr(i, j - i));
                i = j + 1;
            }
        } else if (is("s") || is("mg")) {
            // Smoothing and merging groups: normals come from the file or are made flat.
        } else if (is("p")) {
            AddOnce(m.Ignored, "points");
        } else if (is("l")) {
            AddOnce(m.Ignored, "lines");
        } else if (is("vp") || is("cstype") || is("deg") || is("bmat") || is("step") || is("curv") ||
                   is("curv2") || is("surf") || is("parm") || is("trim") || is("hole") || is("scrv") ||
                   is("sp") || is("end") || is("con")) {
            AddOnce(m.Ignored, "free-form curves and surfaces");
        } else {
            AddOnce(m.Ignored, "'" + Token(k, e) + "' statements");
        }
    }

    const char* p_;
    const char* end_;
    TBlock& block_;
};

// The line of corner c, for a message.
size_t LineOfCorner(const TOBJModel& m, size_t c)
{
    const auto it = std::upper_bound(m.Polygons.begin(), m.Polygons.end(), c,
                                     [](size_t corner, const TOBJPolygon& p) { return corner < p.First; });
    return it == m.Polygons.begin() ? 0 : std::prev(it)->Line;
}

[[noreturn]] void RaiseAt(size_t line, const std::string& what)
{
    throw EInvalidVectorFile("line " + std::to_string(line) + ": " + what);
}

[[noreturn]] void RaiseOutOfRange(const TOBJModel& m, size_t corner, TComponent component, int64_t index, size_t count)
{
    RaiseAt(LineOfCorner(m, corner), std::string("face refers to ") + ComponentNames[component] + " " +
                                         std::to_string(index + 1) + " of " + std::to_string(count));
}

// Turns the block's relative indices, now copied to m from cornerBase on, into absolute
// ones: base holds how many positions, texture coordinates and normals came before it.
void ResolveRelative(TOBJModel& m, const TBlock& b, size_t cornerBase, const std::array<int64_t, 3>& base)
{
    for (const TBlock::TRelative& r : b.Relative) {
        TOBJCorner& c = m.Corners[cornerBase + r.Corner];
        int32_t& slot = r.Component == cVertex ? c.Vertex : r.Component == cTexCoord ? c.TexCoord : c.Normal;
        const int64_t resolved = base[r.Component] + slot;
        // Below 0 it would read as "none"; the range check could not tell it then.
        if (resolved < 0)
            RaiseAt(LineOfCorner(m, cornerBase + r.Corner),
                    std::string("face refers to a ") + ComponentNames[r.Component] + " before the first");
        slot = int32_t(resolved);
    }
}

template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

// Joins the blocks in file order into one model, resolving relative indices and checking
// every index against the whole file's lists.
TOBJModel Merge(std::vector<TBlock>& blocks)
{
    size_t lines = 0;
    for (TBlock& b : blocks) {
        if (b.Other)
            std::rethrow_exception(b.Other);
        if (b.Failed)
            RaiseAt(lines + b.Error.Line, b.Error.What);
        lines += b.Lines;
    }
    if (blocks.size() == 1) {
        TOBJModel& only = blocks[0].Part;
        ResolveRelative(only, blocks[0], 0, {0, 0, 0});
        return std::move(only);
    }
    TOBJModel m;
    size_t positions = 0, texCoords = 0, normals = 0, corners = 0, polygons = 0;
    for (const TBlock& b : blocks) {
        positions += b.Part.Positions.size();
        texCoords += b.Part.TexCoords.size();
        normals += b.Part.Normals.size();
        corners += b.Part.Corners.size();
        polygons += b.Part.Polygons.size();
    }
    if (positions / 3 > size_t(MaxIndex) || texCoords / 2 > size_t(MaxIndex) || normals / 3 > size_t(MaxIndex))
        RaiseAt(lines, "too many vertices for 32-bit indices");
    m.Positions.reserve(positions);
    m.TexCoords.reserve(texCoords);
    m.Normals.reserve(normals);
    m.Corners.reserve(corners);
    m.Polygons.reserve(polygons);
    size_t line = 0;
    for (TBlock& b : blocks) {
        const size_t cornerBase = m.Corners.size();
        const size_t polygonBase = m.Polygons.size();
        const std::array<int64_t, 3> base{int64_t(m.PositionCount()), int64_t(m.TexCoordCount()),
                                          int64_t(m.NormalCount())};
        Append(m.Positions, b.Part.Positions);
        Append(m.TexCoords, b.Part.TexCoords);
        Append(m.Normals, b.Part.Normals);
        Append(m.Corners, b.Part.Corners);
        for (const TOBJPolygon& p : b.Part.Polygons)
            m.Polygons.push_back({p.First + cornerBase, p.Line + line});
        for (TOBJStateChange& c : b.Part.Changes) {
            c.Polygon += polygonBase;
            m.Changes.push_back(std::move(c));
        }
        ResolveRelative(m, b, cornerBase, base);
        for (const std::string& name : b.Part.MaterialLibraries)
            AddOnce(m.MaterialLibraries, name);
        for (const std::string& feature : b.Part.Ignored)
            AddOnce(m.Ignored, feature);
        line += b.Lines;
        b.Part = TOBJModel();
    }
    return m;
}

// Refuses the first corner (in file order) whose index lies outside the file's lists.
void CheckIndices(const TOBJModel& m)
{
    const int64_t nv = int64_t(m.PositionCount()), nt = int64_t(m.TexCoordCount()), nn = int64_t(m.NormalCount());
    for (size_t i = 0; i < m.Corners.size(); ++i) {
        const TOBJCorner& c = m.Corners[i];
        if (c.Vertex < 0 || c.Vertex >= nv)
            RaiseOutOfRange(m, i, cVertex, c.Vertex, size_t(nv));
        if (c.TexCoord >= nt || c.TexCoord < -1)
            RaiseOutOfRange(m, i, cTexCoord, c.TexCoord, size_t(nt));
        if (c.Normal >= nn || c.Normal < -1)
            RaiseOutOfRange(m, i, cNormal, c.Normal, size_t(nn));
    }
}

} // namespace

TOBJModel ParseOBJ(const char* data, size_t size, unsigned threads)
{
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const size_t count = std::max<size_t>(1, std::min<size_t>(threads, size / BytesPerBlock));
    // Block boundaries fall after a line end, so that no line is split.
    std::vector<const char*> bounds{data};
    for (size_t i = 1; i < count; ++i) {
        const char* at = std::max(bounds.back(), data + size * i / count);
        const void* eol = std::memchr(at, '\n', size_t(data + size - at));
        if (!eol)
            break;
        bounds.push_back(static_cast<const char*>(eol) + 1);
    }
    bounds.push_back(data + size);
    std::vector<TBlock> blocks(bounds.size() - 1);
    std::vector<std::thread> workers;
    // The calling thread takes the first block itself.
    for (size_t i = 1; i < blocks.size(); ++i)
        workers.emplace_back([&, i] { TBlockParser(bounds[i], bounds[i + 1], blocks[i]).Run(); });
    TBlockParser(bounds[0], bounds[1], blocks[0]).Run();
    for (std::thread& w : workers)
        w.join();
    TOBJModel m = Merge(blocks);
    CheckIndices(m);
    return m;
}

} // namespace vornek
