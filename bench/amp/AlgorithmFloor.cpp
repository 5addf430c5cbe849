#include "AlgorithmFloor.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Median.h"
#include "amp/DCBlocker.h"
#include "amp/ShaperStages.h"

using namespace doziza_amp;
using namespace doziza_dsp;

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DOZIZA_X86 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Median nanoseconds per call of `body` over `repeats` runs of `calls` calls.
template <class Body> double nanosecondsPerCall(int repeats, int calls, Body&& body) {
    std::vector<double> runs;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i)
            body(i);
        runs.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / calls * 1e9);
    }
    return median(runs);
}

// Eight bins of two channels that share a kernel, the bins side by side in the vector lanes and
// the partitions summed one after the other (no reduction across lanes). Operands of partition
// j at d + 48 j: kernel re[8], im[8], left input re[8], im[8], right input re[8], im[8].
// out = re L[8], im L[8], re R[8], im R[8].
struct PairSums {
    template <int n> static void portable(const double* d, double* out) {
        for (int k = 0; k < 8; ++k) {
            double a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
            for (int j = 0; j < n; ++j) {
                const double* p = d + 48 * j + k;
                const double hr = p[0], hi = p[8], lr = p[16], li = p[24], rr = p[32], ri = p[40];
                a[0] += lr * hr;
                a[1] += li * hi;
                a[2] += lr * hi;
                a[3] += li * hr;
                b[0] += rr * hr;
                b[1] += ri * hi;
                b[2] += rr * hi;
                b[3] += ri * hr;
            }
            out[k] = a[0] - a[1];
            out[8 + k] = a[2] + a[3];
            out[16 + k] = b[0] - b[1];
            out[24 + k] = b[2] + b[3];
        }
    }

#ifdef DOZIZA_X86
    // Four bins per register, one half of the eight at a time: eight sums under way.
    template <int n>
    __attribute__((target("avx2,fma"), always_inline)) static inline void avx2(const double* d, double* out) {
        for (int half = 0; half < 8; half += 4) {
            __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
            for (int j = 0; j < n; ++j) {
                const double* p = d + 48 * j + half;
                const __m256d hr = _mm256_loadu_pd(p), hi = _mm256_loadu_pd(p + 8);
                const __m256d lr = _mm256_loadu_pd(p + 16), li = _mm256_loadu_pd(p + 24);
                const __m256d rr = _mm256_loadu_pd(p + 32), ri = _mm256_loadu_pd(p + 40);
                a0 = _mm256_fmadd_pd(lr, hr, a0);
                a1 = _mm256_fmadd_pd(li, hi, a1);
                a2 = _mm256_fmadd_pd(lr, hi, a2);
                a3 = _mm256_fmadd_pd(li, hr, a3);
                b0 = _mm256_fmadd_pd(rr, hr, b0);
                b1 = _mm256_fmadd_pd(ri, hi, b1);
                b2 = _mm256_fmadd_pd(rr, hi, b2);
                b3 = _mm256_fmadd_pd(ri, hr, b3);
            }
            _mm256_storeu_pd(out + half, _mm256_sub_pd(a0, a1));
            _mm256_storeu_pd(out + 8 + half, _mm256_add_pd(a2, a3));
            _mm256_storeu_pd(out + 16 + half, _mm256_sub_pd(b0, b1));
            _mm256_storeu_pd(out + 24 + half, _mm256_add_pd(b2, b3));
        }
    }

    // One partition's eight products into a set of sums a[0..7].
    __attribute__((target("avx512f,avx2,fma"), always_inline)) static inline void products(const double* p,
                                                                                           __m512d* a) {
        const __m512d hr = _mm512_loadu_pd(p), hi = _mm512_loadu_pd(p + 8);
        const __m512d lr = _mm512_loadu_pd(p + 16), li = _mm512_loadu_pd(p + 24);
        const __m512d rr = _mm512_loadu_pd(p + 32), ri = _mm512_loadu_pd(p + 40);
        a[0] = _mm512_fmadd_pd(lr, hr, a[0]);
        a[1] = _mm512_fmadd_pd(li, hi, a[1]);
        a[2] = _mm512_fmadd_pd(lr, hi, a[2]);
        a[3] = _mm512_fmadd_pd(li, hr, a[3]);
        a[4] = _mm512_fmadd_pd(rr, hr, a[4]);
        a[5] = _mm512_fmadd_pd(ri, hi, a[5]);
        a[6] = _mm512_fmadd_pd(rr, hi, a[6]);
        a[7] = _mm512_fmadd_pd(ri, hr, a[7]);
    }

