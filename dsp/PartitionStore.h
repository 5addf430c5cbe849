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
// Storage is bin-major so that the P products of one bin lie in contiguous memory, and the
// bins follow each other so that a block sweeps the store from start to end: bin k owns 6P
// doubles at k*6P, holding the kernel's real and imaginary parts (P slots each) and then the
// input's (2P slots each). Kernel row r sits at partition slot (r + P - 1) mod P; input row r
// is written twice, at slots P-1-r and 2P-1-r, so that rows r, r-1, ..., r-P+1 are always the
// P consecutive slots starting at P-1-r.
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

    // The same in two steps, so that a caller can store a bin well before it accumulates it
    // (a vector load right after a narrower store to the same place stalls the processor).
    // [audio thread] inputBins[a & (L-1)] = inputBin.
    void storeInput(int a, Complex inputBin) {
        const int k = a & (B - 1);
        const int r = (a & (L - 1)) >> rowShift;
        double* xr = binBlock(k) + 2 * P + (P - 1 - r);
        double* xi = xr + 2 * P;
        xr[0] = xr[P] = inputBin.real();
        xi[0] = xi[P] = inputBin.imag();
    }
    // [audio thread] kernelBins[a & (L-1)] = kernelBin.
    void storeKernel(int a, Complex kernelBin) {
        const int k = a & (B - 1);
        const int r = (a & (L - 1)) >> rowShift;
        double* bin = binBlock(k) + ((r + P - 1) & (P - 1));
        bin[0] = kernelBin.real();
        bin[P] = kernelBin.imag();
    }
    // [audio thread] The sum of products for bin a & (B-1), newest input row (a & (L-1))/B.
    Complex accumulate(int a) {
        const int k = a & (B - 1);
        const int r = (a & (L - 1)) >> rowShift;
        const double* bin = binBlock(k);
        const double* xr = bin + 2 * P + (P - 1 - r);
        double sum[2];
        mac(xr, xr + 2 * P, bin, bin + P, P, k == 0, sum);
        return Complex(sum[0], sum[1]);
    }
    // [audio thread] The same sum written to out[0] (real) and out[1] (imaginary), so that
    // nothing waits for it.
    void accumulateInto(int a, double* out) const {
        const int k = a & (B - 1);
        const int r = (a & (L - 1)) >> rowShift;
        const double* bin = binBlock(k);
        const double* xr = bin + 2 * P + (P - 1 - r);
        mac(xr, xr + 2 * P, bin, bin + P, P, k == 0, out);
    }
    // Bin k of kernel row r / input row r as the row view above describes it.
    Complex kernelBin(int r, int k) const;
    Complex inputBin(int r, int k) const;

    // [controller thread, inactive] Chooses between the widest instruction set the processor
    // offers (the default) and the x86-64-v2 baseline, for every store in the process; returns
    // whether a wider set is now in use. Lets tests and benchmarks cover both paths.
    static bool useWideInstructions(bool allow);

    int getL() const { return L; }
    int getB() const { return B; }

    // Sum over j < n of x[j]*h[j] as complex products (pairwise = false) or part by part
    // (pairwise = true), into out[0] (real) and out[1] (imaginary).
    using MacFunction = void (*)(const double* xr, const double* xi, const double* hr, const double* hi,
                                 int n, bool pairwise, double* out);

  private:
    double* binBlock(int k) { return bins + static_cast<size_t>(k) * 6 * P; }
    const double* binBlock(int k) const { return bins + static_cast<size_t>(k) * 6 * P; }
    static MacFunction mac;

    int L;
    int B;
    int P;
    int rowShift;                // log2 B
    std::vector<double> storage; // B * 6P doubles plus room to align the first bin to 64 bytes
    double* bins;
};
