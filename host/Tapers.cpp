#include "Tapers.h"

#include <cmath>
#include <cstring>

namespace Vidi2DIZ3 {

float fastLog2(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    const uint32_t mb = (b & 0x7FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy(&m, &mb, 4);
    const float y = float(b) * 1.1920929e-7f;
    return y - 124.22552f - 1.4980303f * m - 1.72588f / (m + 0.35208872f);
}

float fastPow2(float p) {
    if (p < -126.f) p = -126.f;
    const int32_t w = int32_t(p);
    const float z = p - float(w) + (p < 0.f ? 1.f : 0.f);
    const float bits = (p + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.f;
    const uint32_t b = uint32_t(bits);
    float out;
    std::memcpy(&out, &b, 4);
    return out;
}

double voltOctaveToNormalized(double minPlain, double maxPlain, double plain) {
    const float r = float(maxPlain / minPlain);
    const float x = float(double(float(plain)) / minPlain);
    return double(float(double(fastLog2(x)) / double(fastLog2(r))));
}

double voltOctaveToPlain(double minPlain, double maxPlain, double normalized) {
    const float r = float(maxPlain / minPlain);
    const float e = fastPow2(float(double(fastLog2(r)) * normalized));
    const float p = float(double(e) * minPlain);
    const float f = float((double(p) - minPlain) / double(float(maxPlain - minPlain)));
    return minPlain + (maxPlain - minPlain) * double(f);
}

float voltOctaveHostToLinear(float low, float high, double v) {
    const float e = fastPow2(float(double(fastLog2(high / low)) * v));
    return (e * low - low) / (high - low);
}

double voltOctavePlainToHost(float low, float high, float plain) {
    return double(fastLog2(plain / low)) / double(fastLog2(high / low));
}

float logHostToLinear(double v) { return std::log10(9.f * float(v) + 1.f); }

double logLinearToHost(double f) { return (std::pow(10., f) - 1.) / 9.; }

} // namespace Vidi2DIZ3
