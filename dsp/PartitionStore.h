#pragma once
#include <complex>
#include <cstddef>
#include <vector>

namespace doziza_dsp {

// Spectra of the last P = L/B input blocks and of all P kernel partitions, B bins each.
//
// Viewed as two arrays of L complex values, kernelBins and inputBins, in P rows of B bins
// (row r, bin k at index r*B + k). storeAndAccumulate(a, X, H) with i = a & (L-1), k = a & (B-1):
//   inputBins[i] = X;  kernelBins[i] = H;
//   acc = sum over t = 0..P-1 of inputBins[(a + L - t*B) & (L-1)] * kernelBins[(B + k + t*B) & (L-1)]
// i.e. kernel rows 1, 2, ..., P-1, 0 (partitions 0..P-1) against input rows r, r-1, ...
// (the newest input block first). For k = 0 the product is taken part by part,
// (Re X Re H, Im X Im H), because bin 0 carries DC in its real and Nyquist in its imaginary part.
//
// Storage is bin-major so that the P products of one bin lie in contiguous memory, and the
// bins follow each other so that a block sweeps the store from start to end: bin k owns 6P
// doubles at k*6P, holding the kernel's real and imaginary parts (P slots each) and then the
// input's (2P slots each). Kernel row r sits at partition slot (r + P - 1) mod P; input row r
// is written twice, at slots P-1-r and 2P-1-r, so that rows r, r-1, ..., r-P+1 are always the
// P consecutive slots starting at P-1-r. One spare bin block follows the last one, so that the
// per-sample step can store "the next bin" without a test at the end of a block.
class CPartitionStore {
  public:
    using Complex = std::complex<double>;

    CPartitionStore(int L, int B);

    // [audio thread] Stores one input bin and one kernel bin and returns the bin's sum of
    // products over all partitions.
    Complex storeAndAccumulate(int a, Complex inputBin, Complex kernelBin) {
        storeKernel(a, kernelBin);
        storeInput(a, inputBin);
        return accumulate(a);
    }
    // [audio thread] inputBins[a & (L-1)] = inputBin.
    void storeInput(int a, Complex inputBin) {
        setRow(row(a));
        storeInputBin(a & (B - 1), inputBin);
    }
    // [audio thread] kernelBins[a & (L-1)] = kernelBin.
    void storeKernel(int a, Complex kernelBin) {
        setRow(row(a));
        storeKernelBin(a & (B - 1), kernelBin);
    }
    // [audio thread] The sum of products for bin a & (B-1), newest input row (a & (L-1))/B.
    Complex accumulate(int a);

    // The same operations with the row fixed in advance, as the convolver uses them: setRow()
    // once per block, then bins 0 .. B-1 of that row.
    // [audio thread]
    void setRow(int r) {
        inputOffset = 2 * P + (P - 1 - r);
        kernelOffset = (r + P - 1) & (P - 1);
    }
    // [audio thread] Input row r (set by setRow), bin k = inputBin.
    void storeInputBin(int k, Complex inputBin) {
        double* xr = binBlock(k) + inputOffset;
        xr[0] = xr[P] = inputBin.real();
        xr[2 * P] = xr[3 * P] = inputBin.imag();
    }
    // [audio thread] Kernel row r (set by setRow), bin k = kernelBin.
    void storeKernelBin(int k, Complex kernelBin) {
        double* h = binBlock(k) + kernelOffset;
        h[0] = kernelBin.real();
        h[P] = kernelBin.imag();
    }
    // [audio thread] Limits every sum to partitions 0 .. count-1 (rounded up to a multiple of 8,
    // at most P; count 0 sums nothing). The caller guarantees that every stored bin of the
    // partitions from count on is zero, so the sums lose only products that are exactly zero.
    void setActivePartitions(int count) {
        const int rounded = (count + 7) / 8 * 8;
        activePartitions = rounded < P ? rounded : P;
        setStepShape(shapeOf(P, activePartitions));
    }
    int getActivePartitions() const { return activePartitions; }
    // [audio thread] The part-by-part sum of bin 0 (DC, Nyquist) for the current row.
    Complex accumulateDcNyquist() const;
    // [audio thread] `count` samples of a block, for 1 <= k and k + count <= B: stores bins
    // k+1 .. k+count of the spectra into the current row (the kernel's only when kernelSpectrum
    // is not null; bin B into the spare block) and writes the complex sum of products of bin
    // k+i to out[2i] (real) and out[2i+1] (imaginary). The store runs ahead of the sums (one bin
    // for a single sample, the whole stretch for more) because a vector load right after a
    // narrower store to the same place stalls the processor.
    void step(int k, int count, const Complex* inputSpectrum, const Complex* kernelSpectrum, double* out) {
        stepFunction(*this, k, count, reinterpret_cast<const double*>(inputSpectrum),
                     reinterpret_cast<const double*>(kernelSpectrum), out);
    }

