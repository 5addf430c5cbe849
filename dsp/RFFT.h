#pragma once
#include "dsp/FftKernels.h"
#include "dsp/InstructionSet.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace doziza_dsp {

// Real FFTs of length N computed through one complex transform of length M = N/2 and a split
// step with a twiddle table W[j] = exp(-i*2*pi*j/N), j = 0..M.
//
// The complex transform is a decimation-in-frequency (Sande-Tukey) transform, unscaled, with
// exp(-i...) in ARFFT and exp(+i...) in BRFFT. Its passes are radix 4 (pairs of radix-2 stages
// merged, twiddles from tables) and leave the bins permuted; the split, merge and unpack steps
// read them through a position table, so no separate reordering pass is needed (FftKernels.h).
// transform() still leaves the result in natural order in the work buffer.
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
    int getSize() const { return size; }
    const Complex* getSpectrum() const { return spectrumBuffer.data(); }
    Complex* getSpectrum() { return spectrumBuffer.data(); }
    const Complex* getTime() const { return timeBuffer.data(); }

  protected:
    // sign: the exponent sign of the complex transform, -1 (ARFFT) or +1 (BRFFT).
    RFFT(int n, int sign);
    // Not virtual: owners destroy the exact class they created.
    ~RFFT() = default;

    // The complex transform of the M values at `source` into `work`, in natural order.
    void naturalTransform(const Complex* source, Complex* work);
    void dumpBuffer(const Complex* buffer, char letter, int first, int count) const;
    double* scratchData() { return reinterpret_cast<double*>(scratch.data()); }

    // The kernels of the instruction set in force at construction (InstructionSet.h).
    const doziza_dsp::FftKernels* kernels_;
    int32_t size;
    int32_t half;
    int32_t stages;
    std::vector<Complex> twiddles; // W[j] = exp(-i 2 pi j / N), j = 0..M
    std::vector<Complex> timeBuffer;
    std::vector<Complex> spectrumBuffer;
    // Fixed at construction: the twiddles of every pass of the complex transform, the position
    // of each bin in its permuted result, and the plan that points at both.
    std::vector<double> passTwiddles;
    std::vector<uint32_t> positions;  // see FftPlan
    std::vector<double> splitFactors; // T and T reversed, see FftPlan
    doziza_dsp::FftPlan plan;
    // Work space of the complex transform: M + 1 values (the merge step also writes Z[M]).
    std::vector<Complex> scratch;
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
    // Real samples -> full spectrum.
    void forward(const double* x);
    // [audio thread] The same for x[0 .. N/2-1] followed by N/2 zeros (not read), leaving only
    // bins 0..M in spectrumBuffer; the zeros save a quarter of the butterflies.
    void forwardZeroPadded(const double* x);
    // [audio thread] The same transform, its bins 0 .. M-1 written as parts (FftKernels.h,
    // splitParts): re[k], im[k], with the Nyquist bin's real part in im[0]; and once more into
    // re2, im2 unless re2 is null. spectrumBuffer is left as it is.
    void forwardZeroPaddedParts(const double* x, double* re, double* im, double* re2, double* im2);
};

// Inverse real FFT: from bins 0..M (bins 0 and M real, upper half implied by conjugate
// symmetry) to N*x[n] in the real parts of timeBuffer. X is only read.
class BRFFT : public RFFT {
  public:
    explicit BRFFT(int n);
    ~BRFFT() = default;

    void transform(const Complex* source, int count) override;
    void dump(int first, int count) override;
    // Merges: Z[k] = 1/2 [(X[k] + conj X[M-k]) + conj(W[k]) i (X[k] - conj X[M-k])], k = 0..M/2,
    // inverse complex transform, then unpacks x[2n] = 2 Re z[n], x[2n+1] = 2 Im z[n].
    void inverse(Complex* X);
    // [audio thread] The same result times `scale`, as N plain doubles: out[n] = scale * N * x[n],
    // plus addend[n] for n < N/2 when addend is not null. addend may be out + N/2, the upper
    // half of out itself (an overlap-add in place): each value is read before it is overwritten.
    void inverseReal(const Complex* X, double* out, double scale, const double* addend = nullptr);
};

} // namespace doziza_dsp
