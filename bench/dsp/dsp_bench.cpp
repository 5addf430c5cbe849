// Cost of the partitioned convolver per sample against the strongest direct-form FIR (block
// form, vectorised for the same instruction set as the convolver's sums), a plain dot-product
// FIR and zita-convolver on the same kernel and input, and the cost of one kernel design. The
// convolver takes the input a block at a time, as zita-convolver does, and sample by sample.
// Everything runs in this one process; the figures that matter are the ratios.
#include "dsp/GainStageModels.h"
#include "dsp/InstructionSet.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/ToneFilter.h"
#include "dsp/ToneStackModels.h"
#include "dsp/ZeroDelayConvolver.h"

#ifdef DOZIZA_HAVE_ZITA
#include <zita-convolver.h>
#endif

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <time.h>
#include <vector>

using namespace doziza_dsp;

namespace {

constexpr int kRepetitions = 15;
constexpr int kSamples = 1 << 16;
constexpr int kFirSamples = 1 << 12;

// CPU time of this thread: the machine is shared, so wall-clock time would charge us for
// other processes.
double cpuNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Run> double timeOnce(Run& run, int samples) {
    const double start = cpuNanoseconds();
    run();
    return (cpuNanoseconds() - start) / samples;
}

volatile double gSink;

// Straightforward direct-form FIR over a doubled delay line (no wrap inside the dot product).
class DirectFir {
  public:
    explicit DirectFir(const std::vector<double>& taps) : h(taps), line(2 * taps.size(), 0.0) {}
    double process(double x) {
        const size_t n = h.size();
        pos = (pos == 0 ? n : pos) - 1;
        line[pos] = line[pos + n] = x;
        double y = 0.0;
        for (size_t i = 0; i < n; ++i)
            y += h[i] * line[pos + i];
        return y;
    }

  private:
    std::vector<double> h;
    std::vector<double> line;
    size_t pos = 0;
};

// Block-form direct FIR, the fastest direct form: the loops are swapped so that a run of
// consecutive outputs is summed tap by tap in vector registers, y[t..t+R*W) += h[i] * x[t-i..],
// one broadcast tap, R unaligned loads and R multiply-adds per tap, with every operand in L1.
// The inner loop is written for each instruction set (SSE2 for the x86-64-v2 baseline, AVX2
// and AVX-512 with fused multiply-adds) and the one in force at construction is used, so it is
// compared with the convolver at the same level. Like the convolver it delays by a block.
class BlockFir {
  public:
    static constexpr int kBlock = 64;     // outputs per call, a multiple of every run length
    static constexpr int kHistory = 4096; // inputs kept before the window slides back

    explicit BlockFir(const std::vector<double>& taps)
        : n(static_cast<int>(taps.size())), reversed(taps.rbegin(), taps.rend()),
          line(static_cast<size_t>(n - 1 + kHistory), 0.0), set(doziza_dsp::instructionSetInForce()) {}

    // Consumes kBlock inputs and writes their kBlock outputs.
    void processBlock(const double* x, double* y) {
        if (fill + kBlock > kHistory) { // slide the last n-1 inputs back to the start
            std::memmove(line.data(), line.data() + fill, static_cast<size_t>(n - 1) * sizeof(double));
            fill = 0;
        }
        std::memcpy(line.data() + n - 1 + fill, x, kBlock * sizeof(double));
        const double* window = line.data() + fill; // y[t] = sum_j reversed[j] * window[t + j]
        switch (set) {
        case doziza_dsp::InstructionSet::Avx512:
            sumsAvx512(window, y);
            break;
        case doziza_dsp::InstructionSet::Avx2:
            sumsAvx2(window, y);
            break;
        default:
            sumsSse2(window, y);
        }
        fill += kBlock;
    }

    const char* name() const { return doziza_dsp::instructionSetName(set); }

