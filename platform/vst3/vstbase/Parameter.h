// Host parameters: the info record, the normalized value, text and plain-value conversions.
#pragma once

#include "vst3/IEditController.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vst3 {

// A parameter whose plain value equals its normalized value. Subclasses override the four
// conversions. [controller thread] All members.
class Parameter {
  public:
    Parameter();
    Parameter(const char16* title, ParamID id, const char16* units = nullptr,
              ParamValue defaultNormalized = 0., int32 stepCount = 0,
              int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitIdValue);
    explicit Parameter(const ParameterInfo& info);
    virtual ~Parameter() = default;

    static constexpr UnitID kRootUnitIdValue = 0;

    const ParameterInfo& getInfo() const { return info_; }
    ParameterInfo& getInfo() { return info_; }

    // Stores the value clamped to 0..1; false when it did not change.
    virtual bool setNormalized(ParamValue v);
    virtual ParamValue getNormalized() const { return value_; }

    int32 getPrecision() const { return precision_; }
    void setPrecision(int32 digits) { precision_ = digits; }
    void setUnitID(UnitID id) { info_.unitId = id; }

    // Text of a normalized value (stepCount 1: "On"/"Off"; else the value at the precision).
    virtual void toString(ParamValue normalized, String128 text) const;
    // Parses text into a normalized value; false leaves 'normalized' alone.
    virtual bool fromString(const TChar* text, ParamValue& normalized) const;
    virtual ParamValue toPlain(ParamValue normalized) const { return normalized; }
    virtual ParamValue toNormalized(ParamValue plain) const { return plain; }

  protected:
    ParameterInfo info_;
    ParamValue value_ = 0.;
    int32 precision_ = 4;
};

// A parameter with a plain range min..max (and optional steps).
class RangeParameter : public Parameter {
  public:
    RangeParameter(const char16* title, ParamID id, const char16* units = nullptr, ParamValue minPlain = 0.,
                   ParamValue maxPlain = 1., ParamValue defaultPlain = 0., int32 stepCount = 0,
                   int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitIdValue);

    ParamValue getMin() const { return min_; }
    ParamValue getMax() const { return max_; }

    void toString(ParamValue normalized, String128 text) const override;
    bool fromString(const TChar* text, ParamValue& normalized) const override;
    ParamValue toPlain(ParamValue normalized) const override;
    ParamValue toNormalized(ParamValue plain) const override;

  protected:
    ParamValue min_, max_;
};

// A list parameter: plain value = item index, one text per item.
class StringListParameter : public Parameter {
  public:
    StringListParameter(const char16* title, ParamID id, const char16* units = nullptr,
                        int32 flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                        UnitID unitId = kRootUnitIdValue);

    // Adds an item; the step count becomes item count - 1.
    void appendString(const std::u16string& item);
    int32 itemCount() const { return int32(items_.size()); }
    const std::u16string& item(int32 index) const { return items_[size_t(index)]; }

    void toString(ParamValue normalized, String128 text) const override;
    bool fromString(const TChar* text, ParamValue& normalized) const override;
    ParamValue toPlain(ParamValue normalized) const override;
    ParamValue toNormalized(ParamValue plain) const override;

  private:
    std::vector<std::u16string> items_;
};

// Owns the parameters in registration order (= host index order) and finds them by ID.
class ParameterContainer {
  public:
    // Takes ownership; returns the parameter.
    Parameter* addParameter(std::unique_ptr<Parameter> parameter);
    Parameter* getParameter(ParamID id) const;
    Parameter* getParameterByIndex(int32 index) const;
    int32 getParameterCount() const { return int32(params_.size()); }
    void removeAll();

  private:
    std::vector<std::unique_ptr<Parameter>> params_;
    std::unordered_map<ParamID, Parameter*> byId_;
};

// Fixed-point text of a value with 'precision' digits, into a UTF-16 field.
void printFixed(double value, int32 precision, String128 text);

// Reads a number typed for a parameter, in any locale: a decimal number with '.' or a single
// ',' as the decimal mark, optional sign and exponent, surrounding blanks, and optionally the
// parameter's 'units' (any letter case) behind it. False for anything else (hexadecimal, text
// behind the number, non-finite or out-of-range values); 'out' is then left alone.
bool parseParameterText(const TChar* text, const char16* units, double& out);

} // namespace vst3
