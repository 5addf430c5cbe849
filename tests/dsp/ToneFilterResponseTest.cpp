// Designed kernels against the analogue responses of the modelled networks.
#include "ReferenceNetworks.h"
#include "dsp/ToneFilter.h"
#include "dsp/ToneStackModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

using namespace doziza_dsp;

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

enum class Role { Input, Gain, Tone };

struct DesignCase {
    Role role;
    int model;
    bool bass;
    double treble, mids, bassPot, slope; // tone stack; `treble` doubles as the gain pot
    std::string name() const {
        const char* roles[] = {"input", "gain", "tone"};
        return std::string(roles[static_cast<int>(role)]) + " model " + std::to_string(model) +
               (bass ? " bass" : " guitar") + " T/g=" + std::to_string(treble) +
               " M=" + std::to_string(mids) + " L=" + std::to_string(bassPot) + " s=" + std::to_string(slope);
    }
};

// Kernel factor D of each tone-stack model.
const double kToneStackD[] = {1, 2.65, 1.5, 2.5, 0.9, 1, 1, 2, 3, 1.75, 1.4, 1, 1.2, 0.8, 1};

Complex horner(const double* c, Complex s) {
    Complex v = 0.0;
    for (int k = 4; k >= 0; --k)
        v = v * s + c[k];
    return v;
}

// Coefficient-table models: the guitar coefficients evaluated at s, or at 2s for bass (all
// capacitors doubled). "Classic_J" for bass takes its pot from Mids: the guitar variant with a
// SlopeShift that puts the pot at the same place.
Complex tableModelResponse(const DesignCase& c, Complex s) {
    double slope = c.slope;
    if (c.model == kClassic_J && c.bass)
        slope = 3.75 * (c.mids + 0.066666666);
    ToneModel guitar;
    toneStackModel(c.model, 0, c.treble, c.mids, c.bassPot, slope, guitar);
    const Complex sg = c.bass ? 2.0 * s : s;
    return horner(guitar.b, sg) / horner(guitar.a, sg);
}

double taper(double x) {
    return x <= 0.5 ? 0.2 * x : 1.6 * x - 0.7;
}

// Analogue response times D.
Complex analogue(const DesignCase& c, double f) {
    const Complex s(0.0, 2.0 * kPi * f);
    switch (c.role) {
    case Role::Input:
        return 1.75 * reference::inputFilter(c.bass, s);
    case Role::Gain:
        return 1.75 * reference::gainStage(c.model, c.bass, c.treble, s);
    case Role::Tone:
        break;
    }
    const double D = kToneStackD[c.model];
    switch (c.model) {
    case 0:
    case 5:
    case 6:
        return D * reference::trebleMidBass(c.model, c.bass, c.treble, c.mids, taper(c.bassPot), c.slope, s);
    case 10:
    case 11:
    case 12:
    case 13:
        return D * reference::oneKnob(c.model, c.bass, c.mids, c.slope, s);
    default:
        return D * tableModelResponse(c, s);
    }
}

void design(CToneFilter& filter, const DesignCase& c, int fs) {
    switch (c.role) {
    case Role::Input:
        filter.designInputFilter(0, c.bass ? 1 : 0, fs);
        break;
    case Role::Gain:
        filter.designGainStage(c.model, c.bass ? 1 : 0, c.treble, fs);
        break;
    case Role::Tone:
        filter.designToneStack(c.model, c.bass ? 1 : 0, c.treble, c.mids, c.bassPot, c.slope, fs);
        break;
    }
}

// Iterative radix-2 complex FFT, sign -1 forward, +1 inverse, unscaled.
void fft(std::vector<Complex>& a, int sign) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const Complex w = std::polar(1.0, sign * 2.0 * kPi * static_cast<double>(k) / len);
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<DesignCase> allCases() {
    std::vector<DesignCase> cases;
    for (bool bass : {false, true}) {
        cases.push_back({Role::Input, 0, bass, 0, 0, 0, 0});
        for (int model = 0; model <= 5; ++model)
            for (double g : {0.02, 0.5, 1.0})
                cases.push_back({Role::Gain, model, bass, g, 0, 0, 0});
        struct Controls {
            double T, M, L, s;
        } controls[] = {
            {0.5, 0.5, 0.5, 1.0}, {0.9, 0.2, 0.8, 0.25}, {0.1, 0.95, 0.3, 4.0}, {1.0, 0.01, 1.0, 2.0}};
        for (int model = 0; model < kToneStackModelCount; ++model)
            for (const auto& k : controls)
                cases.push_back({Role::Tone, model, bass, k.T, k.M, k.L, k.s});
    }
    return cases;
}

