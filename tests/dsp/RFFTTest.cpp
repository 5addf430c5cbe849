/*
 * Checks the real FFT pair against a direct long-double DFT. ARFFT is the forward transform and
 * BRFFT the unscaled inverse, and the tests run them at several power-of-two sizes. Each
 * parameterized test builds fresh transform objects inside a ScopedInstructionSet, because the
 * chosen set only affects objects constructed while the scope lives; sets the processor lacks
 * report applied() false and are skipped. Outputs from the Baseline, AVX2 and AVX512 paths are
 * compared bit for bit. Further tests cover the zero-padded forward and scaled inverse shortcuts,
 * the ranges dump accepts, and how the instruction-set choice is kept to one thread and scope.
 */
#include "dsp/RFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace doziza_dsp;

namespace {

using Complex = std::complex<double>;

// Reference: plain O(N^2) DFT of real samples with the given exponent sign.
std::vector<Complex> dft(const std::vector<double>& x, int sign) {
    const size_t n = x.size();
    std::vector<Complex> X(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t t = 0; t < n; ++t) {
            // Reducing k*t modulo n keeps the angle inside one turn, so precision is not lost on
            // huge arguments: for n=2048 and k=t=2047, k*t=4190209 reduces to 1, giving 2π/2048.
            const long double angle = sign * 2.0L * 3.14159265358979323846264338327950288L *
                                      static_cast<long double>((k * t) % n) / static_cast<long double>(n);
            re += x[t] * std::cos(angle);
            im += x[t] * std::sin(angle);
        }
        X[k] = Complex(static_cast<double>(re), static_cast<double>(im));
    }
    return X;
}

// A fixed seed makes every run see the same samples, uniform in [-1, 1).
std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (auto& v : x)
        v = dist(rng);
    return x;
}

class RFFTSizes : public ::testing::TestWithParam<int> {};

TEST_P(RFFTSizes, ForwardMatchesDirectDft) {
    const int n = GetParam();
    ARFFT fft(n);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const auto x = randomSignal(n, seed);
        fft.forward(x.data());
        const auto ref = dft(x, -1);
        const Complex* X = fft.getSpectrum();
        for (int k = 0; k < n; ++k) {
            // The tolerance grows with n because rounding error accumulates with size, e.g. about
            // 2.05e-9 at n=2048.
            EXPECT_NEAR(X[k].real(), ref[k].real(), 1e-12 * n) << "n=" << n << " k=" << k;
            EXPECT_NEAR(X[k].imag(), ref[k].imag(), 1e-12 * n) << "n=" << n << " k=" << k;
        }
        // The DC bin of real input must have an imaginary part of exactly zero, not merely a small
        // one.
        EXPECT_EQ(X[0].imag(), 0.0);
    }
}

