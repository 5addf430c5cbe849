#include "Oversampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    const double q = 0.25 * x * x;
    for (int k = 1; k < 80 && term > 1e-17 * sum; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

// Linear-phase lowpass of `length` (odd) taps with its cut-off at `cutoff` cycles per sample,
// Kaiser window of parameter beta, scaled to a DC gain of 1.
std::vector<double> lowpass(int length, double cutoff, double beta) {
    std::vector<double> h(static_cast<size_t>(length));
    const int centre = length / 2;
    double sum = 0.0;
    for (int k = 0; k < length; ++k) {
        const double t = k - centre;
        const double sinc = t == 0 ? 2.0 * cutoff : std::sin(2.0 * M_PI * cutoff * t) / (M_PI * t);
        const double r = t / centre;
        h[static_cast<size_t>(k)] =
            sinc * besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
        sum += h[static_cast<size_t>(k)];
    }
    for (double& v : h)
        v /= sum;
    return h;
}

constexpr double kBeta = 4.55; // Kaiser window for about -50 dB

typedef COversampler::Pair Pair;

inline Pair both(double v) {
    return Pair{v, v};
}

// sum over i < N of x[i] * h[i] in each lane, N a multiple of 4, in four partial sums.
template <int N> inline Pair dot(const Pair* x, const Pair* h) {
    static_assert(N % 4 == 0, "a multiple of four");
    Pair a = x[0] * h[0], b = x[1] * h[1], c = x[2] * h[2], d = x[3] * h[3];
    for (int i = 4; i < N; i += 4) {
        a += x[i] * h[i];
        b += x[i + 1] * h[i + 1];
        c += x[i + 2] * h[i + 2];
        d += x[i + 3] * h[i + 3];
    }
    return (a + b) + (c + d);
}

} // namespace

COversampler::COversampler() {
    const std::vector<double> h1 = lowpass(kLength1, 0.2275, kBeta);
    for (size_t i = 0; i + 1 < kEven1; ++i)
        even1[i] = both(2.0 * h1[2 * i]);
    newestEven1 = both(2.0 * h1[2 * (kEven1 - 1)]);
    odd1[0] = both(0.0);
    for (size_t i = 0; i + 2 < kEven1; ++i)
        odd1[i + 1] = both(2.0 * h1[2 * i + 1]);
    newestOdd1 = both(2.0 * h1[2 * (kEven1 - 2) + 1]);
    for (size_t i = 0; i + 1 < kLength1; ++i)
        taps1[i] = both(h1[i]);
    newest1 = both(h1[kLength1 - 1]);

    // Half-band: exact zeros at even distances from the centre, 1/2 at the centre, and the
    // odd taps summing to exactly 1/2.
    constexpr int length2 = 4 * kHalf2 + 1;
    const std::vector<double> h2 = lowpass(length2, 0.25, kBeta);
    double oddSum = 0;
    for (int k = 1; k < length2; k += 2)
        oddSum += h2[static_cast<size_t>(k)];
    for (size_t i = 0; i < taps2.size(); ++i) {
        taps2[i] = both(h2[2 * i + 1] * 0.5 / oddSum);
        taps2Twice[i] = 2.0 * taps2[i];
    }
}

void COversampler::reset() {
    up1.clear();
    up2.clear();
    even2.clear();
    odd2.clear();
    down1.clear();
}

void COversampler::copyFirstLane() {
    up1.copyFirstLane();
    up2.copyFirstLane();
    even2.copyFirstLane();
    odd2.copyFirstLane();
    down1.copyFirstLane();
}

void COversampler::upsample(Pair x, Pair* high) {
    // Stage 1: the older inputs from the history, the newest one as it comes.
    const Pair* older = up1.oldest();
    const Pair mid[2] = {dot<kEven1 - 1>(older, even1.data()) + newestEven1 * x,
                         dot<kEven1 - 1>(older, odd1.data()) + newestOdd1 * x};
    up1.push(x);
    // Stage 2, a half-band: even outputs are the input of K samples ago, odd outputs the 2K
    // odd taps over the newest 2K inputs.
    for (int i = 0; i < 2; ++i) {
        up2.push(mid[i]);
        high[2 * i] = up2.oldest()[kOdd2 - 1 - kHalf2];
        high[2 * i + 1] = dot<kOdd2>(up2.oldest(), taps2Twice.data());
    }
}

COversampler::Pair COversampler::downsample(const Pair* high) {
    // Each output lines up with the even sample of its pair, which keeps the delay whole.
    // Stage 2: the centre tap meets the even sample of K pairs ago, the odd taps the odd
    // samples of the last 2K pairs.
    Pair mid[2];
    for (int i = 0; i < 2; ++i) {
        even2.push(high[2 * i]);
        mid[i] = 0.5 * even2.oldest()[0] + dot<kOdd2>(odd2.oldest(), taps2.data());
        odd2.push(high[2 * i + 1]);
    }
    // Stage 1 over the older inputs and mid[0], the newest.
    const Pair y = dot<kLength1 - 1>(down1.oldest(), taps1.data()) + newest1 * mid[0];
    down1.push(mid[0]);
    down1.push(mid[1]);
    return y;
}
