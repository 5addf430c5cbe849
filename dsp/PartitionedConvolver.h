#pragma once
#include "dsp/PartitionStore.h"
#include "dsp/RFFT.h"

#include <complex>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace doziza_dsp {

// The shape of a partitioned convolver's kernel: N taps, of which L taps from tap S on are
// convolved in partitions of B (B and L powers of two, S + L <= N).
struct ConvolverGeometry {
    int N;
    int L;
    int B;
    int S;
    // A kernel of `taps` taps convolved whole, in blocks of `block`.
    static constexpr ConvolverGeometry whole(int taps, int block) { return {taps, taps, block, 0}; }
};

// Uniformly partitioned overlap-add FIR convolution that runs one sample at a time.
//
// Kernel taps S .. S+P*B-1 (P = L/B partitions of B taps) are convolved with the input; the
// output is that linear convolution delayed by exactly 2B-1 samples (read getOutput() after
// processSample()). Transform length F = 2B.
//
// During block q the engine gathers input block q and kernel partition (segmentStart-S)/B in
// zero-padded buffers; at the block end both are forward-transformed and their spectra go into
// the partition store. During block q+1, by sample n, the store has summed
//   Y[n] = sum_j X_{q-j}[n] * H_j[n]     (j = 0..P-1, X_i = spectrum of input block i)
// which becomes bin n (and its mirror F-n) of the output spectrum. Bin 0 carries DC and Nyquist
// side by side (real, imaginary), is summed at the end of block q+1 and split again into bins 0
// and B. At the end of block q+1
// the spectrum is inverse-transformed, scaled by 1/F and overlap-added with the previous tail,
// giving output samples for block q.
//
// The kernel lives in the time domain and one partition is re-transformed per block, so the
// owner may rewrite kernel() at any moment: the change reaches every partition within P+1
// blocks, mixing old and new partitions in between, with no further smoothing. (A partition
// that has not changed since its last transform keeps its stored spectrum, which is the very
// spectrum the transform would produce again.)
//
// B and L must be powers of two and S + (L/B)*B <= N. All memory is allocated at construction.
class CPartitionedConvolver {
  public:
    using Complex = std::complex<double>;

    // [controller thread] Allocates and zeroes everything; position 0, segmentStart S.
    CPartitionedConvolver(int N, int L, int B, int S);
    ~CPartitionedConvolver();
    // Movable, not copyable: the store points into its own buffers (copyStateFrom() copies a
    // state between two engines).
    CPartitionedConvolver(const CPartitionedConvolver&) = delete;
    CPartitionedConvolver& operator=(const CPartitionedConvolver&) = delete;
    CPartitionedConvolver(CPartitionedConvolver&&) = default;
    CPartitionedConvolver& operator=(CPartitionedConvolver&&) = default;

    // --- kernel changes while playing ---
    // With live changes on, a kernel the owner rewrites and announces with kernelChanged() takes
    // effect whole, without a cycle of partial kernels: at the next block end every partition
    // is transformed from it at once, while a twin engine carries on with the old kernel; the
    // block after that puts out the twin's output (the new kernel's first block still holds the
    // old kernel's tail), and the ones after crossfade from the twin's output to the engine's
    // own. Changes announced meanwhile are taken up together once the fade is over.
    // With live changes off (preparation, and until the owner turns them on) a rewrite reaches
    // the partitions one per block, as always.
    // The crossfade spans fadeSamples, rounded up to whole blocks.
    // [audio thread | controller thread, inactive]
    void setLiveKernelChanges(bool on, int fadeSamples = 0);
    // [audio thread | controller thread, inactive] The owner has rewritten the kernel.
    void kernelChanged() {
        if (liveChanges)
            kernelPending = true;
    }
    // [audio thread | controller thread, inactive] Forgets an announced change not taken up yet
    // (its partitions then come in one per block).
    void discardKernelChange() { kernelPending = false; }
    // Whether a change is on its way to the output (pending or fading).
    bool kernelFading() const { return kernelPending || fadeStage != 0; }

    // [controller thread] Zeroes segment, input, output and accum (the tail of the previous
    // output block is added in place, so no separate overlap buffer is kept); the store, the
    // kernel and the last transform spectra keep their contents.
    void reset();
    // [audio thread] Forgets every input it took: afterwards the engine puts out what a fresh
    // engine with the same kernel and block position would (zeros until new input arrives). The
    // kernel and its stored spectra stay. Never allocates.
    void clearHistory();
    // [audio thread] Whether everything the engine holds of its input is zero (the input block,
    // the pending output, the sums and every stored input spectrum): zero input then gives zero
    // output, and only the block position and the kernel partitions' transforms move.
    bool historyIsZero() const;
    // [audio thread] With historyIsZero(): leaves the engine bit for bit where `count` samples of
    // zero input would (block position, kernel segments and their transforms), without the
    // transforms and sums of the input, which are all zero.
    void skipZeros(int64_t count);

    // [audio thread] Takes over everything that shapes the coming output from an engine of the
    // same N, L, B and S: kernel, input history, pending output, stored spectra and block
    // position, so that both produce identical samples from then on. Never allocates.
    void copyStateFrom(const CPartitionedConvolver& other);

