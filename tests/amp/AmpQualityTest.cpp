// "High" quality: the three transfer curves run oversampled and antialiased. It must cut the
// energy that folds back between the harmonics, keep the distortion itself, delay the chain
// by exactly what it reports, and keep silence silent.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AmpHarness.h"
#include "amp/Oversampler.h"
#include "dsp/InstructionSet.h"

using namespace doziza_amp;

namespace {

// Power of bin k of x (a plain DFT term by the Goertzel recursion).
double binPower(const std::vector<double>& x, int k) {
    const double w = 2.0 * M_PI * k / static_cast<double>(x.size());
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

struct ToneFigures {
    double nonHarmonicDb, thdDb;
};

// One second (1 Hz bins) of the left output for a steady sine of `tone` Hz: the energy farther
// than 2 Hz from every harmonic (and DC) relative to all of it, found as the whole energy
// (Parseval) less the harmonic bins; THD from the harmonic bins.
ToneFigures measureTone(uint32_t quality, uint32_t latencyMode, int tone, double levelDb) {
    const int rate = 44100, settle = rate / 2;
    AmpHarness amp;
    amp.fx->applyPreset(8); // "Dqn Right Electric Guitar", a driven preset
    amp.set("Cab Sw", 1);
    amp.fx->setQuality(quality);
    amp.fx->setLatencyMode(latencyMode);
    amp.fx->prepareStream();
    const double a = std::pow(10.0, levelDb / 20.0);
    std::vector<double> out;
    for (int n = 0; n < settle + rate; ++n) {
        const float x = static_cast<float>(a * std::sin(2 * M_PI * tone * n / static_cast<double>(rate)));
        const float in[2] = {x, x};
        float o[2];
        amp.fx->processFrame(in, o, 2, 2);
        if (n >= settle)
            out.push_back(o[0]);
    }
    double total = 0;
    for (double v : out)
        total += v * v;
    total *= rate; // Parseval: the sum of |X[k]|^2 over all bins is N times the energy
    double harmonic = 0, fundamental = 0, overtones = 0;
    for (int h = 0; h * tone <= rate / 2 + 2; ++h)
        for (int k = h * tone - 2; k <= h * tone + 2; ++k) {
            if (k < 0 || k > rate / 2)
                continue;
            // Bins other than DC and Nyquist stand for themselves and their mirror.
            const double p = binPower(out, k) * (k == 0 || 2 * k == rate ? 1.0 : 2.0);
            harmonic += p;
            if (h == 1)
                fundamental += p;
            else if (h >= 2)
                overtones += p;
        }
    return {10.0 * std::log10(std::max(total - harmonic, 1e-300) / total),
            10.0 * std::log10(overtones / fundamental)};
}

TEST(AmpQuality, HighCutsWhatFoldsBackAndKeepsTheDistortion) {
    // Either latency mode: the linear-phase oversamplers, or the minimum-phase ones. These shift
    // the phase of the harmonics near the top of the band against the fundamental (the third of
    // 5987 Hz lies at 18 kHz), which changes how the three curves' harmonics add up: the THD of
    // that tone comes out 2.5 dB under "Standard".
    const struct {
        int tone;
        double levelDb;
        double thdToleranceDb[2]; // "Block", "Zero"
    } cases[] = {{5987, -20.0, {1.0, 3.0}}, {3520, -20.0, {1.0, 1.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tone);
        const ToneFigures standard =
            measureTone(CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kBlockLatency, c.tone, c.levelDb);
        EXPECT_GT(standard.nonHarmonicDb, -40.0) << "the aliasing this quality is there to remove";
        for (uint32_t mode : {CMultiTubeFilCode::kBlockLatency, CMultiTubeFilCode::kZeroLatency}) {
            const bool zero = mode == CMultiTubeFilCode::kZeroLatency;
            SCOPED_TRACE(zero ? "Zero" : "Block");
            const ToneFigures high = measureTone(CMultiTubeFilCode::kHigh, mode, c.tone, c.levelDb);
            EXPECT_LT(high.nonHarmonicDb, standard.nonHarmonicDb - 30.0);
            EXPECT_NEAR(high.thdDb, standard.thdDb, c.thdToleranceDb[zero ? 1 : 0]);
        }
    }
}

// A quiet chord, where the curves are nearly straight.
std::vector<float> quietChord(size_t frames) {
    std::vector<float> x(frames);
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = n / 44100.0;
        x[n] = static_cast<float>(0.002 * (std::sin(2 * M_PI * 196 * t) + std::sin(2 * M_PI * 740 * t + 1) +
                                           std::sin(2 * M_PI * 1500 * t + 2)));
    }
    return x;
}

TEST(AmpQuality, TheDelayGrowsByWhatIsReportedAndSilenceStaysSilent) {
    for (float cabSwitch : {0.0f, 1.0f}) {
        SCOPED_TRACE(cabSwitch);
        AmpHarness standard, high;
        for (AmpHarness* a : {&standard, &high}) {
            a->set("Cab Sw", cabSwitch);
            a->fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
        }
        high.fx->setQuality(CMultiTubeFilCode::kHigh);
        EXPECT_EQ(high.fx->chainLatency(), standard.fx->chainLatency() + 3 * COversampler::kLatency);

        // Silence first: exactly zero all along.
        const std::vector<float> zeros(3000, 0.0f);
        for (float v : high.run(zeros, zeros))
            ASSERT_EQ(v, 0.0f);
        // A quiet chord, where the curves are nearly straight: "High" is "Standard" delayed,
        // and the lag that matches them best is the one reported.
        const std::vector<float> x = quietChord(12000);
        const auto s = standard.run(x, x), h = high.run(x, x);
        int best = -1;
        double bestScore = -1e300;
        for (int lag = 90; lag <= 130; ++lag) {
            double score = 0;
            for (size_t n = 4000; n < x.size(); ++n)
                score += static_cast<double>(h[2 * n]) * s[2 * (n - static_cast<size_t>(lag))];
            if (score > bestScore) {
                bestScore = score;
                best = lag;
            }
        }
        EXPECT_EQ(best, high.fx->qualityLatency());
    }
}

// The first output sample above -120 dB of the peak of the left output's response to a small
// impulse (where the curves are nearly straight), and the lag at which a quiet chord's output
// best matches `reference`'s, searched over 0 .. 130.
struct Timing {
    int onset, lag;
};

Timing timing(float cabSwitch, uint32_t quality, uint32_t latencyMode, const std::vector<float>& reference) {
    Timing t{-1, -1};
    {
        AmpHarness amp;
        amp.set("Cab Sw", cabSwitch);
        amp.fx->setQuality(quality);
        amp.fx->setLatencyMode(latencyMode);
        std::vector<float> x(2000, 0.0f);
        x[0] = 0.01f;
        const std::vector<float> y = amp.run(x, x);
        float peak = 0;
        for (size_t n = 0; n < x.size(); ++n)
            peak = std::max(peak, std::fabs(y[2 * n]));
        for (size_t n = 0; n < x.size() && t.onset < 0; ++n)
            if (std::fabs(y[2 * n]) > 1e-6f * peak)
                t.onset = static_cast<int>(n);
    }
    if (!reference.empty()) {
        AmpHarness amp;
        amp.set("Cab Sw", cabSwitch);
        amp.fx->setQuality(quality);
        amp.fx->setLatencyMode(latencyMode);
        const std::vector<float> x = quietChord(reference.size() / 2);
        const std::vector<float> y = amp.run(x, x);
        double bestScore = -1e300;
        for (int lag = 0; lag <= 130; ++lag) {
            double score = 0;
            for (size_t n = 4000; n < x.size(); ++n)
                score += static_cast<double>(y[2 * n]) * reference[2 * (n - static_cast<size_t>(lag))];
            if (score > bestScore) {
                bestScore = score;
                t.lag = lag;
            }
        }
    }
    return t;
}

TEST(AmpQuality, HighInTheZeroLatencyModeAddsNoFixedDelay) {
    for (float cabSwitch : {0.0f, 1.0f}) {
        SCOPED_TRACE(cabSwitch);
        AmpHarness standard, high;
        for (AmpHarness* a : {&standard, &high}) {
            a->set("Cab Sw", cabSwitch);
            a->fx->setLatencyMode(CMultiTubeFilCode::kZeroLatency);
        }
        high.fx->setQuality(CMultiTubeFilCode::kHigh);
        EXPECT_EQ(high.fx->qualityLatency(), 0);
        EXPECT_EQ(high.fx->chainLatency(), standard.fx->chainLatency());
        const std::vector<float> chord = quietChord(12000);
        const std::vector<float> reference = standard.run(chord, chord);
        const Timing s = timing(cabSwitch, CMultiTubeFilCode::kStandard, CMultiTubeFilCode::kZeroLatency, {});
        const Timing z =
            timing(cabSwitch, CMultiTubeFilCode::kHigh, CMultiTubeFilCode::kZeroLatency, reference);
        AmpHarness standardBlock;
        standardBlock.set("Cab Sw", cabSwitch);
        standardBlock.fx->setLatencyMode(CMultiTubeFilCode::kBlockLatency);
        const std::vector<float> referenceBlock = standardBlock.run(chord, chord);
        const Timing b =
            timing(cabSwitch, CMultiTubeFilCode::kHigh, CMultiTubeFilCode::kBlockLatency, referenceBlock);
        EXPECT_EQ(s.onset, standard.fx->chainLatency());
        // "Block" is "Standard" in "Block" delayed by the linear-phase filters; "Zero" only by the group
        // delay of the minimum-phase ones at the chord's frequencies (about 4.5 samples a curve).
        EXPECT_EQ(b.lag, 3 * COversampler::kLatency);
        EXPECT_GE(z.lag, 10);
        EXPECT_LE(z.lag, 16);
        // Its response rises within a few samples: three minimum-phase oversamplers in series
        // multiply their small first samples (each about -114 dB of its peak), so that the
        // chain's passes -120 dB of its peak 7 samples after the start (9 with the cabinet,
        // whose first arrival is small as well).
        EXPECT_GE(z.onset, s.onset);
        EXPECT_LE(z.onset, s.onset + 10);
    }
}

// The oversamplers' instruction sets that this processor offers.
std::vector<doziza_dsp::InstructionSet> instructionSets() {
    std::vector<doziza_dsp::InstructionSet> sets;
    for (auto set : {doziza_dsp::InstructionSet::Baseline, doziza_dsp::InstructionSet::Avx2})
        if (doziza_dsp::processorHas(set))
            sets.push_back(set);
    return sets;
}

TEST(Oversampler, PassesTheBandUnchangedAfterItsDelay) {
    for (auto set : instructionSets()) {
        SCOPED_TRACE(doziza_dsp::instructionSetName(set));
        doziza_dsp::ScopedInstructionSet scope(set);
        // With a straight line for a curve the oversampler is a plain delay in the pass band.
        for (double f : {100.0, 1000.0, 8000.0, 16000.0}) {
            SCOPED_TRACE(f);
            COversampler os;
            double worst = 0, peak = 0;
            for (int n = 0; n < 6000; ++n) {
                const double y = os.process(std::sin(2 * M_PI * f * n / 44100.0), [](double v) { return v; });
                if (n >= 1000) {
                    const double expected = std::sin(2 * M_PI * f * (n - COversampler::kLatency) / 44100.0);
                    worst = std::max(worst, std::fabs(y - expected));
                    peak = std::max(peak, std::fabs(y));
                }
            }
            EXPECT_LT(worst, 0.01); // pass-band ripple of a 50 dB design: under 0.1 dB
            EXPECT_GT(peak, 0.99);
        }
        // Above the host's Nyquist frequency nothing comes back: a tone at 0.9 of the high rate's
        // quarter (0.45 fs up, reflected) is stopped on the way down.
        COversampler os;
        double energy = 0;
        for (int n = 0; n < 8000; ++n) {
            // Square each high-rate sample of a 15 kHz tone: its 30 kHz part would fold to 14.1 kHz.
            const double y =
                os.process(std::sin(2 * M_PI * 15000.0 * n / 44100.0), [](double v) { return v * v; });
            if (n >= 1000)
                energy += (y - 0.5) * (y - 0.5);
        }
        EXPECT_LT(10.0 * std::log10(energy / 7000 / 0.125), -40.0); // the 30 kHz part, 0.5^2/2 unfiltered
    }
}

TEST(Oversampler, EachLaneComesOutAsIfItRanAlone) {
    // Two channels side by side give each the bits it gets alone, whatever the other carries.
    const auto curve = [](double v) { return std::tanh(3 * v); };
    const auto tone = [](int lane, int n) {
        return lane == 0 ? 0.7 * std::sin(2 * M_PI * 440 * n / 44100.0)
                         : 0.3 * std::sin(2 * M_PI * 3001 * n / 44100.0) + 0.2;
    };
    for (auto set : instructionSets())
        for (auto phase : {COversampler::kLinearPhase, COversampler::kMinimumPhase}) {
            SCOPED_TRACE(doziza_dsp::instructionSetName(set));
            SCOPED_TRACE(phase == COversampler::kMinimumPhase ? "minimum phase" : "linear phase");
            doziza_dsp::ScopedInstructionSet scope(set);
            COversampler both, alone[2];
            for (COversampler* os : {&both, &alone[0], &alone[1]})
                os->setPhase(phase);
            for (int n = 0; n < 3000; ++n) {
                COversampler::Pair high[COversampler::kFactor];
                both.upsample(COversampler::Pair{tone(0, n), tone(1, n)}, high);
                for (COversampler::Pair& v : high)
                    v = COversampler::Pair{curve(v[0]), curve(v[1])};
                const COversampler::Pair y = both.downsample(high);
                for (int lane = 0; lane < 2; ++lane)
                    ASSERT_EQ(y[lane], alone[lane].process(tone(lane, n), curve))
                        << "lane " << lane << ", sample " << n;
            }
        }
}

} // namespace
