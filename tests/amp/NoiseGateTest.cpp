// The input noise gate: its own law (no step in the gain, hysteresis, hold, release), and the gate
// in the chain: a note's attack passes whole, noise between notes is shut out, runs still give
// what their frames give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "AmpHarness.h"
#include "amp/NoiseGate.h"

using namespace doziza_amp;

namespace {

constexpr int kRate = 48000;
constexpr int kHighGainPreset = 8; // "Dqn Right Electric Guitar"

double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// A plucked note: harmonics of 110 Hz at full level from `start` on (each starting at a zero
// crossing, as a string does: a sharp attack, but no step), decaying.
void addNote(std::vector<float>& x, size_t start, size_t length, double level) {
    for (size_t n = 0; n < length && start + n < x.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * M_PI * 110.0 * h * t) / h;
        x[start + n] += static_cast<float>(level * 0.6 * v * std::exp(-3.0 * t));
    }
}

// White noise of the given RMS level in dB.
std::vector<float> noise(size_t frames, double db, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, dbToAmplitude(db));
    std::vector<float> x(frames);
    for (auto& v : x)
        v = static_cast<float>(gauss(random));
    return x;
}

double rms(const std::vector<float>& interleaved, size_t from, size_t to, int channel = 0) {
    double sum = 0.0;
    for (size_t n = from; n < to; ++n)
        sum += double(interleaved[2 * n + channel]) * interleaved[2 * n + channel];
    return std::sqrt(sum / double(to - from));
}

} // namespace

// The gain never steps: it rises by at most one attack step and falls by at most the release
// factor per sample, whatever the key does; and hysteresis and hold keep it from chattering.
TEST(NoiseGate, GainMovesSmoothlyAndHoldsAcrossTheHysteresis) {
    CNoiseGate gate;
    gate.prepare(kRate);
    gate.setThreshold(-40.0f);
    gate.setRelease(50.0f);
    const double attackStep = 1000.0 / (CNoiseGate::kAttackMs * kRate);
    const double releaseFactor = std::pow(10.0, -3.0 / (50.0 * kRate / 1000.0));
    // Bursts, silence, a level inside the hysteresis band, noise.
    std::vector<double> key;
    auto append = [&](size_t n, double amplitude) { key.insert(key.end(), n, amplitude); };
    append(4800, 0.0);
    append(2400, 0.5);
    append(14400, 0.0);
    append(480, 0.3);
    append(4800, dbToAmplitude(-42.0)); // inside the band: an open gate stays open
    append(9600, dbToAmplitude(-60.0));
    append(4800, dbToAmplitude(-42.0)); // inside the band: a closed gate stays closed
    std::vector<double> gain;
    double previous = 1.0;
    for (double k : key) {
        const double g = gate.process(k);
        ASSERT_GE(g, 0.0);
        ASSERT_LE(g, 1.0);
        ASSERT_LE(g - previous, attackStep + 1e-12);
        if (g < previous && g > 0.0) {
            ASSERT_GE(g, previous * releaseFactor * (1 - 1e-12));
        }
        previous = g;
        gain.push_back(g);
    }
    // Closing on the first silence (after the hold), open within a few samples of the burst.
    EXPECT_LT(gain[4799], 1e-3);
    size_t opened = 4800;
    while (gain[opened] < 1.0)
        ++opened;
    EXPECT_LE(opened - 4800, size_t(CNoiseGate::kAttackMs * kRate / 1000.0) + 2);
    // Still open through the hold after the burst, closed by hold + release later.
    const size_t silenceStart = 7200, hold = size_t(CNoiseGate::kHoldMs * kRate / 1000.0);
    EXPECT_EQ(gain[silenceStart + hold / 2], 1.0);
    EXPECT_EQ(gain[silenceStart + 14399], 0.0);
    // The band: open before, open throughout.
    const size_t band1 = 21600 + 480;
    for (size_t n = band1; n < band1 + 4800; ++n)
        ASSERT_EQ(gain[n], 1.0) << n;
    // Noise 18 dB under the threshold closes it; the band then keeps it closed.
    const size_t band2 = band1 + 4800 + 9600;
    for (size_t n = band2 - 100; n < band2 + 4800; ++n)
        ASSERT_EQ(gain[n], 0.0) << n;
}

// Off again: the gain returns to exactly 1 and the gate stands aside; at the lowest setting and
// below (or NaN) it is off.
TEST(NoiseGate, OffStandsAsideOnceFullyOpen) {
    CNoiseGate gate;
    gate.prepare(kRate);
    EXPECT_FALSE(gate.engaged());
    for (float off : {CNoiseGate::kOffThreshold, -120.0f, std::nanf("")}) {
        gate.setThreshold(-30.0f);
        for (int n = 0; n < kRate; ++n)
            gate.process(0.0);
        ASSERT_EQ(gate.currentGain(), 0.0);
        gate.setThreshold(off);
        EXPECT_TRUE(gate.engaged()) << "the gain must ramp back, not jump";
        int n = 0;
        for (; gate.engaged() && n < kRate; ++n)
            gate.process(0.0);
        EXPECT_FALSE(gate.engaged());
        EXPECT_NEAR(n, CNoiseGate::kAttackMs * kRate / 1000.0, 2);
        EXPECT_EQ(gate.currentGain(), 1.0);
    }
}

