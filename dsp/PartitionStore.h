#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace doziza_dsp {

// Spectra of the last P = L/B input blocks and of all P kernel partitions, bins 0 .. B-1 each,
// and the sums of products over the partitions that a partitioned convolver needs per bin:
//
//   sum[k] = sum over t = 0..n-1 of input row (r - t) mod P, bin k  *  kernel slot t, bin k
//
// where r is the newest input row and n the partitions summed (setActivePartitions). Kernel
// slot t holds partition t: the kernel spectrum that arrives with row r is partition
// (r - 1) mod P's. Bin 0 carries DC in its real and Nyquist in its imaginary part and is summed
// part by part (accumulateDcNyquist).
//
// Storage is partition-major: every row and slot keeps its real parts and its imaginary parts
// as arrays of bins, padded to whole groups of eight. The sums of a group of eight bins run
// with the bins in the vector lanes, each lane summing its bin's products partition after
// partition, so that each bin's sum has the bits of the same sum taken for that bin alone
// (the order is set out in PartitionStore.cpp).
//
// A block's sums are taken group by group as the convolver asks for its bins (sumThrough), so
// that a block spreads its work over its samples; every bin reads the spectra stored at the
// block's start.
class CPartitionStore {
  public:
    using Complex = std::complex<double>;

    CPartitionStore(int L, int B);

    // Where a spectrum's bins 0 .. B-1 go as real and imaginary parts (bin 0: DC and Nyquist),
    // and the second copy of an input row (twinRe null for a kernel slot).
    struct RowParts {
        double* re;
        double* im;
        double* twinRe;
        double* twinIm;
    };
    // [audio thread] Input row r and its second copy, and the kernel slot that arrives with row
    // r (partition (r - 1) mod P's), for the block's spectra to be written into before
    // beginRow(r).
    RowParts inputRowParts(int r) {
        double* x = inputRe(r);
        double* twin = inputRe(r + P);
        return {x, x + paddedBins, twin, twin + paddedBins};
    }
    RowParts kernelSlotParts(int r) {
        double* h = kernelRe((r + P - 1) & (P - 1));
        return {h, h + paddedBins, nullptr, nullptr};
    }
    // [audio thread] A block starts: the spectrum written into inputRowParts(r) is input row r
    // and, when kernelStored, the one written into kernelSlotParts(r) is the kernel slot of
    // partition (r - 1) mod P. No bin of the block is summed yet.
    void beginRow(int r, bool kernelStored);
    // [audio thread] accum[i] holds the sum of bin i for every 1 <= i <= k (k < B) afterwards:
    // the groups of eight bins up to k's that were not summed yet are summed now.
    void sumThrough(int k, Complex* accum) {
        if (k >= firstPending)
            sumGroups(k, accum);
    }
    // [audio thread] sumThrough() of two stores that hold the same kernel spectra, each into its
    // own accum, reading the kernel bins of `a` once. Requires a.pairsWith(b).
    static void sumPairThrough(CPartitionStore& a, CPartitionStore& b, int k, Complex* accumA, Complex* accumB) {
        if (k >= a.firstPending)
            sumPairGroups(a, b, k, accumA, accumB);
    }
    // [audio thread | controller thread, inactive] After accum was cleared in the middle of a
    // block at bin k >= 1, where the bins up to k were summed: sums bin k again and the bins
    // after it from the next sumThrough() on.
    void resumeAt(int k, Complex* accum);
    // [audio thread | controller thread, inactive] Zeroes every stored input row, so that no sum
    // from now on holds anything of the input before; the kernel spectra stay.
    void clearInputs();
    // [audio thread] The part-by-part sum of bin 0 (DC, Nyquist) for the current row.
    Complex accumulateDcNyquist() const;

    // [audio thread] Limits every sum to partitions 0 .. count-1 (at most P; count 0 sums
    // nothing). The caller guarantees that every stored bin of the partitions from count on is
    // zero, so the sums lose only products that are exactly zero.
    void setActivePartitions(int count) {
        activePartitions = count < P ? count : P;
        chooseSums();
    }
    int getActivePartitions() const { return activePartitions; }

    // Whether sumPairThrough(*this, other, ...) may run: the same shape, row, partitions summed,
    // bins summed so far and instruction set. The stored kernel spectra are the caller's to
    // compare.
    bool pairsWith(const CPartitionStore& other) const {
        return set == other.set && L == other.L && B == other.B && activePartitions == other.activePartitions &&
               row == other.row && firstPending == other.firstPending;
    }

    int getL() const { return L; }
    int getB() const { return B; }

