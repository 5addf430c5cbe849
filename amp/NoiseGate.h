#pragma once
#include <cstdint>

namespace doziza_amp {

// Input noise gate, keyed from the trimmed input ahead of the amp, with no look-ahead (it adds no
// delay). One gate serves both channels: its key is the larger of the two channels' samples, so
// a stereo pair is gated as one and two equal channels stay equal.
//
// Detectors: the key's mean square, smoothed twice by one-pole filters, a fast one (1 ms) that
// opens the gate and a slow one (10 ms) that keeps it open. Material above the threshold opens
// it within a few samples of its start; steady noise 6 dB below the threshold stays well clear
// of it, and so does hum (the slow estimate of a 50 Hz hum 6 dB under the threshold ripples by
// less than 1 dB, the fast one peaks 3 dB under it).
//
//   closed --(fast level > threshold)--> open: the gain rises linearly to 1 in 0.2 ms (attack)
//   open --(slow level < threshold - 4 dB for 40 ms, the hold)--> closed: the gain falls by
//        60 dB per release time (an exponential, linear in decibels), and is 0 from -120 dB on
//
// The 4 dB hysteresis keeps a note decaying around the threshold from chattering, and the hold
// lets its last cycles through. Neither edge steps the gain: no click as the gate opens or
// closes, and the short attack keeps a pick's attack whole. With the threshold at kOffThreshold
// the gate opens fully and then stays out of the way: engaged() turns false once the gain is
// exactly 1, and the caller skips the gate, so the signal passes bit for bit.
class CNoiseGate {
  public:
    static constexpr float kOffThreshold = -96.0f; // dB: the gate is off
    static constexpr float kMaxThreshold = 0.0f;
    static constexpr float kMinRelease = 10.0f; // ms
    static constexpr float kMaxRelease = 1000.0f;
    static constexpr float kDefaultRelease = 100.0f;
    static constexpr double kHysteresisDb = 4.0;
    static constexpr double kAttackMs = 0.2;
    static constexpr double kHoldMs = 40.0;
    static constexpr double kFastDetectorMs = 1.0;
    static constexpr double kSlowDetectorMs = 10.0;

    // [controller thread, inactive] Times for `sampleRate`; the gate starts open with an empty
    // detector.
    void prepare(double sampleRate);
    // [audio thread | controller thread, inactive] Threshold in dB (kOffThreshold and below: off,
    // clamped to 0 dB) and release time in ms (clamped to kMinRelease .. kMaxRelease).
    void setThreshold(float db);
    void setRelease(float ms);
    float threshold() const { return thresholdDb; }
    float release() const { return releaseMs; }

    // Whether the gate must run: switched on, or still on its way back to a gain of 1.
    bool engaged() const { return enabled || gain != 1.0; }
    // [audio thread] One frame: takes the key (the magnitude of the trimmed input, the larger of
    // the channels') and returns the frame's gain, 0 to 1.
    double process(double key) {
        const double square = key * key;
        fastLevel += fastCoeff * (square - fastLevel);
        slowLevel += slowCoeff * (square - slowLevel);
        if (!enabled) {
            open = true;
        } else if (fastLevel > openLevel) {
            open = true;
            holdLeft = holdSamples;
        } else if (open) {
            if (slowLevel >= closeLevel)
                holdLeft = holdSamples;
            else if (holdLeft > 0)
                --holdLeft;
            else
                open = false;
        }
        if (open) {
            gain += attackStep;
            if (gain > 1.0)
                gain = 1.0;
        } else {
            gain *= releaseFactor;
            if (gain < 1e-6)
                gain = 0.0;
        }
        return gain;
    }
    bool isOpen() const { return open; }
    double currentGain() const { return gain; }

  private:
    void updateLevels();
    void updateRelease();

    double sampleRate = 44100.0;
    float thresholdDb = kOffThreshold;
    float releaseMs = kDefaultRelease;
    bool enabled = false;
    bool open = true;
    double gain = 1.0;
    double fastLevel = 0.0, slowLevel = 0.0; // smoothed mean squares of the key
    double openLevel = 0.0, closeLevel = 0.0;  // mean squares
    double fastCoeff = 0.0, slowCoeff = 0.0;
    double attackStep = 1.0;
    double releaseFactor = 0.0;
    int32_t holdSamples = 0, holdLeft = 0;
};

} // namespace doziza_amp
