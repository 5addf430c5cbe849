/*
 * Implements parameter value handling: a base parameter stores a clamped normalized value and
 * converts text to and from it, while range and list parameters override the plain-value mappings
 * and reuse them for text. Typed input goes through parseParameterText, which trims blanks, strips
 * units, accepts a decimal comma and rejects partial or non-finite numbers. The container owns
 * parameters in registration order and keeps an ID map to the same objects for lookup.
 */
#include "vstbase/Parameter.h"

#include "vstbase/String16.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vst3 {

void printFixed(double value, int32 precision, String128 text) {
    char buffer[128];
    // Precision is clamped to 0..16 digits, and snprintf truncates text longer than the buffer;
    // for example 0.5 at precision 4 prints 0.5000.
    std::snprintf(buffer, sizeof(buffer), "%.*f", int(std::clamp(precision, 0, 16)), value);
    copyUtf8ToUtf16(buffer, text, 128);
}

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII letters only; other bytes, including UTF-8 sequences, pass unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True when 'text' ends with 'suffix', letter case ignored.
bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size())
        return false;
    const size_t at = text.size() - suffix.size();
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lowerAscii(text[at + i]) != lowerAscii(suffix[i]))
            return false;
    return true;
}

void trimBlanks(std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    s = s.substr(begin, end - begin);
}
} // namespace

