#include "amp/ShaperStages.h"

#include <cmath>

#include "amp/TubeCurves.h"

using namespace doziza_dsp;

namespace doziza_amp {

CShaperStage::CShaperStage(int pointCount, const double* curve, int curvePoints)
    : defaultCurve(curve), table(std::make_unique<CurveTable>()) {
    table->count = pointCount < 2 ? 2 : (pointCount > curvePoints ? curvePoints : pointCount);
    segments = table->count - 1;
    half = 0.5 * segments;
    step = 2.0 / segments;
    pointAt(curve);
}

void CShaperStage::pointAt(const double* curve) {
    table->data = curve;
    for (int i = 0; i < segments; ++i)
        lines[i] = Line{i * step, (curve[i + 1] - curve[i]) * half, curve[i]};
    ends = Ends{(curve[1] - curve[0]) / step, curve[0], (curve[segments] - curve[segments - 1]) / step,
                curve[segments], static_cast<double>(segments)};
    rest = valueAt(0.0);
    // Each segment's line relative to the value at 0; the areas are trapezoids (exact for
    // straight lines), summed from the segment holding 0 outwards so that the area at 0 is 0.
    const int n = segments;
    const int zero = segmentAt(0.0);
    for (int k = 0; k < n; ++k) {
        Piece& p = pieces[k];
        p.left = -1 + k * step;
        p.value = curve[k] - rest;
        p.halfSlope = 0.5 * (curve[k + 1] - curve[k]) * half;
    }
    pieces[zero].area = -lineArea(zero, 0.0);
    for (int k = zero + 1; k < n; ++k)
        pieces[k].area = pieces[k - 1].area + lineArea(k - 1, pieces[k].left);
    for (int k = zero - 1; k >= 0; --k)
        pieces[k].area = pieces[k + 1].area - lineArea(k, pieces[k + 1].left);
    // A new curve under a running antialiased path: its previous area on the new terms.
    previousArea = antiderivative(previousInput);
}

namespace {

typedef COversampler::Pair Pair;
typedef long long Mask __attribute__((vector_size(16))); // lane by lane: all ones or zero

inline Pair magnitude(Pair v) {
    return v < Pair{0.0, 0.0} ? -v : v;
}

} // namespace

inline Pair CShaperStage::antiderivatives(const CShaperStage* const* stage, Pair x) {
    // The lanes share the point count, so the segments lie at the same places.
    const CShaperStage& s0 = *stage[0];
    const CShaperStage& s1 = *stage[1];
    Pair position = x * s0.half + s0.half;
    position = position >= Pair{0.0, 0.0} ? position : Pair{0.0, 0.0};
    const double last = s0.segments - 1;
    position = position < Pair{last, last} ? position : Pair{last, last};
    const Piece& p0 = s0.pieces[static_cast<int>(position[0])];
    const Piece& p1 = s1.pieces[static_cast<int>(position[1])];
    const Pair u = x - Pair{p0.left, p1.left};
    return Pair{p0.area, p1.area} + u * (Pair{p0.value, p1.value} + Pair{p0.halfSlope, p1.halfSlope} * u);
}

void CShaperStage::process(CShaperStage* const* stages, const double* x, int lanes,
                           COversampler& oversampler) {
    constexpr int n = COversampler::kFactor;
    Pair high[n];
    oversampler.upsample(Pair{x[0], lanes > 1 ? x[1] : x[0]}, high);
    if (lanes < 2)
        for (Pair& v : high)
            v[1] = v[0];
    // Lane by lane: the inputs from the previous one on, the means between them.
    CShaperStage* const stage[2] = {stages[0], stages[lanes > 1 ? 1 : 0]};
    Pair from[n + 1];
    from[0] = Pair{stage[0]->previousInput, stage[1]->previousInput};
    Pair area = {stage[0]->previousArea, stage[1]->previousArea};
    const Pair shortest = {kShortestStep, kShortestStep}, one = {1.0, 1.0};
    Mask close = {0, 0};
    Pair rise[n], run[n];
    for (int i = 0; i < n; ++i) {
        const Pair v = high[i];
        const Pair next = antiderivatives(stage, v);
        run[i] = v - from[i];
        const Mask tooClose = magnitude(run[i]) <= shortest * (one + magnitude(v));
        close |= tooClose;
        run[i] = tooClose ? one : run[i]; // their means come from the midpoints below
        rise[i] = next - area;
        from[i + 1] = v;
        area = next;
    }
    // The four reciprocals from one division: 1 / (r0 r1 r2 r3) times the other three. The runs
    // lie between the shortest step and the input's range, so that the product neither
    // overflows nor underflows.
    static_assert(n == 4, "four means per host sample");
    const Pair r01 = run[0] * run[1], r23 = run[2] * run[3];
    const Pair all = one / (r01 * r23);
    const Pair i01 = all * r23, i23 = all * r01;
    high[0] = rise[0] * (i01 * run[1]);
    high[1] = rise[1] * (i01 * run[0]);
    high[2] = rise[2] * (i23 * run[3]);
    high[3] = rise[3] * (i23 * run[2]);
    if ((close[0] | close[1]) != 0) {
        for (int lane = 0; lane < 2; ++lane)
            for (int i = 0; i < n; ++i) {
                const double a = from[i][lane], b = from[i + 1][lane];
                if (std::fabs(b - a) <= kShortestStep * (1.0 + std::fabs(b)))
                    high[i][lane] = stage[lane]->valueAt(0.5 * (b + a)) - stage[lane]->rest;
            }
    }
    const Pair y = oversampler.downsample(high);
    for (int lane = 0; lane < lanes && lane < 2; ++lane) {
        CShaperStage& s = *stages[lane];
        s.previousInput = from[n][lane];
        s.previousArea = area[lane];
        s.lastOutput = y[lane] + s.rest;
    }
}

void CShaperStage::reset() {
    pointAt(defaultCurve);
    lastOutput = 0;
}

CTubeStage::CTubeStage(int pointCount) : CShaperStage(pointCount, kTubeCurveA, kTubeCurvePoints) {}

void CTubeStage::selectCurve(int index) {
    if (index < 0 || index > 2)
        index = 0;
    if (index == 0)
        pointAt(kTubeCurveA);
    else if (index == 1)
        pointAt(kTubeCurveB);
}

CPowerAmpStage::CPowerAmpStage(int pointCount)
    : CShaperStage(pointCount, kPowerAmpCurve, kPowerAmpCurvePoints) {}

void CPowerAmpStage::selectCurve(int) {
    pointAt(kPowerAmpCurve);
}

} // namespace doziza_amp