TEST_P(RFFTSizes, InverseUndoesForward) {
    const int n = GetParam();
    const int m = n / 2;
    ARFFT fwd(n);
    BRFFT inv(n);
    const auto x = randomSignal(n, 7);
    fwd.forward(x.data());
    std::vector<Complex> X(fwd.getSpectrum(), fwd.getSpectrum() + n);

    std::vector<Complex> spectrum = X;
    inv.inverse(spectrum.data());
    const Complex* t = inv.getTime();
    for (int i = 0; i < n; ++i) {
        // The inverse does not divide by n, so a round trip returns n times the input, with
        // imaginary parts exactly zero.
        EXPECT_NEAR(t[i].real(), n * x[i], 1e-11 * n) << "n=" << n << " i=" << i;
        EXPECT_EQ(t[i].imag(), 0.0);
    }

    // Only bins 0..M are read: garbage in the upper half changes nothing.
    spectrum = X;
    // For n=8, m=4, bins 5, 6 and 7 are overwritten; the result must still match because only bins
    // 0..4 are read.
    for (int k = m + 1; k < n; ++k)
        spectrum[k] = Complex(123.0, -456.0);
    inv.inverse(spectrum.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(inv.getTime()[i].real(), n * x[i], 1e-11 * n);
}

TEST_P(RFFTSizes, InstructionSetsGiveTheSameBits) {
    using Set = doziza_dsp::InstructionSet;
    const int n = GetParam();
    const auto x = randomSignal(n, 9);
    // Slots are indexed by the enum's integer value; a set that was skipped leaves its slot empty.
    std::vector<Complex> spectra[3], times[3];
    for (Set set : {Set::Baseline, Set::Avx2, Set::Avx512}) {
        // The scope has to be opened before ARFFT and BRFFT are constructed, since the choice only
        // applies to objects built while it lives.
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        const int s = static_cast<int>(set);
        ARFFT fwd(n);
        BRFFT inv(n);
        fwd.forward(x.data());
        spectra[s].assign(fwd.getSpectrum(), fwd.getSpectrum() + n);
        std::vector<Complex> X = spectra[s];
        inv.inverse(X.data());
        times[s].assign(inv.getTime(), inv.getTime() + n);
    }
    // Slot 0 is the reference, and every other set that ran must reproduce it exactly.
    for (int s = 1; s < 3; ++s) {
        if (spectra[s].empty())
            continue;
        SCOPED_TRACE(doziza_dsp::instructionSetName(static_cast<Set>(s)));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(spectra[0][k], spectra[s][k]) << k;
            EXPECT_EQ(times[0][k], times[s][k]) << k;
        }
    }
}

