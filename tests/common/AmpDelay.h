// The amp's own account of its delay, asked of a fresh amp: what the tests expect wherever the
// delay is reported, compensated or measured, so that none of them carries its own figure.
#pragma once

#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"

#include <cstdint>

namespace testcommon {

// chainLatency() of an amp at `rate` with "Cab Sw" on (the cabinet skipped) or off, at `quality`.
inline int32_t ampChainLatency(bool cabinetSkipped, uint32_t quality = doziza_amp::CMultiTubeFilCode::kStandard,
                               int rate = 48000) {
    doziza_amp::CMultiTubeFilCode amp;
    amp.afterCreate();
    amp.sampleRate = rate;
    amp.prepareStream();
    for (uint32_t i = 0; i < amp.controlCount; ++i)
        if (amp.controlPointers[i] && amp.controlPointers[i]->controlId == doziza_amp::amp_control::kCabSw)
            amp.setFromPlain(i, cabinetSkipped ? 1.f : 0.f);
    amp.setQuality(quality);
    const float in[2] = {0.f, 0.f};
    float out[2];
    amp.processFrame(in, out, 2, 2); // takes up the quality asked for
    return amp.chainLatency();
}

} // namespace testcommon