    // [audio thread] Takes over the stored spectra and the summing state of a store of the same
    // L and B. Never allocates.
    void copyStateFrom(const CPartitionStore& other);
    // [audio thread] Kernel slot t was just written (through kernelSlotParts) outside a row's
    // start: its bin 0 parts are taken for the DC and Nyquist sums.
    void kernelSlotWritten(int t);
    // Whether every stored input spectrum is zero.
    bool inputsAreZero() const;

    // [any thread] Sums every bin of this thread's stores created or reconfigured from now on
    // bin by bin, each bin's operands gathered first (true), or with the group sums (false, the
    // default). For tests that compare the two.
    static void useOneBinSums(bool oneBin);

    // The group sums of one instruction set: bins 8g .. 8g+7 of `store` (of stores a and b) into
    // out (outA, outB), 16 doubles each (real and imaginary part per bin).
    using GroupFunction = void (*)(const CPartitionStore& store, int g, double* out);
    using PairGroupFunction = void (*)(const CPartitionStore& a, const CPartitionStore& b, int g, double* outA,
                                       double* outB);

    // The code the sums run: bin by bin (for tests), the general group sums, or group sums with
    // the block, or the tuned shape's partition count and block, fixed at compile time
    // (TunedShapes.h).
    enum class SumPath : uint8_t { OneBin, General, FixedBlock, FixedShape };
    SumPath getSumPath() const { return sumPath; }

  private:
    friend struct PartitionStoreKernels;
    void sumGroups(int k, Complex* accum);
    static void sumPairGroups(CPartitionStore& a, CPartitionStore& b, int k, Complex* accumA, Complex* accumB);
    // Copies bins max(firstPending, 8g) .. min(8g+7, B-1) of a group's sums into accum and
    // returns the first bin after the group.
    int copyGroup(int g, const double* sums, Complex* accum) const;
    bool wholeBlockDownwards(int k) const;
    int sumGroup(int g, Complex* accum) const;
    static int sumPairGroup(const CPartitionStore& a, const CPartitionStore& b, int g, Complex* accumA,
                            Complex* accumB);
    // Picks the group functions for the instruction set and activePartitions.
    void chooseSums();

    // Real parts of input row i at inputRe(i), imaginary parts at inputRe(i) + paddedBins;
    // likewise kernel slot t. Every input row is kept twice, as row i and row i + P, so that
    // the rows of partitions 0, 1, 2, ... (rows r + P, r + P - 1, ...) lie one row stride apart.
    // Rows lie rowStride doubles apart: both parts and one spare cache line, so that the same
    // bins of successive rows fall into different cache sets (a group's sums read them all).
    double* inputRe(int i) { return inputStorage + static_cast<ptrdiff_t>(i) * rowStride; }
    const double* inputRe(int i) const { return inputStorage + static_cast<ptrdiff_t>(i) * rowStride; }
    double* kernelRe(int t) { return kernelStorage + static_cast<ptrdiff_t>(t) * rowStride; }
    const double* kernelRe(int t) const { return kernelStorage + static_cast<ptrdiff_t>(t) * rowStride; }
    // Input row of partition t against the current row.
    const double* inputOfPartition(int t) const { return inputRe(row + P - t); }
    // Gathers partition 0 .. n-1's parts of bin k into xr, xi, hr, hi (n values each).
    void gatherBin(int k, int n, double* xr, double* xi, double* hr, double* hi) const;

    int L;
    int B;
    int P;
    int paddedBins;       // B rounded up to a multiple of 8
    int rowStride;        // 2 * paddedBins + 8
    int activePartitions; // partitions summed, at most P
    int set = 0;          // the instruction set in force at construction (InstructionSet.h)
    bool oneBinOnly = false;
    SumPath sumPath = SumPath::General;
    int row = 0;          // the newest input row
    int firstPending = 1; // the first bin of the block not summed yet
    GroupFunction groupFunction = nullptr;
    PairGroupFunction pairGroupFunction = nullptr;
    std::vector<double> storage; // input rows (twice), then kernel slots, aligned to 64 bytes
    mutable std::vector<double> gatherBuffer; // one bin's parts of every partition, for one-bin sums
    // Bin 0 of the input rows and kernel slots once more, laid out so that the block end's
    // part-by-part sum of bin 0 reads its operands in a row: the input rows' real parts twice
    // (row i at P-1-i and 2P-1-i, so that rows r, r-1, ... follow each other from P-1-r on),
    // their imaginary parts likewise from 2P on, then the kernel slots' real and imaginary parts
    // (slot t at 4P+t and 5P+t).
    std::vector<double> binZero;
    double* inputStorage;
    double* kernelStorage;
};

} // namespace doziza_dsp
