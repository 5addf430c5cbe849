/*
 * Computes the meter's smoothing coefficients and advances its envelope one step per call. Until
 * configureBallistics runs, both coefficients are zero and detect passes the clamped input
 * straight through.
 */
#include "editor/MeterBallistics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Doziza {

void MeterBallistics::configureBallistics(float rate, float attack, float release, bool analogTC,
                                          int32_t mode, bool logOut) {
    updateRate = rate;
    attackMs = attack;
    releaseMs = release;
    analogTimeConstant = analogTC;
    detectMode = mode;
    logOutput = logOut;
    // ln(0.367) and ln(0.01), each rounded to float and widened back.
    const double tc = analogTC ? -1.0023934841156006 : -4.605170249938965;
    const float attackSteps = updateRate * attackMs;
    const float releaseSteps = updateRate * releaseMs;
    // Example: rate 100, attack 10 ms, non-analog: 1000 steps × 0.001 = 1, and exp(−4.605) ≈ 0.01.
    attackCoeff = static_cast<float>(std::exp(tc / (static_cast<double>(attackSteps) * 0.001)));
    releaseCoeff = static_cast<float>(std::exp(tc / (static_cast<double>(releaseSteps) * 0.001)));
    envelope = 0;
}

float MeterBallistics::detect(float x) {
    float v = std::fabs(x);
    if (detectMode == 1 || detectMode == 2)
        v = v * v;
    const float e = envelope;
    float next = v > e ? attackCoeff * (e - v) + v : releaseCoeff * (e - v) + v;
    // Results below the smallest normal float are flushed to zero.
    if (next != 0.f && std::fabs(next) < FLT_MIN)
        next = 0.f;
    next = std::min(next, 1.f);
    next = std::max(next, 0.f);
    envelope = next;
    const float r = detectMode == 2 ? std::sqrt(next) : next;
    if (!logOutput)
        return r;
    // Silence maps to the bottom of the scale. Example: r = 0.1 gives −20 dB, then (−20 + 60) / 60
    // ≈ 0.667.
    if (r <= 0.f)
        return 0.f;
    const float d = std::max(20.f * std::log10(r), -60.f);
    return (d + 60.f) / 60.f;
}

} // namespace Doziza