    // Eight bins per register; the even and the odd partitions in two sets of sums, so that
    // sixteen are under way.
    template <int n>
    __attribute__((target("avx512f,avx2,fma"), always_inline)) static inline void avx512(const double* d,
                                                                                         double* out) {
        __m512d e[8], o[8];
        for (int i = 0; i < 8; ++i)
            e[i] = o[i] = _mm512_setzero_pd();
        int j = 0;
        for (; j + 2 <= n; j += 2) {
            products(d + 48 * j, e);
            products(d + 48 * (j + 1), o);
        }
        if (j < n)
            products(d + 48 * j, e);
        __m512d t[8];
        for (int i = 0; i < 8; ++i)
            t[i] = _mm512_add_pd(e[i], o[i]);
        _mm512_storeu_pd(out, _mm512_sub_pd(t[0], t[1]));
        _mm512_storeu_pd(out + 8, _mm512_add_pd(t[2], t[3]));
        _mm512_storeu_pd(out + 16, _mm512_sub_pd(t[4], t[5]));
        _mm512_storeu_pd(out + 24, _mm512_add_pd(t[6], t[7]));
    }
#endif
};

// The sums of eight stereo frames: eight bins of each of the three tone-filter pairs (16
// partitions) and of the cabinet pair (35 partitions). `d` holds the four pairs' operands one
// after the other; `out` takes 4 x 32 values.
constexpr int kPartitionDoubles = 48;
constexpr int kGroupDoubles = (3 * 16 + 35) * kPartitionDoubles;

template <class Sum16, class Sum35>
__attribute__((always_inline)) inline void groupSums(const double* d, double* out, Sum16 sum16, Sum35 sum35) {
    for (int p = 0; p < 3; ++p)
        sum16(d + p * 16 * kPartitionDoubles, out + 32 * p);
    sum35(d + 3 * 16 * kPartitionDoubles, out + 96);
}

#ifdef DOZIZA_X86
__attribute__((target("avx512f,avx2,fma"), noinline)) void groupSumsAvx512(const double* d, double* out) {
    groupSums(d, out, PairSums::avx512<16>, PairSums::avx512<35>);
}
__attribute__((target("avx2,fma"), noinline)) void groupSumsAvx2(const double* d, double* out) {
    groupSums(d, out, PairSums::avx2<16>, PairSums::avx2<35>);
}
#endif
__attribute__((noinline)) void groupSumsPortable(const double* d, double* out) {
    groupSums(d, out, PairSums::portable<16>, PairSums::portable<35>);
}

using SumsFunction = void (*)(const double*, double*);

SumsFunction widestSums(const char*& instructions) {
    instructions = "portable code";
#ifdef DOZIZA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("fma")) {
        instructions = "AVX-512";
        return groupSumsAvx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        instructions = "AVX2";
        return groupSumsAvx2;
    }
#endif
    return groupSumsPortable;
}

// A forward and an inverse real transform of length n by FFTW, planned exhaustively.
struct TransformPair {
    explicit TransformPair(int length) : n(length) {
        time = fftw_alloc_real(static_cast<size_t>(n));
        spectrum = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
        forward = fftw_plan_dft_r2c_1d(n, time, spectrum, FFTW_PATIENT);
        inverse = fftw_plan_dft_c2r_1d(n, spectrum, time, FFTW_PATIENT);
        for (int i = 0; i < n; ++i)
            time[i] = i < n / 2 ? std::sin(0.3 * i) : 0.0;
    }
    ~TransformPair() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(spectrum);
        fftw_free(time);
    }
    TransformPair(const TransformPair&) = delete;
    TransformPair& operator=(const TransformPair&) = delete;

    // Nanoseconds of one forward plus one inverse transform.
    double measure(int repeats) {
        return nanosecondsPerCall(repeats, 20000, [&](int) {
            fftw_execute(forward);
            fftw_execute(inverse);
            time[0] *= 1.0 / n; // keeps the values bounded, and each run dependent on the last
        });
    }

    int n;
    double* time;
    fftw_complex* spectrum;
    fftw_plan forward, inverse;
};