    // [audio thread] Consumes one input sample.
    inline void processSample(double x);
    // [audio thread] Consumes x[0], x[stride], ... x[(count-1)*stride], count <= knownAhead(),
    // leaving the engine bit for bit where count calls of processSample() would (no block ends
    // among them); the bins of the stretch are summed in one pass.
    inline void processStretch(const double* x, ptrdiff_t stride, int count);

    // [audio thread] Consumes one input sample in each of two engines: afterwards each holds and
    // puts out bit for bit what its own processSample() would give. While the two stand at the
    // same place of their blocks, sum the same partitions with the same instruction set and have
    // transformed bit for bit the same kernel segments (pairsWith), the bins due are summed for
    // both in one pass that reads each kernel bin once; otherwise, and at block ends, they run one
    // after the other.
    static inline void processPair(CPartitionedConvolver& a, CPartitionedConvolver& b, double xa, double xb);
    // [audio thread] processStretch() of two engines, a taking x[0], x[2], ... and b x[1], x[3],
    // ...; count must be at most the knownAhead() of both. Paired as processPair() pairs.
    static inline void processPairStretch(CPartitionedConvolver& a, CPartitionedConvolver& b, const double* x,
                                          int count);
    // [audio thread] Whether processPair() can sum this engine and `other` in one step at the
    // coming sample.
    bool pairsWith(const CPartitionedConvolver& other) const {
        return fadeStage == 0 && other.fadeStage == 0 && position == other.position &&
               segmentStart == other.segmentStart && store.pairsWith(other.store) && sameKernelSpectra(other);
    }

    // [audio thread] The output sample for the frame just processed.
    double getOutput() const { return output[position]; }
    // [audio thread] Whether the coming sample leaves its block unfinished: its output was then
    // computed at the last block end, and nextOutput() is what getOutput() gives after it, so a
    // caller can run what follows the engine before handing it the sample.
    bool nextOutputKnown() const { return position + 1 < B; }
    double nextOutput() const { return output[position + 1]; }
    // How many coming samples (counting the next) leave the block unfinished, so that their
    // outputs are already known: outputAhead(k), k < knownAhead(), is what getOutput() gives
    // after k + 1 more samples. A caller can run a stretch of what follows the engine before
    // handing it the stretch's samples.
    int knownAhead() const { return B - 1 - position; }
    double outputAhead(int k) const { return output[position + 1 + k]; }
    // outputAhead(0 .. knownAhead()-1) in a row, valid until the engine takes its next sample.
    const double* outputsAhead() const { return &output[position + 1]; }

    // The time-domain kernel, N values; the owner writes taps S .. S+P*B-1 between samples.
    double* kernel() { return kernelArray.data(); }
    const double* kernel() const { return kernelArray.data(); }

    int getN() const { return N; }
    int getL() const { return L; }
    int getB() const { return B; }
    // Every output sample comes this many samples after the input sample that starts it.
    int delay() const { return 2 * B - 1; }
    int getS() const { return S; }
    int getP() const { return P; }
    // The code the partition sums run (TunedShapes.h lists the shapes with code of their own).
    CPartitionStore::SumPath sumPath() const { return store.getSumPath(); }

    // The channel this engine serves (0 left, otherwise right), kept for the owner: the convolver
    // never reads it, but the cabinet filter takes the sign of its width component from it.
    int channelFlag = 0;

  private:
    // pairsWith(other), noting the two as partners when it holds.
    bool beginPair(CPartitionedConvolver& other) {
        if (!pairsWith(other))
            return false;
        pairedWith = &other;
        other.pairedWith = this;
        return true;
    }
    void endBlock();
    // Samples x[0], x[stride], ... (count of them) into the input block and the kernel segment
    // from the current position on.
    inline void take(const double* x, ptrdiff_t stride, int count);
    // pairsWith(other) at the coming sample, told from the partners noted in this block where
    // they still stand together, else found (and noted) afresh.
    inline bool pairsNow(CPartitionedConvolver& other);
    // processPairStretch() of two engines that pair now.
    static inline void stretchPaired(CPartitionedConvolver& a, CPartitionedConvolver& b, const double* x,
                                     int count);
    // Sums bin 0 (DC and Nyquist, split into accum[0] and accum[B]) into accum.
    void sumDcNyquist();
    // Records whether the segment just transformed for partition q is zero, and limits the
    // store's sums to the partitions up to the last one that is not.
    void notePartition(int q);
    // Whether the two engines have transformed bit for bit the same kernel segments, and so store
    // the same kernel spectra. The segments are compared in full once for each pair of kernel
    // versions; the answer stands until either engine transforms a changed segment.
    bool sameKernelSpectra(const CPartitionedConvolver& other) const;
    // A twin of the same shape, for the fades of live kernel changes; never one of its own.
    struct TwinTag {};
    CPartitionedConvolver(int N, int L, int B, int S, TwinTag);
    // At a block's start: the twin takes over the engine with the kernel its spectra were made
    // from, and every partition of the engine is transformed from the kernel as it stands.
    void beginKernelFade();
    // At a block end, after the engine's own output: the twin's, or the crossfade into it.
    void fadeStep();
    // Transforms partition q from the kernel if it differs from its last transform; true if it did.
    bool transformPartition(int q, const double* values);

