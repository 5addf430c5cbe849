/*
 * Implements the host parameter classes declared beside it: a meter that shows a linear 0..1 level
 * in decibels and refuses typed input, and two tapers between the host's normalized 0..1 and a
 * plain min..max range. TaperedParameter holds the range and handles text in plain units through
 * the subclass's virtual toPlain and toNormalized, so each subclass constructor sets its own
 * default through setDefaultPlain.
 */
#include "host/HostParameters.h"

#include "host/Tapers.h"
#include "vstbase/String16.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vst3;

namespace Vidi2DIZ3 {

// The shown value starts at 1.0; the Processor resets its meters to 0 right after creating them.
PeakParameter::PeakParameter(int32 flags, ParamID id, const char16_t* title)
    : Parameter(title, id, nullptr, 0.5, 0, flags, 0) {
    setNormalized(1.0);
}

void PeakParameter::toString(ParamValue v, String128 text) const {
    // Above 0.0001 (-80 dB) the level is printed in dB with three decimals, so 0.5 gives -6.021; 0
    // and anything below the threshold show minus infinity, so log10 never sees zero.
    if (v > 0.0001) {
        char buffer[64];
        const float db = 20.f * std::log10(float(v));
        std::snprintf(buffer, sizeof(buffer), "%.3f", double(db));
        vst3::copyUtf8ToUtf16(buffer, text, 128);
    } else {
        vst3::copyUtf8ToUtf16("-\xE2\x88\x9E", text, 128); // "-" and U+221E
    }
}

bool PeakParameter::fromString(const TChar*, ParamValue&) const {
    return false;
}

TaperedParameter::TaperedParameter(const char16_t* title, ParamID id, const char16_t* units, double minPlain,
                                   double maxPlain, int32 stepCount, int32 flags, UnitID unitId)
    : Parameter(title, id, units, 0., stepCount, flags, unitId), min_(minPlain), max_(maxPlain) {}

void TaperedParameter::setDefaultPlain(double defaultPlain) {
    // The fast approximations can land a hair outside 0..1 at the range ends.
    double v = toNormalized(defaultPlain);
    // A non-finite result, such as from a zero-width range, falls back to 0; the value becomes
    // both the declared default and the current value.
    v = std::isfinite(v) ? std::fmin(1., std::fmax(0., v)) : 0.;
    info_.defaultNormalizedValue = value_ = v;
}

void TaperedParameter::toString(ParamValue normalized, String128 text) const {
    vst3::printFixed(toPlain(normalized), precision_, text);
}

bool TaperedParameter::fromString(const TChar* text, ParamValue& normalized) const {
    double v;
    if (!vst3::parseParameterText(text, info_.units, v))
        return false;
    normalized = toNormalized(v); // values beyond the range give its ends
    return true;
}

LogParameter::LogParameter(const char16_t* title, ParamID id, const char16_t* units, double minPlain,
                           double maxPlain, double defaultPlain, int32 stepCount, int32 flags, UnitID unitId)
    : TaperedParameter(title, id, units, minPlain, maxPlain, stepCount, flags, unitId) {
    setDefaultPlain(defaultPlain);
}

// Inverts toPlain in float precision: f is the position in the range and v = 10^((f - 1) * 2.4).
// With 20..20000, plain 10010 gives f = 0.5 and v of about 0.063. Only the top end is clamped.
ParamValue LogParameter::toNormalized(ParamValue plain) const {
    const float f = float((plain - min_) / (max_ - min_));
    const double v = double(float(std::pow(10., double(f - 1.f) / 0.4166666666666667)));
    return std::isfinite(v) ? std::fmin(1., v) : 0.;
}

ParamValue LogParameter::toPlain(ParamValue normalized) const {
    const float n = float(normalized);
    // Normalized 0 or below maps straight to min, so log10 never sees zero.
    const float f = n <= 0.f ? 0.f : float(double(std::log10(n)) * 0.4166666666666667 + 1.);
    return min_ + (max_ - min_) * double(f);
}

VoltOctaveParameter::VoltOctaveParameter(const char16_t* title, ParamID id, const char16_t* units,
                                         double minPlain, double maxPlain, double defaultPlain,
                                         int32 stepCount, int32 flags, UnitID unitId)
    : TaperedParameter(title, id, units, minPlain, maxPlain, stepCount, flags, unitId) {
    setDefaultPlain(defaultPlain);
}

ParamValue VoltOctaveParameter::toNormalized(ParamValue plain) const {
    const double v = voltOctaveToNormalized(min_, max_, plain);
    return std::isfinite(v) ? std::fmin(1., std::fmax(0., v)) : 0.;
}

ParamValue VoltOctaveParameter::toPlain(ParamValue normalized) const {
    return voltOctaveToPlain(min_, max_, normalized);
}

} // namespace Vidi2DIZ3
