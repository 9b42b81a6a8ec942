// Interpolating cubic splines through a list of points, used to draw smooth lines and paths.
#pragma once

#include <cstddef>
#include <vector>

#include "Base/VectorTypes.h"

namespace vornek {

// A natural cubic spline (zero second derivative at both ends) through points of one to four
// components, knot i at parameter i. Owns its per-segment coefficients; immutable once built.
class TCubicSpline {
public:
    // The points' first Components values are interpolated, the rest read as 0. Components is
    // kept between 1 and 4. One point gives a constant, two a straight segment.
    TCubicSpline(const std::vector<TVector>& points, int components);

    // The number of components interpolated, and of points.
    int Components() const { return components_; }
    int PointCount() const { return static_cast<int>(points_.size()); }
    // The parameter range is 0 … PointCount−1 (0 … 0 for one or no point).
    double MaxParameter() const { return points_.empty() ? 0.0 : static_cast<double>(points_.size() - 1); }

    // The point at t; outside the parameter range the end pieces continue. The zero vector
    // without points.
    TVector Value(double t) const;
    // dValue/dt at t.
    TVector Derivative(double t) const;
    // d²Value/dt² at t.
    TVector SecondDerivative(double t) const;

    // The length of the whole curve, and of the part from parameter 0 to t (t clamped to the
    // parameter range).
    double Length() const;
    double LengthTo(double t) const;
    // The parameter at which the curve has covered the given length from its start, clamped
    // to the curve.
    double ParameterAtLength(double length) const;
    // count points spaced evenly along the curve by length, the first at the start and the
    // last at the end (one point: the start).
    std::vector<TVector> SampleByLength(int count) const;

private:
    // The segment holding t (the first or last one outside the range) and the offset into it.
    void Locate(double t, std::size_t& segment, double& u) const;
    // The value (order 0) or its first or second derivative at t.
    TVector Blend(double t, int order) const;
    // The length of segment from its start to offset u.
    double SegmentLength(std::size_t segment, double u) const;

    int components_;
    std::vector<TVector> points_;
    // Second derivatives at the knots, per component.
    std::vector<TVectorD> curvature_;
    // Length of the curve from the start to each knot.
    std::vector<double> knotLengths_;
};

} // namespace vornek
