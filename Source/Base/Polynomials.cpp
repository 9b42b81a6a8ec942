#include "Base/Polynomials.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vornek {

namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// The largest error Horner's rule can make at x: a few units of rounding per step on the
// sum of the magnitudes of the terms. A value below it is zero as far as the arithmetic
// can tell.
double RoundingBound(const double* c, int degree, double x)
{
    double sum = 0;
    const double ax = std::fabs(x);
    for (int i = 0; i <= degree; ++i)
        sum = sum * ax + std::fabs(c[i]);
    return 4 * (degree + 1) * epsilon * sum;
}

bool IsRootWithinRounding(const double* c, int degree, double x)
{
    return std::fabs(EvaluatePolynomial(c, degree, x)) <= RoundingBound(c, degree, x);
}

// The value and the slope at x in one pass.
void EvaluateWithDerivative(const double* c, int degree, double x, double& value, double& slope)
{
    value = c[0];
    slope = 0;
    for (int i = 1; i <= degree; ++i) {
        slope = slope * x + value;
        value = value * x + c[i];
    }
}

// A few Newton steps from a closed-form root; a step is kept only while it lowers the
// residual, so a root the formula got right is never made worse.
double Polish(const double* c, int degree, double x)
{
    double value, slope;
    EvaluateWithDerivative(c, degree, x, value, slope);
    for (int step = 0; step < 8 && value != 0 && slope != 0; ++step) {
        const double next = x - value / slope;
        double nextValue, nextSlope;
        EvaluateWithDerivative(c, degree, next, nextValue, nextSlope);
        if (!(std::fabs(nextValue) < std::fabs(value)))
            break;
        x = next;
        value = nextValue;
        slope = nextSlope;
    }
    return x;
}

// The one root between lo and hi, where the values have opposite signs: Newton steps that
// fall back to halving the bracket whenever a step would leave it.
double RootInBracket(const double* c, int degree, double lo, double hi)
{
    const bool risingAtLo = EvaluatePolynomial(c, degree, lo) < 0;
    double x = 0.5 * (lo + hi);
    for (int iteration = 0; iteration < 200; ++iteration) {
        double value, slope;
        EvaluateWithDerivative(c, degree, x, value, slope);
        if (value == 0)
            return x;
        if ((value < 0) == risingAtLo)
            lo = x;
        else
            hi = x;
        double next = slope != 0 ? x - value / slope : lo;
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (next == x || hi - lo <= 2 * epsilon * std::max(std::fabs(lo), std::fabs(hi)))
            return next;
        x = next;
    }
    return x;
}

// Sorts the candidates and merges neighbours that the polynomial cannot tell apart: two
// roots with a value at their midpoint that is zero within rounding are one multiple root.
TRealRoots Finish(const double* c, int degree, double* candidates, int count)
{
    std::sort(candidates, candidates + count);
    TRealRoots roots;
    for (int i = 0; i < count; ++i) {
        const double x = candidates[i];
        if (!std::isfinite(x))
            continue;
        if (roots.Count > 0) {
            double& last = roots.Values[static_cast<size_t>(roots.Count - 1)];
            const double mid = 0.5 * (last + x);
            if (x == last || IsRootWithinRounding(c, degree, mid)) {
                last = mid;
                continue;
            }
        }
        roots.Values[static_cast<size_t>(roots.Count++)] = x;
    }
    return roots;
}

// The discriminant b² − 4ac with the rounding of both products recovered, so that nearly
// equal roots keep their separation (or their coincidence).
double Discriminant(double a, double b, double c)
{
    const double p = b * b;
    const double dp = std::fma(b, b, -p);
    const double a4 = 4 * a;
    const double q = a4 * c;
    const double dq = std::fma(a4, c, -q);
    return (p - q) + (dp - dq);
}

} // namespace

double EvaluatePolynomial(const double* coefficients, int degree, double x)
{
    double value = coefficients[0];
    for (int i = 1; i <= degree; ++i)
        value = value * x + coefficients[i];
    return value;
}

