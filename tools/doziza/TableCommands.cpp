// `doziza controls` and `doziza presets`: the amp's control table and factory presets as text.
#include <cmath>
#include <cstdio>
#include <string>

#include "amp/MultiTubeFilCode.h"
#include "doziza/Commands.h"

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

// Six significant digits with trailing zeros dropped; e.g. 0.5 gives "0.5" and 1e7 gives "1e+07".
std::string formatNumber(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Any data type other than the four listed is shown as "meter".
const char* typeName(const CControlDesc& d) {
    switch (d.dataType) {
    case kDataInt:
        return "int";
    case kDataFloat:
        return "float";
    case kDataDouble:
        return "double";
    case kDataEnum:
        return "enum";
    default:
        return "meter";
    }
}

// A plain value as text: the item name for enumerations, the number otherwise.
std::string valueText(const CControlDesc& d, double v) {
    // An enumeration value is rounded to the nearest index; when enumItem gives nothing for that
    // index, the number is printed instead.
    if (d.dataType == kDataEnum) {
        const auto item = enumItem(d.enumStrings, static_cast<int32_t>(std::lround(v)));
        return item ? std::string(item.get()) : formatNumber(v);
    }
    return formatNumber(v);
}

std::string items(const CControlDesc& d) {
    if (d.dataType != kDataEnum)
        return "";
    std::string all;
    // Walks indices from 0 until enumItem comes back empty, building text such as "0=a, 1=b".
    for (int32_t k = 0;; ++k) {
        const auto item = enumItem(d.enumStrings, k);
        if (!item)
            break;
        if (k > 0)
            all += ", ";
        all += std::to_string(k) + "=" + item.get();
    }
    return all;
}

// Neither table command takes arguments: the first one found is reported and the caller exits with
// status 2.
bool rejectArguments(const char* command, const Args& args) {
    if (args.empty())
        return false;
    std::fprintf(stderr, "doziza %s: unexpected argument '%s'\n", command, args[0].c_str());
    return true;
}

} // namespace

int runControls(const Args& args) {
    if (rejectArguments("controls", args))
        return 2;
    CMultiTubeFilCode amp;
    std::printf("%-4s %-4s %-15s %-6s %-8s %-8s %-9s %-5s %-11s %s\n", "tag", "id", "name", "type", "min",
                "max", "default", "units", "scale", "items");
    // One row per control, with its index as the tag; meters print "-" for range and default.
    for (uint32_t i = 0; i < amp.controlCount; ++i) {
        const CControlDesc& d = *amp.controlPointers[i];
        const bool meter = d.controlType == kControlMeter;
        const std::string initial = meter ? "-" : valueText(d, amp.readControlValue(i));
        // Scale is picked in this order: meter, enumeration list, volt/octave flag, otherwise
        // linear.
        const char* scale = meter                     ? "meter"
                            : d.dataType == kDataEnum ? "list"
                            : d.voltOctave            ? "volt/octave"
                                                      : "linear";
        std::printf("%-4u %-4d %-15s %-6s %-8s %-8s %-9s %-5s %-11s %s\n", i, d.controlId, d.name,
                    typeName(d), meter ? "-" : formatNumber(d.lowLimit).c_str(),
                    meter ? "-" : formatNumber(d.highLimit).c_str(), initial.c_str(),
                    d.units[0] ? d.units : "-", scale, items(d).c_str());
    }
    return 0;
}

int runPresets(const Args& args) {
    if (rejectArguments("presets", args))
        return 2;
    CMultiTubeFilCode amp;
    // Runs over every preset slot, not just the factory count, skipping slots whose name is empty.
    for (int slot = 0; slot < CPlugIn::kPresetSlots; ++slot) {
        const std::string& name = amp.presetNames[static_cast<size_t>(slot)];
        if (name.empty())
            continue;
        std::printf("%2d  %s\n", slot, name.c_str());
        // Only what differs from the control defaults, so each preset reads as its own voicing.
        for (uint32_t i = 0; i < amp.controlCount; ++i) {
            const CControlDesc& d = *amp.controlPointers[i];
            if (d.controlType == kControlMeter)
                continue;
            const double v = d.presetValues[slot];
            // The preset value is narrowed to float before it is compared with the default for the
            // control's data type, so a difference that exists only in double precision is not
            // listed.
            if (static_cast<float>(v) != d.defaultValues[d.dataType])
                std::printf("      %-12s %s\n", d.name, valueText(d, v).c_str());
        }
    }
    return 0;
}
