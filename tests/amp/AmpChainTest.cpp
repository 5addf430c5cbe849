#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "AmpHarness.h"
#include "common/AmpDelay.h"
#include "amp/DCBlocker.h"
#include "amp/ShaperStages.h"
#include "amp/SubsonicFilter.h"
#include "cabinets/CabinetFilter.h"
#include "dsp/ToneFilter.h"

using namespace doziza_cabinets;
using namespace doziza_amp;

namespace {

constexpr size_t kFrames = 6000;

TEST(AmpChain, OneInputChannelFeedsBothOutputsAndLeavesTheRightMetersAlone) {
    AmpHarness amp;
    const auto x = testTone(kFrames, 220, 1700, 0.4);
    for (size_t n = 0; n < kFrames; ++n) {
        const float in[2] = {x[n], 0.9f}; // the second value must not be read
        float out[2] = {0, 0};
        amp.fx->processFrame(in, out, 1, 2);
        ASSERT_EQ(out[0], out[1]) << n;
    }
    EXPECT_NE(amp.fx->m_fMeterValueINL, 0.0f);
    EXPECT_NE(amp.fx->m_fMeterValueOUTL, 0.0f);
    EXPECT_EQ(amp.fx->m_fMeterValueINR, 0.0f);
    EXPECT_EQ(amp.fx->m_fMeterValueOUTR, 0.0f);

    // One in, one out: only output[0] is written.
    const float in[1] = {0.5f};
    float out[2] = {0, 1234.0f};
    amp.fx->processFrame(in, out, 1, 1);
    EXPECT_EQ(out[1], 1234.0f);
}

TEST(AmpChain, MonoRoutingFeedsBothChainsFromTheChosenInput) {
    const auto a = testTone(kFrames, 220, 1700, 0.4);
    const auto b = testTone(kFrames, 330, 900, 0.3);
    for (int source = 0; source < 2; ++source) {
        SCOPED_TRACE(source == 0 ? "Left" : "Right");
        AmpHarness routed;
        routed.set("Cab", 1); // "Cab2" has a width component
        routed.set("StereoMono", 1);
        routed.set("LeftRight", static_cast<float>(source));
        routed.fx->prepareStream(); // the routing in force from the start, with no fade into it
        const auto outRouted = routed.run(a, b);
        EXPECT_EQ(routed.fx->m_fMeterValueINL, static_cast<float>(1.4 * a.back())); // raw input 0
        EXPECT_EQ(routed.fx->m_fMeterValueINR, static_cast<float>(1.4 * b.back())); // raw input 1

        AmpHarness reference; // stereo, the chosen signal on both inputs
        reference.set("Cab", 1);
        const auto& chosen = source == 0 ? a : b;
        const auto outReference = reference.run(chosen, chosen);
        EXPECT_EQ(outRouted, outReference);
        // The two cabinets still differ by the width component.
        EXPECT_NE(outRouted[2 * (kFrames - 1)], outRouted[2 * (kFrames - 1) + 1]);
    }
    // Stereo: each chain reads its own input; the left output ignores the right input.
    AmpHarness one, other;
    const auto out1 = one.run(a, b);
    const auto out2 = other.run(a, a);
    for (size_t n = 0; n < kFrames; ++n)
        ASSERT_EQ(out1[2 * n], out2[2 * n]) << n;
    EXPECT_NE(out1, out2);
}

TEST(AmpChain, TinyAndNonFiniteInputsCountAsSilence) {
    // The guard sits ahead of the input filter, whose output shows exactly what entered it.
    struct Case {
        float x;
        bool passes;
    } cases[] = {
        {1e-12f, false}, // 9.99999996e-13 in single precision
        {-1e-12f, false},
        {2e-12f, true},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {-std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        AmpHarness amp;
        amp.fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency); // the block engine's output is read
        float out[2];
        const float silence[2] = {0, 0};
        for (int n = 0; n < 3000; ++n)
            amp.fx->processFrame(silence, out, 2, 2);
        const float pulse[2] = {c.x, c.x};
        amp.fx->processFrame(pulse, out, 2, 2);
        bool moved = false;
        for (int n = 0; n < 200; ++n) {
            amp.fx->processFrame(silence, out, 2, 2);
            moved = moved || amp.fx->m_pInputFilter[0]->getOutput() != 0.0;
            ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));
        }
        EXPECT_EQ(moved, c.passes);
        EXPECT_TRUE(std::isfinite(amp.fx->m_fMeterValueINL));
    }
}