// A note starting after near-silence (the gate closed) passes its first 5 ms within 1 dB of the
// ungated chain, from a clean and a high-gain setting, loud and only 12 dB above the threshold
// (the gate is keyed from the trimmed input, so the note's level is set against the trim).
TEST(NoiseGateInChain, NoteAttackPassesWhole) {
    struct Case {
        int preset;
        double marginDb; // the note's peak over the threshold, after trim
    };
    const double thresholdDb = -50.0;
    for (const Case c : {Case{0, 40.0}, Case{0, 12.0}, Case{kHighGainPreset, 40.0}, Case{kHighGainPreset, 12.0}}) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset << ", note " << c.marginDb << " dB over");
        AmpHarness gated(kRate), plain(kRate);
        for (AmpHarness* amp : {&gated, &plain})
            amp->fx->applyPreset(c.preset);
        gated.fx->setGateThreshold(static_cast<float>(thresholdDb));
        const double trim = gated.fx->m_fTrim;
        const size_t start = kRate / 2, frames = kRate;
        std::vector<float> x = noise(frames, thresholdDb - 30.0 - 20 * std::log10(trim));
        addNote(x, start, frames - start, dbToAmplitude(thresholdDb + c.marginDb) / trim);
        const auto outGated = gated.run(x, x), outPlain = plain.run(x, x);
        const size_t at = start + static_cast<size_t>(gated.fx->chainLatency());
        const size_t end = at + kRate * 5 / 1000;
        const double ratioDb = 20 * std::log10(rms(outGated, at, end) / rms(outPlain, at, end));
        EXPECT_LT(std::fabs(ratioDb), 1.0);
        // Before the note the gate had shut the noise out.
        EXPECT_LT(rms(outGated, at - 2400, at - 1), 1e-3 * rms(outPlain, at - 2400, at - 1));
    }
}

// Noise between two notes, 6 dB under the threshold: once the gate has closed (hold and release
// after the note), the output carries at least 60 dB less of it than the ungated chain; the gate
// light follows.
TEST(NoiseGateInChain, ClosesOnNoiseBetweenNotes) {
    const double noiseDb = -60.0;
    const size_t frames = 2 * kRate;
    std::vector<float> x = noise(frames, noiseDb, 11);
    addNote(x, 0, kRate / 2, dbToAmplitude(-12.0));
    addNote(x, kRate + kRate / 2, kRate / 2, dbToAmplitude(-12.0));
    AmpHarness gated(kRate), plain(kRate);
    for (AmpHarness* amp : {&gated, &plain})
        amp->fx->applyPreset(kHighGainPreset);
    gated.fx->setGateThreshold(static_cast<float>(noiseDb + 6.0));
    gated.fx->setGateRelease(100.0f);
    std::vector<float> outGated(2 * frames), outPlain(2 * frames);
    uint32_t lightInGap = 0, lightInNote = 0;
    for (size_t n = 0; n < frames; ++n) {
        const float in[2] = {x[n], x[n]};
        gated.fx->processFrame(in, &outGated[2 * n], 2, 2);
        plain.fx->processFrame(in, &outPlain[2 * n], 2, 2);
        if (n == kRate + kRate / 4)
            lightInGap = gated.fx->gateLight();
        if (n == kRate + kRate / 2 + 100)
            lightInNote = gated.fx->gateLight();
    }
    EXPECT_EQ(lightInGap, CMultiTubeFilCode::kGateClosed);
    EXPECT_EQ(lightInNote, CMultiTubeFilCode::kGateOpen);
    // The note's envelope (-12 dB, decaying 26 dB per second) stays above the threshold for
    // the first half second, so the gap after it is measured from 250 ms into it.
    const size_t gapFrom = kRate / 2 + kRate / 4, gapTo = kRate + kRate / 2;
    const double plainNoise = rms(outPlain, gapFrom, gapTo);
    EXPECT_GT(plainNoise, 1e-3);
    EXPECT_LT(rms(outGated, gapFrom, gapTo), 1e-3 * plainNoise);
    EXPECT_LT(rms(outGated, gapFrom, gapTo, 1), 1e-3 * plainNoise);
}

// With the gate engaged, runs of frames still give exactly what the frames give one by one.
TEST(NoiseGateInChain, RunsGiveWhatTheirFramesGive) {
    const size_t frames = kRate;
    std::vector<float> left = noise(frames, -60.0, 3), right = noise(frames, -60.0, 4);
    addNote(left, kRate / 4, kRate / 4, 0.3);
    addNote(right, kRate / 2, kRate / 4, 0.3);
    for (uint32_t channels : {1u, 2u}) {
        AmpHarness runs(kRate), single(kRate);
        for (AmpHarness* amp : {&runs, &single}) {
            amp->fx->applyPreset(kHighGainPreset);
            amp->fx->setGateThreshold(-50.0f);
            amp->fx->setGateRelease(20.0f);
        }
        std::vector<float> outRuns(2 * frames, 0.f), outFrames(2 * frames, 0.f);
        std::vector<float> oL(frames), oR(frames);
        const uint32_t lengths[] = {1, 77, 64, 333, 5};
        for (size_t at = 0, k = 0; at < frames; ++k) {
            const uint32_t count = std::min<uint32_t>(lengths[k % 5], uint32_t(frames - at));
            const float* in[2] = {left.data() + at, right.data() + at};
            float* out[2] = {oL.data() + at, oR.data() + at};
            runs.fx->processRun(in, out, channels, count);
            at += count;
        }
        for (size_t n = 0; n < frames; ++n) {
            const float in[2] = {left[n], right[n]};
            single.fx->processFrame(in, &outFrames[2 * n], channels, channels);
            outRuns[2 * n] = oL[n];
            outRuns[2 * n + 1] = channels == 2 ? oR[n] : outFrames[2 * n + 1];
        }
        EXPECT_EQ(std::memcmp(outRuns.data(), outFrames.data(), outRuns.size() * sizeof(float)), 0)
            << channels << " channels";
    }
}
