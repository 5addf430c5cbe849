/*
 * Implements the tapers declared in Tapers.h; the list taper maps a host value to an item and back
 * to a linear position.
 */
#include "host/Tapers.h"

#include <algorithm>
#include <cmath>

namespace Vidi2DIZ3 {

double voltOctaveToPlain(double minPlain, double maxPlain, double normalized) {
    return minPlain * std::pow(maxPlain / minPlain, normalized);
}

double voltOctaveToNormalized(double minPlain, double maxPlain, double plain) {
    // Zero, negative or NaN plain values give 0 instead of a logarithm of a non-positive number.
    if (!(plain > 0.))
        return 0.;
    return std::log(plain / minPlain) / std::log(maxPlain / minPlain);
}

float voltOctaveHostToLinear(float low, float high, double v) {
    const double plain = voltOctaveToPlain(low, high, v);
    return float((plain - double(low)) / (double(high) - double(low)));
}

double voltOctavePlainToHost(float low, float high, float plain) {
    return std::clamp(voltOctaveToNormalized(low, high, plain), 0., 1.);
}

float listHostToLinear(float low, float high, double v) {
    const double steps = std::round(double(high) - double(low));
    // Fewer than one step, or a NaN range, gives position 0.
    if (!(steps >= 1.))
        return 0.f;
    // Example: low 0, high 3 gives steps 3; v 0.5 gives floor(2) = item 2, position 2/3; v 1 gives
    // floor(4), capped to item 3, position 1.
    const double item = std::min(steps, std::floor(v * (steps + 1.)));
    return float(std::max(0., item) / steps);
}

float logHostToLinear(double v) {
    return std::log10(9.f * float(v) + 1.f);
}

double logLinearToHost(double f) {
    return (std::pow(10., f) - 1.) / 9.;
}

} // namespace Vidi2DIZ3
