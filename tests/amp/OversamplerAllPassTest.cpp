// The polyphase IIR half-bands and the oversampler built on them: the response each stage
// really runs, measured against the elliptic design; no delay before the response starts; and
// tails that end in exact zeros instead of subnormal numbers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <vector>

#include "amp/Oversampler.h"
#include "amp/OversamplerAllPass.h"
#include "dsp/InstructionSet.h"

using namespace doziza_amp;

namespace {

typedef CAllPassOversampler::Pair Pair;
typedef std::complex<double> Complex;

double db(double v) {
    return 20.0 * std::log10(v);
}

// The magnitude of (A0(z^2) + z^-1 A1(z^2)) / 2 at f cycles per sample, evaluated directly from
// the coefficients (even positions branch 0, odd positions branch 1).
double designMagnitude(const std::vector<double>& a, double f) {
    const Complex zi = std::exp(Complex(0, -2 * M_PI * f)), zi2 = zi * zi;
    Complex branch[2] = {1.0, 1.0};
    for (size_t i = 0; i < a.size(); ++i)
        branch[i % 2] *= (a[i] + zi2) / (1.0 + a[i] * zi2);
    return std::abs(0.5 * (branch[0] + zi * branch[1]));
}

struct BandFigures {
    double stopDb;    // the largest magnitude in the stop band, dB
    double rippleDb;  // the largest deviation from 0 dB in the pass band
    double quarterDb; // the magnitude at a quarter of the rate
};

template <class Magnitude> BandFigures bands(double transition, const Magnitude& magnitude) {
    BandFigures b{-400, 0, 0};
    const int points = 2000;
    const double edge = 0.25 - 0.5 * transition;
    for (int i = 0; i <= points; ++i) {
        const double pass = edge * i / points, stop = 0.5 - edge * i / points;
        b.rippleDb = std::max(b.rippleDb, std::fabs(db(magnitude(pass))));
        b.stopDb = std::max(b.stopDb, db(magnitude(stop)));
    }
    b.quarterDb = db(magnitude(0.25));
    return b;
}

TEST(AllPassHalfBand, TheDesignStopsWhatItPromisesWithTheFewestSections) {
    const struct {
        double transition, stopbandDb;
        int count; // the elliptic order's count for that stop band
    } cases[] = {{0.05, 100.0, 8}, {0.225, 100.0, 4}, {0.1, 90.0, 6}, {0.02, 60.0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transition);
        const int count = allPassHalfBandCount(c.transition, c.stopbandDb);
        EXPECT_EQ(count, c.count);
        for (int n : {count - 2, count}) {
            const std::vector<double> a = allPassHalfBandCoefficients(n, c.transition);
            ASSERT_EQ(a.size(), static_cast<size_t>(n));
            for (double v : a) {
                EXPECT_GT(v, 0.0);
                EXPECT_LT(v, 1.0); // a stable section
            }
            const BandFigures b = bands(c.transition, [&](double f) { return designMagnitude(a, f); });
            // The stop band is equiripple at the figure the nome gives.
            EXPECT_NEAR(-b.stopDb, allPassHalfBandStopbandDb(n, c.transition), 0.1) << n << " sections";
            EXPECT_NEAR(b.quarterDb, -3.0103, 1e-3);
            if (n == count)
                EXPECT_LE(b.stopDb, -c.stopbandDb);
            else
                EXPECT_GT(b.stopDb, -c.stopbandDb) << "fewer sections would have done";
        }
    }
}

// The response of one stage as it runs: an impulse through its interpolator gives twice the
// filter's impulse response at the higher rate, the two outputs of each input in turn.
template <int S> std::vector<double> interpolatorResponse(double transition, int lane) {
    CAllPassOversampler::HalfBand<S> f;
    f.design(transition);
    std::vector<double> h;
    for (int m = 0; m < 4096; ++m) {
        Pair two[2];
        const double x = m == 0 ? 1.0 : 0.0;
        CAllPassOversampler::interpolate(f, lane == 0 ? Pair{x, 0} : Pair{0, x}, two);
        for (const Pair& v : two) {
            h.push_back(0.5 * v[lane]);
            EXPECT_EQ(v[1 - lane], 0.0) << "the other lane stays silent";
        }
    }
    return h;
}

double dtftMagnitude(const std::vector<double>& h, double f) {
    const Complex step = std::exp(Complex(0, -2 * M_PI * f));
    Complex sum = 0, turn = 1;
    for (double v : h) {
        sum += v * turn;
        turn *= step;
    }
    return std::abs(sum);
}

TEST(AllPassHalfBand, EachStageAsItRunsMeetsTheStopBandAndStartsAtOnce) {
    const double transitions[] = {CAllPassOversampler::kTransition1, CAllPassOversampler::kTransition2};
    for (int stage = 0; stage < 2; ++stage)
        for (int lane = 0; lane < 2; ++lane) {
            SCOPED_TRACE(testing::Message() << "stage " << stage + 1 << ", lane " << lane);
            const double transition = transitions[stage];
            const std::vector<double> h =
                stage == 0 ? interpolatorResponse<CAllPassOversampler::kSections1>(transition, lane)
                           : interpolatorResponse<CAllPassOversampler::kSections2>(transition, lane);
            double peak = 0;
            for (double v : h)
                peak = std::max(peak, std::fabs(v));
            EXPECT_GT(std::fabs(h[0]), 1e-6 * peak) << "no delay before the response";
            EXPECT_LT(std::fabs(h.back()), 1e-15 * peak) << "the response has died away";
            const BandFigures b = bands(transition, [&](double f) { return dtftMagnitude(h, f); });
            EXPECT_LE(b.stopDb, -CAllPassOversampler::kStopbandDb);
            EXPECT_LT(b.rippleDb, 1e-6);
            EXPECT_NEAR(b.quarterDb, -3.0103, 1e-3);
        }
}

TEST(AllPassHalfBand, TheDecimatorKeepsThePassBandAndStopsWhatWouldFoldBack) {
    // A tone at the higher rate (f cycles per sample; 4000 f whole) through stage 1's
    // decimator: the level of what comes out at 2 f, over 2000 samples once settled.
    const auto levelAfter = [](double f) {
        CAllPassOversampler::HalfBand<CAllPassOversampler::kSections1> d;
        d.design(CAllPassOversampler::kTransition1);
        const Complex step = std::exp(Complex(0, -2 * M_PI * 2 * f));
        Complex sum = 0, turn = 1;
        for (int m = 0; m < 3000; ++m) {
            Pair two[2];
            for (int i = 0; i < 2; ++i) {
                const double v = std::sin(2 * M_PI * f * (2 * m + i));
                two[i] = Pair{v, -v};
            }
            const Pair y = CAllPassOversampler::decimate(d, two);
            EXPECT_EQ(y[0], -y[1]);
            if (m >= 1000) {
                sum += y[0] * turn;
                turn *= step;
            }
        }
        return db(2.0 * std::abs(sum) / 2000);
    };
    for (double f : {0.01, 0.1, 0.2, 0.22})
        EXPECT_NEAR(levelAfter(f), 0.0, 1e-5) << f;
    for (double f : {0.28, 0.3, 0.4, 0.47})
        EXPECT_LT(levelAfter(f), -CAllPassOversampler::kStopbandDb) << f;
}

// The oversampler's instruction sets that this processor offers.
std::vector<doziza_dsp::InstructionSet> instructionSets() {
    std::vector<doziza_dsp::InstructionSet> sets;
    for (auto set : {doziza_dsp::InstructionSet::Baseline, doziza_dsp::InstructionSet::Avx2})
        if (doziza_dsp::processorHas(set))
            sets.push_back(set);
    return sets;
}

TEST(MinimumPhaseOversampler, UpAndDownStartAtTheImpulseAndEndInExactZeros) {
    // A straight line for a curve: the oversampler is its filters alone. No floating-point mode
    // is set here, so subnormal numbers would stay as they are.
    std::vector<double> reference;
    for (auto set : instructionSets()) {
        SCOPED_TRACE(doziza_dsp::instructionSetName(set));
        doziza_dsp::ScopedInstructionSet scope(set);
        COversampler os;
        os.setPhase(COversampler::kMinimumPhase);
        EXPECT_EQ(os.latency(), 0);
        std::vector<double> y;
        for (int n = 0; n < 12000; ++n)
            y.push_back(os.process(n == 0 ? 1.0 : 0.0, [](double v) { return v; }));
        double peak = 0;
        for (double v : y)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(std::fabs(y[0]), 1e-6 * peak) << "the first sample above -120 dB of the peak is the first";
        for (size_t n = 8000; n < y.size(); ++n)
            ASSERT_EQ(y[n], 0.0) << n;
        // Every instruction set gives the same response but for the last bits.
        if (reference.empty())
            reference = y;
        else
            for (size_t n = 0; n < y.size(); ++n)
                ASSERT_NEAR(y[n], reference[n], 1e-12 * peak) << n;
        // The gain at DC is 1: a step settles there.
        os.reset();
        double last = 0;
        for (int n = 0; n < 4000; ++n)
            last = os.process(1.0, [](double v) { return v; });
        EXPECT_NEAR(last, 1.0, 1e-9);
    }
}

TEST(MinimumPhaseOversampler, SwitchingThePhaseClearsTheHistoriesAndSetsTheDelay) {
    COversampler os;
    EXPECT_EQ(os.latency(), COversampler::kLatency);
    const auto curve = [](double v) { return std::tanh(2 * v); };
    for (int n = 0; n < 100; ++n)
        os.process(0.5, curve);
    os.setPhase(COversampler::kMinimumPhase);
    EXPECT_EQ(os.phase(), COversampler::kMinimumPhase);
    COversampler fresh;
    fresh.setPhase(COversampler::kMinimumPhase);
    for (int n = 0; n < 100; ++n) {
        const double x = std::sin(0.1 * n);
        ASSERT_EQ(os.process(x, curve), fresh.process(x, curve)) << n;
    }
    os.setPhase(COversampler::kLinearPhase);
    EXPECT_EQ(os.latency(), COversampler::kLatency);
    COversampler linear;
    for (int n = 0; n < 100; ++n) {
        const double x = std::sin(0.1 * n);
        ASSERT_EQ(os.process(x, curve), linear.process(x, curve)) << n;
    }
}

TEST(MinimumPhaseOversampler, CopyingTheFirstLaneGivesTheSecondItsWholeHistory) {
    // Different signals in the two lanes, then the first lane's history copied over: the same
    // signal in both from then on must come out the same in both, bit for bit.
    const auto curve = [](double v) { return std::tanh(2 * v); };
    for (auto phase : {COversampler::kLinearPhase, COversampler::kMinimumPhase}) {
        SCOPED_TRACE(phase == COversampler::kMinimumPhase ? "minimum phase" : "linear phase");
        COversampler os;
        os.setPhase(phase);
        const auto step = [&](Pair x) {
            Pair high[COversampler::kFactor];
            os.upsample(x, high);
            for (Pair& v : high)
                v = Pair{curve(v[0]), curve(v[1])};
            return os.downsample(high);
        };
        for (int n = 0; n < 200; ++n)
            step(Pair{0.6 * std::sin(0.03 * n), 0.3 * std::cos(0.11 * n) + 0.1});
        os.copyFirstLane();
        for (int n = 0; n < 200; ++n) {
            const double x = 0.5 * std::sin(0.07 * n);
            const Pair y = step(Pair{x, x});
            ASSERT_EQ(y[0], y[1]) << n;
        }
    }
}

} // namespace
