// A run of frames may go through the chain in stretches, piece by piece; its output and the
// state it leaves must be bit for bit what the same frames give one by one: in "Block", whose
// stretches end at the filters' block ends, and in "Zero", whose settled stereo frames run side
// by side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AmpHarness.h"

using namespace doziza_amp;

namespace {

// Runs (left, right) through `amp` in runs of the given lengths, cycled, and returns the
// interleaved output (two values per frame whatever the channel count).
std::vector<float> runInRuns(CMultiTubeFilCode& amp, const std::vector<float>& left, const std::vector<float>& right,
                             uint32_t channels, const std::vector<uint32_t>& lengths) {
    std::vector<float> out(left.size() * 2, 0.f), outLeft(left.size()), outRight(left.size());
    size_t at = 0;
    for (size_t k = 0; at < left.size(); ++k) {
        const uint32_t count = std::min<uint32_t>(lengths[k % lengths.size()], uint32_t(left.size() - at));
        const float* in[2] = {left.data() + at, right.data() + at};
        float* o[2] = {outLeft.data() + at, outRight.data() + at};
        amp.processRun(in, o, channels, count);
        at += count;
    }
    for (size_t n = 0; n < left.size(); ++n) {
        out[2 * n] = outLeft[n];
        out[2 * n + 1] = channels == 2 ? outRight[n] : 0.f;
    }
    return out;
}

std::vector<float> runFrames(CMultiTubeFilCode& amp, const std::vector<float>& left, const std::vector<float>& right,
                             uint32_t channels) {
    std::vector<float> out(left.size() * 2, 0.f);
    for (size_t n = 0; n < left.size(); ++n) {
        const float in[2] = {left[n], right[n]};
        amp.processFrame(in, &out[2 * n], channels, channels);
    }
    return out;
}

long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i / 2);
    return -1;
}

bool sameMeters(const CMultiTubeFilCode& a, const CMultiTubeFilCode& b) {
    const float ma[4] = {a.m_fMeterValueINL, a.m_fMeterValueINR, a.m_fMeterValueOUTL, a.m_fMeterValueOUTR};
    const float mb[4] = {b.m_fMeterValueINL, b.m_fMeterValueINR, b.m_fMeterValueOUTL, b.m_fMeterValueOUTR};
    return std::memcmp(ma, mb, sizeof ma) == 0;
}

} // namespace

// Every preset and quality, one and two channels, the same signal on both inputs (which runs
// the chain once for both) and then different ones, in runs that start and end anywhere in the
// filters' blocks.
TEST(AmpRuns, RunsGiveWhatTheirFramesGiveBitForBit) {
    const size_t half = 1500;
    const std::vector<float> guitar = testTone(2 * half, 196, 587, 0.4), other = testTone(2 * half, 247, 880, 0.25);
    std::vector<float> right(guitar.begin(), guitar.begin() + half);
    right.insert(right.end(), other.begin() + half, other.end());
    const std::vector<uint32_t> lengths = {1, 5, 64, 100, 256, 333, 63, 2};
    for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency})
    for (uint32_t quality : {CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kHigh})
        for (int preset = 0; preset < CMultiTubeFilCode::kFactoryPresetCount; ++preset)
            for (uint32_t channels : {1u, 2u}) {
                // Every other preset with the second tube stage ahead of the tone stack.
                const float vintage = static_cast<float>((preset + static_cast<int>(channels)) % 2);
                SCOPED_TRACE(testing::Message() << "latency mode " << mode << ", preset " << preset << ", quality "
                                                << quality << ", channels "
                                                << channels << ", VintMod " << vintage);
                AmpHarness runs(48000), frames(48000);
                for (AmpHarness* amp : {&runs, &frames}) {
                    amp->fx->applyPreset(preset);
                    amp->set("VintMod Sw", vintage);
                    amp->set("Cab Vol R", 0.7f);
                    amp->fx->setQuality(quality);
                    amp->fx->setLatencyMode(mode);
                    amp->fx->prepareStream();
                }
                EXPECT_EQ(firstDifference(runInRuns(*runs.fx, guitar, right, channels, lengths),
                                          runFrames(*frames.fx, guitar, right, channels)),
                          -1);
                EXPECT_TRUE(sameMeters(*runs.fx, *frames.fx));
            }
}

