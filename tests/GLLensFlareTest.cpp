// The lens flare's tables and its link to a render point, and the render point's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GLLensFlare.h"

using namespace vornek;

namespace {

TEST(GLLensFlare, ResolutionSizesTheCircleAndRayTables)
{
    // Each resolution is set on the same flare in turn, so the tables have to shrink and grow
    // again. The ray tables hold 20 entries for each circle entry: a resolution of 5 gives 5 and
    // 100.
    struct Case {
        int value;
        int stored;
    };
    TGLLensFlare flare(nullptr);
    // Below 1 the tables would be empty.
    for (const Case& k : {Case{64, 64}, Case{5, 5}, Case{1, 1}, Case{0, 1}, Case{-3, 1}}) {
        SCOPED_TRACE(k.value);
        flare.SetResolution(k.value);
        EXPECT_EQ(flare.Resolution(), k.stored);
        // These size checks must stop the test on failure, because front() and back() on an empty
        // table further down would be undefined.
        ASSERT_EQ(flare.CircleSines().size(), static_cast<size_t>(k.stored));
        ASSERT_EQ(flare.CircleCosines().size(), static_cast<size_t>(k.stored));
        ASSERT_EQ(flare.RaySines().size(), static_cast<size_t>(20 * k.stored));
        ASSERT_EQ(flare.RayCosines().size(), static_cast<size_t>(20 * k.stored));
        // Both tables run from 0 to 360 degrees.
        EXPECT_FLOAT_EQ(flare.CircleCosines().front(), 1);
        EXPECT_NEAR(flare.RayCosines().back(), 1, 1e-4f);
        EXPECT_NEAR(flare.RaySines().back(), 0, 1e-3f);
        if (k.stored > 2) {
            EXPECT_NEAR(flare.CircleCosines().back(), 1, 1e-4f);
            // The divisor is the entry count less one, since the last entry itself stands at 360
            // degrees. For a resolution of 5 that gives 99 / 4 = 24, an angle of 360 * 24 / 99,
            // about 87.3 degrees.
            const size_t quarter = static_cast<size_t>(20 * k.stored - 1) / 4;
            const float angle = 2 * 3.14159265f * static_cast<float>(quarter) / static_cast<float>(20 * k.stored - 1);
            EXPECT_NEAR(flare.RaySines()[quarter], std::sin(angle), 1e-4f);
        }
    }
}

TEST(GLRenderPoint, CallsInOrderUnregistersTheFirstMatchAndReleasesLastFirst)
{
    std::vector<std::string> log;
    auto point = std::make_unique<TGLRenderPoint>(nullptr);
    const int a = 0, b = 0;
    // The callbacks keep a reference to the log but a copy of the name, which is gone when add
    // returns. The log is declared before the point, so it outlives the release calls.
    auto add = [&](const void* target, const std::string& name) {
        point->RegisterCallback(
            target, [&log, name](TObject*, TRenderContextInfo&) { log.push_back("render " + name); },
            [&log, name](TObject*) { log.push_back("release " + name); });
    };
    add(&a, "a1");
    add(&b, "b");
    add(&a, "a2");
    TRenderContextInfo rci{};
    point->BuildGeometry(rci);
    EXPECT_EQ(log, (std::vector<std::string>{"render a1", "render b", "render a2"}));

    log.clear();
    // The target was registered twice, and only its first entry, a1, goes. The exact log below
    // also shows that unregistering runs no release callback.
    point->UnregisterCallback(&a);
    EXPECT_EQ(point->CallbackCount(), 2);
    point->BuildGeometry(rci);
    EXPECT_EQ(log, (std::vector<std::string>{"render b", "render a2"}));

    log.clear();
    // Destruction releases what is still registered, in reverse order of registration, so a1 no
    // longer appears.
    point.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"release a2", "release b"}));
}

TEST(GLLensFlare, PreRenderPointLinkEndsFromEitherSide)
{
    enum class End { SetNone, PointDestroyed, FlareDestroyed, Replaced };
    for (End end : {End::SetNone, End::PointDestroyed, End::FlareDestroyed, End::Replaced}) {
        SCOPED_TRACE(static_cast<int>(end));
        auto point = std::make_unique<TGLRenderPoint>(nullptr);
        auto flare = std::make_unique<TGLLensFlare>(nullptr);
        flare->SetPreRenderPoint(point.get());
        ASSERT_EQ(flare->PreRenderPoint(), point.get());
        ASSERT_EQ(point->CallbackCount(), 1);
        switch (end) {
        case End::SetNone:
            flare->SetPreRenderPoint(nullptr);
            EXPECT_EQ(point->CallbackCount(), 0);
            EXPECT_EQ(flare->PreRenderPoint(), nullptr);
            break;
        case End::PointDestroyed:
            // The flare must forget a point that dies first, or it would keep a dangling pointer.
            point.reset();
            EXPECT_EQ(flare->PreRenderPoint(), nullptr);
            break;
        case End::FlareDestroyed:
            // The flare must take its callback back when it dies, or the point would later call
            // into a destroyed object.
            flare.reset();
            EXPECT_EQ(point->CallbackCount(), 0);
            break;
        case End::Replaced: {
            // This second point lives only in this block, so the link to it is cut before the
            // block ends.
            TGLRenderPoint other(nullptr);
            flare->SetPreRenderPoint(&other);
            EXPECT_EQ(point->CallbackCount(), 0);
            EXPECT_EQ(other.CallbackCount(), 1);
            flare->SetPreRenderPoint(nullptr);
            break;
        }
        }
    }
}

} // namespace
