/*
 * Builds a skeleton as a TModel of closed solids, standing on y = 0 with y up and its face towards
 * +z. BuildSkeleton sets the two materials, then has each Build function fill a TMeshBuilder with
 * tubes, ellipsoids and boxes and push the finished mesh to the model. The builder orders faces
 * counter-clockwise seen from outside. SpineZ ties spine, ribs, shoulder blades and pelvis to one
 * curve, so changing its table moves them together. Parts at the sides are built with s = 1 and s
 * = -1, which mirrors x.
 */
#include "SkeletonModel.h"

#include <algorithm>
#include <cmath>

#include "Base/VectorGeometry.h"
#include "Framework/SysUtils.h"

using namespace vornek;

namespace {

using V = TAffineVector;

// Positions in model.materials, which BuildSkeleton must fill in this order.
constexpr int Bone = 0;
constexpr int Shadow = 1;
constexpr float Pi = 3.14159265358979f;
// Smoothing masks: curved surfaces share one group, tube caps and box sides get their own.
constexpr uint32_t RoundGroup = 1;
constexpr uint32_t CapGroup = 2;

// Each row of a frame is one of its axes in world coordinates; Place relies on this.
const TAffineMatrix Upright = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

float Radians(float degrees) { return degrees * Pi / 180; }

// The frame turned about a world axis (0 = x, 1 = y, 2 = z) by degrees, right-handed.
TAffineMatrix Turn(const TAffineMatrix& axes, int axis, float degrees)
{
    const float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    // The other two axes in cyclic order make the turn right-handed: 90 degrees about z takes x to
    // y. Rows turn in world space, so in nested calls the inner turn comes first.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    TAffineMatrix out = axes;
    for (V& row : out) {
        const float a = row[i], b = row[j];
        row[i] = a * c - b * s;
        row[j] = a * s + b * c;
    }
    return out;
}

// A right-handed frame whose second axis points along dir.
TAffineMatrix FrameAlong(const V& dir)
{
    const V v = V3Normalize(dir);
    // The start direction must not be nearly parallel to v, or too little is left once the part
    // along v is removed; hence z when v leans to x.
    const V ref = std::fabs(v[0]) < 0.9f ? V{1, 0, 0} : V{0, 0, 1};
    const V u = V3Normalize(V3Combine(ref, v, -V3Dot(ref, v)));
    return {u, v, V3Cross(u, v)};
}

V Place(const V& centre, const TAffineMatrix& axes, float x, float y, float z)
{
    return V3Add(centre, V3Add(V3Scale(axes[0], x), V3Add(V3Scale(axes[1], y), V3Scale(axes[2], z))));
}

// Builds one mesh of closed solids; every solid has its own vertices.
class TMeshBuilder {
public:
    explicit TMeshBuilder(const std::string& name) { mesh_.name = name; }
    TModelMesh Finish() { return std::move(mesh_); }

    uint16_t Vertex(const V& p)
    {
        // Tested before the push, so the highest index handed out is 65534, which fits 16 bits.
        VORNEK_ASSERT_MSG(mesh_.vertices.size() < 65535, "Mesh has too many vertices");
        mesh_.vertices.push_back(p);
        return static_cast<uint16_t>(mesh_.vertices.size() - 1);
    }
    void Face(uint16_t a, uint16_t b, uint16_t c, int material, uint32_t smoothing)
    {
        mesh_.faces.push_back({a, b, c, material, smoothing});
    }

