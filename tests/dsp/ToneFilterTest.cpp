/*
 * Checks how CToneFilter turns a model into its design kernel and how it installs that kernel in
 * its engine, and checks the analogue models behind it: input filter, gain stages, tapers, DC
 * gains, the bass octave shift and the Classic_J pot. The filter tests call setEnvelope and
 * setGain before reading or hearing the engine kernel; until setEnvelope is called the output
 * stays zero. getDesignKernel holds the unscaled design, while the engine kernel is that design
 * times gain and envelope.
 */
#include "dsp/ToneFilter.h"
#include "dsp/GainStageModels.h"
#include "dsp/ToneStackModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace doziza_dsp;

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// Copies the taps actually installed in the engine (getN of them), after envelope and gain, as
// opposed to getDesignKernel.
std::vector<double> engineKernel(const CToneFilter& filter) {
    const double* k = filter.getEngine().kernel();
    return std::vector<double>(k, k + filter.getEngine().getN());
}

// With decay 0 and gain 1 the envelope factor exp(-i*0/fs) is 1 at every tap, so the engine kernel
// equals the design kernel.
CToneFilter makeAudibleToneStack(int fs) {
    CToneFilter filter(CToneFilter::kToneStack, fs, 0, ConvolverGeometry::whole(2048, 64));
    filter.setEnvelope(0.0, fs);
    filter.setGain(1.0);
    return filter;
}

TEST(ToneFilter, UnitTransferFunctionGivesTheDocumentedKernel) {
    CToneFilter filter(CToneFilter::kInputFilter, 44100, 0, ConvolverGeometry::whole(2048, 64));
    ToneModel unity;
    unity.b[0] = 1.0;
    unity.a[0] = 1.0;
    unity.D = 1.0;
    filter.designFromModel(unity, 44100);
    const double* k = filter.getDesignKernel().data;
    ASSERT_EQ(filter.getDesignKernel().count, 2048);
    // A flat spectrum of 0.0004 whose Nyquist bin holds Im H = 0 inverse-transforms to
    // 0.0004*(2048*delta[n] - (-1)^n): 0.0004*2047 at tap 0, +0.0004 at odd taps, -0.0004 at even
    // ones, and the cut after 1024 taps leaves the rest zero.
    EXPECT_NEAR(k[0], 0.0004 * 2047, 1e-13);
    for (int n = 1; n < 1024; ++n)
        ASSERT_NEAR(k[n], -0.0004 * ((n % 2) ? -1.0 : 1.0), 1e-13) << n;
    for (int n = 1024; n < 2048; ++n)
        ASSERT_EQ(k[n], 0.0) << n;
}

TEST(ToneFilter, SilentUntilTheEnvelopeIsSetThenConvolvesEnvelopeGainAndDesign) {
    const int fs = 48000;
    CToneFilter filter(CToneFilter::kToneStack, fs, 1, ConvolverGeometry::whole(2048, 64));
    EXPECT_EQ(filter.getEngine().channelFlag, 1);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    // Before setEnvelope the output is exactly zero even for random input.
    for (int t = 0; t < 4096; ++t) {
        filter.processSample(dist(rng));
        ASSERT_EQ(filter.getOutput(), 0.0) << t;
    }
    const double decay = 300.0;
    filter.setEnvelope(decay, fs);
    filter.setGain(0.5);
    const auto kernel = engineKernel(filter);
    const double* design = filter.getDesignKernel().data;
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR(kernel[i], std::exp(-i * decay / fs) * 0.5 * design[i], 1e-15) << i;
    double energy = 0.0;
    for (int t = 0; t < 4096; ++t) {
        filter.processSample(dist(rng));
        energy += filter.getOutput() * filter.getOutput();
    }
    EXPECT_GT(energy, 1e-3);
}

