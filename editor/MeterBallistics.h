// Envelope follower of the level meters: attack and release smoothing for a fixed update rate,
// peak, mean-square or RMS detection, and an optional 60 dB decibel scale.
// Thread contract: [controller thread]; the meter advances it while drawing.
#pragma once

#include <cstdint>

namespace Doziza {

struct MeterBallistics {
    int32_t detectMode = 0; // 0 peak, 1 mean square, 2 RMS
    int32_t reserved = 0;
    float attackCoeff = 0;
    float releaseCoeff = 0;
    float attackMs = 0;
    float releaseMs = 0;
    float updateRate = 44100;        // steps per second the coefficients are made for
    float envelope = 0;              // 0..1
    bool analogTimeConstant = false; // time constant to 36.7 % instead of to 1 %
    bool logOutput = false;          // answer on a 60 dB scale

    // Back to the defaults: coefficients 0, so the input passes through (clamped to 0..1).
    void reset() { *this = MeterBallistics(); }

    // coeff = exp(TC / (updateRate · ms · 0.001)) with TC = ln 0.367 (analog) or ln 0.01;
    // resets the envelope.
    void configureBallistics(float updateRate, float attackMs, float releaseMs, bool analogTimeConstant,
                             int32_t detectMode, bool logOutput);

    // One step: e' = c · (e − v) + v with c the attack coefficient while v > e, the release
    // coefficient otherwise (v = |x|, squared for mean square and RMS). Answers the display level
    // 0..1: e' (√e' for RMS), or (max(20·log10 r, −60) + 60) / 60 on the decibel scale.
    float detect(float x);
};

} // namespace Doziza
