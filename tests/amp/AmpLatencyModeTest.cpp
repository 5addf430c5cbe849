// The two latency modes: "Zero" gives "Block"'s output advanced by "Block"'s delay, up to
// rounding, and each reports the delay its impulse responses show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AmpHarness.h"

using namespace doziza_amp;

namespace {

// Runs `frames` frames of (left, right), then `tail` frames of silence, through a new amp at
// `rate` with `preset`, in `mode`, with one input and output channel or two; returns the left
// output and, for two channels, the right one interleaved after it (left[n], right[n]).
struct Rendered {
    std::vector<float> left, right;
    int latency = 0;
};

Rendered render(int rate, int preset, uint32_t mode, uint32_t channels, const std::vector<float>& left,
                const std::vector<float>& right, size_t tail) {
    AmpHarness amp(rate);
    amp.fx->applyPreset(preset);
    amp.fx->setLatencyMode(mode);
    amp.fx->prepareStream();
    Rendered r;
    r.latency = amp.fx->chainLatency();
    for (size_t n = 0; n < left.size() + tail; ++n) {
        const float in[2] = {n < left.size() ? left[n] : 0.0f, n < left.size() ? right[n] : 0.0f};
        float out[2] = {0.0f, 0.0f};
        amp.fx->processFrame(in, out, channels, channels);
        r.left.push_back(out[0]);
        r.right.push_back(out[1]);
    }
    return r;
}

// The largest difference between zero[n] and block[n + delay], and block's peak.
struct Deviation {
    double worst = 0.0, peak = 0.0;
};
void compareAdvanced(const std::vector<float>& zero, const std::vector<float>& block, int delay, size_t frames,
                     Deviation& d) {
    for (size_t n = 0; n < frames; ++n) {
        d.peak = std::max(d.peak, std::fabs(static_cast<double>(block[n + static_cast<size_t>(delay)])));
        d.worst = std::max(d.worst, std::fabs(static_cast<double>(zero[n]) - block[n + static_cast<size_t>(delay)]));
    }
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

} // namespace

// Every factory preset at three rates, stereo (different signals on the two channels) and mono:
// "Zero" is "Block" advanced by the latency "Block" reports, within 1e-6 of the output's peak.
// Mono is, in both modes, bit for bit the left channel of stereo with the same signal on both.
TEST(AmpLatencyMode, ZeroIsBlockAdvancedForEveryPresetRateAndChannelCount) {
    for (int rate : {44100, 48000, 96000}) {
        const size_t frames = static_cast<size_t>(rate); // one second
        const std::vector<float> left = testTone(frames, 196, 587, 0.4, rate);
        const std::vector<float> right = testTone(frames, 247, 880, 0.25, rate);
        for (int preset = 0; preset < CMultiTubeFilCode::kFactoryPresetCount; ++preset) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, preset " << preset);
            const Rendered block = render(rate, preset, CMultiTubeFilCode::kBlockLatency, 2, left, right, 1000);
            ASSERT_GT(block.latency, 0);
            const Rendered zero = render(rate, preset, CMultiTubeFilCode::kZeroLatency, 2, left, right, 0);
            EXPECT_EQ(zero.latency, 0);
            Deviation d;
            compareAdvanced(zero.left, block.left, block.latency, frames, d);
            compareAdvanced(zero.right, block.right, block.latency, frames, d);
            ASSERT_GT(d.peak, 1e-3);
            EXPECT_LE(d.worst, 1e-6 * d.peak) << "stereo";

            const Rendered blockMono = render(rate, preset, CMultiTubeFilCode::kBlockLatency, 1, left, left, 1000);
            const Rendered zeroMono = render(rate, preset, CMultiTubeFilCode::kZeroLatency, 1, left, left, 0);
            Deviation m;
            compareAdvanced(zeroMono.left, blockMono.left, blockMono.latency, frames, m);
            EXPECT_LE(m.worst, 1e-6 * m.peak) << "mono";
            const Rendered zeroBoth = render(rate, preset, CMultiTubeFilCode::kZeroLatency, 2, left, left, 0);
            const Rendered blockBoth = render(rate, preset, CMultiTubeFilCode::kBlockLatency, 2, left, left, 1000);
            EXPECT_TRUE(sameBits(zeroMono.left, zeroBoth.left)) << "Zero, mono against stereo";
            EXPECT_TRUE(sameBits(blockMono.left, blockBoth.left)) << "Block, mono against stereo";
        }
    }
}

// The first output sample above -120 dB of an impulse response's peak comes as many frames after
// the impulse as the chain reports, in both modes, with and without the cabinet, wherever the
// impulse falls in the filters' blocks.
TEST(AmpLatencyMode, ReportedLatencyIsTheMeasuredOnset) {
    for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency})
        for (float cabSwitch : {0.0f, 1.0f})
            for (size_t at : {3000u, 3001u, 3040u, 3063u}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", Cab Sw " << cabSwitch << ", impulse at " << at);
                AmpHarness amp(48000);
                amp.fx->setLatencyMode(mode);
                amp.set("Cab Sw", cabSwitch);
                std::vector<float> x(at + 3000, 0.0f);
                x[at] = 0.01f;
                const std::vector<float> out = amp.run(x, x);
                double peak = 0.0;
                for (size_t n = 0; n < at; ++n)
                    ASSERT_EQ(out[2 * n], 0.0f) << n; // silence before the impulse
                for (size_t n = at; n < x.size(); ++n)
                    peak = std::max(peak, std::fabs(static_cast<double>(out[2 * n])));
                ASSERT_GT(peak, 0.0);
                long onset = -1;
                for (size_t n = at; n < x.size() && onset < 0; ++n)
                    if (std::fabs(static_cast<double>(out[2 * n])) > 1e-6 * peak)
                        onset = static_cast<long>(n - at);
                EXPECT_EQ(onset, amp.fx->chainLatency());
            }
}

// A mode asked for is taken up at the next frame: the latency reported follows at once, and so
// does the delay of the output, measured against a twin that takes silence where the amp takes
// an impulse.
TEST(AmpLatencyMode, ASwitchTakesHoldAtTheNextFrame) {
    const std::vector<float> tone = testTone(3000, 196, 587, 0.4, 48000);
    const std::vector<float> before(tone.begin(), tone.begin() + 1000), after(tone.begin() + 1000, tone.end());
    std::vector<float> impulse(after);
    impulse[500] += 0.01f;
    for (uint32_t mode : {CMultiTubeFilCode::kBlockLatency, CMultiTubeFilCode::kZeroLatency}) {
        SCOPED_TRACE(testing::Message() << "switched to " << mode);
        AmpHarness pulsed(48000), silent(48000);
        for (AmpHarness* amp : {&pulsed, &silent}) {
            amp->fx->setLatencyMode(mode == CMultiTubeFilCode::kZeroLatency ? CMultiTubeFilCode::kBlockLatency
                                                                           : CMultiTubeFilCode::kZeroLatency);
            amp->run(before, before);
            amp->fx->setLatencyMode(mode);
        }
        const int latency = pulsed.fx->chainLatency();
        EXPECT_EQ(latency == 0, mode == CMultiTubeFilCode::kZeroLatency);
        const std::vector<float> a = pulsed.run(impulse, impulse), b = silent.run(after, after);
        long first = -1;
        for (size_t n = 0; n < a.size() && first < 0; n += 2)
            if (a[n] != b[n])
                first = static_cast<long>(n / 2);
        EXPECT_EQ(first, 500 + latency);
    }
}
