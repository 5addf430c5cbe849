#include "dsp/RFFT.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace doziza_dsp {

namespace {

constexpr long double kTwoPiLong = 6.283185307179586476925286766559005768L;

using doziza_dsp::FftKernels;

// exp(sign i 2 pi t / n), exact where the angle is a multiple of a quarter turn.
std::complex<double> unitRoot(long t, long n, int sign) {
    t %= n;
    if ((4 * t) % n == 0) {
        static const double quarter[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};
        const double* q = quarter[(4 * t) / n];
        return {q[0], sign * q[1] + 0.0};
    }
    const long double angle = kTwoPiLong * static_cast<long double>(t) / static_cast<long double>(n);
    return {static_cast<double>(std::cos(angle)), static_cast<double>(sign * std::sin(angle))};
}

// The transforms' build for the instruction set in force.
const FftKernels* chooseKernels() {
    const doziza_dsp::InstructionSet set = doziza_dsp::instructionSetInForce();
    if (set == doziza_dsp::InstructionSet::Avx512 && doziza_dsp::fftKernelsAvx512() != nullptr)
        return doziza_dsp::fftKernelsAvx512();
    if (set != doziza_dsp::InstructionSet::Baseline && doziza_dsp::fftKernelsAvx2() != nullptr)
        return doziza_dsp::fftKernelsAvx2();
    return &doziza_dsp::fftKernelsBaseline();
}

int bitReverse(int value, int bits) {
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((value >> b) & 1) << (bits - 1 - b);
    return r;
}

} // namespace

RFFT::RFFT(int n, int sign)
    : kernels_(chooseKernels()), size(n), half(n / 2), stages(0), twiddles(static_cast<size_t>(n / 2 + 1)),
      timeBuffer(static_cast<size_t>(n)), spectrumBuffer(static_cast<size_t>(n)),
      scratch(static_cast<size_t>(n / 2 + 1)) {
    for (int m = half; m > 1; m /= 2)
        ++stages;
    for (int j = 0; j <= half; ++j)
        twiddles[j] = unitRoot(j, n, -1);

    // Twiddles pass by pass, in the order the passes run (FftKernels.h): one radix-2 pass on
    // span M when log2 M is odd, then radix-4 passes down to span 8; the span-4 pass needs none.
    auto append = [&](long t, long s) {
        const std::complex<double> w = unitRoot(t, s, sign);
        passTwiddles.push_back(w.real());
        passTwiddles.push_back(w.imag());
    };
    int s = half;
    if (half > 2 && stages % 2 != 0) {
        for (int j = 0; j < s / 2; ++j)
            append(j, s);
        s /= 2;
    }
    for (; half > 2 && s > 4; s /= 4)
        for (int e = 1; e <= 3; ++e)
            for (int j = 0; j < s / 4; ++j)
                append(static_cast<long>(e) * j, s);

    // Position p of the result holds bin bitrev(p), except that the span-4 pass stores its
    // second and third outputs swapped, i.e. bits 0 and 1 of p exchanged.
    positions.assign(static_cast<size_t>(half + 1), 0);
    for (int p = 0; p < half; ++p) {
        int standard = p;
        if (half >= 4)
            standard = (p & ~3) | ((p & 1) << 1) | ((p >> 1) & 1);
        positions[bitReverse(standard, stages)] = static_cast<uint32_t>(2 * p);
    }
    positions[half] = positions[0];

    // T[k] = i W[k] (forward) or i conj(W[k]) (inverse): an exact swap and sign change.
    splitFactors.resize(static_cast<size_t>(4 * (half + 1)));
    double* T = splitFactors.data();
    double* reversed = T + 2 * (half + 1);
    for (int k = 0; k <= half; ++k) {
        const std::complex<double> w = sign < 0 ? twiddles[k] : std::conj(twiddles[k]);
        T[2 * k] = -w.imag();
        T[2 * k + 1] = w.real();
    }
    for (int k = 0; k <= half; ++k) {
        reversed[2 * k] = T[2 * (half - k)];
        reversed[2 * k + 1] = T[2 * (half - k) + 1];
    }
    plan = doziza_dsp::FftPlan{half, sign, passTwiddles.data(), positions.data(), T, reversed};
}

