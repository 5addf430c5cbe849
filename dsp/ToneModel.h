#pragma once
#include <complex>

namespace doziza_dsp {

// An analogue transfer function of at most fourth order and the kernel factor D of its model:
//   H(s) = (b4 s^4 + b3 s^3 + b2 s^2 + b1 s + b0) / (a4 s^4 + a3 s^3 + a2 s^2 + a1 s + a0)
// b[k] and a[k] hold the coefficients of s^k; unused orders are 0.
struct ToneModel {
    double b[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double a[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    double D = 1.0;

    // H(s) with the powers of s formed as complex products and one complex division.
    std::complex<double> evaluate(std::complex<double> s) const {
        const std::complex<double> s2 = s * s;
        const std::complex<double> s3 = s2 * s;
        const std::complex<double> s4 = s3 * s;
        const std::complex<double> num = b[4] * s4 + b[3] * s3 + b[2] * s2 + b[1] * s + b[0];
        const std::complex<double> den = a[4] * s4 + a[3] * s3 + a[2] * s2 + a[1] * s + a[0];
        return num / den;
    }

    // The same network with every capacitor doubled: H(2s), i.e. the coefficients of s^k
    // scaled by 2^k. Moves the response one octave down.
    void doubleCapacitors() {
        double scale = 1.0;
        for (int k = 0; k < 5; ++k) {
            b[k] *= scale;
            a[k] *= scale;
            scale *= 2.0;
        }
    }
};

// "GuitarType": 1 = "BASS"; every other value counts as "GUITAR".
inline bool isBassGuitar(int guitarType) {
    return guitarType == 1;
}

} // namespace doziza_dsp