// "Cab Sw" crossfades: skipping, the cabinet runs until its share is gone, then stands still
// while the output is the power amp's alone; back on, the cabinet forgets what it held, fills
// for as long as its kernel reaches while the power amp's output holds the place, and fades in
// with exactly the output of a cabinet that never left.
TEST(AmpChain, CabinetSwitchCrossfadesAndTheCabinetReturnsAsIfItNeverLeft) {
    AmpHarness amp, never;
    for (AmpHarness* a : {&amp, &never}) // the block engines are read and fed
        a->fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
    const auto x = testTone(kFrames, 220, 1700, 0.4);
    float out[2], reference[2];
    auto frame = [&](size_t n) {
        const float in[2] = {x[n], x[n]};
        amp.fx->processFrame(in, out, 2, 2);
        never.fx->processFrame(in, reference, 2, 2);
    };
    for (size_t n = 0; n < 3000; ++n)
        frame(n);
    CCabinetFilter& cabinet = *amp.fx->m_pCabinet[0];
    amp.set("Cab Sw", 1);
    const size_t fade = size_t(0.005 * 44100) + 1;
    double previousShare = 0;
    for (size_t n = 3000; n < 3000 + fade; ++n) {
        frame(n);
        const double h = static_cast<float>(amp.fx->m_pSubsonic[0]->output()) * amp.fx->m_fVolume;
        // out = (1 - g) cabinet + g h, with g rising steadily from 0 to 1
        const double share = (double(out[0]) - reference[0]) / (h - reference[0]);
        if (std::fabs(h - reference[0]) > 1e-3) {
            EXPECT_GE(share, previousShare - 1e-3) << n;
            previousShare = share;
        }
    }
    EXPECT_GT(previousShare, 0.9);
    const double heldOutput = cabinet.getOutput();
    for (size_t n = 3000 + fade; n < 4000; ++n) {
        frame(n);
        const float h = static_cast<float>(amp.fx->m_pSubsonic[0]->output());
        ASSERT_EQ(out[0], h * amp.fx->m_fVolume) << n;
        ASSERT_EQ(cabinet.getOutput(), heldOutput) << n; // untouched while skipped
    }
    amp.set("Cab Sw", 0);
    const doziza_dsp::CPartitionedConvolver& engine = cabinet.getEngine();
    const size_t hold = size_t(engine.getL() + engine.delay());
    for (size_t n = 4000; n < 4000 + hold; ++n) {
        frame(n);
        const float h = static_cast<float>(amp.fx->m_pSubsonic[0]->output());
        ASSERT_EQ(out[0], h * amp.fx->m_fVolume) << n;
    }
    for (size_t n = 4000 + hold; n < 4000 + hold + fade; ++n)
        frame(n);
    for (size_t n = 4000 + hold + fade; n < 4000 + hold + fade + 500; ++n) {
        frame(n);
        ASSERT_EQ(out[0], reference[0]) << n;
        ASSERT_EQ(out[1], reference[1]) << n;
    }
}


// Replays the middle of the chain by hand from the stage outputs the amp exposes.
void checkStageOrder(bool vintage) {
    AmpHarness amp;
    amp.fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency); // the block engines' outputs are read
    amp.set("VintMod Sw", vintage ? 1.0f : 0.0f);
    amp.set("Push 2", 3.0f);
    CDCBlocker blocker; // shadow of the amp's left DC blocker
    blocker.prepare(5.0, 44100);
    CTubeStage tube;
    tube.selectCurve(1);
    const auto x = testTone(kFrames, 220, 1700, 0.4);
    float out[2];
    for (size_t n = 0; n < kFrames; ++n) {
        const float in[2] = {x[n], x[n]};
        amp.fx->processFrame(in, out, 2, 2);
        const double c = amp.fx->m_pGainStageFilter[0]->getOutput();
        const double stack = amp.fx->m_pToneStackFilter[0]->getOutput();
        double e;
        if (vintage) {
            tube.process(c * 1.5); // half of Push 2
            e = stack * 2.0;       // doubled tone-stack output
        } else {
            tube.process(stack * 3.0);
            e = tube.output() - tube.restOutput(); // taken relative to the curve at 0
        }
        ASSERT_EQ(amp.fx->m_pTubeStage2[0]->output(), tube.output()) << n;
        ASSERT_EQ(amp.fx->m_pDCBlocker[0]->output(), blocker.process(e)) << n;
    }
}


