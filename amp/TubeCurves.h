#pragma once

namespace doziza_amp {

// Static transfer curves of the amp's shaper stages, sampled on an even grid over the input
// range -1..+1 (point i of an (N+1)-point curve is the output for -1 + i * 2/N). Each falls
// from a positive value at -1 to -1 at +1, so every stage inverts the signal. The tube curves
// are asymmetric (flat ceiling for negative inputs); the power-amp curve is nearly odd.
constexpr int kTubeCurvePoints = 101;
constexpr int kPowerAmpCurvePoints = 51;

extern const double kTubeCurveA[kTubeCurvePoints];        // first tube stage, ceiling ~ +0.59
extern const double kTubeCurveB[kTubeCurvePoints];        // second tube stage, ceiling ~ +0.82
extern const double kPowerAmpCurve[kPowerAmpCurvePoints]; // power-amp stage

} // namespace doziza_amp
