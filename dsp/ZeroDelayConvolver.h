#pragma once
#include "dsp/PartitionedConvolver.h"

#include <cstddef>
#include <vector>

namespace doziza_dsp {

// FIR convolution without delay: the output for a sample includes that sample's own product
// with the kernel's first tap. It convolves the same taps as a CPartitionedConvolver of the same
// N, L, B and S (taps S .. S+L-1) and gives that engine's output advanced by its 2B-1 samples,
// up to rounding.
//
// The kernel falls into two parts:
// - the head, taps S .. S+2B-1, summed directly at every sample with the taps in the vector lanes
//   of the instruction set in force at construction (fused multiply-adds under AVX2 and AVX-512,
//   as the partition sums). The seven samples before the one taken meet taps 1 .. 7 from a vector
//   of the eight newest samples that the convolver keeps apart, shifted by one lane in registers
//   at every sample and stored whole; the older ones meet taps 8 .. 2B-1 from the input history.
//   So no load of the head ever spans a sample stored on its own a few samples before, which
//   would stall it until that store had left the processor. The sample taken meets tap 0 last,
//   in one multiply-add: nothing else of the head waits for it, so a chain of filters without
//   delay waits one multiply-add and one addition per filter;
// - the tail, taps S+2B on, convolved by a CPartitionedConvolver whose segment starts there. That
//   engine delays by 2B-1 samples, one less than the tail's first tap needs, so the output for
//   sample n takes the tail engine's output from before it takes sample n: every tail term then
//   lands on its own sample, and the tail's transforms run after the output is known.
//
// The head reads its taps from the kernel itself at every sample, so a kernel rewritten between
// two samples holds for the head's taps from the next sample on; the tail's partitions are
// re-transformed one per block, as the partitioned engine does. The head costs 2B multiply-adds
// a sample; the tail costs what the block engine costs. B must be at least 4.
//
// All memory is allocated at construction.
class CZeroDelayConvolver {
  public:
    // [controller thread] The geometry of the block engine whose taps it convolves (B a power of
    // two, L a multiple of B, S + L <= N). Everything zero.
    CZeroDelayConvolver(int N, int L, int B, int S);

    // [audio thread | controller thread, inactive] Forgets every input taken: the output from now
    // on is that of a convolver which only ever took silence. The kernel stays.
    void reset();
    // [audio thread] Whether everything it holds of its input is zero (the head's samples and the
    // tail's history): zero input then gives zero output.
    bool historyIsZero() const;
    // [audio thread] With historyIsZero(): leaves the convolver bit for bit where `count` samples
    // of zero input would, without computing them.
    void skipZeros(int64_t count);
    // [audio thread] Takes over everything that shapes the coming output from a convolver of the
    // same geometry: kernel, input history and the tail's state. Never allocates.
    void copyStateFrom(const CZeroDelayConvolver& other);

    // [audio thread] Consumes one input sample; getOutput() then includes it.
    inline void processSample(double x);
    // [audio thread] processSample() in two steps, for an owner with more to do before the tail
    // takes the sample: answer() gives the output, advance() hands the same sample to the tail
    // engine (before the next answer()). Between the two, getOutput() is already the sample's.
    inline void answer(double x);
    void advance(double x) { tail.processSample(x); }
    // [audio thread] answer() and advance() of two convolvers, the heads in one pass and the tails
    // as a pair: together bit for bit what processPair() gives.
    static inline void answerPair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa, double xb);
    static void advancePair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa, double xb) {
        CPartitionedConvolver::processPair(a.tail, b.tail, xa, xb);
    }
    // [audio thread] Consumes one sample in each of two convolvers: each gives bit for bit what
    // its own processSample() would; the heads run in one pass and the tails as a pair.
    static inline void processPair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa, double xb);

    // [audio thread] The output for the sample just consumed.
    double getOutput() const { return output; }

    // The time-domain kernel with the block engine's tap numbering; the owner writes taps
    // S .. S+L-1 between samples (the array holds getKernelSize() values, the others zero).
    double* kernel() { return tail.kernel(); }
    const double* kernel() const { return tail.kernel(); }
    int getKernelSize() const { return tail.getN(); }

    int getN() const { return N; }
    int getL() const { return L; }
    int getB() const { return B; }
    int getS() const { return S; }
    int getP() const { return L / B; }
    // Taps summed directly at every sample.
    int headTaps() const { return H; }
    // Of those, the taps that meet the newest samples, kept apart from the history.
    static constexpr int kRecent = 8;
    // The output has no delay.
    int delay() const { return 0; }
    const CPartitionedConvolver& tailEngine() const { return tail; }

    // One head's sum: x meets tap k[0], the samples before it r[0 .. 6] taps k[1 .. 7] (r then
    // becomes (x, r[0], ..., r[6])), the older ones w[0 .. V-1] (w[j] = input 8+j samples before
    // x) taps k[8 .. 8+V-1]. And the same for two convolvers at once (k[c], r[c], w[c], x[c] into out[c]),
    // each with the operations of the single sum.
    using HeadFunction = double (*)(const double* k, double* r, const double* w, double x, int V);
    using HeadPairFunction = void (*)(const double* const* k, double* const* r, const double* const* w,
                                      const double* x, int V, double* out);

  private:
    // Stores x as the newest history sample: history[position + j] is the input j samples ago.
    inline void push(double x) {
        position = position == 0 ? H - 1 : position - 1;
        history[static_cast<size_t>(position)] = x;
        history[static_cast<size_t>(position + H)] = x;
    }
    // The samples 8 .. H-1 before the one about to be taken (history[position] is the one before).
    const double* window() const { return &history[static_cast<size_t>(position + kRecent - 1)]; }
    const double* headKernel() const { return tail.kernel() + S; }

    // H = 2B: the head's taps after its first.
    int N, L, B, S, H;
    CPartitionedConvolver tail;
    // The input history twice over (ring of H, each sample written at i and i+H), newest first.
    std::vector<double> history;
    // The eight newest samples, newest first.
    alignas(64) double recent[kRecent];
    int position = 0;
    double output = 0.0;
    HeadFunction head;
    HeadPairFunction headPair;
};

inline void CZeroDelayConvolver::answer(double x) {
    output = head(headKernel(), recent, window(), x, H - kRecent) + tail.getOutput();
    push(x);
}

inline void CZeroDelayConvolver::processSample(double x) {
    answer(x);
    advance(x);
}

inline void CZeroDelayConvolver::answerPair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa,
                                            double xb) {
    if (a.headPair != b.headPair || a.H != b.H) { // built under different instruction sets
        a.answer(xa);
        b.answer(xb);
        return;
    }
    const double x[2] = {xa, xb};
    const double* k[2] = {a.headKernel(), b.headKernel()};
    double* r[2] = {a.recent, b.recent};
    const double* w[2] = {a.window(), b.window()};
    double heads[2];
    a.headPair(k, r, w, x, a.H - kRecent, heads);
    a.output = heads[0] + a.tail.getOutput();
    b.output = heads[1] + b.tail.getOutput();
    a.push(xa);
    b.push(xb);
}

inline void CZeroDelayConvolver::processPair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa,
                                             double xb) {
    answerPair(a, b, xa, xb);
    advancePair(a, b, xa, xb);
}

} // namespace doziza_dsp
