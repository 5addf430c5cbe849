#include "cabinets/ResponseResampler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsp/BesselI0.h"

namespace doziza_cabinets {

using doziza_dsp::besselI0;

namespace {

constexpr int kZeroCrossings = 16;
constexpr int kPhases = 512;
constexpr double kKaiserBeta = 8.6; // side lobes near -86 dB
constexpr int kFadeTaps = 128;

// w(t) for t = 0, 1/kPhases, ... kZeroCrossings, plus one guard entry of 0.
struct WindowedSinc {
    std::array<double, kZeroCrossings * kPhases + 2> value{};
    WindowedSinc() {
        const double norm = besselI0(kKaiserBeta);
        for (int i = 0; i <= kZeroCrossings * kPhases; ++i) {
            const double t = static_cast<double>(i) / kPhases;
            const double sinc = i == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
            const double r = t / kZeroCrossings;
            value[i] = sinc * besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
        }
    }
    // w(t) for |t| <= kZeroCrossings (the guard entry covers t = kZeroCrossings itself).
    double operator()(double t) const {
        const double at = std::fabs(t) * kPhases;
        const int i = static_cast<int>(at);
        const double frac = at - i;
        return value[i] + frac * (value[i + 1] - value[i]);
    }
};

const WindowedSinc kWindowedSinc;

} // namespace

void resampleResponses(const double* const* in, double* const* out, int count, int inLength, double fromRate,
                       double toRate, int outLength) {
    count = std::clamp(count, 0, kMaxResponses);
    const double ratio = fromRate / toRate;         // input samples per output sample
    const double band = std::min(1.0, 1.0 / ratio); // cut-off relative to the input's Nyquist
    const double reach = kZeroCrossings / band;     // input samples each side of a point
    const double scale = ratio * band;
    for (int n = 0; n < outLength; ++n) {
        const double at = n * ratio;
        // Every m with |b (at - m)| <= kZeroCrossings, within the input.
        const int first = std::max(0, static_cast<int>(std::ceil(at - reach)));
        const int last = std::min(inLength - 1, static_cast<int>(std::floor(at + reach)));
        // One weight per m serves every response.
        double sum[kMaxResponses] = {};
        for (int m = first; m <= last; ++m) {
            const double w = kWindowedSinc(band * (at - m));
            for (int r = 0; r < count; ++r)
                sum[r] += in[r][m] * w;
        }
        for (int r = 0; r < count; ++r)
            out[r][n] = scale * sum[r];
    }
    // The output stops before the input does: fade its end rather than cut it.
    if (outLength * ratio < inLength) {
        const int fade = std::min(kFadeTaps, outLength);
        for (int j = 0; j < fade; ++j) {
            const double c = std::cos(0.5 * M_PI * (j + 1) / (fade + 1));
            for (int r = 0; r < count; ++r)
                out[r][outLength - fade + j] *= c * c;
        }
    }
}

void resampleResponse(const double* in, int inLength, double fromRate, double toRate, double* out,
                      int outLength) {
    resampleResponses(&in, &out, 1, inLength, fromRate, toRate, outLength);
}

} // namespace doziza_cabinets