bool parseParameterText(const TChar* text, const char16* units, double& out) {
    if (!text)
        return false;
    std::string s = utf16ToUtf8(text);
    trimBlanks(s);
    const std::string unit = units ? utf16ToUtf8(units) : std::string();
    // The unit is removed only when the text is longer than it, so text made of the unit alone is
    // not emptied; "12 dB" with units "dB" becomes "12".
    if (!unit.empty() && s.size() > unit.size() && endsWithIgnoringCase(s, unit)) {
        s.resize(s.size() - unit.size());
        trimBlanks(s);
    }
    // A decimal comma, as typed in many languages: one comma and no point.
    const size_t comma = s.find(',');
    // "1,5" becomes "1.5"; "1,000.5" keeps its comma and then fails because from_chars stops
    // there.
    if (comma != std::string::npos && s.find(',', comma + 1) == std::string::npos &&
        s.find('.') == std::string::npos)
        s[comma] = '.';
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars accepts no leading plus, so one is skipped; "+-3" keeps it and fails.
    if (first != last && *first == '+' && first + 1 != last && first[1] != '-')
        ++first;
    double v = 0;
    // General format reads decimals and exponents but not hexadecimal; a stop short of the end
    // rejects trailing text, and out-of-range values set ec.
    const std::from_chars_result r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

Parameter::Parameter() {
    std::memset(&info_, 0, sizeof(info_));
}

// Delegates to the default constructor so info fields not set here stay zero.
Parameter::Parameter(const char16* title, ParamID id, const char16* units, ParamValue defaultNormalized,
                     int32 stepCount, int32 flags, UnitID unitId)
    : Parameter() {
    info_.id = id;
    copyUtf16(title, info_.title, 128);
    copyUtf16(units, info_.units, 128);
    info_.stepCount = stepCount;
    info_.defaultNormalizedValue = defaultNormalized;
    info_.flags = flags;
    info_.unitId = unitId;
    value_ = defaultNormalized;
}

Parameter::Parameter(const ParameterInfo& info) : info_(info), value_(info.defaultNormalizedValue) {}

bool Parameter::setNormalized(ParamValue v) {
    // The negated comparison also catches NaN, which fails every comparison, so NaN and negatives
    // both become 0.
    if (!(v >= 0.))
        v = 0.; // NaN reads as 0
    if (v > 1.)
        v = 1.;
    // Reporting no change lets callers skip notifications for a repeated value.
    if (v == value_)
        return false;
    value_ = v;
    return true;
}

void Parameter::toString(ParamValue normalized, String128 text) const {
    if (info_.stepCount == 1) {
        // A single step is a switch, and exactly 0.5 reads Off.
        copyUtf8ToUtf16(normalized > 0.5 ? "On" : "Off", text, 128);
        return;
    }
    printFixed(normalized, precision_, text);
}

bool Parameter::fromString(const TChar* text, ParamValue& normalized) const {
    double v;
    if (!parseParameterText(text, info_.units, v))
        return false;
    // For the base class plain equals normalized, so out-of-range input is clamped rather than
    // rejected.
    normalized = std::clamp(v, 0., 1.);
    return true;
}

RangeParameter::RangeParameter(const char16* title, ParamID id, const char16* units, ParamValue minPlain,
                               ParamValue maxPlain, ParamValue defaultPlain, int32 stepCount, int32 flags,
                               UnitID unitId)
    : Parameter(title, id, units, 0., stepCount, flags, unitId), min_(minPlain), max_(maxPlain) {
    // min_ and max_ are already set by the initializer list, so toNormalized maps the plain
    // default correctly.
    info_.defaultNormalizedValue = value_ = toNormalized(defaultPlain);
}

ParamValue RangeParameter::toPlain(ParamValue normalized) const {
    if (info_.stepCount > 0) {
        // Splits 0..1 into stepCount + 1 equal bins; with 4 steps over 0..8, 0.6 gives bin 3 and
        // plain 6, while 1.0 gives bin 5, capped to 4 for plain 8.
        const double step = std::min(double(info_.stepCount), std::floor(normalized * (info_.stepCount + 1)));
        return min_ + step * (max_ - min_) / info_.stepCount;
    }
    return normalized * (max_ - min_) + min_;
}

ParamValue RangeParameter::toNormalized(ParamValue plain) const {
    // A zero-width range would divide by zero.
    if (max_ == min_)
        return 0.;
    return std::clamp((plain - min_) / (max_ - min_), 0., 1.);
}

void RangeParameter::toString(ParamValue normalized, String128 text) const {
    printFixed(toPlain(normalized), precision_, text);
}

bool RangeParameter::fromString(const TChar* text, ParamValue& normalized) const {
    double v;
    if (!parseParameterText(text, info_.units, v))
        return false;
    normalized = toNormalized(v);
    return true;
}

StringListParameter::StringListParameter(const char16* title, ParamID id, const char16* units, int32 flags,
                                         UnitID unitId)
    : Parameter(title, id, units, 0., -1, flags, unitId) {}

void StringListParameter::appendString(const std::u16string& item) {
    items_.push_back(item);
    // Starts at -1 from the constructor; one item gives 0, three items give 2.
    info_.stepCount = int32(items_.size()) - 1;
}

ParamValue StringListParameter::toPlain(ParamValue normalized) const {
    // Zero or one item maps every value to index 0.
    if (info_.stepCount <= 0)
        return 0.;
    return std::min(double(info_.stepCount), std::floor(normalized * (info_.stepCount + 1)));
}

ParamValue StringListParameter::toNormalized(ParamValue plain) const {
    if (info_.stepCount <= 0)
        return 0.;
    // With three items, index 1 gives 0.5, and toPlain(0.5) = floor(1.5) = 1 returns the same
    // index.
    return std::clamp(plain / info_.stepCount, 0., 1.);
}

void StringListParameter::toString(ParamValue normalized, String128 text) const {
    const int32 index = int32(toPlain(normalized));
    // An empty list yields index 0 with no item, so the text becomes empty.
    if (index >= 0 && index < int32(items_.size()))
        copyUtf16(items_[size_t(index)].c_str(), text, 128);
    else
        text[0] = 0;
}

bool StringListParameter::fromString(const TChar* text, ParamValue& normalized) const {
    // Matches whole items exactly, letter case included; null text is compared as an empty string.
    const std::u16string wanted(text ? text : u"");
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == wanted) {
            normalized = toNormalized(double(i));
            return true;
        }
    return false;
}

Parameter* ParameterContainer::addParameter(std::unique_ptr<Parameter> parameter) {
    Parameter* p = parameter.get();
    // A repeated ID makes the map point at the newer parameter, while both stay owned and indexed.
    byId_[p->getInfo().id] = p;
    params_.push_back(std::move(parameter));
    return p;
}

Parameter* ParameterContainer::getParameter(ParamID id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
    if (index < 0 || index >= int32(params_.size()))
        return nullptr;
    return params_[size_t(index)].get();
}

void ParameterContainer::removeAll() {
    byId_.clear();
    params_.clear();
}

} // namespace vst3