// The convolver's shortcuts: a forward transform that takes the upper half of its input as zero
// without reading it (its spectrum also written as real and imaginary parts, DC and Nyquist side
// by side, into one or two places), and an inverse that writes scaled plain doubles. They must
// agree with the general transforms on every instruction set.
TEST_P(RFFTSizes, ZeroPaddedForwardAndScaledInverseAgreeWithGeneralOnes) {
    const int n = GetParam();
    const int m = n / 2;
    std::vector<double> x = randomSignal(n, 13);
    std::vector<double> padded = x;
    std::fill(padded.begin() + m, padded.end(), 0.0);
    // A huge value in the unread half would move the spectrum far from the zero-padded one if it
    // were ever read.
    for (int i = m; i < n; ++i)
        x[i] = 1e6; // must not be read
    using Set = doziza_dsp::InstructionSet;
    for (Set set : {Set::Avx512, Set::Avx2, Set::Baseline}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        const char* name = doziza_dsp::instructionSetName(set);
        ARFFT general(n), shortcut(n);
        general.forward(padded.data());
        shortcut.forwardZeroPadded(x.data());
        for (int k = 0; k <= m; ++k)
            EXPECT_EQ(shortcut.getSpectrum()[k], general.getSpectrum()[k]) << "k=" << k << " " << name;
        // Each buffer is filled with -7 first, so slots the transform leaves unwritten show up.
        // The parts buffer holds two outputs of 2m doubles each, starting at 0 and at 2m.
        std::vector<double> parts(static_cast<size_t>(4 * m), -7.0), single(static_cast<size_t>(2 * m), -7.0);
        ARFFT toParts(n);
        toParts.forwardZeroPaddedParts(x.data(), &parts[0], &parts[m], &parts[2 * m], &parts[3 * m]);
        // Passing null for the second pair of destinations must still fill the first pair the same
        // way.
        toParts.forwardZeroPaddedParts(x.data(), &single[0], &single[m], nullptr, nullptr);
        const Complex* X = general.getSpectrum();
        for (int k = 0; k < m; ++k) {
            // DC and Nyquist are both real, so bin 0's imaginary slot carries X[m].real(); for
            // n=8, p[4] holds X[4].real().
            const double re = X[k].real(), im = k == 0 ? X[m].real() : X[k].imag();
            for (const double* p : {&parts[0], &parts[2 * m], &single[0]}) {
                EXPECT_EQ(p[k], re) << "k=" << k << " " << name;
                EXPECT_EQ(p[m + k], im) << "k=" << k << " " << name;
            }
        }

        BRFFT inv(n);
        std::vector<Complex> spectrum(general.getSpectrum(), general.getSpectrum() + n);
        std::vector<double> scaled(static_cast<size_t>(n));
        inv.inverseReal(spectrum.data(), scaled.data(), 0.25);
        // With an addend on the first half taken from the upper half of the output itself.
        std::vector<double> overlapped(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            overlapped[i] = 100.0 + i;
        // The addend points into the output's own upper half. The first half must therefore get
        // the old values 100+m+i, as if they were read before being overwritten, while the upper
        // half gets no addend. For n=8, overlapped[0] becomes 0.25*t[0] + 104.
        inv.inverseReal(spectrum.data(), overlapped.data(), 0.25, overlapped.data() + m);
        inv.inverse(spectrum.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(scaled[i], 0.25 * inv.getTime()[i].real()) << "i=" << i << " " << name;
            const double tail = i < m ? 100.0 + m + i : 0.0;
            EXPECT_EQ(overlapped[i], 0.25 * inv.getTime()[i].real() + tail) << "i=" << i << " " << name;
        }
    }
}

// The scaled inverse with an addend, at a scale that is not a power of two (so that the product
// rounds), gives the same bits on every instruction set: each product is rounded before its sum.
TEST_P(RFFTSizes, ScaledInverseWithAddendGivesTheSameBitsOnEveryInstructionSet) {
    // A scale of 0.3 makes each product round, so a fused multiply-add on one path would change
    // the last bits.
    const int n = GetParam();
    const int m = n / 2;
    std::vector<double> x = randomSignal(n, 29);
    std::vector<double> reference;
    using Set = doziza_dsp::InstructionSet;
    for (Set set : {Set::Baseline, Set::Avx2, Set::Avx512}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        ARFFT forward(n);
        forward.forward(x.data());
        BRFFT inv(n);
        std::vector<double> out(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            out[i] = std::sin(0.7 * i);
        inv.inverseReal(forward.getSpectrum(), out.data(), 0.3, out.data() + m);
        // The first set that runs, Baseline, becomes the reference for the others.
        if (reference.empty())
            reference = out;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(out[i], reference[i]) << "i=" << i << " " << doziza_dsp::instructionSetName(set);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RFFTSizes, ::testing::Values(4, 8, 16, 32, 64, 128, 2048));

// Setting X[n-k] to the conjugate of X[k], with bins 0 and m real, makes the spectrum one whose
// inverse is a real signal.
TEST(RFFT, InverseOfArbitraryHermitianSpectrumMatchesDft) {
    // A spectrum that does not come from forward(): real bins 0 and M, arbitrary bins between.
    const int n = 64, m = 32;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<Complex> X(n);
    X[0] = dist(rng);
    X[m] = dist(rng);
    for (int k = 1; k < m; ++k) {
        X[k] = Complex(dist(rng), dist(rng));
        X[n - k] = std::conj(X[k]);
    }
    std::vector<Complex> ref(n);
    // The reference uses the positive exponent and no 1/n factor, matching BRFFT's unscaled
    // inverse.
    for (int t = 0; t < n; ++t)
        for (int k = 0; k < n; ++k)
            ref[t] += X[k] * std::polar(1.0, 2.0 * M_PI * ((k * t) % n) / n);
    BRFFT inv(n);
    inv.inverse(X.data());
    for (int t = 0; t < n; ++t)
        EXPECT_NEAR(inv.getTime()[t].real(), ref[t].real(), 1e-12 * n) << t;
}

TEST(RFFT, SpecialSignals) {
    const int n = 16, m = 8;
    ARFFT fwd(n);
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<Complex> expected;
    };
    std::vector<Case> cases;
    {
        // Expected spectra: an impulse gives 1 in every bin, a constant gives n at DC only, and ±1
        // alternation gives n at the Nyquist bin m.
        Case c{"impulse", std::vector<double>(n, 0.0), std::vector<Complex>(n, Complex(1, 0))};
        c.x[0] = 1.0;
        cases.push_back(c);
    }
    {
        Case c{"constant", std::vector<double>(n, 1.0), std::vector<Complex>(n)};
        c.expected[0] = n;
        cases.push_back(c);
    }
    {
        Case c{"alternating", std::vector<double>(n), std::vector<Complex>(n)};
        for (int i = 0; i < n; ++i)
            c.x[i] = (i % 2) ? -1.0 : 1.0;
        c.expected[m] = n;
        cases.push_back(c);
    }
    for (const auto& c : cases) {
        fwd.forward(c.x.data());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(fwd.getSpectrum()[k].real(), c.expected[k].real(), 1e-13) << c.name << " k=" << k;
            EXPECT_NEAR(fwd.getSpectrum()[k].imag(), c.expected[k].imag(), 1e-13) << c.name << " k=" << k;
        }
    }

    BRFFT inv(n);
    std::vector<Complex> dc(n);
    // An all-DC spectrum of 1 inverts to 1 at every sample, again without 1/n.
    dc[0] = 1.0;
    inv.inverse(dc.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(inv.getTime()[i].real(), 1.0, 1e-15) << i;
}

TEST(RFFT, DumpPrintsOnlyValidRanges) {
    ARFFT fwd(4);
    BRFFT inv(4);
    const double x[4] = {1.0, 2.0, 3.0, 4.0};
    fwd.forward(x);

    struct Case {
        int first, count;
    } invalid[] = {{0, 5}, {-1, 1}, {0, 0}, {3, 2}};
    for (const auto& c : invalid) {
        testing::internal::CaptureStdout();
        fwd.dump(c.first, c.count);
        inv.dump(c.first, c.count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.first << "," << c.count;
    }

    testing::internal::CaptureStdout();
    fwd.dump(1, 2);
    // For x = {1,2,3,4}, X[1] = 1 - 2i - 3 + 4i = -2+2i, and X[2] = 1 - 2 + 3 - 4 = -2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "F[1] = (-2,2)\nF[2] = (-2,0)\n");

    testing::internal::CaptureStdout();
    // The inverse was never run, so its time buffer still reads as zeros.
    inv.dumpAll();
    const std::string all = testing::internal::GetCapturedStdout();
    EXPECT_EQ(all, "f[0] = (0,0)\nf[1] = (0,0)\nf[2] = (0,0)\nf[3] = (0,0)\n");
}

} // namespace

// A test's narrower choice holds only for the objects its own thread constructs while it lives:
// another thread, and anything built before or after, keeps the widest set.
TEST(InstructionSetChoice, ScopedChoiceStaysOnItsThreadAndScope) {
    using doziza_dsp::InstructionSet;
    // The widest set is taken before any scope exists, as the default every thread starts with.
    const InstructionSet widest = doziza_dsp::widestInstructionSet();
    EXPECT_TRUE(doziza_dsp::processorHas(InstructionSet::Baseline));
    {
        doziza_dsp::ScopedInstructionSet scope(InstructionSet::Baseline);
        EXPECT_TRUE(scope.applied());
        EXPECT_EQ(InstructionSet::Baseline, doziza_dsp::instructionSetInForce());
        InstructionSet seenElsewhere = InstructionSet::Baseline;
        // A thread started inside the scope still sees the widest set, so the choice does not
        // cross threads.
        std::thread other([&] { seenElsewhere = doziza_dsp::instructionSetInForce(); });
        other.join();
        EXPECT_EQ(widest, seenElsewhere);
        if (widest != InstructionSet::Avx512) {
            // A request for a set the processor lacks reports not applied and leaves the outer
            // Baseline choice in force.
            doziza_dsp::ScopedInstructionSet missing(InstructionSet::Avx512);
            EXPECT_FALSE(missing.applied());
            EXPECT_EQ(InstructionSet::Baseline, doziza_dsp::instructionSetInForce());
        }
    }
    // Once the scope ends, the widest set is back in force.
    EXPECT_EQ(widest, doziza_dsp::instructionSetInForce());
}
