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
    PeakParameter(int32 flags, ParamID id, const char16_t* title);
    void toString(ParamValue normalized, String128 text) const override;
    bool fromString(const TChar* text, ParamValue& normalized) const override;
    ParamValue toPlain(ParamValue normalized) const override { return normalized; }
    ParamValue toNormalized(ParamValue plain) const override { return plain; }
};

// Shared by the tapered parameters: min/max and the plain-value text.
class TaperedParameter : public vst3::Parameter {
  public:
    TaperedParameter(const char16_t* title, ParamID id, const char16_t* units, double minPlain,
                     double maxPlain, int32 stepCount, int32 flags, UnitID unitId);
    void toString(ParamValue normalized, String128 text) const override;
    bool fromString(const TChar* text, ParamValue& normalized) const override;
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
    LogParameter(const char16_t* title, ParamID id, const char16_t* units, double minPlain, double maxPlain,
                 double defaultPlain, int32 stepCount = 0, int32 flags = vst3::ParameterInfo::kCanAutomate,
                 UnitID unitId = 0);
    ParamValue toPlain(ParamValue normalized) const override;
    ParamValue toNormalized(ParamValue plain) const override;
};

// Volt-per-octave taper: plain = min * (max/min)^normalized (fast base-2 approximations).
class VoltOctaveParameter : public TaperedParameter {
  public:
    VoltOctaveParameter(const char16_t* title, ParamID id, const char16_t* units, double minPlain,
                        double maxPlain, double defaultPlain, int32 stepCount = 0,
                        int32 flags = vst3::ParameterInfo::kCanAutomate, UnitID unitId = 0);
    ParamValue toPlain(ParamValue normalized) const override;
    ParamValue toNormalized(ParamValue plain) const override;
};

} // namespace Vidi2DIZ3
