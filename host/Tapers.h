// Fast single-precision base-2 logarithm and power used by the volt/octave taper, and the
// host <-> effect conversions of the log and volt/octave controls.
#pragma once

#include <cstdint>

namespace Vidi2DIZ3 {

// L(x) for x > 0: with b the bit pattern of x and m its mantissa scaled into [0.5, 1),
//   L(x) = b * 2^-23 - 124.22552 - 1.4980303 m - 1.72588 / (m + 0.35208872)   (about log2 x)
float fastLog2(float x);
// P(p): a float whose bit pattern is (p + 121.274055 + 27.728024 / (4.8425255 - z)
//   - 1.4901291 z) * 2^23, with z the fractional part of p (plus 1 for p < 0), p >= -126
//   (about 2^p).
float fastPow2(float p);

// Volt/octave: normalized v -> plain min * (max/min)^v, and back.
double voltOctaveToPlain(double minPlain, double maxPlain, double normalized);
double voltOctaveToNormalized(double minPlain, double maxPlain, double plain);

// The binding's volt/octave and log mappings between the host's normalized value v and the
// effect's linear position f = (plain - low) / (high - low).
float voltOctaveHostToLinear(float low, float high, double v);
double voltOctavePlainToHost(float low, float high, float plain);
float logHostToLinear(double v);    // f = log10(9 v + 1)
double logLinearToHost(double f);   // v = (10^f - 1) / 9

} // namespace Vidi2DIZ3
