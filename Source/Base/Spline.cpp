#include "Base/Spline.h"

#include <algorithm>
#include <cmath>

namespace vornek {

namespace {

// Gauss–Legendre nodes and weights on [−1, 1], five points: exact for polynomials up to
// degree nine, and the speed of a cubic segment is close to one over short pieces.
constexpr double gaussNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                  0.9061798459386640};
constexpr double gaussWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                    0.2369268850561891};
// Each segment is integrated in this many pieces.
constexpr int lengthPieces = 4;

} // namespace

TCubicSpline::TCubicSpline(const std::vector<TVector>& points, int components)
    : components_(std::clamp(components, 1, 4)), points_(points)
{
    for (TVector& p : points_)
        for (int k = components_; k < 4; ++k)
            p[static_cast<size_t>(k)] = 0;
    const size_t n = points_.size();
    curvature_.assign(n, TVectorD{});
    // Natural ends: M₀ = Mₙ₋₁ = 0; inside, with unit knot spacing,
    // M[i−1] + 4·M[i] + M[i+1] = 6·(y[i+1] − 2·y[i] + y[i−1]), solved by forward elimination
    // and back substitution of the tridiagonal system.
    if (n >= 3) {
        const size_t inner = n - 2;
        std::vector<double> diagonal(inner);
        std::vector<TVectorD> rhs(inner);
        for (size_t i = 0; i < inner; ++i) {
            for (size_t k = 0; k < 4; ++k)
                rhs[i][k] =
                    6.0 * (static_cast<double>(points_[i + 2][k]) - 2.0 * points_[i + 1][k] + points_[i][k]);
            diagonal[i] = 4;
            if (i > 0) {
                const double factor = 1 / diagonal[i - 1];
                diagonal[i] -= factor;
                for (size_t k = 0; k < 4; ++k)
                    rhs[i][k] -= factor * rhs[i - 1][k];
            }
        }
        for (size_t i = inner; i-- > 0;)
            for (size_t k = 0; k < 4; ++k) {
                const double next = i + 1 < inner ? curvature_[i + 2][k] : 0.0;
                curvature_[i + 1][k] = (rhs[i][k] - next) / diagonal[i];
            }
    }
    knotLengths_.assign(std::max<size_t>(n, 1), 0.0);
    for (size_t i = 1; i < n; ++i)
        knotLengths_[i] = knotLengths_[i - 1] + SegmentLength(i - 1, 1);
}

void TCubicSpline::Locate(double t, size_t& segment, double& u) const
{
    if (points_.size() < 2) {
        segment = 0;
        u = 0;
        return;
    }
    const double first = std::clamp(std::floor(t), 0.0, static_cast<double>(points_.size() - 2));
    segment = static_cast<size_t>(first);
    u = t - first;
}

TVector TCubicSpline::Blend(double t, int order) const
{
    if (points_.size() < 2)
        return order == 0 && !points_.empty() ? points_[0] : TVector{};
    size_t i;
    double u;
    Locate(t, i, u);
    const double w = 1 - u;
    // The weights of the two knot values and the two knot curvatures in
    // S(u) = w·y[i] + u·y[i+1] + ((w³ − w)·M[i] + (u³ − u)·M[i+1])/6, w = 1 − u,
    // and in its first and second derivatives.
    double weights[4];
    switch (order) {
    case 0:
        weights[0] = w, weights[1] = u, weights[2] = (w * w * w - w) / 6, weights[3] = (u * u * u - u) / 6;
        break;
    case 1:
        weights[0] = -1, weights[1] = 1, weights[2] = (1 - 3 * w * w) / 6, weights[3] = (3 * u * u - 1) / 6;
        break;
    default: weights[0] = 0, weights[1] = 0, weights[2] = w, weights[3] = u; break;
    }
    TVector result{};
    for (size_t k = 0; k < static_cast<size_t>(components_); ++k)
        result[k] = static_cast<float>(weights[0] * points_[i][k] + weights[1] * points_[i + 1][k] +
                                       weights[2] * curvature_[i][k] + weights[3] * curvature_[i + 1][k]);
    return result;
}

TVector TCubicSpline::Value(double t) const { return Blend(t, 0); }

TVector TCubicSpline::Derivative(double t) const { return Blend(t, 1); }

TVector TCubicSpline::SecondDerivative(double t) const { return Blend(t, 2); }

double TCubicSpline::SegmentLength(size_t segment, double u) const
{
    const double piece = u / lengthPieces;
    double length = 0;
    for (int p = 0; p < lengthPieces; ++p) {
        const double middle = (p + 0.5) * piece;
        for (int g = 0; g < 5; ++g) {
            const TVector d = Derivative(static_cast<double>(segment) + middle + 0.5 * piece * gaussNodes[g]);
            double speed2 = 0;
            for (size_t k = 0; k < 4; ++k)
                speed2 += static_cast<double>(d[k]) * d[k];
            length += gaussWeights[g] * 0.5 * piece * std::sqrt(speed2);
        }
    }
    return length;
}

double TCubicSpline::Length() const { return knotLengths_.back(); }

double TCubicSpline::LengthTo(double t) const
{
    if (points_.size() < 2)
        return 0;
    size_t i;
    double u;
    Locate(std::clamp(t, 0.0, MaxParameter()), i, u);
    return knotLengths_[i] + SegmentLength(i, u);
}

double TCubicSpline::ParameterAtLength(double length) const
{
    if (points_.size() < 2 || !(length > 0))
        return 0;
    if (length >= Length())
        return MaxParameter();
    // The segment whose end lies beyond the length.
    const auto after = std::upper_bound(knotLengths_.begin(), knotLengths_.end(), length);
    const size_t segment = static_cast<size_t>(after - knotLengths_.begin()) - 1;
    const double target = length - knotLengths_[segment];
    // The covered length grows with u at the speed of the curve: Newton steps, falling back
    // to halving the bracket where the speed vanishes or a step leaves it.
    double lo = 0, hi = 1, u = target / (knotLengths_[segment + 1] - knotLengths_[segment]);
    for (int iteration = 0; iteration < 60; ++iteration) {
        const double error = SegmentLength(segment, u) - target;
        if (error > 0)
            hi = u;
        else
            lo = u;
        const TVector d = Derivative(static_cast<double>(segment) + u);
        double speed2 = 0;
        for (size_t k = 0; k < 4; ++k)
            speed2 += static_cast<double>(d[k]) * d[k];
        const double speed = std::sqrt(speed2);
        double next = speed > 0 ? u - error / speed : 0.5 * (lo + hi);
        if (!(next >= lo && next <= hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - u) < 1e-12)
            return static_cast<double>(segment) + next;
        u = next;
    }
    return static_cast<double>(segment) + u;
}

std::vector<TVector> TCubicSpline::SampleByLength(int count) const
{
    std::vector<TVector> samples;
    if (count <= 0)
        return samples;
    samples.reserve(static_cast<size_t>(count));
    const double total = Length();
    for (int i = 0; i < count; ++i) {
        const double t = count == 1 ? 0.0 : ParameterAtLength(total * i / (count - 1));
        samples.push_back(Value(i == count - 1 && count > 1 ? MaxParameter() : t));
    }
    return samples;
}

} // namespace vornek