TEST(ToneFilter, NumbersOutsideARoleKeepThePreviousDesign) {
    const int fs = 44100;
    CToneFilter tone = makeAudibleToneStack(fs);
    tone.designToneStack(kVoigt_2012, 0, 0.3, 0.6, 0.8, 1.5, fs);
    const auto before = engineKernel(tone);
    // Model 15 and, below, model -1 are no tone-stack model, so both calls leave the kernel as it
    // was, even with a new guitar type and sample rate.
    tone.designToneStack(15, 0, 0.9, 0.1, 0.1, 3.0, fs);
    tone.designToneStack(-1, 1, 0.9, 0.1, 0.1, 3.0, 96000);
    EXPECT_EQ(engineKernel(tone), before);
    // The re-install uses the current gain.
    tone.setGain(2.0);
    tone.designToneStack(15, 0, 0.9, 0.1, 0.1, 3.0, fs);
    const auto doubled = engineKernel(tone);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(doubled[i], 2.0 * before[i]) << i;

    CToneFilter gain(CToneFilter::kGainStage, fs, 0, ConvolverGeometry::whole(2048, 64));
    gain.setEnvelope(0.0, fs);
    gain.designGainStage(kHG_Normal, 0, 0.4, fs);
    const auto gainBefore = engineKernel(gain);
    // designGainStage rejects model 7 and -1 just as gainStageModel does below.
    gain.designGainStage(7, 0, 0.9, fs);
    gain.designGainStage(-1, 0, 0.9, fs);
    EXPECT_EQ(engineKernel(gain), gainBefore);

    CToneFilter input(CToneFilter::kInputFilter, fs, 0, ConvolverGeometry::whole(2048, 64));
    input.setEnvelope(0.0, fs);
    input.designInputFilter(0, 1, fs);
    const auto inputBefore = engineKernel(input);
    // Only input filter 0 exists; filter 1 leaves the 96 kHz call without effect.
    input.designInputFilter(1, 0, 96000);
    EXPECT_EQ(engineKernel(input), inputBefore);
}

TEST(ToneFilter, LGScalesByTheGainAfterTheEngineLatency) {
    const int fs = 48000;
    CToneFilter filter(CToneFilter::kGainStage, fs, 0, ConvolverGeometry::whole(2048, 64));
    filter.setEnvelope(0.0, fs);
    filter.setGain(1.0);
    // kLG has no analogue network: its design kernel is the single tap g = 0.5, so the output is x
    // scaled by 0.5.
    filter.designGainStage(kLG, 0, 0.5, fs);
    const double* k = filter.getDesignKernel().data;
    EXPECT_EQ(k[0], 0.5);
    for (int n = 1; n < 2048; ++n)
        ASSERT_EQ(k[n], 0.0) << n;

    std::mt19937 rng(8);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(8192);
    for (auto& v : x)
        v = dist(rng);
    // Once the new kernel has cycled in (2048 samples plus the 127-sample delay).
    double worst = 0.0;
    for (int t = 0; t < 8192; ++t) {
        filter.processSample(x[t]);
        // 127 samples is the engine delay, 2*64 - 1 for block size 64; the comparison starts once
        // the whole 2048-tap kernel has passed after that delay.
        if (t >= 2048 + 127)
            worst = std::max(worst, std::fabs(filter.getOutput() - 0.5 * x[t - 127]));
    }
    EXPECT_LT(worst, 1e-14);
}

// ---- Models: documented values and properties of the analogue responses.

Complex at(const ToneModel& m, double f) {
    // Evaluates the model's transfer function on the imaginary axis, s = j*2*pi*f.
    return m.evaluate(Complex(0.0, 2.0 * kPi * f));
}