// Mono routing from either input, a control change between runs (which redesigns filters and
// reaches the partitions over the following blocks), and a smoothed control whose frames must
// each take their own smoothed value.
TEST(AmpRuns, RoutingControlChangesAndSmoothingMatchFrameByFrame) {
    const std::vector<float> left = testTone(4000, 196, 587, 0.4), right = testTone(4000, 247, 880, 0.25);
    for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency})
    for (float leftRight : {0.f, 1.f}) {
        SCOPED_TRACE(testing::Message() << "latency mode " << mode << ", LeftRight " << leftRight);
        AmpHarness runs(48000), frames(48000);
        for (AmpHarness* amp : {&runs, &frames}) {
            CMultiTubeFilCode& fx = *amp->fx;
            for (uint32_t i = 0; i < fx.controlCount; ++i)
                if (std::string(fx.controlPointers[i]->name) == "Volume" ||
                    std::string(fx.controlPointers[i]->name) == "PA Push") {
                    fx.controlPointers[i]->smoothEnabled = true;
                    fx.controlPointers[i]->smoothMs = 2;
                }
            fx.setLatencyMode(mode);
            fx.prepareStream();
            amp->set("StereoMono", 1);
            amp->set("LeftRight", leftRight);
        }
        const auto part = [](const std::vector<float>& v, size_t from, size_t count) {
            return std::vector<float>(v.begin() + from, v.begin() + from + count);
        };
        std::vector<float> a = runInRuns(*runs.fx, part(left, 0, 1000), part(right, 0, 1000), 2, {97, 31});
        std::vector<float> b = runFrames(*frames.fx, part(left, 0, 1000), part(right, 0, 1000), 2);
        EXPECT_EQ(firstDifference(a, b), -1);
        // A tone-stack change and two smoothed moves, delivered between runs.
        for (AmpHarness* amp : {&runs, &frames}) {
            amp->set("TS Freq", 1200);
            for (uint32_t i = 0; i < amp->fx->controlCount; ++i) {
                const std::string name = amp->fx->controlPointers[i]->name;
                if (name == "Volume")
                    amp->fx->setFromNormalized(i, 0.9f, false);
                if (name == "PA Push")
                    amp->fx->setFromNormalized(i, 0.1f, false);
            }
        }
        EXPECT_FALSE(runs.fx->controlsSettled());
        a = runInRuns(*runs.fx, part(left, 1000, 3000), part(right, 1000, 3000), 2, {200, 7, 64});
        b = runFrames(*frames.fx, part(left, 1000, 3000), part(right, 1000, 3000), 2);
        EXPECT_EQ(firstDifference(a, b), -1);
        EXPECT_TRUE(sameMeters(*runs.fx, *frames.fx));
        // 3000 frames of 2 ms smoothing come to rest.
        EXPECT_TRUE(runs.fx->controlsSettled());
    }
}

// The cabinets in runs: shared while both get the same samples, parted by different ones, by a
// voicing with a width component or by one channel; skipped and resumed by "Cab Sw".
TEST(AmpRuns, CabinetsInRunsMatchFrameByFrame) {
    const std::vector<float> left = testTone(3000, 196, 587, 0.4), right = testTone(3000, 247, 880, 0.25);
    const auto part = [](const std::vector<float>& v, size_t from, size_t count) {
        return std::vector<float>(v.begin() + from, v.begin() + from + count);
    };
    struct Phase {
        const char* control;
        float value;
        bool sameOnBoth;
        uint32_t channels;
        size_t frames;
    };
    // Parted by different samples, then voicings changed; parted by one channel running alone.
    const std::vector<Phase> sequences[] = {{{"Cab Sw", 0, true, 2, 700},
                                             {"Cab Sw", 1, true, 2, 300},
                                             {"Cab Sw", 0, true, 2, 400},
                                             {"Cab Vol R", 0.5f, false, 2, 400},
                                             {"Cab", 5, false, 2, 400},
                                             {"Width", 1, false, 2, 300}},
                                            {{"Cab Sw", 0, true, 2, 500},
                                             {"Cab Sw", 0, false, 1, 300},
                                             {"Cab Sw", 1, false, 1, 200},
                                             {"Cab Sw", 0, false, 2, 300}}};
    for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency})
    for (float cab : {0.f, 3.f, 9.f, 11.f})
        for (const std::vector<Phase>& phases : sequences) {
            SCOPED_TRACE(testing::Message() << "latency mode " << mode << ", Cab " << cab << ", sequence of "
                                            << phases.size());
            AmpHarness runs(48000), frames(48000);
            for (AmpHarness* amp : {&runs, &frames}) {
                amp->fx->setLatencyMode(mode);
                amp->set("Cab", cab);
                amp->set("Width", 0.3f);
                amp->set("Cab Vol R", 0.7f);
            }
            size_t at = 0;
            for (const Phase& phase : phases) {
                for (AmpHarness* amp : {&runs, &frames})
                    amp->set(phase.control, phase.value);
                const std::vector<float> l = part(left, at, phase.frames);
                const std::vector<float> r = phase.sameOnBoth ? l : part(right, at, phase.frames);
                EXPECT_EQ(firstDifference(runInRuns(*runs.fx, l, r, phase.channels, {45, 128, 9}),
                                          runFrames(*frames.fx, l, r, phase.channels)),
                          -1)
                    << phase.control << " " << phase.value << " at frame " << at;
                at += phase.frames;
            }
        }
}
