// The dry path: a ring per channel that every block's input passes through, read the reported
// latency behind, and a linear crossfade whose two gains always sum to one (the two signals
// are aligned, so the sum neither dips nor swells more than either side).
#include "host/BypassFader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vidi2DIZ3 {

namespace {
// NaN and infinities enter the line as silence, so that a mix never turns them into NaN.
inline float finiteOrZero(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.f : x;
}
} // namespace

void BypassFader::prepare(double sampleRate, int32_t maxBlock) {
    uint32_t size = 1;
    while (size < uint32_t(kMaxDelay) + 1)
        size <<= 1;
    const size_t block = size_t(maxBlock > 0 ? maxBlock : 0);
    for (int c = 0; c < 2; ++c) {
        if (line_[c].size() != size)
            line_[c].assign(size, 0.f);
        if (dry_[c].size() != block)
            dry_[c].assign(block, 0.f);
    }
    mask_ = size - 1;
    const double fade = std::round(sampleRate * kFadeSeconds);
    step_ = fade >= 1. ? float(1. / fade) : 1.f;
    restart(stopped_);
}

void BypassFader::restart(bool bypassed) {
    for (auto& line : line_)
        std::fill(line.begin(), line.end(), 0.f);
    write_ = 0;
    gain_ = target_ = bypassed ? 1.f : 0.f;
    hold_ = 0;
    stopped_ = bypassed;
    mixing_ = false;
}

BypassFader::Plan BypassFader::begin(const float* const* in, float* const* out, int32_t channels,
                                     int32_t samples, bool bypass, uint32_t latency) {
    Plan plan;
    mixing_ = false;
    if (mask_ == 0 || samples <= 0) {
        // Not prepared, or nothing to carry: the effect alone, as asked.
        plan.runEffect = !bypass;
        if (!bypass && stopped_)
            plan.resetEffect = true;
        stopped_ = bypass;
        gain_ = target_ = bypass ? 1.f : 0.f;
        if (bypass)
            for (int32_t c = 0; c < channels && samples > 0; ++c)
                if (out[c] != in[c])
                    std::copy(in[c], in[c] + samples, out[c]);
        return plan;
    }
    const uint32_t delay = std::min<uint32_t>(latency, uint32_t(kMaxDelay));
    target_ = bypass ? 1.f : 0.f;
    if (!bypass && stopped_) {
        // Back from a complete bypass: the effect starts from silence, and its output covers
        // only what it takes in from now on, so the dry signal holds for the delay first.
        plan.resetEffect = true;
        stopped_ = false;
        hold_ = int32_t(delay);
    }
    if (bypass && gain_ >= 1.f) {
        stopped_ = true;
        hold_ = 0;
    }
    plan.runEffect = !stopped_;
    const bool mix = plan.runEffect && (gain_ != target_ || hold_ > 0 || gain_ != 0.f);
    const bool fits = size_t(samples) <= dry_[0].size();
    if (mix && !fits) {
        // A block longer than the host announced: no room for the mix, so the switch completes
        // at once.
        gain_ = target_;
        hold_ = 0;
    }
    mixing_ = mix && fits;
    for (int32_t c = 0; c < channels && c < 2; ++c) {
        float* line = line_[c].data();
        const float* x = in[c];
        uint32_t w = write_;
        if (!plan.runEffect) {
            float* y = out[c];
            for (int32_t i = 0; i < samples; ++i, ++w) {
                line[w & mask_] = finiteOrZero(x[i]);
                y[i] = line[(w - delay) & mask_];
            }
        } else if (mixing_) {
            float* y = dry_[c].data();
            for (int32_t i = 0; i < samples; ++i, ++w) {
                line[w & mask_] = finiteOrZero(x[i]);
                y[i] = line[(w - delay) & mask_];
            }
        } else {
            // In at most two contiguous pieces (the ring's end, then its start), which the
            // compiler can vectorise.
            int32_t i = 0;
            while (i < samples) {
                const uint32_t at = (w + uint32_t(i)) & mask_;
                const int32_t piece = std::min<int32_t>(samples - i, int32_t(mask_ + 1 - at));
                float* to = line + at;
                const float* from = x + i;
                for (int32_t k = 0; k < piece; ++k)
                    to[k] = finiteOrZero(from[k]);
                i += piece;
            }
        }
    }
    write_ += uint32_t(samples);
    return plan;
}

void BypassFader::end(float* const* out, int32_t channels, int32_t samples) {
    if (!mixing_)
        return;
    mixing_ = false;
    float gain = gain_;
    int32_t hold = hold_;
    const int32_t lanes = std::min<int32_t>(channels, 2);
    for (int32_t i = 0; i < samples; ++i) {
        if (hold > 0) {
            --hold;
            gain = 1.f;
        } else if (gain < target_) {
            gain = std::min(target_, gain + step_);
        } else if (gain > target_) {
            gain = std::max(target_, gain - step_);
        }
        for (int32_t c = 0; c < lanes; ++c)
            out[c][i] = out[c][i] * (1.f - gain) + dry_[c][size_t(i)] * gain;
    }
    gain_ = gain;
    hold_ = hold;
}

} // namespace Vidi2DIZ3