  private:
    __attribute__((target("avx512f,fma"))) void sumsAvx512(const double* w, double* y) const {
        const double* h = reversed.data();
        for (int t = 0; t < kBlock; t += 64) {
            __m512d a[8];
            for (auto& v : a)
                v = _mm512_setzero_pd();
            for (int j = 0; j < n; ++j) {
                const __m512d hj = _mm512_set1_pd(h[j]);
                const double* p = w + t + j;
                for (int r = 0; r < 8; ++r)
                    a[r] = _mm512_fmadd_pd(hj, _mm512_loadu_pd(p + 8 * r), a[r]);
            }
            for (int r = 0; r < 8; ++r)
                _mm512_storeu_pd(y + t + 8 * r, a[r]);
        }
    }
    __attribute__((target("avx2,fma"))) void sumsAvx2(const double* w, double* y) const {
        const double* h = reversed.data();
        for (int t = 0; t < kBlock; t += 32) {
            __m256d a[8];
            for (auto& v : a)
                v = _mm256_setzero_pd();
            for (int j = 0; j < n; ++j) {
                const __m256d hj = _mm256_set1_pd(h[j]);
                const double* p = w + t + j;
                for (int r = 0; r < 8; ++r)
                    a[r] = _mm256_fmadd_pd(hj, _mm256_loadu_pd(p + 4 * r), a[r]);
            }
            for (int r = 0; r < 8; ++r)
                _mm256_storeu_pd(y + t + 4 * r, a[r]);
        }
    }
    void sumsSse2(const double* w, double* y) const {
        const double* h = reversed.data();
        for (int t = 0; t < kBlock; t += 16) {
            __m128d a[8];
            for (auto& v : a)
                v = _mm_setzero_pd();
            for (int j = 0; j < n; ++j) {
                const __m128d hj = _mm_set1_pd(h[j]);
                const double* p = w + t + j;
                for (int r = 0; r < 8; ++r)
                    a[r] = _mm_add_pd(a[r], _mm_mul_pd(hj, _mm_loadu_pd(p + 2 * r)));
            }
            for (int r = 0; r < 8; ++r)
                _mm_storeu_pd(y + t + 2 * r, a[r]);
        }
    }

    int n;
    std::vector<double> reversed;
    std::vector<double> line;
    doziza_dsp::InstructionSet set;
    int fill = 0;
};

struct Row {
    double ours, block, fir, zita;                // medians, ns per sample
    double oursPerBlock, oursPerFir, oursPerZita; // medians of the ratios taken within each repetition
    const char* blockSet;
    double blockError; // largest difference between the block FIR and the dot-product FIR
    double bySample, bySamplePerZita; // ours fed sample by sample: median, and its ratio to zita
};

// A kernel of uniform noise within +-0.05, the same for the same seed.
std::vector<double> randomKernel(int taps, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> kernel(static_cast<size_t>(taps));
    for (auto& v : kernel)
        v = dist(rng) * 0.05;
    return kernel;
}

// Runs ours, the direct FIR and zita-convolver in turn, repetition by repetition, so that load
// changes on the machine hit all three alike; returns the median nanoseconds per sample.
Row convolverRow(int taps, int block, const std::vector<double>& input, unsigned seed) {
    const std::vector<double> kernel = randomKernel(taps, seed);

    // Ours takes the input as zita-convolver does, a block at a time: each block's samples up
    // to the block end in one stretch (their outputs, known ahead, summed as zita-convolver's
    // are), the last one on its own.
    CPartitionedConvolver engine(taps, taps, block, 0);
    std::copy(kernel.begin(), kernel.end(), engine.kernel());
    auto runOurs = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples;) {
            const int m = std::min(engine.knownAhead(), kSamples - t);
            if (m == 0) {
                engine.processSample(input[t]);
                acc += engine.getOutput();
                ++t;
                continue;
            }
            for (int i = 0; i < m; ++i)
                acc += engine.outputAhead(i);
            engine.processStretch(&input[static_cast<size_t>(t)], 1, m);
            t += m;
        }
        gSink = acc;
    };
    // And sample by sample, as a caller that cannot look ahead feeds it.
    CPartitionedConvolver single(taps, taps, block, 0);
    std::copy(kernel.begin(), kernel.end(), single.kernel());
    auto runSingle = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; ++t) {
            single.processSample(input[t]);
            acc += single.getOutput();
        }
        gSink = acc;
    };

    DirectFir fir(kernel);
    auto runFir = [&] {
        double acc = 0.0;
        for (int t = 0; t < kFirSamples; ++t)
            acc += fir.process(input[t]);
        gSink = acc;
    };

    BlockFir blockFir(kernel);
    std::vector<double> blockOut(static_cast<size_t>(kSamples));
    auto runBlock = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; t += BlockFir::kBlock) {
            blockFir.processBlock(&input[static_cast<size_t>(t)], &blockOut[static_cast<size_t>(t)]);
            acc += blockOut[static_cast<size_t>(t)];
        }
        gSink = acc;
    };
    // The block FIR must compute the same convolution as the dot-product one.
    double blockError = 0.0;
    {
        BlockFir check(kernel);
        DirectFir plain(kernel);
        std::vector<double> y(BlockFir::kBlock);
        for (int t = 0; t < kFirSamples; t += BlockFir::kBlock) {
            check.processBlock(&input[static_cast<size_t>(t)], y.data());
            for (int i = 0; i < BlockFir::kBlock; ++i)
                blockError =
                    std::max(blockError, std::fabs(y[static_cast<size_t>(i)] -
                                                   plain.process(input[static_cast<size_t>(t + i)])));
        }
    }