    int N, L, B, S, P, F;
    std::vector<double> kernelArray;
    std::vector<double> segment;
    std::vector<double> input;
    std::vector<double> output;
    std::vector<Complex> accum;
    ARFFT kernelFFT;
    ARFFT inputFFT;
    BRFFT outputFFT;
    CPartitionStore store;
    int position = 0;
    int segmentStart;
    // Whether bin 0 is still to be summed at the block end (a reset past the block's first
    // sample leaves it cleared).
    bool dcNyquistPending = true;
    // The segment each partition had when it was last transformed. A partition whose segment
    // is bit for bit the same is not transformed again: its spectrum would be identical to the
    // one its store row already holds, so the kernel bins are not stored again either.
    std::vector<double> transformedSegments;
    // Per partition: whether its stored spectrum is non-zero.
    std::vector<bool> nonZeroPartitions;
    // Changes with every write of transformedSegments (a changed segment transformed, a state
    // taken over): drawn from one atomic counter of the process, so that no two writes anywhere
    // give the same version, not even those of an engine built where another one was.
    uint64_t kernelVersion;
    // The last comparison of transformedSegments with another engine's (sameKernelSpectra): the
    // engine, both versions then, and whether they were equal.
    mutable const CPartitionedConvolver* comparedWith = nullptr;
    mutable uint64_t comparedVersion = 0, comparedOtherVersion = 0;
    mutable bool comparedEqual = false;
    // The engine this one was last found to pair with (pairsWith) in the current block, or
    // null. Everything pairsWith compares but the position changes only at a block end or a
    // state copy, which clear it: two engines that name each other and stand at the same
    // position still pair, which pairsNow() then tells without comparing it all again.
    const CPartitionedConvolver* pairedWith = nullptr;
    // The twin of the fades (moved with the engine).
    struct Twin {
        std::unique_ptr<CPartitionedConvolver> engine; // null in a twin
        CPartitionedConvolver* operator->() const { return engine.get(); }
        explicit operator bool() const { return engine != nullptr; }
    } twin;
    bool liveChanges = false;
    bool kernelPending = false;
    int fadeBlocks = 1; // blocks the crossfade spans
    // Block ends left of a change: fadeBlocks + 1 puts out the twin's block, then each one
    // crossfades a block further into the engine's own output; 0 none.
    int fadeStage = 0;
};

inline bool CPartitionedConvolver::pairsNow(CPartitionedConvolver& other) {
    return (pairedWith == &other && other.pairedWith == this && other.position == position) || beginPair(other);
}

inline void CPartitionedConvolver::take(const double* x, ptrdiff_t stride, int count) {
    const int n = position;
    for (int j = 0; j < count; ++j) {
        input[n + j] = x[j * stride];
        segment[n + j] = kernelArray[segmentStart + n + j];
    }
}

inline void CPartitionedConvolver::stretchPaired(CPartitionedConvolver& a, CPartitionedConvolver& b,
                                                 const double* x, int count) {
    a.take(x, 2, count);
    b.take(x + 1, 2, count);
    CPartitionStore::sumPairThrough(a.store, b.store, a.position + count, a.accum.data(), b.accum.data());
    a.position += count;
    b.position += count;
}

inline void CPartitionedConvolver::processPair(CPartitionedConvolver& a, CPartitionedConvolver& b, double xa,
                                               double xb) {
    if (a.position + 1 < a.B && a.pairsNow(b)) {
        const double x[2] = {xa, xb};
        stretchPaired(a, b, x, 1);
    } else {
        a.processSample(xa);
        b.processSample(xb);
    }
}

inline void CPartitionedConvolver::processPairStretch(CPartitionedConvolver& a, CPartitionedConvolver& b,
                                                      const double* x, int count) {
    if (a.pairsNow(b)) {
        stretchPaired(a, b, x, count);
    } else {
        a.processStretch(x, 2, count);
        b.processStretch(x + 1, 2, count);
    }
}

inline void CPartitionedConvolver::processStretch(const double* x, ptrdiff_t stride, int count) {
    if (fadeStage != 0)
        twin->processStretch(x, stride, count);
    take(x, stride, count);
    store.sumThrough(position + count, accum.data());
    position += count;
}

inline void CPartitionedConvolver::processSample(double x) {
    // Bin n of the output spectrum is the sum of products of bin n over all partitions; its
    // input and kernel bins reached the store at the previous block end. Bin n+1 is summed by
    // here (one sample early; the store sums eight bins at a time, bin 0, which holds DC and
    // Nyquist side by side, at the block end), so that the sample which ends the block sums
    // nothing. accum[n] = r; the mirror accum[F-n] = conj(r) is implied, as the inverse
    // transform reads bins 0..B only.
    if (position + 1 < B) {
        processStretch(&x, 1, 1);
    } else {
        if (fadeStage != 0)
            twin->processSample(x);
        take(&x, 1, 1);
        endBlock();
    }
}

} // namespace doziza_dsp
