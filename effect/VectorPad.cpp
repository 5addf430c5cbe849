// The vector (joystick) pad: two axes in -1..1 mixed onto four corners a, b, c, d.
#include <algorithm>

#include "effect/PlugIn.h"

namespace doziza_effect {

namespace {
constexpr double kSqrt2 = 1.41421356; // this truncated value is part of the mix's definition
}

VectorMix CPlugIn::computeVectorMix(double x, double y, bool orientation) {
    const double s = kSqrt2;
    VectorMix m;
    double gx, gy; // grid coordinates
    if (orientation) {
        m.acMix = (x + 1) * 0.5;
        m.bdMix = (y + 1) * 0.5;
        // The pad is turned by 45 degrees: rotate into the corner grid.
        gx = (x * s + y * s) / s;
        gy = (y * s - x * s) / s;
    } else {
        m.acMix = ((x - y) / s / s + 1) * 0.5;
        m.bdMix = ((x + y) / s / s + 1) * 0.5;
        gx = x;
        gy = y;
    }
    const double e = std::clamp(gx * 127, -128.0, 127.0) + 127;
    const double f = std::clamp(gy * 127, -128.0, 127.0) + 127;
    if (e == 127 && f == 127) {
        m.a = m.b = m.c = m.d = 0.25;
        return m;
    }
    // Corner weights from the grid position, first in percent, then as fractions.
    double b = e * f / 645;
    double c = e * (255 - f) / 645;
    double d = (255 - e) * (255 - f) / 645;
    const double a = (100 - b - c - d) / 100;
    b /= 100;
    c /= 100;
    d /= 100;
    m.a = std::clamp(a, 0.0, 1.0);
    m.b = std::clamp(b, 0.0, 1.0);
    m.c = std::clamp(c, 0.0, 1.0);
    m.d = std::clamp(d, 0.0, 1.0);
    return m;
}

void CPlugIn::reportVectorMix() {
    const VectorMix m = computeVectorMix(vectorX.vectorValue, vectorY.vectorValue, vectorX.vectorOrientation);
    vectorChanged(static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
                  static_cast<float>(m.d), static_cast<float>(m.acMix), static_cast<float>(m.bdMix));
}

void CPlugIn::setVectorX(float x, bool orientation) {
    if (vectorX.smoothEnabled)
        vectorX.smoothTarget = x;
    else
        vectorX.vectorValue = x;
    vectorX.vectorOrientation = orientation;
    if (!vectorX.smoothEnabled)
        reportVectorMix();
}

void CPlugIn::setVectorY(float y, bool orientation) {
    if (vectorY.smoothEnabled)
        vectorY.smoothTarget = y;
    else
        vectorY.vectorValue = y;
    vectorY.vectorOrientation = orientation;
    // Whether to report now follows the X axis's smoothing, as does the mix's orientation.
    if (!vectorX.smoothEnabled)
        reportVectorMix();
}

void CPlugIn::readVectorPosition(float* x, float* y) const {
    if (x)
        *x = vectorX.vectorValue;
    if (y)
        *y = vectorY.vectorValue;
}

} // namespace doziza_effect