void RFFT::dumpAll() {
    dump(0, size);
}

void RFFT::naturalTransform(const Complex* source, Complex* work) {
    double* w = reinterpret_cast<double*>(work);
    kernels_->transform(reinterpret_cast<const double*>(source), scratchData(), plan, false);
    kernels_->unpack(scratchData(), plan, 1.0, nullptr, w);
}

void RFFT::dumpBuffer(const Complex* buffer, char letter, int first, int count) const {
    if (first < 0 || count <= 0 || first + count > size)
        return;
    for (int i = first; i < first + count; ++i)
        std::cout << letter << "[" << i << "] = " << buffer[i] << std::endl;
}

// ---------------------------------------------------------------------------------------------

ARFFT::ARFFT(int n) : RFFT(n, -1) {}

void ARFFT::transform(const Complex* source, int count) {
    Complex* a = spectrumBuffer.data();
    for (int i = 0; i < count; ++i)
        a[i] = source[i];
    naturalTransform(a, a);
}

void ARFFT::dump(int first, int count) {
    dumpBuffer(spectrumBuffer.data(), 'F', first, count);
}

void ARFFT::forward(const double* x) {
    // z[k] = x[2k] + i x[2k+1] is x itself read as complex values: no packing copy.
    kernels_->transform(x, scratchData(), plan, false);
    Complex* X = spectrumBuffer.data();
    kernels_->split(scratchData(), plan, reinterpret_cast<double*>(X));
    // X[N-k] = conj X[k]
    for (int k = 1; k < half; ++k)
        X[size - k] = std::conj(X[k]);
}

void ARFFT::forwardZeroPadded(const double* x) {
    kernels_->transform(x, scratchData(), plan, true);
    kernels_->split(scratchData(), plan, reinterpret_cast<double*>(spectrumBuffer.data()));
}

void ARFFT::forwardZeroPaddedParts(const double* x, double* re, double* im, double* re2, double* im2) {
    kernels_->transform(x, scratchData(), plan, true);
    // Bin 0 of a real input is real: its imaginary part carries the Nyquist bin.
    im[0] = kernels_->splitParts(scratchData(), plan, re, im, re2, im2);
    if (re2 != nullptr)
        im2[0] = im[0];
}

// ---------------------------------------------------------------------------------------------

BRFFT::BRFFT(int n) : RFFT(n, +1) {}

void BRFFT::transform(const Complex* source, int count) {
    Complex* a = timeBuffer.data();
    for (int i = 0; i < count; ++i)
        a[i] = source[i];
    naturalTransform(a, a);
}

void BRFFT::dump(int first, int count) {
    dumpBuffer(timeBuffer.data(), 'f', first, count);
}

void BRFFT::inverse(Complex* X) {
    double* z = scratchData();
    kernels_->merge(reinterpret_cast<const double*>(X), plan, z);
    kernels_->transform(z, z, plan, false);
    Complex* t = timeBuffer.data();
    for (int n = 0; n < half; ++n) {
        const double* v = z + positions[n];
        t[2 * n] = Complex(2.0 * v[0], 0.0);
        t[2 * n + 1] = Complex(2.0 * v[1], 0.0);
    }
}

void BRFFT::inverseReal(const Complex* X, double* out, double scale, const double* addend) {
    double* z = scratchData();
    kernels_->merge(reinterpret_cast<const double*>(X), plan, z);
    kernels_->transform(z, z, plan, false);
    kernels_->unpack(z, plan, 2.0 * scale, addend, out);
}

} // namespace doziza_dsp
