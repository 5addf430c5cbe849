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

// Two doubles, added and multiplied lane by lane.
typedef double Pair __attribute__((vector_size(16)));

inline Pair load(const double* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// sum over i < N of x[i] * h[i], N a multiple of 4: four partial sums in two pairs of lanes.
template <int N> inline double dot(const double* x, const double* h) {
    static_assert(N % 4 == 0, "a multiple of four");
    Pair a = load(x) * load(h), b = load(x + 2) * load(h + 2);
    for (int i = 4; i < N; i += 4) {
        a += load(x + i) * load(h + i);
        b += load(x + i + 2) * load(h + i + 2);
    }
    const Pair s = a + b;
    return s[0] + s[1];
}

// sum over i < L of tap[i] * x[i] for a symmetric tap set given by its first half, with x
// oldest first at `a` and newest first at `b`: pairs sharing a tap are added first.
template <int L> inline double symmetricDot(const double* a, const double* b, const double* half) {
    constexpr int pairs = L / 2;
    double s0 = 0, s1 = 0;
    for (int i = 0; i + 1 < pairs; i += 2) {
        s0 += half[i] * (a[i] + b[i]);
        s1 += half[i + 1] * (a[i + 1] + b[i + 1]);
    }
    if (pairs % 2 == 1)
        s0 += half[pairs - 1] * (a[pairs - 1] + b[pairs - 1]);
    if (L % 2 == 1)
        s1 += half[pairs] * a[pairs];
    return s0 + s1;
}

} // namespace

COversampler::COversampler() {
    const std::vector<double> h1 = lowpass(kLength1, 0.2275, kBeta);
    for (size_t i = 0; i + 1 < kEven1; ++i)
        even1[i] = 2.0 * h1[2 * i];
    newestEven1 = 2.0 * h1[2 * (kEven1 - 1)];
    for (size_t i = 0; i + 2 < kEven1; ++i)
        odd1[i + 1] = 2.0 * h1[2 * i + 1];
    newestOdd1 = 2.0 * h1[2 * (kEven1 - 2) + 1];
    for (size_t i = 0; i + 1 < kLength1; ++i)
        taps1[i] = h1[i];
    newest1 = h1[kLength1 - 1];

    // Half-band: exact zeros at even distances from the centre, 1/2 at the centre, and the
    // odd taps summing to exactly 1/2.
    constexpr int length2 = 4 * kHalf2 + 1;
    const std::vector<double> h2 = lowpass(length2, 0.25, kBeta);
    double oddSum = 0;
    for (int k = 1; k < length2; k += 2)
        oddSum += h2[static_cast<size_t>(k)];
    for (size_t i = 0; i < taps2.size(); ++i)
        taps2[i] = h2[2 * i + 1] * 0.5 / oddSum;
}

void COversampler::reset() {
    up1.clear();
    up2.clear();
    downEven2.clear();
    downOdd2.clear();
    down1.clear();
}

void COversampler::upsample(double x, double* high) {
    // Stage 1: the older inputs from the history, the newest one as it comes.
    const double* older = up1.oldest();
    const double mid[2] = {dot<kEven1 - 1>(older, even1.data()) + newestEven1 * x,
                           dot<kEven1 - 1>(older, odd1.data()) + newestOdd1 * x};
    up1.push(x);
    // Stage 2, a half-band: even outputs are the input of K samples ago, odd outputs the 2K
    // odd taps over the newest 2K inputs.
    for (int i = 0; i < 2; ++i) {
        up2.push(mid[i]);
        high[2 * i] = up2.forward()[kOdd2 - 1 - kHalf2];
        high[2 * i + 1] = 2.0 * symmetricDot<kOdd2>(up2.forward(), up2.backward(), taps2.data());
    }
}

double COversampler::downsample(const double* high) {
    // Each output lines up with the even sample of its pair, which keeps the delay whole.
    // Stage 2: the centre tap meets the even sample of K pairs ago, the odd taps the odd
    // samples of the last 2K pairs.
    double mid[2];
    for (int i = 0; i < 2; ++i) {
        downEven2.push(high[2 * i]);
        mid[i] = 0.5 * downEven2.forward()[0] +
                 symmetricDot<kOdd2>(downOdd2.forward(), downOdd2.backward(), taps2.data());
        downOdd2.push(high[2 * i + 1]);
    }
    // Stage 1 over the older inputs and mid[0], the newest.
    const double y = dot<kLength1 - 1>(down1.oldest(), taps1.data()) + newest1 * mid[0];
    down1.push(mid[0]);
    down1.push(mid[1]);
    return y;
}