    // Whether stepPair(*this, other, ...) may run: the same shape, row and partitions summed,
    // and the same instruction set. The stored kernel spectra are the caller's to compare.
    bool pairsWith(const CPartitionStore& other) const {
        return steps == other.steps && L == other.L && B == other.B &&
               activePartitions == other.activePartitions && inputOffset == other.inputOffset &&
               kernelOffset == other.kernelOffset;
    }
    // [audio thread] step() of two stores that hold the same kernel spectra, as one call: each
    // stores bin k+1 of its own spectra (a kernel spectrum may be null), and both sums read the
    // kernel bins of `a` once. Each output is bit for bit what the store's own step() gives.
    // Requires a.pairsWith(b).
    static void stepPair(CPartitionStore& a, CPartitionStore& b, int k, int count, const Complex* inputA,
                         const Complex* inputB, const Complex* kernelA, const Complex* kernelB, double* outA,
                         double* outB) {
        a.pairStepFunction(a, b, k, count, reinterpret_cast<const double*>(inputA),
                           reinterpret_cast<const double*>(inputB), reinterpret_cast<const double*>(kernelA),
                           reinterpret_cast<const double*>(kernelB), outA, outB);
    }

    // Bin k of kernel row r / input row r as the row view above describes it.
    Complex kernelBin(int r, int k) const;
    Complex inputBin(int r, int k) const;

    int getL() const { return L; }
    int getB() const { return B; }

    // [audio thread] Takes over the stored spectra and the summing state of a store of the same
    // L and B. Never allocates.
    void copyStateFrom(const CPartitionStore& other);

    using StepFunction = void (*)(CPartitionStore& store, int k, int count, const double* inputSpectrum,
                                  const double* kernelSpectrum, double* out);
    using PairStepFunction = void (*)(CPartitionStore& a, CPartitionStore& b, int k, int count, const double* inputA,
                                      const double* inputB, const double* kernelA, const double* kernelB,
                                      double* outA, double* outB);

  private:
    friend struct PartitionStoreKernels;
    int row(int a) const { return (a & (L - 1)) >> rowShift; }
    double* binBlock(int k) { return bins + static_cast<size_t>(k) * stride; }
    const double* binBlock(int k) const { return bins + static_cast<size_t>(k) * stride; }
    // The per-sample steps of the instruction set in force at construction (InstructionSet.h:
    // the baseline, AVX2 with FMA, or AVX-512 with eight lanes for the 32-partition sum), for any
    // store (shape 0) and for the stores the amp runs, by partitions and partitions summed:
    // 32 summing 16 (1), 32 (2) or 8 (3), and 64 summing 8 (4), 16 (5), 40 (6) or any count
    // (7); a step compiled for fixed counts keeps its loop unrolled, its offsets constant and
    // its registers free. Every shape performs the same operations on the same values.
    static constexpr int kStepShapes = 8;
    static int shapeOf(int partitions, int summed) {
        if (partitions == 32)
            return summed == 16 ? 1 : summed == 32 ? 2 : summed == 8 ? 3 : 0;
        if (partitions == 64)
            return summed == 8 ? 4 : summed == 16 ? 5 : summed == 40 ? 6 : 7;
        return 0;
    }
    const StepFunction* steps;
    // The same for stepPair.
    const PairStepFunction* pairSteps;

    int L;
    int B;
    int P;
    int rowShift;         // log2 B
    int stride;           // 6P doubles per bin
    int activePartitions; // partitions summed, a multiple of 8 or P
    int stepShape = 0;    // index into steps for activePartitions
    // steps[stepShape] and pairSteps[stepShape], kept so that a step calls without looking up.
    StepFunction stepFunction = nullptr;
    PairStepFunction pairStepFunction = nullptr;
    void setStepShape(int shape) {
        stepShape = shape;
        stepFunction = steps[shape];
        pairStepFunction = pairSteps[shape];
    }
    ptrdiff_t inputOffset = 0;
    ptrdiff_t kernelOffset = 0;
    std::vector<double> storage; // (B + 1) * 6P doubles plus room to align the first bin to 64 bytes
    double* bins;
};

} // namespace doziza_dsp
