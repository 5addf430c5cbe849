#include "amp/ShaperStages.h"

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
    rest = valueAt(0.0);
    // Trapezoids: exact for a piecewise-linear curve.
    const int n = table->count - 1;
    integral[0] = 0;
    for (int k = 0; k < n && k + 1 < kMaxCurvePoints; ++k)
        integral[k + 1] = integral[k] + step * 0.5 * (curve[k] + curve[k + 1]);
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

} // namespace doziza_amp
