#pragma once
#include <complex>

// Plain complex arithmetic without the library's inf/NaN recovery, which would turn every
// product in a hot loop into a function call. Inputs here are always finite.
namespace doziza_dsp {

inline std::complex<double> cmul(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// a * i
inline std::complex<double> mulI(std::complex<double> a) {
    return {-a.imag(), a.real()};
}

} // namespace doziza_dsp
