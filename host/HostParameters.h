// The binding's own host parameter classes: a decibel meter display, and the log and
// volt/octave tapers for continuous controls.
#pragma once

#include "vstbase/Parameter.h"

namespace Vidi2DIZ3 {

using vst3::int32;
using vst3::ParamID;
using vst3::ParamValue;
using vst3::String128;
using vst3::TChar;
using vst3::UnitID;

// A read-only linear meter level 0..1 shown in dB ("-" and the infinity sign at silence).
class PeakParameter : public vst3::Parameter {
  public:
    PeakParameter(vst3::int32 flags, vst3::ParamID id, const char16_t* title);
    void toString(vst3::ParamValue normalized, vst3::String128 text) const override;
    bool fromString(const vst3::TChar* text, vst3::ParamValue& normalized) const override;
    vst3::ParamValue toPlain(vst3::ParamValue normalized) const override { return normalized; }
    vst3::ParamValue toNormalized(vst3::ParamValue plain) const override { return plain; }
};

// Shared by the tapered parameters: min/max and the plain-value text.
class TaperedParameter : public vst3::Parameter {
  public:
    TaperedParameter(const char16_t* title, vst3::ParamID id, const char16_t* units, double minPlain,
                     double maxPlain, vst3::int32 stepCount, vst3::int32 flags, vst3::UnitID unitId);
    void toString(vst3::ParamValue normalized, vst3::String128 text) const override;
    bool fromString(const vst3::TChar* text, vst3::ParamValue& normalized) const override;
    virtual double getMin() const { return min_; }
    virtual void setMin(double v) { min_ = v; }
    virtual double getMax() const { return max_; }
    virtual void setMax(double v) { max_ = v; }

  protected:
    // Called by the subclass constructors once their conversions exist.
    void setDefaultPlain(double defaultPlain);
    double min_, max_;
};

// Logarithmic taper: normalized 1 <-> max, 10^-2.4 <-> min (f = 1 + log10(v) / 2.4).
class LogParameter : public TaperedParameter {
  public:
    LogParameter(const char16_t* title, vst3::ParamID id, const char16_t* units, double minPlain,
                 double maxPlain, double defaultPlain, vst3::int32 stepCount = 0,
                 vst3::int32 flags = vst3::ParameterInfo::kCanAutomate, vst3::UnitID unitId = 0);
    vst3::ParamValue toPlain(vst3::ParamValue normalized) const override;
    vst3::ParamValue toNormalized(vst3::ParamValue plain) const override;
};

// Volt-per-octave taper: plain = min * (max/min)^normalized (fast base-2 approximations).
class VoltOctaveParameter : public TaperedParameter {
  public:
    VoltOctaveParameter(const char16_t* title, vst3::ParamID id, const char16_t* units, double minPlain,
                        double maxPlain, double defaultPlain, vst3::int32 stepCount = 0,
                        vst3::int32 flags = vst3::ParameterInfo::kCanAutomate, vst3::UnitID unitId = 0);
    vst3::ParamValue toPlain(vst3::ParamValue normalized) const override;
    vst3::ParamValue toNormalized(vst3::ParamValue plain) const override;
};

} // namespace Vidi2DIZ3
