/*
 * Checks how TGLSelectionNames turns scene objects into numbers and turns GL-style hit records
 * back into a sorted pick list. NameOf hands out the numbers, so it has to run for an object
 * before ReadHits can find it. The second test feeds hand-written records through ReadHits and
 * compares the whole list in order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "GLScene.h"
#include "GLSelection.h"

using namespace vornek;

namespace {

TEST(SelectionNames, NamesCountFromOneAndLeadBackToTheirObjects)
{
    TGLSceneObject a(nullptr), b(nullptr);
    TGLSelectionNames names;
    EXPECT_EQ(names.NameOf(&a), 1u);
    EXPECT_EQ(names.NameOf(&b), 2u);
    EXPECT_EQ(names.NameOf(&a), 1u);
    EXPECT_EQ(names.ObjectOf(1), &a);
    EXPECT_EQ(names.ObjectOf(2), &b);
    // 0 and 3 lie just outside the numbers given so far, 1 and 2, and answer null.
    EXPECT_EQ(names.ObjectOf(0), nullptr);
    EXPECT_EQ(names.ObjectOf(3), nullptr);
}

TEST(SelectionNames, HitRecordsBecomePickRecordsNearestFirst)
{
    TGLSceneObject a(nullptr), b(nullptr), c(nullptr);
    TGLSelectionNames names;
    const uint32_t na = names.NameOf(&a), nb = names.NameOf(&b), nc = names.NameOf(&c);
    constexpr uint32_t Far = 0xFFFFFFFFu, Mid = 0x80000000u, Near = 0x10000000u;
    using Objects = std::vector<TGLBaseSceneObject*>;
    struct Expected {
        TGLBaseSceneObject* object;
        Objects subObjects;
        uint32_t nearest, farthest;
    };
    struct Case {
        const char* name;
        // A record is its name count, nearest depth, farthest depth, then that many names, the
        // object before its sub-objects. {2, Mid, Mid, na, 99} holds two names, and as 99 was not
        // handed out, just a is left.
        std::vector<uint32_t> hits;
        int count;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {"sorted by the nearest depth, ties in record order",
         {1, Mid, Far, na, 1, Near, Mid, nb, 1, Mid, Mid, nc},
         3,
         {{&b, {}, Near, Mid}, {&a, {}, Mid, Far}, {&c, {}, Mid, Mid}}},
        {"proxied sub-objects follow their proxy", {3, Mid, Far, na, nb, nc}, 1, {{&a, {&b, &c}, Mid, Far}}},
        {"one name path's hits merge", {1, Mid, Mid, na, 2, Near, Mid, na, nb, 1, Near, Far, na},
         3,
         {{&a, {}, Near, Far}, {&a, {&b}, Near, Mid}}},
        {"hits outside every object and unknown names are left out",
         {1, Near, Near, 0, 0, Near, Near, 2, Mid, Mid, na, 99, 1, Near, Near, 42},
         4,
         {{&a, {}, Mid, Mid}}},
        {"a record cut short ends the list", {1, Near, Mid, nb, 5, Near, Near, na}, 2, {{&b, {}, Near, Mid}}},
        {"records past the count are not read", {1, Near, Mid, nb, 1, Near, Near, na}, 1, {{&b, {}, Near, Mid}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const TGLPickList picked = names.ReadHits(k.hits.data(), k.hits.size(), k.count);
        // Stops on a wrong length, because the loop indexes expected by the size of picked.
        ASSERT_EQ(picked.size(), k.expected.size());
        for (size_t i = 0; i < picked.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(picked[i].Object, k.expected[i].object);
            EXPECT_EQ(picked[i].SubObjects, k.expected[i].subObjects);
            // Depths arrive as 32-bit integers and are scaled to 0..1: Far becomes 1, Mid about
            // 0.5.
            EXPECT_FLOAT_EQ(picked[i].NearDepth, static_cast<float>(k.expected[i].nearest / 4294967295.0));
            EXPECT_FLOAT_EQ(picked[i].FarDepth, static_cast<float>(k.expected[i].farthest / 4294967295.0));
        }
    }
}

} // namespace
