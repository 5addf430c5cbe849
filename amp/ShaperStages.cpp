#include "ShaperStages.h"

#include <cmath>

#include "TubeCurves.h"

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

void CShaperStage::process(double x, COversampler& oversampler) {
    typedef double Pair __attribute__((vector_size(16)));
    constexpr int n = COversampler::kFactor;
    static_assert(n % 2 == 0, "the high-rate samples go in pairs");
    double high[n], area[n + 1], from[n + 1];
    oversampler.upsample(x, high);
    from[0] = previousInput;
    area[0] = previousArea;
    for (int i = 0; i < n; ++i) {
        from[i + 1] = high[i];
        area[i + 1] = antiderivative(high[i]);
    }
    bool close = false;
    for (int i = 0; i < n; i += 2) {
        Pair rise, run;
        for (int j = 0; j < 2; ++j) {
            rise[j] = area[i + j + 1] - area[i + j];
            run[j] = from[i + j + 1] - from[i + j];
            close |= std::fabs(run[j]) <= kShortestStep * (1.0 + std::fabs(from[i + j + 1]));
        }
        const Pair mean = rise / run;
        high[i] = mean[0];
        high[i + 1] = mean[1];
    }
    if (close) {
        for (int i = 0; i < n; ++i)
            if (std::fabs(from[i + 1] - from[i]) <= kShortestStep * (1.0 + std::fabs(from[i + 1])))
                high[i] = valueAt(0.5 * (from[i + 1] + from[i])) - rest;
    }
    previousInput = from[n];
    previousArea = area[n];
    lastOutput = oversampler.downsample(high) + rest;
}

void CShaperStage::reset() {
    pointAt(defaultCurve);
    lastOutput = 0;
}

void CShaperStage::process(double x) {
    lastOutput = valueAt(x);
}

double CShaperStage::valueAt(double x) const {
    const double* p = table->data;
    const int n = segments;
    const double position = x * half + half; // (x + 1) * N/2
    if (position <= -1.0) {
        // Truncation would give i < 0: first segment's line, extended.
        return (p[1] - p[0]) / step * (x + 1) + p[0];
    }
    if (position < n) {
        // -1 < position < N: truncation yields 0..N-1 (positions in (-1, 0) use segment 0).
        const int i = static_cast<int>(position);
        return (x + 1 - i * step) * ((p[i + 1] - p[i]) * half) + p[i];
    }
    // x >= 1, and NaN: last segment's line, extended.
    return (p[n] - p[n - 1]) / step * (x - 1) + p[n];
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