TEST(GainStageModels, InputFilterLevelsAndCoefficients) {
    ToneModel guitar, bass;
    ASSERT_TRUE(inputFilterModel(0, 0, guitar));
    ASSERT_TRUE(inputFilterModel(0, 1, bass));
    // Guitar coefficients give H = (1.5 s + 1000) / (2.4375 s + 3125), so DC is 1000/3125 = 0.32
    // and very high frequencies 1.5/2.4375 = 1000/1625.
    EXPECT_DOUBLE_EQ(guitar.b[1], 1.5);
    EXPECT_DOUBLE_EQ(guitar.b[0], 1000.0);
    EXPECT_DOUBLE_EQ(guitar.a[1], 2.4375);
    EXPECT_DOUBLE_EQ(guitar.a[0], 3125.0);
    EXPECT_EQ(guitar.D, 1.75);
    // The bass variant only rescales s, so both limits are the same.
    for (const ToneModel* m : {&guitar, &bass}) {
        EXPECT_NEAR(std::abs(at(*m, 0.0)), 0.32, 1e-12);
        EXPECT_NEAR(std::abs(at(*m, 1e9)), 1000.0 / 1625.0, 1e-6);
    }
    // A failed call must not write into the model it was given.
    ToneModel untouched = guitar;
    EXPECT_FALSE(inputFilterModel(1, 0, untouched));
    EXPECT_EQ(untouched.a[0], guitar.a[0]);
}

TEST(GainStageModels, CornersAndFullGainReduction) {
    // "MG_Normal" at full gain: first-order high-pass with its -3 dB corner at 1/(2 pi 1001800 C1).
    struct Corner {
        int model;
        int guitarType;
        double C1;
    } corners[] = {
        {kMG_Normal, 0, 4.7e-9}, {kMG_Normal, 1, 9.4e-9}, {kHG_Normal, 0, 2.2e-9}, {kUHG_Normal, 1, 2e-9}};
    for (const auto& c : corners) {
        ToneModel m;
        ASSERT_TRUE(gainStageModel(c.model, c.guitarType, 1.0, m));
        // For MG_Normal guitar, 1001800 * 4.7 nF gives a corner near 33.8 Hz; type 1 doubles C1
        // and halves the corner.
        const double fc = 1.0 / (2.0 * kPi * 1001800.0 * c.C1);
        EXPECT_NEAR(std::abs(at(m, fc)), std::sqrt(0.5), 1e-12) << c.model;
        EXPECT_NEAR(std::abs(at(m, 1e7)), 1.0, 1e-6) << c.model;
    }
    // Bright models at full gain reduce to b1 = 1e6 C1, a1 = 1.1e6 C1.
    const double couplings[] = {4.7e-9, 2.2e-9, 1e-9};
    for (int model : {kMG_Bright, kHG_Bright, kUHG_Bright}) {
        for (int type : {0, 1}) {
            ToneModel m;
            ASSERT_TRUE(gainStageModel(model, type, 1.0, m));
            // model / 2 picks the coupling capacitor of each bright model; type 1 doubles it, as
            // for the bass variants elsewhere.
            const double C1 = couplings[model / 2] * (type == 1 ? 2.0 : 1.0);
            EXPECT_EQ(m.b[2], 0.0);
            EXPECT_EQ(m.a[2], 0.0);
            EXPECT_NEAR(m.b[1], 1e6 * C1, 1e-18);
            EXPECT_NEAR(m.a[1], 1.1e6 * C1, 1e-18);
        }
    }
    ToneModel none;
    // kLG has no gainStageModel, so CToneFilter must handle it on its own.
    EXPECT_FALSE(gainStageModel(kLG, 0, 0.5, none));
    EXPECT_FALSE(gainStageModel(7, 0, 0.5, none));
}

TEST(ToneStackModels, Tapers) {
    struct {
        double x, expected;
    } cases[] = {{0.01, 0.002}, {0.25, 0.05}, {0.5, 0.1}, {0.5000001, 0.10000016}, {0.75, 0.5}, {1.0, 0.9}};
    for (const auto& c : cases)
        EXPECT_NEAR(toneStackTaper(c.x), c.expected, 1e-12) << c.x;
}