#ifdef DOZIZA_HAVE_ZITA
    // Fastest configuration at partition 64: one level of uniform partitions, vector mode,
    // FFTW plans measured, processed synchronously in this thread.
    const int quantum = 64;
    Convproc zita;
    zita.set_options(Convproc::OPT_VECTOR_MODE | Convproc::OPT_FFTW_MEASURE);
    bool zitaReady = zita.configure(1, 1, static_cast<uint32_t>(taps), quantum, quantum, quantum, 0.0f) == 0;
    std::vector<float> kernelF(kernel.begin(), kernel.end());
    std::vector<float> inputF(input.begin(), input.end());
    zitaReady = zitaReady && zita.impdata_create(0, 0, 1, kernelF.data(), 0, taps) == 0;
    zitaReady = zitaReady && zita.start_process(0, 0) == 0;
    if (!zitaReady)
        std::printf("zita-convolver could not be set up\n");
    auto runZita = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; t += quantum) {
            float* in = zita.inpdata(0);
            std::memcpy(in, &inputF[t], quantum * sizeof(float));
            zita.process(true);
            const float* out = zita.outdata(0);
            for (int i = 0; i < quantum; ++i)
                acc += out[i];
        }
        gSink = acc;
    };
#endif

    std::vector<double> ours, bySample, blocked, direct, reference, perBlock, perFir, perZita, bySamplePerZita;
    for (int r = 0; r <= kRepetitions; ++r) {
        const double o = timeOnce(runOurs, kSamples);
        const double o1 = timeOnce(runSingle, kSamples);
        const double b = timeOnce(runBlock, kSamples);
        const double f = timeOnce(runFir, kFirSamples);
        double z = 0.0;
#ifdef DOZIZA_HAVE_ZITA
        if (zitaReady)
            z = timeOnce(runZita, kSamples);
#endif
        if (r == 0)
            continue; // warm-up
        ours.push_back(o);
        bySample.push_back(o1);
        bySamplePerZita.push_back(z > 0.0 ? o1 / z : 0.0);
        blocked.push_back(b);
        perBlock.push_back(o / b);
        direct.push_back(f);
        reference.push_back(z);
        perFir.push_back(o / f);
        perZita.push_back(z > 0.0 ? o / z : 0.0);
    }
#ifdef DOZIZA_HAVE_ZITA
    if (zitaReady) {
        zita.stop_process();
        while (!zita.check_stop()) {
        }
        zita.cleanup();
    }
#endif
    return Row{median(ours),   median(blocked), median(direct),  median(reference),       median(perBlock),
               median(perFir), median(perZita), blockFir.name(), blockError, median(bySample),
               median(bySamplePerZita)};
}

// Two channels on one kernel, run as a pair of engines (CPartitionedConvolver::processPair)
// and as two engines one after the other, turn by turn; returns the median of the per-turn
// ratios pair / separate and the pair's nanoseconds per channel and sample.
struct PairRow {
    double perChannelSample, pairPerSeparate;
};