TRealRoots SolveQuadratic(double a, double b, double c)
{
    TRealRoots roots;
    if (a == 0) {
        if (b != 0) {
            roots.Values[0] = -c / b;
            roots.Count = 1;
        }
        return roots;
    }
    const double d = Discriminant(a, b, c);
    if (d < 0)
        return roots;
    if (d == 0) {
        roots.Values[0] = -b / (2 * a);
        roots.Count = 1;
        return roots;
    }
    // The root whose formula adds two numbers of the same sign comes first; the other follows
    // from the product of the roots, c/a, without the cancellation of −b ± √d.
    const double q = -0.5 * (b + std::copysign(std::sqrt(d), b));
    double x1 = q / a, x2 = c / q;
    if (x1 > x2)
        std::swap(x1, x2);
    roots.Values[0] = x1;
    roots.Values[1] = x2;
    roots.Count = x1 == x2 ? 1 : 2;
    return roots;
}

TRealRoots SolveCubic(double a, double b, double c, double d)
{
    if (a == 0)
        return SolveQuadratic(b, c, d);
    const double coefficients[4] = {a, b, c, d};
    const double B = b / a, C = c / a, D = d / a;
    // x = t − B/3 gives t³ − 3Q·t + 2R = 0.
    const double Q = (B * B - 3 * C) / 9;
    const double R = (2 * B * B * B - 9 * B * C + 27 * D) / 54;
    const double shift = B / 3;
    double candidates[3];
    int count = 0;
    const double Q3 = Q * Q * Q;
    if (R * R < Q3) {
        const double sqrtQ = std::sqrt(Q);
        const double theta = std::acos(std::clamp(R / std::sqrt(Q3), -1.0, 1.0));
        constexpr double twoPi = 6.283185307179586476925286766559;
        candidates[count++] = -2 * sqrtQ * std::cos(theta / 3) - shift;
        candidates[count++] = -2 * sqrtQ * std::cos((theta + twoPi) / 3) - shift;
        candidates[count++] = -2 * sqrtQ * std::cos((theta - twoPi) / 3) - shift;
    } else {
        const double A = -std::copysign(std::cbrt(std::fabs(R) + std::sqrt(R * R - Q3)), R);
        const double AB = A != 0 ? A + Q / A : 0;
        candidates[count++] = AB - shift;
        // The other two roots are −AB/2 − shift ± i·(√3/2)(A − Q/A). Where rounding alone made
        // them complex they are a double root at their real part.
        const double pair = Polish(coefficients, 3, -0.5 * AB - shift);
        if (IsRootWithinRounding(coefficients, 3, pair))
            candidates[count++] = pair;
    }
    for (int i = 0; i < count; ++i)
        candidates[i] = Polish(coefficients, 3, candidates[i]);
    return Finish(coefficients, 3, candidates, count);
}

TRealRoots SolveQuartic(double a, double b, double c, double d, double e)
{
    if (a == 0)
        return SolveCubic(b, c, d, e);
    const double coefficients[5] = {a, b, c, d, e};
    // Every root lies within Cauchy's bound.
    const double bound = 1 + std::max({std::fabs(b / a), std::fabs(c / a), std::fabs(d / a), std::fabs(e / a)});
    const TRealRoots critical = SolveCubic(4 * a, 3 * b, 2 * c, d);

    double points[5];
    int pointCount = 0;
    points[pointCount++] = -bound;
    for (double x : critical)
        points[pointCount++] = std::clamp(x, -bound, bound);
    points[pointCount++] = bound;

    bool isRoot[5];
    double values[5];
    for (int i = 0; i < pointCount; ++i) {
        values[i] = EvaluatePolynomial(coefficients, 4, points[i]);
        isRoot[i] = IsRootWithinRounding(coefficients, 4, points[i]);
    }
    double candidates[4];
    int count = 0;
    for (int i = 0; i < pointCount && count < 4; ++i) {
        if (isRoot[i]) {
            candidates[count++] = points[i];
            continue;
        }
        if (i + 1 < pointCount && !isRoot[i + 1] && (values[i] < 0) != (values[i + 1] < 0) && count < 4)
            candidates[count++] = RootInBracket(coefficients, 4, points[i], points[i + 1]);
    }
    return Finish(coefficients, 4, candidates, count);
}

} // namespace vornek
