#pragma once
// Analogue building blocks evaluated on the imaginary axis, s = j*w (w in rad/s).
//   D(s)  = s^2 + s*w0/Q + w0^2
//   HP2   = s^2 / D          LP2 = w0^2 / D          BP2 = (s*w0/Q) / D
//   LP1   = w0 / (s + w0)
//   PK    = (s^2 + s*A*w0/Q + w0^2) / (s^2 + s*w0/(A*Q) + w0^2),  A = 10^(g/40)
//   SH    = (G*s + w0) / (s + w0),  G = 10^(g/20)  (high shelf, gain G far above w0)
#include <cmath>
#include <complex>

namespace cabgen {

using cd = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpeedOfSound = 343.0;

inline double radians(double hz) {
    return 2.0 * kPi * hz;
}

// 1/z without the special-value handling of the library division (z is never 0 here).
inline cd recip(cd z) {
    const double m = z.real() * z.real() + z.imag() * z.imag();
    return {z.real() / m, -z.imag() / m};
}
inline cd mul(cd a, cd b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline cd den2(double w, double w0, double q) {
    return {w0 * w0 - w * w, w * w0 / q};
}

inline cd hp2(double w, double f0, double q) {
    const double w0 = radians(f0);
    return mul(cd(-w * w, 0.0), recip(den2(w, w0, q)));
}
inline cd lp2(double w, double f0, double q) {
    const double w0 = radians(f0);
    return (w0 * w0) * recip(den2(w, w0, q));
}
inline cd bp2(double w, double f0, double q) {
    const double w0 = radians(f0);
    return mul(cd(0.0, w * w0 / q), recip(den2(w, w0, q)));
}
inline cd lp1(double w, double f0) {
    const double w0 = radians(f0);
    return w0 * recip(cd(w0, w));
}
inline cd peak(double w, double f0, double gainDb, double q) {
    const double w0 = radians(f0);
    const double a = std::pow(10.0, gainDb / 40.0);
    const cd num(w0 * w0 - w * w, w * a * w0 / q);
    const cd den(w0 * w0 - w * w, w * w0 / (a * q));
    return mul(num, recip(den));
}
inline cd shelf(double w, double f0, double gainDb) {
    const double w0 = radians(f0);
    const double g = std::pow(10.0, gainDb / 20.0);
    return mul(cd(w0, g * w), recip(cd(w0, w)));
}

// Piston beaming: a second-order low-pass whose corner c/(pi*rho*sin(theta)) falls as the
// radiation angle leaves the axis; on axis (and for very small angles) the corner is 40 kHz.
inline double beamCorner(double rho, double sinTheta) {
    const double capHz = 40000.0;
    if (sinTheta <= 0.0)
        return capHz;
    const double f = kSpeedOfSound / (kPi * rho * sinTheta);
    return f < capHz ? f : capHz;
}

} // namespace cabgen