TEST(AmpChain, VintageSwitchHalvesTheSecondDriveAndDoublesTheToneStack) {
    checkStageOrder(false);
    checkStageOrder(true);
}

// Frames until a 0.01 impulse first changes the left output, against a silent twin. The FFT
// blocks spread rounding noise of the order of 1e-20 ahead of the response; it does not count.
int measuredDelay(float cabSwitch, uint32_t mode) {
    AmpHarness silent, pulsed;
    for (AmpHarness* a : {&silent, &pulsed}) {
        a->set("Cab Sw", cabSwitch);
        a->fx->setLatencyMode(mode);
    }
    const size_t at = 3000;
    std::vector<float> zeros(at + 1000, 0.0f), impulse(at + 1000, 0.0f);
    impulse[at] = 0.01f;
    const auto a = silent.run(zeros, zeros);
    const auto b = pulsed.run(impulse, impulse);
    for (size_t n = 0; n < zeros.size(); ++n)
        if (std::fabs(a[2 * n] - b[2 * n]) > 1e-12f)
            return static_cast<int>(n) - static_cast<int>(at);
    return -1;
}

TEST(AmpChain, EndToEndDelayIsTheReportedOne) {
    for (uint32_t mode : {CMultiTubeFilCode::kZeroLatency, CMultiTubeFilCode::kBlockLatency})
        for (float cabSwitch : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", Cab Sw " << cabSwitch);
            AmpHarness amp;
            amp.set("Cab Sw", cabSwitch);
            amp.fx->setLatencyMode(mode);
            EXPECT_EQ(measuredDelay(cabSwitch, mode), amp.fx->chainLatency());
        }
    // "Block" delays by the filters' blocks, the cabinet's only while it is in the chain.
    AmpHarness block;
    block.fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
    EXPECT_GT(block.fx->chainLatency(), 0);
    const int cabinetDelay = block.fx->m_pCabinet[0]->getEngine().delay();
    block.set("Cab Sw", 1);
    EXPECT_EQ(block.fx->chainLatency(), measuredDelay(0, CMultiTubeFilCode::kBlockLatency) - cabinetDelay);
}

TEST(AmpChain, SilenceInGivesExactSilenceOutForEveryPreset) {
    // No curve's value at 0 reaches the output, and the subsonic filter behind the power amp
    // lets no offset through: after a loud burst has died away the output is exactly 0, and
    // from a fresh start silence never leaves 0 at all.
    const auto burst = testTone(20000, 110, 2500, 0.8);
    std::vector<float> left(burst), right(burst);
    left.resize(220000, 0.0f);
    right.resize(220000, 0.0f);
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot) {
        SCOPED_TRACE(slot);
        AmpHarness amp;
        amp.fx->applyPreset(slot);
        amp.fx->prepareStream();
        const std::vector<float> zeros(4000, 0.0f);
        for (float v : amp.run(zeros, zeros))
            ASSERT_EQ(v, 0.0f);
        const auto out = amp.run(left, right);
        size_t lastNonZero = 0;
        for (size_t n = 0; n < out.size(); ++n)
            if (out[n] != 0.0f)
                lastNonZero = n / 2;
        EXPECT_LT(lastNonZero, 200000u)
            << "still not silent " << lastNonZero - 20000 << " frames after the burst";
    }
}

