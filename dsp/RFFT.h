#pragma once
#include <complex>
#include <cstdint>
#include <vector>

// Real FFTs of length N computed through one complex radix-2 transform of length M = N/2
// and a split step with a twiddle table W[j] = exp(-i*2*pi*j/N), j = 0..M.
//
// The complex transform is the decimation-in-frequency (Sande-Tukey) butterfly with
// recursive twiddles, followed by a bit-reversal permutation: natural order in and out,
// unscaled. ARFFT runs it with exp(-i...) in spectrumBuffer, BRFFT with exp(+i...) in
// timeBuffer.
//
// An instance is used by one thread at a time; construction is its only allocation.
class RFFT {
  public:
    using Complex = std::complex<double>;

    // Copies `count` complex values from `source` into the work buffer and runs the complex
    // transform of length M there.
    virtual void transform(const Complex* source, int count) = 0;
    // Prints work-buffer values first .. first+count-1, one per line; diagnostic only.
    virtual void dump(int first, int count) = 0;
    // dump(0, N).
    virtual void dumpAll();
    // Real samples -> full spectrum (ARFFT only).
    virtual void forward(const double* x) = 0;
    // Half spectrum -> N times the real samples (BRFFT only).
    virtual void inverse(Complex* X) = 0;

    // [controller thread, inactive] Chooses between the widest instruction set the processor
    // offers (the default) and the x86-64-v2 baseline for the butterflies of every transform;
    // returns whether a wider set is now in use. Both give the same bits.
    static bool useWideInstructions(bool allow);

    int getSize() const { return size; }
    const Complex* getSpectrum() const { return spectrumBuffer.data(); }
    Complex* getSpectrum() { return spectrumBuffer.data(); }
    const Complex* getTime() const { return timeBuffer.data(); }

  protected:
    explicit RFFT(int n);
    // Not virtual: owners destroy the exact class they created.
    ~RFFT() = default;

    // Radix-2 DIF transform of length `half` in place on `a`, exponent sign `sign` (-1 or +1).
    void complexTransform(Complex* a, int sign);
    void buildStageTwiddles(std::vector<Complex>& table, int sign);
    // Split step of the forward real transform and merge step of the inverse, in place.
    static void splitSpectrum(Complex* Z, const Complex* W, int m);
    static void mergeSpectrum(Complex* X, const Complex* W, int m);
    void dumpBuffer(const Complex* buffer, char letter, int first, int count) const;

    int32_t size;
    int32_t half;
    int32_t stages;
    int32_t radix = 2;
    int32_t span = 0;
    int32_t halfSpan = 0;
    double angleStep = 0.0;
    Complex stepFactor;
    Complex factor;
    std::vector<Complex> twiddles;
    std::vector<Complex> timeBuffer;
    std::vector<Complex> spectrumBuffer;
    double sizeAsDouble;
    double angleUnit;
    // Per-stage running twiddles for both signs and the bit-reversal swap pairs, fixed at
    // construction so that a transform does no bookkeeping beyond its butterflies.
    std::vector<Complex> forwardTwiddles;
    std::vector<Complex> backwardTwiddles;
    std::vector<int32_t> swapPairs;
};

// Forward real FFT: X[k] = sum_n x[n] exp(-i 2 pi k n / N), all N bins, in spectrumBuffer.
class ARFFT : public RFFT {
  public:
    explicit ARFFT(int n);
    ~ARFFT() = default;

    void transform(const Complex* source, int count) override;
    void dump(int first, int count) override;
    // Packs z[k] = x[2k] + i x[2k+1], transforms, then splits:
    //   X[k]   = 1/2 [(Z[k] + conj Z[M-k]) - W[k] i (Z[k] - conj Z[M-k])]
    //   X[M-k] = 1/2 [(Z[M-k] + conj Z[k]) - W[M-k] i (Z[M-k] - conj Z[k])],  k = 0..M/2
    // and completes X[N-k] = conj X[k].
    void forward(const double* x) override;
    void inverse(Complex*) override {}
};

// Inverse real FFT: from bins 0..M (bins 0 and M real, upper half implied by conjugate
// symmetry) to N*x[n] in the real parts of timeBuffer. X is overwritten.
class BRFFT : public RFFT {
  public:
    explicit BRFFT(int n);
    ~BRFFT() = default;

    void transform(const Complex* source, int count) override;
    void dump(int first, int count) override;
    void forward(const double*) override {}
    // Merges: Z[k] = 1/2 [(X[k] + conj X[M-k]) + conj(W[k]) i (X[k] - conj X[M-k])], k = 0..M/2,
    // inverse complex transform, then unpacks x[2n] = 2 Re z[n], x[2n+1] = 2 Im z[n].
    void inverse(Complex* X) override;
};
