// Real roots of polynomials of degree two to four, for ray hits on curved shapes and other
// closed-form geometry. Coefficients are given highest degree first.
#pragma once

#include <array>
#include <cstddef>

namespace vornek {

// The distinct real roots of a polynomial, ascending; a multiple root appears once.
struct TRealRoots {
    // The first Count entries are the roots.
    std::array<double, 4> Values{};
    int Count = 0;

    // The roots as a range, and the i-th of them.
    const double* begin() const { return Values.data(); }
    const double* end() const { return Values.data() + Count; }
    double operator[](int i) const { return Values[static_cast<std::size_t>(i)]; }
};

// The value of c[0]·x^degree + … + c[degree] at x (Horner).
double EvaluatePolynomial(const double* coefficients, int degree, double x);

// a·x² + b·x + c = 0 through the cancellation-free form of the quadratic formula, with the
// discriminant computed to full precision. A vanishing a leaves the linear root; an all-zero
// polynomial has no roots reported.
TRealRoots SolveQuadratic(double a, double b, double c);

// a·x³ + b·x² + c·x + d = 0 through the depressed cubic: three real roots by the
// trigonometric form, one by Cardano's (plus a double root where the other two meet), each
// polished by Newton steps on the original polynomial. A vanishing a leaves the quadratic.
TRealRoots SolveCubic(double a, double b, double c, double d);

// a·x⁴ + b·x³ + c·x² + d·x + e = 0. The critical points (roots of the derivative cubic) cut
// the line into stretches where the polynomial is monotonic; each stretch whose ends differ
// in sign holds one root, found by Newton steps kept inside the bracket, and a critical
// point where the value is zero within rounding is a double root. This keeps near-tangent
// rays on a torus from losing their hits. A vanishing a leaves the cubic.
TRealRoots SolveQuartic(double a, double b, double c, double d, double e);

} // namespace vornek