    // A tube through the points of path with a radius per point, closed by flat caps. Ring
    // frames are carried along the path so the tube does not twist.
    void Tube(const std::vector<V>& path, const std::vector<float>& radii, int segments, int material = Bone)
    {
        // path needs at least two distinct points, as one alone gives no direction, and radii at
        // least as many entries as path.
        const size_t n = path.size();
        std::vector<std::vector<uint16_t>> rings(n);
        std::vector<V> tangents(n);
        V normal{};
        for (size_t i = 0; i < n; ++i) {
            const V& before = path[i > 0 ? i - 1 : 0];
            const V& after = path[i + 1 < n ? i + 1 : n - 1];
            const V t = V3Normalize(V3Sub(after, before));
            tangents[i] = t;
            // Only the first ring picks its normal afresh. Later ones take the previous normal
            // less its part along t; calling FrameAlong each time could switch its reference axis
            // and twist the tube.
            normal = i == 0 ? FrameAlong(t)[0] : V3Normalize(V3Combine(normal, t, -V3Dot(normal, t)));
            const V binormal = V3Cross(t, normal);
            for (int j = 0; j < segments; ++j) {
                const float a = 2 * Pi * j / segments;
                const V offset = V3Combine2(normal, binormal, std::cos(a) * radii[i], std::sin(a) * radii[i]);
                rings[i].push_back(Vertex(V3Add(path[i], offset)));
            }
        }
        for (size_t i = 0; i + 1 < n; ++i)
            for (int j = 0; j < segments; ++j) {
                const int k = (j + 1) % segments;
                // normal, binormal and t are right-handed, so j runs counter-clockwise seen from
                // the path's far end and this corner order faces outward. k wraps to close the
                // ring.
                Face(rings[i][j], rings[i + 1][k], rings[i + 1][j], material, RoundGroup);
                Face(rings[i][j], rings[i][k], rings[i + 1][k], material, RoundGroup);
            }
        Cap(path[0], rings[0], false, material);
        Cap(path[n - 1], rings[n - 1], true, material);
    }

    // An ellipsoid with the given radii along the frame's axes, in latitude rings from the
    // second axis's positive pole.
    void Ellipsoid(const V& centre, const V& radii, int rings, int segments, int material = Bone,
                   const TAffineMatrix& axes = Upright)
    {
        const uint16_t top = Vertex(Place(centre, axes, 0, radii[1], 0));
        // rings counts bands from pole to pole, so rings - 1 circles lie between, and front() and
        // back() need rings to be at least 2. A Sphere gets 5 * 10 + 2 = 52 vertices and 100
        // faces.
        std::vector<std::vector<uint16_t>> ring(rings - 1);
        for (int r = 1; r < rings; ++r) {
            const float phi = Pi * r / rings;
            for (int j = 0; j < segments; ++j) {
                const float theta = 2 * Pi * j / segments;
                ring[r - 1].push_back(Vertex(Place(centre, axes, radii[0] * std::sin(phi) * std::cos(theta),
                                                   radii[1] * std::cos(phi),
                                                   radii[2] * std::sin(phi) * std::sin(theta))));
            }
        }
        const uint16_t bottom = Vertex(Place(centre, axes, 0, -radii[1], 0));
        for (int j = 0; j < segments; ++j) {
            const int k = (j + 1) % segments;
            Face(top, ring.front()[k], ring.front()[j], material, RoundGroup);
            for (size_t r = 0; r + 1 < ring.size(); ++r) {
                Face(ring[r][j], ring[r][k], ring[r + 1][k], material, RoundGroup);
                Face(ring[r][j], ring[r + 1][k], ring[r + 1][j], material, RoundGroup);
            }
            Face(bottom, ring.back()[j], ring.back()[k], material, RoundGroup);
        }
    }

    void Sphere(const V& centre, float radius, int material = Bone) { Ellipsoid(centre, {radius, radius, radius}, 6, 10, material); }

    // A box with the given half sizes along the frame's axes; each side is its own smoothing group.
    void Box(const V& centre, const V& half, const TAffineMatrix& axes = Upright, int material = Bone)
    {
        // Sides come in pairs for each axis, the even one on the positive side. Sides share no
        // corners, so a box takes 24 vertices and 12 faces.
        for (int side = 0; side < 6; ++side) {
            const int k = side / 2;
            const float out = side % 2 ? -1.0f : 1.0f;
            // u x v points out of the side, so the corners below run counter-clockwise seen from outside.
            int u = (k + 1) % 3, v = (k + 2) % 3;
            if (out < 0)
                std::swap(u, v);
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            uint16_t corner[4];
            for (int c = 0; c < 4; ++c) {
                V local{};
                local[k] = out * half[k];
                local[u] = su[c] * half[u];
                local[v] = sv[c] * half[v];
                corner[c] = Vertex(Place(centre, axes, local[0], local[1], local[2]));
            }
            // Gives 4, 8, 16, 32, 64 and 128 for the six sides, clear of RoundGroup and CapGroup.
            const uint32_t group = CapGroup << (side + 1);
            Face(corner[0], corner[1], corner[2], material, group);
            Face(corner[0], corner[2], corner[3], material, group);
        }
    }

private:
    void Cap(const V& centre, const std::vector<uint16_t>& ring, bool atEnd, int material)
    {
        // The rim is copied, not reused, so the flat cap shares no vertex with the rounded wall.
        // The start cap swaps a and b because it must face back along the path.
        const uint16_t middle = Vertex(centre);
        std::vector<uint16_t> edge;
        for (uint16_t v : ring)
            edge.push_back(Vertex(mesh_.vertices[v]));
        const size_t n = edge.size();
        for (size_t j = 0; j < n; ++j) {
            const uint16_t a = edge[j], b = edge[(j + 1) % n];
            if (atEnd)
                Face(middle, a, b, material, CapGroup);
            else
                Face(middle, b, a, material, CapGroup);
        }
    }

