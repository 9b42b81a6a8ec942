/*
 * Pins a shared-state pseudo-random generator to exact values. Each test writes a seed into the
 * global RandomState, draws through RandomReal or RandomInt, and checks the results, in two tests
 * also the state left behind. Both functions step the same state once per draw, so the number of
 * earlier draws decides every later value.
 */
#include "Base/RandomGenerator.h"

#include <gtest/gtest.h>

using namespace vornek;

namespace {

// Saves and restores the shared state so the tests leave no trace for others.
class RandomGenerator : public ::testing::Test {
protected:
    void SetUp() override { saved_ = RandomState; }
    void TearDown() override { RandomState = saved_; }

private:
    std::uint32_t saved_ = 0;
};

// Expected values worked out from state := state * 134775813 + 1 (mod 2^32):
//   0 -> 1 -> 134775814 -> 3698175007;  0xFFFFFFFF -> 4160191484;  12345 -> 1655067934.
TEST_F(RandomGenerator, RealDrawsFollowTheRecurrenceFromAKnownSeed) {
    RandomState = 0;
    EXPECT_EQ(RandomReal(), 1.0 / 4294967296.0);
    EXPECT_EQ(RandomState, 1u);
    EXPECT_EQ(RandomReal(), 134775814.0 / 4294967296.0);
    EXPECT_EQ(RandomReal(), 3698175007.0 / 4294967296.0);
    EXPECT_EQ(RandomState, 3698175007u);
}

TEST_F(RandomGenerator, IntDrawsAreTheHighHalfOfStateTimesRange) {
    struct Case {
        std::uint32_t seed;
        int range;
        int expected;  // floor(nextState * range / 2^32)
        std::uint32_t nextState;
    };
    // For seed 12345 and range 6000 the next state is 1655067934; multiplied by 6000 and divided
    // by 2^32 that is 2312.1, so the draw is 2312.
    const Case cases[] = {
        {0, 6000, 0, 1},                          // 1 * 6000 < 2^32
        {0xFFFFFFFFu, 6000, 5811, 4160191484u},   // wraps modulo 2^32
        {12345, 6000, 2312, 1655067934u},
        {12345, 1, 0, 1655067934u},
        {0xFFFFFFFFu, 0, 0, 4160191484u},         // empty range: 0, the state still advances
    };
    for (const Case& c : cases) {
        RandomState = c.seed;
        EXPECT_EQ(RandomInt(c.range), c.expected) << "seed " << c.seed << " range " << c.range;
        EXPECT_EQ(RandomState, c.nextState) << "seed " << c.seed;
    }
}

TEST_F(RandomGenerator, DrawsStayInTheirRangesAndReplayFromTheSameSeed) {
    RandomState = 777;
    int first[50];
    for (int& v : first) {
        v = RandomInt(10);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 10);
        const double r = RandomReal();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    RandomState = 777;
    for (int v : first) {
        EXPECT_EQ(RandomInt(10), v);
        // The value is discarded, but the call must stay: it advances the state, and without it
        // this pass would fall out of step with the first.
        RandomReal();
    }
}

}  // namespace
