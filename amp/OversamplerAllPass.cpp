#include "amp/OversamplerAllPass.h"

#include <algorithm>
#include <cmath>

#include "dsp/InstructionSet.h"

namespace doziza_amp {

namespace {

// The nome q of the complementary modulus of the half-band with `transition`: k = tan^2(pi fp)
// at the pass-band edge fp, k' = sqrt(1 - k^2), and q from its leading series in
// e = (1 - sqrt k') / (1 + sqrt k') / 2, which is exact to double precision for these moduli.
double halfBandNome(double transition, double& k) {
    const double fp = 0.25 - 0.5 * transition;
    const double t = std::tan(M_PI * fp);
    k = t * t;
    const double rootComplement = std::sqrt(std::sqrt(1.0 - k * k));
    const double e = 0.5 * (1.0 - rootComplement) / (1.0 + rootComplement);
    const double e4 = e * e * e * e;
    return e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
}

typedef CAllPassOversampler::Pair Pair;
typedef CAllPassOversampler::Quad Quad;

// The sections of one half-band over one input per branch, x in and the last section's output
// out (the lanes as CAllPassOversampler lays them out). Inline everywhere: compiled into the
// AVX2 functions, each Quad operation is one instruction (and the product and sum one fused
// multiply-add); on the baseline, two.
template <int S>
__attribute__((always_inline)) inline void runSections(CAllPassOversampler::HalfBand<S>& f, Quad& x) {
    Quad in = x;
    for (int s = 0; s < S; ++s) {
        const Quad& a = f.a[static_cast<size_t>(s)];
        // The history's part first, so that the input meets one multiply-add.
        const Quad y = a * in + (f.state[static_cast<size_t>(s)] - a * f.state[static_cast<size_t>(s) + 1]);
        f.state[static_cast<size_t>(s)] = in;
        in = y;
    }
    f.state[static_cast<size_t>(S)] = in;
    x = in;
}

constexpr double kQuiet = 1e-20, kTiny = 1e-30;

typedef long long QuadMask __attribute__((vector_size(32)));

// Zeroes the states below kTiny in the lanes `quiet` marks (all ones).
template <int S>
__attribute__((always_inline)) inline void flushTiny(CAllPassOversampler::HalfBand<S>& f,
                                                     const QuadMask& quiet) {
    const Quad tiny = {kTiny, kTiny, kTiny, kTiny};
    const Quad zero = {0, 0, 0, 0};
    for (Quad& s : f.state) {
        const QuadMask small = (s < tiny) & (s > -tiny) & quiet;
        s = small ? zero : s;
    }
}

// Per channel (lanes 0 and 1), whether all of `n` pairs lie below kQuiet in magnitude; -1 (all
// ones) for a quiet channel, 0 otherwise.
inline bool anyQuiet(const Pair* v, int n, long long (&quiet)[2]) {
    const Pair limit = {kQuiet, kQuiet};
    typedef long long PairMask __attribute__((vector_size(16)));
    PairMask q = (v[0] < limit) & (v[0] > -limit);
    for (int i = 1; i < n; ++i)
        q &= (v[i] < limit) & (v[i] > -limit);
    quiet[0] = q[0];
    quiet[1] = q[1];
    return (q[0] | q[1]) != 0;
}

template <int S>
__attribute__((always_inline)) inline void interpolateIn(CAllPassOversampler::HalfBand<S>& f, Pair x,
                                                         Pair* two) {
    Quad v = {x[0], x[1], x[0], x[1]};
    runSections(f, v);
    two[0] = Pair{v[0], v[1]};
    two[1] = Pair{v[2], v[3]};
}

template <int S>
__attribute__((always_inline)) inline Pair decimateIn(CAllPassOversampler::HalfBand<S>& f, const Pair* two) {
    Quad v = {two[1][0], two[1][1], two[0][0], two[0][1]};
    runSections(f, v);
    return 0.5 * (Pair{v[0], v[1]} + Pair{v[2], v[3]});
}

// The whole of upsample and downsample, the same code for every instruction set.
struct Chain {
    template <int S1, int S2>
    __attribute__((always_inline)) static inline void up(CAllPassOversampler::HalfBand<S1>& one,
                                                         CAllPassOversampler::HalfBand<S2>& two, Pair x,
                                                         Pair* high, bool check) {
        long long quiet[2];
        if (check && anyQuiet(&x, 1, quiet)) {
            const QuadMask q = {quiet[0], quiet[1], quiet[0], quiet[1]};
            flushTiny(one, q);
            flushTiny(two, q);
        }
        Pair mid[2];
        interpolateIn(one, x, mid);
        interpolateIn(two, mid[0], high);
        interpolateIn(two, mid[1], high + 2);
    }
    template <int S1, int S2>
    __attribute__((always_inline)) static inline Pair down(CAllPassOversampler::HalfBand<S1>& one,
                                                           CAllPassOversampler::HalfBand<S2>& two,
                                                           const Pair* high, bool check) {
        long long quiet[2];
        if (check && anyQuiet(high, CAllPassOversampler::kFactor, quiet)) {
            const QuadMask q = {quiet[0], quiet[1], quiet[0], quiet[1]};
            flushTiny(one, q);
            flushTiny(two, q);
        }
        const Pair mid[2] = {decimateIn(two, high), decimateIn(two, high + 2)};
        return decimateIn(one, mid);
    }
};

} // namespace

std::vector<double> allPassHalfBandCoefficients(int count, double transition) {
    double k;
    const double q = halfBandNome(transition, k);
    const int order = 2 * count + 1;
    std::vector<double> a;
    for (int i = 1; i <= count; ++i) {
        // The theta series of the elliptic function at the i-th of the order's points.
        double numerator = 0, denominator = 0;
        for (int m = 0; m < 12; ++m) {
            const double sign = m % 2 == 0 ? 1.0 : -1.0;
            numerator += sign * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * i * M_PI / order);
            if (m > 0)
                denominator += sign * std::pow(q, m * m) * std::cos(2 * m * i * M_PI / order);
        }
        const double w = 2.0 * std::pow(q, 0.25) * numerator / (1.0 + 2.0 * denominator);
        const double w2 = w * w;
        const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        a.push_back((1.0 - x) / (1.0 + x));
    }
    std::sort(a.begin(), a.end());
    return a;
}

