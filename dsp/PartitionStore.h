#pragma once
#include <complex>
#include <vector>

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
// Storage is bin-major and split into real and imaginary planes so that the P products of
// one bin lie in contiguous memory: kernel row r sits at partition slot (r + P - 1) mod P, and
// input row r is written twice, at slots P-1-r and 2P-1-r, so that rows r, r-1, ..., r-P+1
// are always the P consecutive slots starting at P-1-r.
class CPartitionStore {
  public:
    using Complex = std::complex<double>;

    CPartitionStore(int L, int B);

    // [audio thread] Stores one input bin and one kernel bin and returns the bin's sum of
    // products over all partitions.
    Complex storeAndAccumulate(int a, Complex inputBin, Complex kernelBin);

    // Bin k of kernel row r / input row r as the row view above describes it.
    Complex kernelBin(int r, int k) const;
    Complex inputBin(int r, int k) const;

    // [controller thread, inactive] Chooses between the widest instruction set the processor
    // offers (the default) and the x86-64-v2 baseline, for every store in the process; returns
    // whether a wider set is now in use. Lets tests and benchmarks cover both paths.
    static bool useWideInstructions(bool allow);

    int getL() const { return L; }
    int getB() const { return B; }

  private:
    int L;
    int B;
    int P;
    int rowShift; // log2 B
    Complex accumulator;
    std::vector<double> kernelRe, kernelIm; // B bins x P slots
    std::vector<double> inputRe, inputIm;   // B bins x 2P slots
};