TEST(ToneStackModels, DocumentedDcGains) {
    struct Case {
        int model;
        double M, sigma, expected;
    } cases[] = {
        {kHiFi_Flat, 0.5, 1.0, 970000.0 / 1941000.0},
        {kBig_M, 0.5, 1.0, (122000.0 - 50000.0) / (123000.0 + 39000.0)},
        {kBig_M, 0.01, 4.0, (122000.0 - 1000.0) / (123000.0 + 156000.0)},
        {kBig_M, 1.0, 0.25, 22000.0 / (123000.0 + 9750.0)},
        {kClassic_M, 0.5, 1.0, 0.0},
        {kM_JTM45, 0.2, 2.0, 0.0},
        {kM_1962, 0.9, 0.5, 0.0},
        {kClassic_F, 0.5, 1.0, 0.0},
        {kClassic_V, 0.5, 1.0, 0.0},
    };
    for (const auto& c : cases)
        for (int type : {0, 1}) {
            ToneModel m;
            ASSERT_TRUE(toneStackModel(c.model, type, 0.7, c.M, 0.6, c.sigma, m));
            EXPECT_NEAR(at(m, 0.0).real(), c.expected, 1e-12) << c.model << " type " << type;
        }
}

TEST(ToneStackModels, BassMovesEveryResponseOneOctaveDown) {
    for (int model = 0; model < kToneStackModelCount; ++model) {
        if (model == kClassic_J)
            continue; // its pot also changes meaning; see below
        ToneModel guitar, bass;
        ASSERT_TRUE(toneStackModel(model, 0, 0.3, 0.6, 0.8, 1.7, guitar));
        ASSERT_TRUE(toneStackModel(model, 1, 0.3, 0.6, 0.8, 1.7, bass));
        for (double f : {30.0, 200.0, 1000.0, 5000.0}) {
            const Complex g = at(guitar, 2.0 * f), b = at(bass, f);
            // Bass at f must equal guitar at 2f, to a relative 1e-9.
            EXPECT_NEAR(std::abs(b - g), 0.0, 1e-9 * std::abs(g)) << model << " f=" << f;
        }
    }
    for (int model = kMG_Bright; model <= kUHG_Normal; ++model) {
        ToneModel guitar, bass;
        gainStageModel(model, 0, 0.4, guitar);
        gainStageModel(model, 1, 0.4, bass);
        EXPECT_NEAR(std::abs(at(bass, 100.0) - at(guitar, 200.0)), 0.0, 1e-12) << model;
    }
    ToneModel guitar, bass;
    inputFilterModel(0, 0, guitar);
    inputFilterModel(0, 1, bass);
    EXPECT_NEAR(std::abs(at(bass, 50.0) - at(guitar, 100.0)), 0.0, 1e-12);
}

// The guitar pot follows SlopeShift and the bass pot follows Mids, via SlopeShift = 3.75 * (Mids +
// 0.066666666) for bass.
TEST(ToneStackModels, ClassicJPotFollowsSlopeShiftForGuitarAndMidsForBass) {
    auto response = [](int type, double M, double sigma, double f) {
        ToneModel m;
        toneStackModel(kClassic_J, type, 0.4, M, 0.7, sigma, m);
        return at(m, f);
    };
    for (double f : {50.0, 400.0, 3000.0}) {
        // Guitar: Mids has no effect; bass: SlopeShift has none.
        EXPECT_EQ(response(0, 0.1, 2.0, f), response(0, 0.9, 2.0, f));
        EXPECT_EQ(response(1, 0.3, 0.25, f), response(1, 0.3, 4.0, f));
        // SlopeShift 0.25 and 4 put the guitar pot at its ends, where Mids 0 and 1 put the bass
        // pot (the bass variant being the guitar one an octave down).
        EXPECT_NEAR(std::abs(response(0, 0.5, 0.25, 2.0 * f) - response(1, 0.0, 1.0, f)), 0.0, 1e-8) << f;
        EXPECT_NEAR(std::abs(response(0, 0.5, 4.0, 2.0 * f) - response(1, 1.0, 1.0, f)), 0.0, 1e-8) << f;
        // ... and the pot matters.
        EXPECT_GT(std::abs(response(0, 0.5, 0.25, f) - response(0, 0.5, 4.0, f)), 1e-3) << f;
    }
}

} // namespace