double allPassHalfBandStopbandDb(int count, double transition) {
    double k;
    const double q = halfBandNome(transition, k);
    return 10.0 * std::log10(1.0 + 1.0 / (4.0 * std::pow(q, count + 0.5)));
}

int allPassHalfBandCount(double transition, double stopbandDb) {
    int count = 2;
    while (allPassHalfBandStopbandDb(count, transition) < stopbandDb)
        count += 2;
    return count;
}

template <int S> void CAllPassOversampler::HalfBand<S>::design(double transition) {
    const std::vector<double> c = allPassHalfBandCoefficients(2 * S, transition);
    for (int s = 0; s < S; ++s) {
        const double b0 = c[static_cast<size_t>(2 * s)], b1 = c[static_cast<size_t>(2 * s + 1)];
        a[static_cast<size_t>(s)] = Quad{b0, b0, b1, b1};
    }
    clear();
}

template struct CAllPassOversampler::HalfBand<CAllPassOversampler::kSections1>;
template struct CAllPassOversampler::HalfBand<CAllPassOversampler::kSections2>;

CAllPassOversampler::CAllPassOversampler()
    : wide(doziza_dsp::instructionSetInForce() != doziza_dsp::InstructionSet::Baseline) {
    up1.design(kTransition1);
    down1.design(kTransition1);
    up2.design(kTransition2);
    down2.design(kTransition2);
}

void CAllPassOversampler::reset() {
    upCalls = downCalls = 0;
    up1.clear();
    up2.clear();
    down1.clear();
    down2.clear();
}

void CAllPassOversampler::copyFirstLane() {
    const auto copy = [](auto& f) {
        for (Quad& s : f.state) {
            s[1] = s[0];
            s[3] = s[2];
        }
    };
    copy(up1);
    copy(up2);
    copy(down1);
    copy(down2);
}

void CAllPassOversampler::interpolate(HalfBand<kSections1>& f, Pair x, Pair* two) {
    interpolateIn(f, x, two);
}

CAllPassOversampler::Pair CAllPassOversampler::decimate(HalfBand<kSections1>& f, const Pair* two) {
    return decimateIn(f, two);
}

void CAllPassOversampler::interpolate(HalfBand<kSections2>& f, Pair x, Pair* two) {
    interpolateIn(f, x, two);
}

CAllPassOversampler::Pair CAllPassOversampler::decimate(HalfBand<kSections2>& f, const Pair* two) {
    return decimateIn(f, two);
}

void CAllPassOversampler::upsampleBaseline(Pair x, Pair* high) {
    Chain::up(up1, up2, x, high, (upCalls++ & kCheckEvery) == 0);
}

CAllPassOversampler::Pair CAllPassOversampler::downsampleBaseline(const Pair* high) {
    return Chain::down(down1, down2, high, (downCalls++ & kCheckEvery) == 0);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,fma"))) void CAllPassOversampler::upsampleWide(Pair x, Pair* high) {
    Chain::up(up1, up2, x, high, (upCalls++ & kCheckEvery) == 0);
}

__attribute__((target("avx2,fma"))) CAllPassOversampler::Pair
CAllPassOversampler::downsampleWide(const Pair* high) {
    return Chain::down(down1, down2, high, (downCalls++ & kCheckEvery) == 0);
}
#else
void CAllPassOversampler::upsampleWide(Pair x, Pair* high) {
    upsampleBaseline(x, high);
}

CAllPassOversampler::Pair CAllPassOversampler::downsampleWide(const Pair* high) {
    return downsampleBaseline(high);
}
#endif

void CAllPassOversampler::upsample(Pair x, Pair* high) {
    if (wide)
        return upsampleWide(x, high);
    upsampleBaseline(x, high);
}

CAllPassOversampler::Pair CAllPassOversampler::downsample(const Pair* high) {
    if (wide)
        return downsampleWide(high);
    return downsampleBaseline(high);
}

} // namespace doziza_amp