// A forward and an inverse complex transform of length n by FFTW, planned exhaustively: two
// real blocks as the real and imaginary parts of one complex block.
struct ComplexTransformPair {
    explicit ComplexTransformPair(int length) : n(length) {
        time = fftw_alloc_complex(static_cast<size_t>(n));
        spectrum = fftw_alloc_complex(static_cast<size_t>(n));
        forward = fftw_plan_dft_1d(n, time, spectrum, FFTW_FORWARD, FFTW_PATIENT);
        inverse = fftw_plan_dft_1d(n, spectrum, time, FFTW_BACKWARD, FFTW_PATIENT);
        for (int i = 0; i < n; ++i) {
            time[i][0] = i < n / 2 ? std::sin(0.3 * i) : 0.0;
            time[i][1] = i < n / 2 ? std::cos(0.2 * i) : 0.0;
        }
    }
    ~ComplexTransformPair() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(spectrum);
        fftw_free(time);
    }
    ComplexTransformPair(const ComplexTransformPair&) = delete;
    ComplexTransformPair& operator=(const ComplexTransformPair&) = delete;

    // Nanoseconds of one forward plus one inverse transform.
    double measure(int repeats) {
        return nanosecondsPerCall(repeats, 20000, [&](int) {
            fftw_execute(forward);
            fftw_execute(inverse);
            time[0][0] *= 1.0 / n;
        });
    }

    int n;
    fftw_complex* time;
    fftw_complex* spectrum;
    fftw_plan forward, inverse;
};

} // namespace

struct AlgorithmFloorMeter::Parts {
    const char* instructions = "";
    SumsFunction sums = widestSums(instructions);
    // The operands of the eight groups of eight bins of a block, one group after the other, as
    // the sums meet them.
    std::vector<double> operands = std::vector<double>(8 * kGroupDoubles);
    // A new output slot per group, so that no group waits on the previous one's stores.
    std::vector<double> sumsOut = std::vector<double>(128 * 8);
    TransformPair tone{128};
    TransformPair cabinet{64};
    ComplexTransformPair tonePair{128};
    ComplexTransformPair cabinetPair{64};
    CTubeStage tube1[2], tube2[2];
    CPowerAmpStage power[2];
    CDCBlocker blocker[2];
    std::vector<double> signal = std::vector<double>(4096);
    double stageSink = 0;

    Parts() {
        for (size_t i = 0; i < operands.size(); ++i)
            operands[i] = std::sin(0.1 * static_cast<double>(i));
        for (auto& b : blocker)
            b.prepare(5.0, 48000.0);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.8 * std::sin(0.02 * static_cast<double>(i));
    }

    // Nanoseconds per stereo frame: a call sums eight bins, eight frames' worth.
    double measureSums(int repeats, bool streamed) {
        return nanosecondsPerCall(repeats, 1 << 14, [&](int i) {
                   const size_t group = static_cast<size_t>(i & 7);
                   sums(operands.data() + (streamed ? group * kGroupDoubles : 0), &sumsOut[128 * group]);
               }) /
               8.0;
    }

    double measureStages(int repeats) {
        return nanosecondsPerCall(repeats, 1 << 17, [&](int i) {
            for (int ch = 0; ch < 2; ++ch) {
                tube1[ch].process(signal[static_cast<size_t>((i + ch) & 4095)]);
                tube2[ch].process(tube1[ch].output());
                power[ch].process(blocker[ch].process(tube2[ch].output()));
                stageSink += power[ch].output();
            }
        });
    }
};

AlgorithmFloorMeter::AlgorithmFloorMeter() : parts(new Parts) {}

AlgorithmFloorMeter::~AlgorithmFloorMeter() {
    delete parts;
}

AlgorithmFloor AlgorithmFloorMeter::measure(int repeats) {
    AlgorithmFloor floor;
    floor.instructions = parts->instructions;
    floor.sums = parts->measureSums(repeats, true);
    floor.sumsCached = parts->measureSums(repeats, false);
    // Per stereo frame: three tone-filter pairs with 128-point transforms every 64 frames, one
    // cabinet pair with 64-point transforms every 32 frames; each pair as one complex forward
    // and inverse transform, or as two real ones.
    floor.pairedTransforms =
        3.0 * parts->tonePair.measure(repeats) / 64.0 + parts->cabinetPair.measure(repeats) / 32.0;
    floor.realTransforms =
        6.0 * parts->tone.measure(repeats) / 64.0 + 2.0 * parts->cabinet.measure(repeats) / 32.0;
    floor.transforms = std::min(floor.pairedTransforms, floor.realTransforms);
    floor.stages = parts->measureStages(repeats);
    volatile double sink = parts->sumsOut[5] + parts->stageSink;
    (void)sink;
    return floor;
}
