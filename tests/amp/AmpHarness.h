#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "amp/MultiTubeFilCode.h"

// An amp created and prepared the way the host binding does it, plus helpers to run it.
struct AmpHarness {
    std::unique_ptr<doziza_amp::CMultiTubeFilCode> fx = std::make_unique<doziza_amp::CMultiTubeFilCode>();

    explicit AmpHarness(int rate = 44100) {
        fx->afterCreate();
        fx->sampleRate = rate;
        fx->prepareStream();
    }

    // Delivers a plain value through the control list, as state loading does.
    void set(const char* name, float value) {
        for (uint32_t i = 0; i < fx->controlCount; ++i)
            if (std::string(fx->controlPointers[i]->name) == name)
                fx->setFromPlain(i, value);
    }

    // Runs the frames of a stereo signal; returns the interleaved output.
    std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right,
                           uint32_t channels = 2) {
        std::vector<float> out(left.size() * 2);
        for (size_t n = 0; n < left.size(); ++n) {
            const float in[2] = {left[n], right[n]};
            fx->processFrame(in, &out[2 * n], channels, channels);
        }
        return out;
    }
};

// A test signal: two tones with a slow swell, different per channel.
inline std::vector<float> testTone(size_t frames, double f1, double f2, double level, int rate = 44100) {
    std::vector<float> x(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        x[n] = static_cast<float>(level * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) *
                                  (std::sin(2 * M_PI * f1 * t) + 0.3 * std::sin(2 * M_PI * f2 * t)));
    }
    return x;
}