    TModelMesh mesh_;
};

// Depth of the spine's front-to-back curve at a height: forward at the waist and neck, back at the chest.
float SpineZ(float y)
{
    static const float points[][2] = {{90, -6.5f},  {101, -4.5f}, {108, -2.5f}, {115, -3.5f},
                                      {125, -6.0f}, {135, -5.0f}, {141, -3.0f}, {150, -1.5f}};
    const size_t count = sizeof points / sizeof points[0];
    // Rows are height and depth, and heights must rise. A height outside the table takes the depth
    // of the nearest end.
    if (y <= points[0][0])
        return points[0][1];
    for (size_t i = 1; i < count; ++i)
        if (y <= points[i][0]) {
            // The eased t is flat at each table row, so the pieces meet without a kink. For y =
            // 130 it is 0.5 between 125 and 135, giving -6 + 0.5 * 1 = -5.5.
            float t = (y - points[i - 1][0]) / (points[i][0] - points[i - 1][0]);
            t = t * t * (3 - 2 * t);
            return points[i - 1][1] + t * (points[i][1] - points[i - 1][1]);
        }
    return points[count - 1][1];
}

// Height of the centre of thoracic vertebra k, counted from the top.
float ThoracicY(int k) { return 138.5f - (k + 0.5f) * 23.0f / 12; }

void TeethArc(TMeshBuilder& b, const V& centre, float radius)
{
    // Ten teeth from -60 to 60 degrees, 120 / 9 = 13.3 apart; angle 0 is straight ahead on +z.
    for (int i = 0; i < 10; ++i) {
        const float angle = -60 + i * 120.0f / 9;
        const V at = V3Add(centre, V{radius * std::sin(Radians(angle)), 0, radius * std::cos(Radians(angle))});
        b.Box(at, {0.45f, 0.9f, 0.35f}, Turn(Upright, 1, -angle));
    }
}

void BuildSkull(TModel& model)
{
    TMeshBuilder skull("Skull");
    skull.Ellipsoid({0, 161, -1.8f}, {7.4f, 9, 9.8f}, 12, 20);
    skull.Ellipsoid({0, 153.5f, 4.3f}, {6.4f, 5.3f, 5.2f}, 8, 14);
    for (float s : {1.0f, -1.0f}) {
        skull.Ellipsoid({s * 5.2f, 154.5f, 5.8f}, {1.5f, 1.2f, 2.4f}, 5, 8);
        skull.Ellipsoid({s * 3.0f, 157.2f, 7.6f}, {2.2f, 1.9f, 1.3f}, 6, 10, Shadow);
    }
    // The dark parts are not holes but solids that poke out of the bone: this one reaches z =
    // 10.0, the face around it 4.3 + 5.2 = 9.5. Set further back, it would vanish inside.
    skull.Ellipsoid({0, 153.2f, 9.2f}, {1.1f, 1.7f, 0.8f}, 5, 8, Shadow);
    TeethArc(skull, {0, 149.3f, 4.5f}, 4.2f);
    model.meshes.push_back(skull.Finish());

    TMeshBuilder jaw("Jaw");
    jaw.Tube({{-6, 154, 0}, {-5.8f, 147.5f, 0.5f}, {-4.5f, 145.8f, 4.5f}, {-2, 145.2f, 7.3f}, {0, 145, 7.9f},
              {2, 145.2f, 7.3f}, {4.5f, 145.8f, 4.5f}, {5.8f, 147.5f, 0.5f}, {6, 154, 0}},
             {1.0f, 1.3f, 1.4f, 1.5f, 1.6f, 1.5f, 1.4f, 1.3f, 1.0f}, 8);
    TeethArc(jaw, {0, 146.9f, 4.0f}, 3.9f);
    model.meshes.push_back(jaw.Finish());
}

void BuildSpine(TModel& model)
{
    TMeshBuilder spine("Spine");
    struct Region {
        int count;
        float bottom, top, radius, process;
    };
    // Lumbar, thoracic and cervical vertebrae, bottom to top.
    const Region regions[] = {{5, 101, 115, 2.6f, 3.0f}, {12, 115.5f, 138.5f, 1.9f, 3.5f}, {7, 139, 148, 1.3f, 2.0f}};
    for (const Region& r : regions) {
        // The lumbar region gives 14 / 5 = 2.8 to each vertebra; the body takes 0.72 of that,
        // about 2.0, and the rest is the gap.
        const float spacing = (r.top - r.bottom) / r.count;
        const float height = spacing * 0.72f;
        for (int i = 0; i < r.count; ++i) {
            const float y = r.bottom + (i + 0.5f) * spacing;
            const float z = SpineZ(y);
            spine.Tube({{0, y - height / 2, z}, {0, y + height / 2, z}}, {r.radius, r.radius}, 8);
            // Spinous process pointing back and down, transverse processes to the sides.
            spine.Box({0, y - 0.3f * height, z - r.radius - r.process / 2 + 0.3f}, {0.35f, 0.35f * height, r.process / 2},
                      Turn(Upright, 0, -25));
            spine.Box({0, y, z - 0.4f * r.radius}, {r.radius + 1.6f, 0.3f * height, 0.4f});
        }
    }
    model.meshes.push_back(spine.Finish());
}

void BuildRibCage(TModel& model)
{
    TMeshBuilder ribs("RibCage");
    const float halfWidth[12] = {6.5f, 9, 11, 12.5f, 13.5f, 14.2f, 14.6f, 14.6f, 14.3f, 13.8f, 13, 12};
    V frontTop{}, frontBottom{};
    for (int k = 0; k < 12; ++k) {
        // k counts from the top while BuildSpine goes upwards, but both divide 115.5 to 138.5 by
        // twelve, so rib k sits level with its vertebra. Change the two together.
        const float y0 = ThoracicY(k);
        const float a = halfWidth[k];
        const float b = 5.5f + 4 * std::min(1.0f, k / 5.0f);
        const float droop = 3 + 0.5f * k;
        // Puts the back of the oval, cz - b, 1.5 behind the spine's curve at this height.
        const float cz = SpineZ(y0) + b - 1.5f;
        // True ribs reach the breastbone, false ribs stop short, floating ribs end at the side.
        const float end = k < 7 ? Pi - std::asin(2.2f / a) : k < 10 ? 0.78f * Pi : 0.55f * Pi;
        // phi is 0 at the back and Pi at the front. The rib starts where a * sin(phi) is 1.8,
        // beside the midline; min keeps asin within its domain for a narrower a.
        const float start = std::asin(std::min(1.0f, 1.8f / a));
        for (float s : {1.0f, -1.0f}) {
            std::vector<V> path;
            for (int i = 0; i < 7; ++i) {
                const float phi = start + (end - start) * i / 6;
                // (1 - cos) / 2 grows from 0 at the back to 1 at the front, so the rib sinks by up
                // to droop: 3 for k = 0, 6 for k = 6.
                path.push_back({s * a * std::sin(phi), y0 - droop * (1 - std::cos(phi)) / 2, cz - b * std::cos(phi)});
            }
            ribs.Tube(path, std::vector<float>(path.size(), 0.65f), 5);
            if (k == 0)
                frontTop = {0, path.back()[1], path.back()[2]};
            if (k == 6)
                frontBottom = {0, path.back()[1], path.back()[2]};
        }
    }
    const V sternumAxis = V3Sub(frontTop, frontBottom);
    // The axis has no x part, so FrameAlong's first axis is x itself and 1.6 is half the width
    // across. The extra 1 carries the bone past both rib ends.
    ribs.Box(V3Lerp(frontBottom, frontTop, 0.5f), {1.6f, V3Length(sternumAxis) / 2 + 1, 0.6f},
             FrameAlong(sternumAxis));
    for (float s : {1.0f, -1.0f}) {
        ribs.Tube({{s * 1.8f, frontTop[1] + 0.5f, frontTop[2]},
                   {s * 8, frontTop[1] + 1.5f, frontTop[2] - 1.5f},
                   {s * 15.5f, 141.5f, -1.0f}},
                  {0.8f, 0.8f, 0.8f}, 6);
        ribs.Ellipsoid({s * 9.5f, 130, SpineZ(130) - 3}, {4.5f, 6.5f, 0.7f}, 5, 10, Bone, Turn(Upright, 1, -s * 20));
    }
    model.meshes.push_back(ribs.Finish());
}

void BuildPelvis(TModel& model)
{
    TMeshBuilder pelvis("Pelvis");
    pelvis.Ellipsoid({0, 96, SpineZ(96) - 0.5f}, {3.5f, 5, 1.4f}, 6, 12, Bone, Turn(Upright, 0, -25));
    pelvis.Tube({{-9.5f, 95.5f, 0.5f}, {-7.5f, 91.5f, 4.5f}, {-4, 88.5f, 7.2f}, {0, 88, 7.8f}, {4, 88.5f, 7.2f},
                 {7.5f, 91.5f, 4.5f}, {9.5f, 95.5f, 0.5f}},
                std::vector<float>(7, 1.2f), 8);
    for (float s : {1.0f, -1.0f}) {
        // The hip bones' wings face forward and inward and flare out at the top.
        pelvis.Ellipsoid({s * 8.8f, 99.5f, -2.3f}, {5.5f, 5, 1}, 6, 12, Bone, Turn(Turn(Upright, 1, s * 45), 2, -s * 20));
        // Begins at a point of the front arch above, so the two tubes join; move both together.
        pelvis.Tube({{s * 4, 88.5f, 7.2f}, {s * 5.5f, 84.5f, 3.5f}, {s * 7, 84.5f, -0.5f}, {s * 9, 88.5f, -0.5f},
                     {s * 9.8f, 93, -1.5f}},
                    std::vector<float>(5, 1.3f), 8);
    }
    model.meshes.push_back(pelvis.Finish());
}

void BuildArm(TModel& model, float s, const char* side)
{
    TMeshBuilder arm(std::string("Arm") + side);
    arm.Sphere({s * 17, 139.5f, -1.8f}, 2.6f);
    // Heights are absolute and neighbouring parts overlap: this tube ends at 109.5, inside the
    // elbow ellipsoid's span of 106.6 to 109.8. Moving one part means moving the next.
    arm.Tube({{s * 17.8f, 137.5f, -1.8f}, {s * 18.8f, 123, -2.3f}, {s * 19.6f, 109.5f, -2.2f}}, {1.9f, 1.4f, 1.9f}, 10);
    arm.Ellipsoid({s * 19.7f, 108.2f, -2}, {2.9f, 1.6f, 1.8f}, 6, 10);
    arm.Tube({{s * 19.9f, 107.5f, -3.4f}, {s * 20.6f, 95, -1.8f}, {s * 21.3f, 83, -0.6f}}, {1.1f, 0.75f, 0.75f}, 6);
    arm.Tube({{s * 20.8f, 106.5f, -1}, {s * 21.6f, 95, 0.6f}, {s * 22.2f, 83, 1.4f}}, {0.8f, 0.75f, 1.1f}, 6);
    arm.Ellipsoid({s * 21.8f, 82, 0.5f}, {1.3f, 1.2f, 2.2f}, 5, 8);
    model.meshes.push_back(arm.Finish());

    // The hand hangs with the palm towards the thigh.
    TMeshBuilder hand(std::string("Hand") + side);
    hand.Box({s * 22.2f, 77.5f, 0.8f}, {0.9f, 3.5f, 2.5f});
    for (int i = 0; i < 4; ++i) {
        // length is half a finger, so a centre at 74 - length keeps each top at the palm's lower
        // edge, 77.5 - 3.5 = 74. The longest, i = 1, ends at 68.54.
        const float length = 2.8f - 0.35f * std::fabs(i - 1.2f);
        hand.Box({s * 22.2f, 74 - length, -1.1f + i * 1.25f}, {0.5f, length, 0.5f});
    }
    // The negative turn swings the lower end forward and brings the upper end to about z = 4.4 -
    // 2.4 * sin 27 = 3.3, the palm's front edge.
    hand.Box({s * 21.6f, 75.5f, 4.4f}, {0.6f, 2.4f, 0.6f}, Turn(Upright, 0, -27));
    model.meshes.push_back(hand.Finish());
}

void BuildLeg(TModel& model, float s, const char* side)
{
    TMeshBuilder leg(std::string("Leg") + side);
    leg.Sphere({s * 9.5f, 89.5f, 1}, 2.5f);
    leg.Tube({{s * 9.5f, 89.5f, 1}, {s * 13, 87.5f, 0.3f}}, {1.5f, 1.5f}, 8);
    leg.Ellipsoid({s * 13.3f, 87.8f, -0.3f}, {2, 2.6f, 2}, 6, 10);
    leg.Tube({{s * 12.8f, 86.5f, 0.2f}, {s * 11, 67, 1.4f}, {s * 8.8f, 50, 0.6f}}, {2.1f, 1.7f, 2.2f}, 10);
    leg.Ellipsoid({s * 8.8f, 48.2f, 0.3f}, {3.6f, 2.2f, 3.2f}, 6, 12);
    leg.Ellipsoid({s * 8.8f, 49, 4}, {1.9f, 2.3f, 0.9f}, 5, 10);
    leg.Ellipsoid({s * 8.6f, 45.3f, 0.4f}, {3.6f, 1.6f, 3}, 6, 12);
    leg.Tube({{s * 8.5f, 45, 0.6f}, {s * 8.3f, 26, 0.9f}, {s * 8.1f, 7.5f, 0.3f}}, {2.3f, 1.5f, 1.9f}, 10);
    leg.Ellipsoid({s * 6.9f, 6.8f, 0.4f}, {1.1f, 1.6f, 1.2f}, 5, 8);
    leg.Tube({{s * 11.4f, 44, -0.6f}, {s * 11.3f, 25, -0.7f}, {s * 11, 7.5f, -0.8f}}, {0.95f, 0.7f, 0.9f}, 6);
    leg.Ellipsoid({s * 11, 6.3f, -0.8f}, {1.1f, 1.7f, 1.2f}, 5, 8);
    leg.Ellipsoid({s * 8.6f, 5, 0.6f}, {2.4f, 1.6f, 2.8f}, 6, 10);
    model.meshes.push_back(leg.Finish());

    TMeshBuilder foot(std::string("Foot") + side);
    // The half height equals the centre's height, so the sole lies at y = 0.
    foot.Box({s * 8.6f, 2.4f, -2}, {2, 2.4f, 2.6f});
    foot.Box({s * 8.9f, 2.6f, 3.2f}, {2.8f, 1.6f, 2.6f}, Turn(Upright, 0, 12));
    for (int i = 0; i < 5; ++i) {
        const float x = s * (6.6f + i * 1.1f);
        const float width = i == 0 ? 0.65f : 0.45f;
        foot.Box({x, 1.2f, 7.8f - i * 0.3f}, {width, 0.55f, 2.4f});
        // Meets the piece behind it: for i = 0 that ends at 7.8 + 2.4 = 10.2 and this starts at
        // 11.4 - 1.2 = 10.2. Further out they overlap by 0.1 * i.
        foot.Box({x, 0.6f, 11.4f - i * 0.5f}, {width, 0.5f, 1.2f - i * 0.1f});
    }
    model.meshes.push_back(foot.Finish());
}

} // namespace

TModel BuildSkeleton()
{
    TModel model;
    model.materials = {
        {"Bone", {96, 90, 78}, {232, 225, 204}, {190, 188, 176}, 30, 60},
        {"BoneShadow", {18, 14, 12}, {58, 46, 38}, {40, 40, 40}, 10, 20},
    };
    BuildSkull(model);
    BuildSpine(model);
    BuildRibCage(model);
    BuildPelvis(model);
    // With the face towards +z and y up, +x is the figure's own left. Only positions and turns are
    // mirrored; the builder orders the faces afterwards, so neither side is inside out.
    for (float s : {1.0f, -1.0f}) {
        const char* side = s > 0 ? "L" : "R";
        BuildArm(model, s, side);
        BuildLeg(model, s, side);
    }
    return model;
}