// The kernel is the design spectrum's impulse response cut after N/2 taps. At the bin
// frequencies f_k = k fs/N its transform therefore equals N * 0.0004 * D * H(j 2 pi f_k) minus the
// transform T_k of the discarded taps. The test samples the analogue response of the network
// itself (nodal analysis for the circuit models) and inverse-transforms it with its own FFT, so
// it knows the discarded taps and checks, at every bin:
//   - |K_k - N X_k| <= sum of |discarded taps|: the deviation from the analogue response never
//     exceeds what the truncation can cost (large only for slow poles: bass variants, low
//     corners, 96 kHz, and next to half the sample rate where the Nyquist bin takes Im H);
//   - K_k = N X_k - T_k up to rounding: the truncation is the only deviation.
// It also reports the largest magnitude error over 200 Hz .. 0.4 fs where the response lies
// within 20 dB of its peak.
TEST(ToneFilterResponse, DesignedKernelsFollowTheAnalogueResponse) {
    const int N = 2048, half = N / 2;
    CToneFilter filter(CToneFilter::kGainStage, 44100, 0, ConvolverGeometry::whole(N, 64));
    filter.setEnvelope(0.0, 44100);
    filter.setGain(1.0);

    double worstRatioToBound = 0.0; // error / truncation bound, must stay <= 1
    double worstTailToPeak = 0.0;   // how loose the bound gets
    double worstDbAbove200 = 0.0;   // magnitude error where the response is within 20 dB of its peak
    std::string worstDbCase;
    for (int fs : {44100, 48000, 96000}) {
        for (const auto& c : allCases()) {
            // Reference spectrum: DC real part at bin 0, imaginary part at half the rate in bin N/2.
            std::vector<Complex> X(N);
            for (int k = 1; k < half; ++k) {
                X[k] = 0.0004 * analogue(c, k * static_cast<double>(fs) / N);
                X[N - k] = std::conj(X[k]);
            }
            X[0] = 0.0004 * analogue(c, 0.0).real();
            X[half] = 0.0004 * analogue(c, fs / 2.0).imag();
            std::vector<Complex> impulse = X;
            fft(impulse, +1);
            double tail = 0.0, peak = 0.0;
            std::vector<Complex> discarded(N);
            for (int n = half; n < N; ++n) {
                tail += std::abs(impulse[n]);
                discarded[n] = impulse[n];
            }
            fft(discarded, -1);
            for (int k = 0; k <= half; ++k)
                peak = std::max(peak, N * std::abs(X[k]));

            design(filter, c, fs);
            std::vector<Complex> K(filter.getEngine().kernel(), filter.getEngine().kernel() + N);
            fft(K, -1);
            for (int k = 0; k <= half; ++k) {
                const Complex want = static_cast<double>(N) * X[k];
                const double error = std::abs(K[k] - want);
                // Slack for rounding and for the 1 mOhm the reference puts in place of a pot end at 0.
                const double bound = tail + 1e-7 * (tail + peak);
                EXPECT_LE(error, bound) << c.name() << " fs=" << fs << " bin " << k;
                if (error > bound)
                    return;
                worstRatioToBound = std::max(worstRatioToBound, error / bound);
                EXPECT_NEAR(std::abs(K[k] - (want - discarded[k])), 0.0, 1e-7 * peak)
                    << c.name() << " fs=" << fs << " bin " << k;
                const double f = k * static_cast<double>(fs) / N;
                if (f >= 200.0 && f <= 0.4 * fs && std::abs(want) > 0.1 * peak) {
                    const double dB = std::fabs(20.0 * std::log10(std::abs(K[k]) / std::abs(want)));
                    if (dB > worstDbAbove200) {
                        worstDbAbove200 = dB;
                        worstDbCase = c.name() + " fs=" + std::to_string(fs) + " f=" + std::to_string(f);
                    }
                }
            }
            worstTailToPeak = std::max(worstTailToPeak, tail / peak);
        }
    }
    std::printf("largest error / truncation bound: %.3f\n", worstRatioToBound);
    std::printf("largest truncation bound / peak: %.3g\n", worstTailToPeak);
    std::printf("largest magnitude error from 200 Hz to 0.4 fs, within 20 dB of the peak: %.4f dB (%s)\n",
                worstDbAbove200, worstDbCase.c_str());
}

} // namespace
