#include "amp/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace doziza_amp {

void CNoiseGate::prepare(double rate) {
    sampleRate = rate > 0.0 ? rate : 44100.0;
    fastCoeff = 1.0 - std::exp(-1000.0 / (kFastDetectorMs * sampleRate));
    slowCoeff = 1.0 - std::exp(-1000.0 / (kSlowDetectorMs * sampleRate));
    attackStep = 1000.0 / (kAttackMs * sampleRate);
    holdSamples = static_cast<int32_t>(std::lround(kHoldMs * sampleRate / 1000.0));
    updateRelease();
    updateLevels();
    fastLevel = slowLevel = 0.0;
    open = true;
    gain = 1.0;
    holdLeft = holdSamples;
}

void CNoiseGate::setThreshold(float db) {
    if (!(db > kOffThreshold)) // NaN too
        db = kOffThreshold;
    thresholdDb = std::min(db, kMaxThreshold);
    const bool wasEnabled = enabled;
    enabled = thresholdDb > kOffThreshold;
    if (enabled && !wasEnabled) {
        // Switched on: start open, the detector empty and the hold running, so that the gate
        // closes on silence or noise no sooner than it would after a note.
        fastLevel = slowLevel = 0.0;
        open = true;
        holdLeft = holdSamples;
    }
    updateLevels();
}

void CNoiseGate::setRelease(float ms) {
    if (!(ms >= kMinRelease))
        ms = kMinRelease;
    releaseMs = std::min(ms, kMaxRelease);
    updateRelease();
}

void CNoiseGate::updateLevels() {
    openLevel = std::pow(10.0, thresholdDb / 10.0);
    closeLevel = std::pow(10.0, (thresholdDb - kHysteresisDb) / 10.0);
}

void CNoiseGate::updateRelease() {
    // 60 dB per release time.
    releaseFactor = std::pow(10.0, -3.0 / (releaseMs * sampleRate / 1000.0));
}

} // namespace doziza_amp
