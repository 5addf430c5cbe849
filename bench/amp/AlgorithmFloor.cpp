#include "AlgorithmFloor.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "Median.h"
#include "amp/DCBlocker.h"
#include "amp/ShaperStages.h"
#include "dsp/VectorHalves.h"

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

// One bin of two channels that share a kernel: n partitions (a multiple of 8) in split layout,
// h = kernel re[n], im[n]; l and r = input re[n], im[n] of the left and right channel.
// out = {re L, im L, re R, im R}.
struct PairSum {
    template <int n> static void portable(const double* h, const double* l, const double* r, double* out) {
        double a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
        for (int j = 0; j < n; ++j) {
            a[0] += l[j] * h[j];
            a[1] += l[n + j] * h[n + j];
            a[2] += l[j] * h[n + j];
            a[3] += l[n + j] * h[j];
            b[0] += r[j] * h[j];
            b[1] += r[n + j] * h[n + j];
            b[2] += r[j] * h[n + j];
            b[3] += r[n + j] * h[j];
        }
        out[0] = a[0] - a[1];
        out[1] = a[2] + a[3];
        out[2] = b[0] - b[1];
        out[3] = b[2] + b[3];
    }

#ifdef DOZIZA_X86
    template <int n>
    __attribute__((target("avx2,fma"), always_inline)) static inline void
    avx2(const double* h, const double* l, const double* r, double* out) {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (int j = 0; j < n; j += 4) {
            const __m256d hr = _mm256_loadu_pd(h + j), hi = _mm256_loadu_pd(h + n + j);
            const __m256d lr = _mm256_loadu_pd(l + j), li = _mm256_loadu_pd(l + n + j);
            const __m256d rr = _mm256_loadu_pd(r + j), ri = _mm256_loadu_pd(r + n + j);
            a0 = _mm256_fmadd_pd(lr, hr, a0);
            a1 = _mm256_fmadd_pd(li, hi, a1);
            a2 = _mm256_fmadd_pd(lr, hi, a2);
            a3 = _mm256_fmadd_pd(li, hr, a3);
            b0 = _mm256_fmadd_pd(rr, hr, b0);
            b1 = _mm256_fmadd_pd(ri, hi, b1);
            b2 = _mm256_fmadd_pd(rr, hi, b2);
            b3 = _mm256_fmadd_pd(ri, hr, b3);
        }
        reduce(_mm256_sub_pd(a0, a1), _mm256_add_pd(a2, a3), _mm256_sub_pd(b0, b1), _mm256_add_pd(b2, b3),
               out);
    }

    template <int n>
    __attribute__((target("avx512f,avx2,fma"), always_inline)) static inline void
    avx512(const double* h, const double* l, const double* r, double* out) {
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (int j = 0; j < n; j += 8) {
            const __m512d hr = _mm512_loadu_pd(h + j), hi = _mm512_loadu_pd(h + n + j);
            const __m512d lr = _mm512_loadu_pd(l + j), li = _mm512_loadu_pd(l + n + j);
            const __m512d rr = _mm512_loadu_pd(r + j), ri = _mm512_loadu_pd(r + n + j);
            a0 = _mm512_fmadd_pd(lr, hr, a0);
            a1 = _mm512_fmadd_pd(li, hi, a1);
            a2 = _mm512_fmadd_pd(lr, hi, a2);
            a3 = _mm512_fmadd_pd(li, hr, a3);
            b0 = _mm512_fmadd_pd(rr, hr, b0);
            b1 = _mm512_fmadd_pd(ri, hi, b1);
            b2 = _mm512_fmadd_pd(rr, hi, b2);
            b3 = _mm512_fmadd_pd(ri, hr, b3);
        }
        reduce(addHalves(_mm512_sub_pd(a0, a1)), addHalves(_mm512_add_pd(a2, a3)),
               addHalves(_mm512_sub_pd(b0, b1)), addHalves(_mm512_add_pd(b2, b3)), out);
    }

    // Four lanes each of re L, im L, re R, im R summed into out[0..3] with one store.
    __attribute__((target("avx2"), always_inline)) static inline void
    reduce(__m256d reL, __m256d imL, __m256d reR, __m256d imR, double* out) {
        const __m256d u = _mm256_hadd_pd(reL, imL); // reL01 imL01 reL23 imL23
        const __m256d v = _mm256_hadd_pd(reR, imR);
        _mm256_storeu_pd(
            out, _mm256_add_pd(_mm256_permute2f128_pd(u, v, 0x20), _mm256_permute2f128_pd(u, v, 0x31)));
    }
#endif
};

// The sums of one stereo frame: three tone-filter pairs of 16 partitions, one cabinet pair of
// 35 partitions rounded up to whole vectors (Cabinet). `data` holds each pair's kernel and
// inputs side by side, room for 40 cabinet partitions; `out` takes 16 values.
constexpr int kToneDoubles = 3 * 2 * 16, kCabinetDoubles = 3 * 2 * 40;
constexpr int kFrameDoubles = 3 * kToneDoubles + kCabinetDoubles;

template <int Cabinet, class Sum16, class SumCabinet>
__attribute__((always_inline)) inline void frameSums(const double* d, double* out, Sum16 sum16,
                                                     SumCabinet sumCabinet) {
    for (int p = 0; p < 3; ++p) {
        const double* h = d + p * kToneDoubles;
        sum16(h, h + 32, h + 64, out + 4 * p);
    }
    const double* h = d + 3 * kToneDoubles;
    sumCabinet(h, h + 2 * Cabinet, h + 4 * Cabinet, out + 12);
}

#ifdef DOZIZA_X86
__attribute__((target("avx512f,avx2,fma"), noinline)) void frameSumsAvx512(const double* d, double* out) {
    frameSums<40>(d, out, PairSum::avx512<16>, PairSum::avx512<40>);
}
__attribute__((target("avx2,fma"), noinline)) void frameSumsAvx2(const double* d, double* out) {
    frameSums<36>(d, out, PairSum::avx2<16>, PairSum::avx2<36>);
}
#endif
__attribute__((noinline)) void frameSumsPortable(const double* d, double* out) {
    frameSums<35>(d, out, PairSum::portable<16>, PairSum::portable<35>);
}

using SumsFunction = void (*)(const double*, double*);

SumsFunction widestSums(const char*& instructions) {
    instructions = "portable code";
#ifdef DOZIZA_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("fma")) {
        instructions = "AVX-512";
        return frameSumsAvx512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        instructions = "AVX2";
        return frameSumsAvx2;
    }
#endif
    return frameSumsPortable;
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
    // The operands of the 64 bins of a block, one after the other, as the sums meet them.
    std::vector<double> operands = std::vector<double>(64 * kFrameDoubles);
    // A new output slot per frame (64 of them, the bins of a block), so that no frame waits on
    // the previous frame's store.
    std::vector<double> sumsOut = std::vector<double>(16 * 64);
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

    double measureSums(int repeats, bool streamed) {
        return nanosecondsPerCall(repeats, 1 << 17, [&](int i) {
            const size_t bin = static_cast<size_t>(i & 63);
            sums(operands.data() + (streamed ? bin * kFrameDoubles : 0), &sumsOut[16 * bin]);
        });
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