PairRow pairRow(int taps, int block, const std::vector<double>& input, unsigned seed) {
    const std::vector<double> kernel = randomKernel(taps, seed);
    CPartitionedConvolver a(taps, taps, block, 0), b(taps, taps, block, 0), c(taps, taps, block, 0),
        d(taps, taps, block, 0);
    for (auto* e : {&a, &b, &c, &d})
        std::copy(kernel.begin(), kernel.end(), e->kernel());
    auto runPair = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; ++t) {
            CPartitionedConvolver::processPair(a, b, input[t], input[kSamples - 1 - t]);
            acc += a.getOutput() + b.getOutput();
        }
        gSink = acc;
    };
    auto runSeparate = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; ++t) {
            c.processSample(input[t]);
            d.processSample(input[kSamples - 1 - t]);
            acc += c.getOutput() + d.getOutput();
        }
        gSink = acc;
    };
    std::vector<double> pair, ratio;
    for (int r = 0; r <= kRepetitions; ++r) {
        const double p = timeOnce(runPair, kSamples);
        const double q = timeOnce(runSeparate, kSamples);
        if (r == 0)
            continue;
        pair.push_back(p / 2.0);
        ratio.push_back(p / q);
    }
    return PairRow{median(pair), median(ratio)};
}

// Two channels through the convolver without delay and through the block engine, both as pairs,
// on the amp's kernel shapes: `used` taps of `taps` non-zero. The difference is what answering in
// the same sample costs: the direct head, and the one-sample bookkeeping of the tail.
struct ZeroRow {
    double zeroPerChannelSample, blockPerChannelSample, zeroPerBlock;
};

ZeroRow zeroRow(int taps, int used, int block, const std::vector<double>& input, unsigned seed) {
    std::vector<double> kernel = randomKernel(taps, seed);
    std::fill(kernel.begin() + used, kernel.end(), 0.0);
    CZeroDelayConvolver za(taps, taps, block, 0), zb(taps, taps, block, 0);
    CPartitionedConvolver ba(taps, taps, block, 0), bb(taps, taps, block, 0);
    for (auto* z : {&za, &zb})
        std::copy(kernel.begin(), kernel.end(), z->kernel());
    for (auto* e : {&ba, &bb})
        std::copy(kernel.begin(), kernel.end(), e->kernel());
    auto runZero = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; ++t) {
            CZeroDelayConvolver::processPair(za, zb, input[t], input[kSamples - 1 - t]);
            acc += za.getOutput() + zb.getOutput();
        }
        gSink = acc;
    };
    auto runBlock = [&] {
        double acc = 0.0;
        for (int t = 0; t < kSamples; ++t) {
            CPartitionedConvolver::processPair(ba, bb, input[t], input[kSamples - 1 - t]);
            acc += ba.getOutput() + bb.getOutput();
        }
        gSink = acc;
    };
    std::vector<double> zero, blockCost, ratio;
    for (int r = 0; r <= kRepetitions; ++r) {
        const double z = timeOnce(runZero, kSamples);
        const double b = timeOnce(runBlock, kSamples);
        if (r == 0)
            continue;
        zero.push_back(z / 2.0);
        blockCost.push_back(b / 2.0);
        ratio.push_back(z / b);
    }
    return ZeroRow{median(zero), median(blockCost), median(ratio)};
}

void printRow(const char* label, const Row& r) {
    std::printf("%-26s ours %6.2f ns/sample | block FIR (%s) %6.1f ns: ours/FIR %.4f (%.1fx less)", label,
                r.ours, r.blockSet, r.block, r.oursPerBlock, 1.0 / r.oursPerBlock);
    if (r.zita > 0.0)
        std::printf(" | zita-convolver %6.2f ns: ours/zita %.3f", r.zita, r.oursPerZita);
    std::printf("\n%-26s (dot-product FIR %7.1f ns: ours/FIR %.4f; block FIR off it by at most %.1e)\n", "",
                r.fir, r.oursPerFir, r.blockError);
    std::printf("%-26s (ours fed sample by sample %6.2f ns", "", r.bySample);
    if (r.zita > 0.0)
        std::printf(": ours/zita %.3f", r.bySamplePerZita);
    std::printf(")\n");
}

template <class Design> double microsecondsPerDesign(Design design) {
    std::vector<double> times;
    const int count = 200;
    for (int r = 0; r < kRepetitions; ++r) {
        const double start = cpuNanoseconds();
        for (int i = 0; i < count; ++i)
            design(i);
        times.push_back((cpuNanoseconds() - start) / count / 1000.0);
    }
    return median(times);
}

} // namespace

