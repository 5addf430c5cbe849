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
// - the head, taps S .. S+2B (2B+1 taps), summed directly at every sample: the first tap times
//   the sample just taken, added to the sum of the next 2B taps over the 2B samples before it,
//   with the taps in the vector lanes of the instruction set in force at construction (fused
//   multiply-adds under AVX2 and AVX-512, as the partition sums). The vector sum reads only
//   samples stored at earlier samples, so its loads never wait for the store of the sample just
//   taken;
// - the tail, taps S+2B+1 on, convolved by a CPartitionedConvolver whose segment starts there.
//   That engine delays by 2B-1 samples, two less than the tail's first tap needs, so the output
//   for sample n takes the tail engine's output of two samples before: every tail term then
//   lands on its own sample, and the tail's transforms run after the output is known.
//
// The head reads its taps from the kernel itself at every sample, so a kernel rewritten between
// two samples holds for the head's taps from the next sample on; the tail's partitions are
// re-transformed one per block, as the partitioned engine does. The head costs 2B+1
// multiply-adds a sample; the tail costs what the block engine costs.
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
    // [audio thread] Takes over everything that shapes the coming output from a convolver of the
    // same geometry: kernel, input history and the tail's state. Never allocates.
    void copyStateFrom(const CZeroDelayConvolver& other);

    // [audio thread] Consumes one input sample; getOutput() then includes it.
    inline void processSample(double x);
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
    int headTaps() const { return H + 1; }
    // The output has no delay.
    int delay() const { return 0; }
    const CPartitionedConvolver& tailEngine() const { return tail; }

    // One head's sum: k[0] x + the sum of taps k[1 .. H] against the history w[0 .. H-1] (w[j] =
    // input j+1 samples before x); and the same for two convolvers at once (x[0], x[1] in, out[0],
    // out[1] out), each with the operations of the single sum.
    using HeadFunction = double (*)(const double* k, const double* w, double x, int H);
    using HeadPairFunction = void (*)(const double* ka, const double* wa, const double* kb, const double* wb,
                                      const double* x, int H, double* out);

  private:
    // Stores x as the newest history sample; the window of the last H samples is
    // history[position .. position+H-1], newest first.
    inline void push(double x) {
        position = position == 0 ? H - 1 : position - 1;
        history[static_cast<size_t>(position)] = x;
        history[static_cast<size_t>(position + H)] = x;
    }
    const double* window() const { return &history[static_cast<size_t>(position)]; }
    const double* headKernel() const { return tail.kernel() + S; }

    // H = 2B: the head's taps after its first.
    int N, L, B, S, H;
    CPartitionedConvolver tail;
    // The input history twice over (ring of H, each sample written at i and i+H), newest first.
    std::vector<double> history;
    int position = 0;
    double output = 0.0;
    // The tail engine's output after the sample before the last one.
    double tailBefore = 0.0;
    HeadFunction head;
    HeadPairFunction headPair;
};

inline void CZeroDelayConvolver::processSample(double x) {
    output = head(headKernel(), window(), x, H) + tailBefore;
    push(x);
    tailBefore = tail.getOutput();
    tail.processSample(x);
}

inline void CZeroDelayConvolver::processPair(CZeroDelayConvolver& a, CZeroDelayConvolver& b, double xa,
                                             double xb) {
    if (a.headPair != b.headPair || a.H != b.H) { // built under different instruction sets
        a.processSample(xa);
        b.processSample(xb);
        return;
    }
    const double x[2] = {xa, xb};
    double heads[2];
    a.headPair(a.headKernel(), a.window(), b.headKernel(), b.window(), x, a.H, heads);
    a.output = heads[0] + a.tailBefore;
    b.output = heads[1] + b.tailBefore;
    a.push(xa);
    b.push(xb);
    a.tailBefore = a.tail.getOutput();
    b.tailBefore = b.tail.getOutput();
    CPartitionedConvolver::processPair(a.tail, b.tail, xa, xb);
}

} // namespace doziza_dsp
