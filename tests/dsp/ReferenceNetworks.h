#pragma once
// Analogue reference responses of the modelled networks, computed by nodal analysis of the
// circuits (independent of the coefficient formulas the library uses).
#include <complex>

namespace reference {

using Complex = std::complex<double>;

// Input filter: H = 1000 / (1625 + Rk / (1 + s Rk Ck)).
Complex inputFilter(bool bass, Complex s);

// Gain-stage networks 0..5 at pot position g.
Complex gainStage(int model, bool bass, double g, Complex s);

// Treble/mid/bass networks (tone-stack models 0, 5, 6) and one-knob networks (10..13);
// t, m, l are the pot positions as the network sees them (l already tapered).
Complex trebleMidBass(int model, bool bass, double t, double m, double l, double sigma, Complex s);
Complex oneKnob(int model, bool bass, double m, double sigma, Complex s);

} // namespace reference
