#pragma once
#include "dsp/TunedShapes.h"

#include <cstdint>

// The arithmetic kernels behind RFFT, built once for the x86-64-v2 baseline (or portable code),
// once for AVX2 and once for AVX-512, and chosen at run time. Every build performs the same
// operations on every complex value, with no fused multiply-add, so they give the same bits.
//
// Complex values are interleaved (real, imaginary) pairs of doubles.
//
// Complex transform of length m (a power of two), decimation in frequency with exponent sign
// `sign` (-1 forward, +1 backward), unscaled. Passes of radix 4 (two radix-2 stages merged),
// preceded by one radix-2 pass when log2 m is odd. A radix-4 pass on span s, q = s/4, w =
// exp(sign i 2 pi / s), for each group and j < q, with a0..a3 = a[j], a[j+q], a[j+2q], a[j+3q]:
//   t0 = a0 + a2, t1 = a0 - a2, t2 = a1 + a3, t3 = (sign i)(a1 - a3)
//   a[j] = t0 + t2,  a[j+q] = (t0 - t2) w^2j,  a[j+2q] = (t1 + t3) w^j,  a[j+3q] = (t1 - t3) w^3j
// The last pass (span 4) has no twiddles and stores t1 + t3 before t0 - t2. The result is left
// permuted: the value of bin k sits at position positions[k] (bit reversal with the two lowest
// bits swapped), so readers gather it instead of permuting in a separate pass.
namespace doziza_dsp {

struct FftPlan {
    int32_t m;              // complex length
    int32_t sign;           // -1 or +1
    const double* twiddles; // per pass: radix-2 w^j (j < s/2), radix-4 w^j, w^2j, w^3j (j < s/4 each)
    // Where bin k sits, as an index in doubles (twice its position), for k = 0..m
    // (positions[m] = positions[0]); unsigned, so that reading one needs no sign extension.
    const uint32_t* positions;
    // The split and merge factors T[k], k = 0..m: i W[k] for the forward transform (sign -1),
    // i conj(W[k]) for the inverse, W[k] = exp(-i 2 pi k / 2m); and the same table reversed,
    // reversed[k] = T[m-k].
    const double* splitFactors;
    const double* splitFactorsReversed;
};

struct FftKernels {
    // The complex transform from src into dst (src == dst allowed). halfInput: the values of
    // src from m/2 on are taken as zero and not read.
    void (*transform)(const double* src, double* dst, const FftPlan& plan, bool halfInput);
    // Split step of the forward real transform of length n = 2m, from the permuted transform
    // z to bins X[0..m], with W[j] = exp(-i 2 pi j / n), k = 0 .. m/2:
    //   X[k]   = 1/2 [(Z[k] + conj Z[m-k]) - W[k] i (Z[k] - conj Z[m-k])]
    //   X[m-k] = 1/2 [(Z[m-k] + conj Z[k]) - W[m-k] i (Z[m-k] - conj Z[k])]
    // computed as 1/2 [a - b T[k]], with the factor i folded into T (the same products).
    void (*split)(const double* z, const FftPlan& plan, double* X);
    // The split step into parts: bins X[0 .. m-1] as re[k], im[k], and the same values also into
    // re2, im2 unless re2 is null; returns X[m]'s real part (for a real input the Nyquist bin,
    // which is real). Same operations as split.
    double (*splitParts)(const double* z, const FftPlan& plan, double* re, double* im, double* re2, double* im2);
    // Merge step of the inverse, from bins X[0..m] to the natural-order transform input Z:
    //   Z[k]   = 1/2 [(X[k] + conj X[m-k]) + conj(W[k]) i (X[k] - conj X[m-k])]
    //   Z[m-k] = 1/2 [(X[m-k] + conj X[k]) + conj(W[m-k]) i (X[m-k] - conj X[k])]
    void (*merge)(const double* X, const FftPlan& plan, double* Z);
    // Reads the permuted transform z in natural order: out[2n], out[2n+1] = scale * z[n], plus
    // addend[i] on the first m values out[i] when addend is not null. Values are written in
    // increasing order, so addend may be out + m: each of its values is read before it is
    // overwritten.
    void (*unpack)(const double* z, const FftPlan& plan, double scale, const double* addend, double* out);
};

// Bins first .. first+count-1 from interleaved (real, imaginary) values into the parts re, im,
// and into re2, im2 unless re2 is null; for the builds' split steps (compiled once, for the
// baseline).
void storeBinParts(const double* values, int first, int count, double* re, double* im, double* re2,
                   double* im2);

// The baseline build (SSE3 on x86-64-v2, plain C++ elsewhere).
const FftKernels& fftKernelsBaseline();
// The AVX2 build, or null where it was not compiled.
const FftKernels* fftKernelsAvx2();
// The AVX-512 build (its own split, merge, unpack and complex transform at the convolution
// engine's lengths, the AVX2 build's kernels for the rest), or null where it was not compiled.
const FftKernels* fftKernelsAvx512();

} // namespace doziza_dsp