TEST(AmpChain, AGuitarPhraseCarriesNoOffset) {
    // Plucked decaying notes, heavily driven, then two seconds for the tails: the mean of the
    // whole output stays below -100 dBFS.
    const int rate = 44100;
    std::vector<float> x(8 * rate);
    const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
    for (size_t n = 0; n < x.size(); ++n) {
        const int note = static_cast<int>(n / (rate / 2));
        if (note >= 12)
            break;
        const double t = static_cast<double>(n % (rate / 2)) / rate;
        const double f = notes[note % 6];
        x[n] = static_cast<float>(0.5 * std::exp(-4.0 * t) *
                                  (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(4 * M_PI * f * t + 0.3)));
    }
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot) {
        SCOPED_TRACE(slot);
        AmpHarness amp;
        amp.fx->applyPreset(slot);
        amp.fx->prepareStream();
        const auto out = amp.run(x, x);
        double sum = 0, energy = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            sum += out[2 * n];
            energy += static_cast<double>(out[2 * n]) * out[2 * n];
        }
        EXPECT_GT(energy, 1.0);
        EXPECT_LT(20.0 * std::log10(std::fabs(sum / x.size()) + 1e-30), -100.0);
    }
}

TEST(AmpChain, EveryFactoryPresetRendersFiniteAudio) {
    const auto loud = testTone(30000, 82.4, 1320, 1.0);
    std::vector<float> huge(loud);
    for (float& v : huge)
        v *= 30.0f; // far beyond full scale
    for (int slot = 0; slot < CMultiTubeFilCode::kFactoryPresetCount; ++slot) {
        SCOPED_TRACE(slot);
        AmpHarness amp;
        amp.fx->applyPreset(slot);
        amp.fx->prepareStream();
        const auto out = amp.run(loud, huge);
        double energy = 0;
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v));
            energy += static_cast<double>(v) * v;
        }
        EXPECT_GT(energy, 1e-3);
    }
}

TEST(AmpChain, HugeFiniteInputGivesFiniteOutputAndTheChainRecoversByItself) {
    // "Trim" at its maximum; a burst of the largest floats in the middle of a tone. The amp that
    // heard the burst must stay finite and, once the burst has left the filters and the DC
    // blocker, sound like a twin that never heard it.
    constexpr int kRate = 48000;
    constexpr size_t kBurstAt = 4800, kBurstLength = 300, kTotal = 3 * kRate;
    const auto tone = testTone(kTotal, 196, 1100, 0.5, kRate);
    std::vector<float> burst(tone);
    const float huge[] = {1e38f, -1e38f, std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max()};
    for (size_t n = kBurstAt; n < kBurstAt + kBurstLength; ++n)
        burst[n] = huge[(n / 7) % 4];
    for (float vintage : {0.f, 1.f}) {
        for (float cabinetSkipped : {0.f, 1.f}) {
            SCOPED_TRACE(std::to_string(vintage) + " " + std::to_string(cabinetSkipped));
            AmpHarness heard(kRate), twin(kRate);
            for (AmpHarness* a : {&heard, &twin}) {
                a->set("Trim", 4.f);
                a->set("Push 2", 5.f);
                a->set("PA Push", 2.f);
                a->set("VintMod Sw", vintage);
                a->set("Cab Sw", cabinetSkipped);
            }
            const auto out = heard.run(burst, tone);
            const auto reference = twin.run(tone, tone);
            size_t nonFinite = 0;
            for (float v : out)
                nonFinite += std::isfinite(v) ? 0 : 1;
            EXPECT_EQ(0u, nonFinite);
            // The last second: the same sound as the twin's (the burst's trace is gone).
            double difference = 0, level = 0;
            for (size_t i = 2 * (kTotal - kRate); i < 2 * kTotal; ++i) {
                difference = std::fmax(difference, std::fabs(double(out[i]) - double(reference[i])));
                level = std::fmax(level, std::fabs(double(reference[i])));
            }
            EXPECT_GT(level, 0.01);
            EXPECT_LT(difference, 1e-4 * level);
        }
    }
}

TEST(AmpChain, PassThroughBlockOperations) {
    CMultiTubeFilCode fx;
    const float in[6] = {1, 2, 3, 4, 5, 6};
    float out[6] = {};
    fx.processFlat(in, out, 2, 2, 6);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {}, d[3] = {};
    float* ins[2] = {a, b};
    float* outs[2] = {c, d};
    fx.processBuffers(ins, outs, 1, 3);
    EXPECT_EQ(c[2], 3.0f);
    EXPECT_EQ(d[0], 0.0f); // one channel only
    fx.processBuffers(ins, outs, 2, 3);
    EXPECT_EQ(d[1], 5.0f);
    fx.processBuffers(nullptr, outs, 2, 3);
    fx.processFrame(nullptr, out, 2, 2);
}

} // namespace
