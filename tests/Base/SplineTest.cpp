/*
 * Checks a natural cubic spline through four-component points, where knot i lies at parameter i.
 * The tests compare values and derivatives with hand-worked numbers and finite differences, then
 * check arc length, its inverse and equal-length sampling against a fine polyline. The last test
 * covers empty, single and coincident points, where there is no curve to measure.
 */
#include "Base/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vornek;

namespace {

double Distance(const TVector& a, const TVector& b)
{
    // Each component is widened to double before the subtraction, so the short chords of a fine
    // polyline are not rounded again in float.
    double s = 0;
    for (size_t k = 0; k < 4; ++k)
        s += (static_cast<double>(a[k]) - b[k]) * (static_cast<double>(a[k]) - b[k]);
    return std::sqrt(s);
}

// All four components vary, so the runs with fewer components show that the unused ones really
// come out as zero.
const std::vector<TVector> wavyPoints{{0, 0, 0, 1}, {1, 2, -1, 0}, {3, 1, 0, 2}, {4, -1, 2, 1}, {6, 0, 1, 0}};

class SplineComponents : public ::testing::TestWithParam<int> { };

TEST_P(SplineComponents, PassesThroughKnotsWithNaturalEndsAndZeroUnusedComponents)
{
    const int components = GetParam();
    const TCubicSpline spline(wavyPoints, components);
    for (size_t i = 0; i < wavyPoints.size(); ++i) {
        const TVector v = spline.Value(static_cast<double>(i));
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(v[k], static_cast<int>(k) < components ? wavyPoints[i][k] : 0.0f, 1e-6f) << i << "," << k;
    }
    for (double t : {0.0, spline.MaxParameter()}) {
        const TVector m = spline.SecondDerivative(t);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(m[k], 0, 1e-6);
    }
    // Continuity of the slope and curvature across an inner knot.
    const double eps = 1e-6;
    // The two samples lie only 2e-6 apart on either side of knot 2, so a smooth curve changes far
    // less than the tolerance, while a jump between the pieces would show.
    const TVector dl = spline.Derivative(2 - eps), dr = spline.Derivative(2 + eps);
    const TVector ml = spline.SecondDerivative(2 - eps), mr = spline.SecondDerivative(2 + eps);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(dl[k], dr[k], 1e-4);
        EXPECT_NEAR(ml[k], mr[k], 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Spline, SplineComponents, ::testing::Values(1, 2, 3, 4));

// Through 0, 1, 0: the middle second derivative solves 4·M = 6·(0 − 2 + 0), M = −3, so
// S(0.5) = 0.5 + (0.125 − 0.5)·(−3)/6 = 0.6875 and S'(0) = 1 + 3/6 = 1.5.
TEST(Spline, ThreePointsMatchTheClosedForm)
{
    const TCubicSpline spline({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}, 1);
    EXPECT_NEAR(spline.Value(0.5)[0], 0.6875f, 1e-6f);
    EXPECT_NEAR(spline.Value(1.5)[0], 0.6875f, 1e-6f);
    EXPECT_NEAR(spline.Derivative(0)[0], 1.5f, 1e-6f);
    EXPECT_NEAR(spline.Derivative(1)[0], 0.0f, 1e-6f);
    EXPECT_NEAR(spline.SecondDerivative(1)[0], -3.0f, 1e-6f);
    // Outside the range the end pieces continue: at u = −1, w = 2,
    // S = 2·0 − 1·1 + ((8 − 2)·0 + (−1 + 1)·(−3))/6 = −1; the curve is symmetric.
    EXPECT_NEAR(spline.Value(-1)[0], -1.0f, 1e-6f);
    EXPECT_NEAR(spline.Value(3)[0], -1.0f, 1e-6f);
}

TEST(Spline, DerivativeMatchesDifferenceOfValues)
{
    const TCubicSpline spline(wavyPoints, 3);
    const double h = 1e-3;
    // The parameter 1.0 is a knot, so there the difference spans two pieces. Coordinates near 6
    // are floats about 4.8e-7 apart; divided by 2h = 0.002 that is roughly 2.4e-4 of noise, hence
    // the loose tolerance.
    for (double t : {0.3, 1.0, 1.7, 2.5, 3.9}) {
        const TVector d = spline.Derivative(t);
        const TVector a = spline.Value(t - h), b = spline.Value(t + h);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(d[k], (b[k] - a[k]) / (2 * h), 2e-3) << t;
    }
}

TEST(Spline, EvenlySpacedCollinearPointsGiveAStraightUniformLine)
{
    // Each segment (1, 2, 2) has length 3, so the total is 9 and four samples fall 3 apart, on the
    // knots, with z = 2i.
    const TCubicSpline spline({{0, 0, 0, 0}, {1, 2, 2, 0}, {2, 4, 4, 0}, {3, 6, 6, 0}}, 3);
    EXPECT_NEAR(spline.Length(), 9.0, 1e-9);
    EXPECT_NEAR(spline.Value(1.25)[1], 2.5f, 1e-6f);
    const std::vector<TVector> samples = spline.SampleByLength(4);
    ASSERT_EQ(samples.size(), 4u);
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(samples[i][2], 2.0f * i, 1e-5f);
}

TEST(Spline, LengthAgreesWithAFinePolylineAndInvertsToTheParameter)
{
    const TCubicSpline spline(wavyPoints, 3);
    double polyline = 0;
    const int steps = 20000;
    for (int i = 0; i < steps; ++i)
        polyline += Distance(spline.Value(spline.MaxParameter() * i / steps),
                             spline.Value(spline.MaxParameter() * (i + 1) / steps));
    EXPECT_NEAR(spline.Length(), polyline, 1e-5 * polyline);
    // The list takes in both ends and a knot, where a search for the right segment is most easily
    // off by one.
    for (double t : {0.0, 0.4, 1.0, 2.2, 3.75, 4.0})
        EXPECT_NEAR(spline.ParameterAtLength(spline.LengthTo(t)), t, 1e-7) << t;

    // Samples by length are equally spaced along the curve, so their chords are nearly equal.
    const std::vector<TVector> samples = spline.SampleByLength(401);
    ASSERT_EQ(samples.size(), 401u);
    EXPECT_EQ(samples.front(), spline.Value(0));
    EXPECT_EQ(samples.back(), spline.Value(spline.MaxParameter()));
    // 401 samples include both ends, which leaves 400 gaps.
    const double step = spline.Length() / 400;
    for (size_t i = 1; i < samples.size(); ++i)
        EXPECT_NEAR(Distance(samples[i - 1], samples[i]), step, 1e-3 * step) << i;
}

TEST(Spline, DegenerateInputs)
{
    const TCubicSpline none({}, 2);
    EXPECT_EQ(none.Value(0.5), TVector{});
    EXPECT_EQ(none.Length(), 0);
    EXPECT_TRUE(none.SampleByLength(0).empty());

    // The requested 9 components are limited to 4. With one point the curve is constant, so any
    // parameter gives that point and the derivative is zero.
    const TCubicSpline one({{1, 2, 3, 4}}, 9);
    EXPECT_EQ(one.Components(), 4);
    EXPECT_EQ(one.Value(3), (TVector{1, 2, 3, 4}));
    EXPECT_EQ(one.Derivative(0), TVector{});
    EXPECT_EQ(one.Length(), 0);
    EXPECT_EQ(one.SampleByLength(3), std::vector<TVector>(3, TVector{1, 2, 3, 4}));

    // Repeated points: segments that double back or have no length keep the length search
    // consistent with the lengths it inverts.
    const TCubicSpline repeated({{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}, 1);
    // Where the curve barely moves, many parameters have almost the same length, so the round trip
    // compares lengths and not parameters.
    for (double fraction : {0.1, 0.3, 0.5, 0.9}) {
        const double s = fraction * repeated.Length();
        EXPECT_NEAR(repeated.LengthTo(repeated.ParameterAtLength(s)), s, 1e-9) << fraction;
    }
    // Two equal points give zero length, yet sampling must still return the requested count.
    const TCubicSpline still({{2, 0, 0, 0}, {2, 0, 0, 0}}, 1);
    EXPECT_EQ(still.Length(), 0);
    EXPECT_EQ(still.SampleByLength(2), std::vector<TVector>(2, TVector{2, 0, 0, 0}));
}

} // namespace