int main() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> input(kSamples);
    for (auto& v : input)
        v = dist(rng);

    using Set = doziza_dsp::InstructionSet;
    const bool wide = doziza_dsp::widestInstructionSet() != Set::Baseline;
    const bool avx512 = doziza_dsp::processorHas(Set::Avx512);
    std::printf("thread CPU time, median over %d repetitions; ratios are medians of per-repetition ratios\n",
                kRepetitions);
    std::printf("run-time selected paths: %s\n",
                avx512 ? "AVX-512 sums (+FMA), AVX-512 transforms at 64 and 128 points, AVX2 otherwise"
                       : (wide ? "AVX2 (+FMA in the sums)" : "x86-64-v2 baseline"));
    const Row a = convolverRow(2048, 64, input, 2);
    printRow("(a) 2048 taps, block 64", a);
    const Row b = convolverRow(1024, 32, input, 3);
    printRow("(b) 1024 taps, block 32", b);
    std::printf("    (zita-convolver's smallest partition is 64, so row (b) runs it at 64)\n");
    if (avx512) {
        doziza_dsp::ScopedInstructionSet avx2(Set::Avx2);
        printRow("(a) with AVX2 sums", convolverRow(2048, 64, input, 2));
    }
    if (wide) {
        doziza_dsp::ScopedInstructionSet baseline(Set::Baseline);
        const Row base = convolverRow(2048, 64, input, 2);
        printRow("(a) on x86-64-v2 baseline", base);
    }

    // Two channels on one kernel (as the amp's tone filters and cabinets run them).
    for (Set set : {Set::Avx512, Set::Avx2, Set::Baseline}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        const PairRow p = pairRow(2048, 64, input, 2);
        std::printf("(d) 2048 taps, block 64, two channels as a pair (%s): %6.2f ns per channel and sample,"
                    " pair / two separate engines %.3f\n",
                    doziza_dsp::instructionSetName(set), p.perChannelSample, p.pairPerSeparate);
    }

    // No delay: a direct head of 2B taps ahead of the block engine (the amp's tone filters and
    // cabinet in "Zero").
    for (Set set : {Set::Avx512, Set::Avx2, Set::Baseline}) {
        doziza_dsp::ScopedInstructionSet scope(set);
        if (!scope.applied())
            continue;
        const struct {
            const char* label;
            int taps, used, block;
        } shapes[] = {{"tone filter, 2048 taps (1024 used), block 64", 2048, 1024, 64},
                      {"cabinet, 1024 taps, block 32", 1024, 1024, 32}};
        for (const auto& shape : shapes) {
            const ZeroRow z = zeroRow(shape.taps, shape.used, shape.block, input, 4);
            std::printf("(e) %s, no delay, pair (%s): %6.2f ns per channel and sample, block engine %6.2f ns;"
                        " no delay / block %.3f, difference %5.2f ns\n",
                        shape.label, doziza_dsp::instructionSetName(set), z.zeroPerChannelSample,
                        z.blockPerChannelSample, z.zeroPerBlock, z.zeroPerChannelSample - z.blockPerChannelSample);
        }
    }

    const int fs = 48000;
    const double blockMicroseconds = 64.0 * 1e6 / fs;
    CToneFilter tone(CToneFilter::kToneStack, fs, 0, ConvolverGeometry::whole(2048, 64));
    tone.setEnvelope(0.0, fs);
    const double toneUs = microsecondsPerDesign([&](int i) {
        tone.designToneStack(i % kToneStackModelCount, 0, 0.3 + 0.001 * (i % 100), 0.5, 0.7, 1.0, fs);
    });
    CToneFilter gain(CToneFilter::kGainStage, fs, 0, ConvolverGeometry::whole(2048, 64));
    gain.setEnvelope(0.0, fs);
    const double gainUs =
        microsecondsPerDesign([&](int i) { gain.designGainStage(i % 6, 0, 0.2 + 0.001 * (i % 100), fs); });
    std::printf("(c) tone-stack design %.1f us = %.2f%% of a 64-sample block at 48 kHz (%.1f us)\n", toneUs,
                100.0 * toneUs / blockMicroseconds, blockMicroseconds);
    std::printf("(c) gain-stage design %.1f us = %.2f%% of a 64-sample block at 48 kHz\n", gainUs,
                100.0 * gainUs / blockMicroseconds);
    return 0;
}
