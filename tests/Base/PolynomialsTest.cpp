#include "Base/Polynomials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace vornek;

namespace {

struct TRootCase {
    std::string Name;
    std::vector<double> Coefficients; // highest degree first
    std::vector<double> Expected; // ascending, each distinct root once
    double Tolerance; // relative to max(1, |root|)
};

void PrintTo(const TRootCase& c, std::ostream* os) { *os << c.Name; }

TRealRoots Solve(const std::vector<double>& c)
{
    switch (c.size()) {
    case 3: return SolveQuadratic(c[0], c[1], c[2]);
    case 4: return SolveCubic(c[0], c[1], c[2], c[3]);
    default: return SolveQuartic(c[0], c[1], c[2], c[3], c[4]);
    }
}

std::string CaseName(const ::testing::TestParamInfo<TRootCase>& param) { return param.param.Name; }

class PolynomialRoots : public ::testing::TestWithParam<TRootCase> { };

TEST_P(PolynomialRoots, MatchKnownRoots)
{
    const TRootCase& c = GetParam();
    const TRealRoots roots = Solve(c.Coefficients);
    std::vector<double> found(roots.begin(), roots.end());
    ASSERT_EQ(found.size(), c.Expected.size()) << ::testing::PrintToString(found);
    for (size_t i = 0; i < found.size(); ++i) {
        const double scale = std::max(1.0, std::fabs(c.Expected[i]));
        // Relative to the root itself where it is tiny, so a lost small root shows.
        const double tolerance = c.Expected[i] != 0 && std::fabs(c.Expected[i]) < 1
            ? c.Tolerance * std::fabs(c.Expected[i])
            : c.Tolerance * scale;
        EXPECT_NEAR(found[i], c.Expected[i], tolerance) << "root " << i;
    }
}

// Kahan's quadratic: the naive discriminant rounds to zero and merges two roots 2.9e-8 apart.
// (x − 1e8)(x − 1e-8) ≈ x² − 1e8·x + 1: the naive −b − √d loses the small root entirely.
INSTANTIATE_TEST_SUITE_P(Quadratic, PolynomialRoots,
                         ::testing::Values(TRootCase{"TwoSimple", {1, -3, 2}, {1, 2}, 1e-15},
                                           TRootCase{"Double", {1, -2, 1}, {1}, 1e-15},
                                           TRootCase{"NoRealRoots", {1, 0, 1}, {}, 0},
                                           TRootCase{"Linear", {0, 2, -4}, {2}, 1e-15},
                                           TRootCase{"Constant", {0, 0, 5}, {}, 0},
                                           TRootCase{"SmallRootBesideLargeOne", {1, -1e8, 1}, {1e-8, 1e8}, 1e-14},
                                           TRootCase{"KahanNearlyEqualRoots",
                                                     {94906265.625, -189812534, 94906268.375},
                                                     {1, 1.000000028975958351},
                                                     1e-15},
                                           TRootCase{"TinyLeadingCoefficient", {1e-20, 1, -1}, {-1e20, 1}, 1e-14}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(
    Cubic, PolynomialRoots,
    ::testing::Values(TRootCase{"ThreeSimple", {1, -6, 11, -6}, {1, 2, 3}, 1e-14},
                      TRootCase{"DoubleAndSimple", {1, -4, 5, -2}, {1, 2}, 1e-7},
                      TRootCase{"Triple", {1, -6, 12, -8}, {2}, 1e-5},
                      TRootCase{"OneRealRoot", {1, 0, 1, 1}, {-0.68232780382801932737}, 1e-15},
                      TRootCase{"RootAtZero", {1, 0, -1, 0}, {-1, 0, 1}, 1e-15},
                      // (x − 1e-6)(x − 1)(x − 1e6)
                      TRootCase{"WidelySpread", {1, -(1e6 + 1 + 1e-6), 1e6 + 1 + 1e-6, -1}, {1e-6, 1, 1e6}, 1e-12},
                      // (x − 1)(x − 1 − 1e-6)(x + 1): close but distinct roots stay two.
                      TRootCase{"NearlyDouble", {1, -(1 + 1e-6), -1, 1 + 1e-6}, {-1, 1, 1 + 1e-6}, 1e-9},
                      TRootCase{"LeadingZero", {0, 1, -3, 2}, {1, 2}, 1e-15}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Quartic, PolynomialRoots,
    ::testing::Values(
        TRootCase{"FourSimple", {1, -10, 35, -50, 24}, {1, 2, 3, 4}, 1e-14},
        TRootCase{"NoRealRoots", {1, 0, 3, 0, 2}, {}, 0}, TRootCase{"TwoDouble", {1, 0, -2, 0, 1}, {-1, 1}, 1e-7},
        TRootCase{"DoubleAndComplexPair", {1, -2, 2, -2, 1}, {1}, 1e-7},
        TRootCase{"Biquadratic", {1, 0, 0, 0, -1}, {-1, 1}, 1e-15},
        TRootCase{"Quadruple", {1, 0, 0, 0, 0}, {0}, 1e-4},
        // (x − 1e-3)(x − 1)(x − 10)(x − 1000)
        TRootCase{"WidelySpread", {1, -1011.001, 11011.011, -10011.01, 10}, {1e-3, 1, 10, 1000}, 1e-12},
        // (x² − 1)² = 1e-10: the graph barely dips below zero twice.
        TRootCase{"NearTangentCrossing",
                  {1, 0, -2, 0, 1 - 1e-10},
                  {-std::sqrt(1 + 1e-5), -std::sqrt(1 - 1e-5), std::sqrt(1 - 1e-5), std::sqrt(1 + 1e-5)},
                  1e-10},
        // (x² − 1)² = −1e-10: the graph barely misses zero.
        TRootCase{"NearTangentMiss", {1, 0, -2, 0, 1 + 1e-10}, {}, 0},
        TRootCase{"LeadingZero", {0, 1, -6, 11, -6}, {1, 2, 3}, 1e-14}),
    CaseName);

TEST(Polynomials, EvaluateUsesHighestDegreeFirst)
{
    const double c[4] = {2, -3, 0, 5};
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(c, 3, 2), 2 * 8 - 3 * 4 + 5);
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(c, 0, 7), 2);
}

// Polynomials multiplied out from known real roots (and, for the quartic, a complex pair
// that adds none) give those roots back. The roots are drawn from a fixed seed, at least
// 0.001 apart, within ±10.
TEST(Polynomials, RootsOfPolynomialsBuiltFromTheirRoots)
{
    std::mt19937 random(20270104);
    std::uniform_real_distribution<double> where(-10, 10);
    auto distinct = [&](size_t count) {
        std::vector<double> roots;
        while (roots.size() < count) {
            const double r = where(random);
            if (std::all_of(roots.begin(), roots.end(), [r](double o) { return std::fabs(o - r) >= 0.001; }))
                roots.push_back(r);
        }
        std::sort(roots.begin(), roots.end());
        return roots;
    };
    // Coefficients of scale·Π(x − rᵢ)·(optional factor), highest degree first.
    auto multiply = [](std::vector<double> c, const std::vector<double>& factor) {
        std::vector<double> product(c.size() + factor.size() - 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i)
            for (size_t j = 0; j < factor.size(); ++j)
                product[i + j] += c[i] * factor[j];
        return product;
    };
    for (int trial = 0; trial < 1000; ++trial) {
        for (size_t degree = 2; degree <= 4; ++degree) {
            const bool complexPair = degree == 4 && trial % 2 == 1;
            const std::vector<double> expected = distinct(complexPair ? 2 : degree);
            std::vector<double> c{where(random) + 20};
            for (double r : expected)
                c = multiply(c, {1, -r});
            if (complexPair) {
                // (x − a)² + b² with b ≥ 0.5.
                const double a = where(random), b = 0.5 + std::fabs(where(random)) / 10;
                c = multiply(c, {1, -2 * a, a * a + b * b});
            }
            const TRealRoots roots = Solve(c);
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", degree " << degree);
            ASSERT_EQ(roots.Count, static_cast<int>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(roots[static_cast<int>(i)], expected[i], 1e-7 * std::max(1.0, std::fabs(expected[i])));
        }
    }
}

} // namespace
