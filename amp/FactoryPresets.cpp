// The 12 factory presets. Preset 0 holds every control's default; controls not listed below
// hold their default in every preset; slots 12..15 stay unnamed and hold 0.
#include <cstring>

#include "amp/MultiTubeFilCode.h"

using namespace doziza_effect;

namespace doziza_amp {

namespace {

// Twelve names, one for each slot from 0 to kFactoryPresetCount - 1.
const char* const kPresetNames[CMultiTubeFilCode::kFactoryPresetCount] = {
    "Factory Preset",
    "Drums",
    "Bass",
    "Male Vocal",
    "Acoustic Guitar",
    "Pop Piano",
    "Vr Slide Guitar",
    "Vr ElectroAcoustic Guitar",
    "Dqn Right Electric Guitar",
    "Ju Electric Guitar",
    "Dqn Low Electric Guitar",
    "Dqn High Electric Guitar",
};

// A row is matched to a control by its display name and holds one value for each factory preset.
struct PresetRow {
    const char* control;
    double values[CMultiTubeFilCode::kFactoryPresetCount];
};

// Enumerated controls by item index.
const PresetRow kPresetRows[] = {
    {"Gain",
     {0.5, 0.5, 0.444619, 0.283516, 0.219878, 0.1705, 0.069338, 0.380205, 0.562227, 0.934961, 0.219878,
      0.151622}},
    {"Volume",
     {0.2, 0.442358, 0.299686, 0.999939, 0.469678, 0.714404, 0.999939, 0.288446, 0.401025, 0.452057, 0.401025,
      0.533051}},
    {"Bass", {0.5, 1, 1, 0.95045, 1, 0.896, 1, 1, 0.67825, 0.8911, 1, 1}},
    {"Treble", {0.5, 0.3317, 0.6881, 0.88115, 0.29705, 0.75245, 0.6881, 1, 1, 0.7327, 1, 0.6337}},
    {"Trim", {1, 1, 0.467546, 0.467546, 1, 1, 0.427542, 0.25, 0.956238, 0.956238, 0.956238, 0.956238}},
    {"Cab", {0, 0, 8, 0, 0, 0, 0, 10, 9, 10, 8, 8}},
    {"Mids", {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.505, 0.505, 0.505, 0.505, 0.505, 0.505}},
    {"TSModel", {0, 4, 1, 4, 4, 4, 4, 9, 2, 9, 9, 9}},
    {"GuitarType", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Cab Sw", {0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    {"OverDrive", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1.295, 1, 1}},
    {"GSModel", {0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
    {"Microphone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {"MicDistance", {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1}},
    {"MicPosition", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
    {"PA Push", {1, 1.6975, 1, 1.555, 1.63, 1.54, 1.255, 1.94, 2, 0.5, 2, 0.5}},
};

// Reads the default stored under the record's own data type for int through enum; any other type
// gives 0.
double defaultOf(const CControlDesc& d) {
    return d.dataType >= kDataInt && d.dataType <= kDataEnum ? d.defaultValues[d.dataType] : 0.0;
}

} // namespace

// Meters are skipped. When several rows share a name, the last one wins; a control with no row
// gets its default in every preset.
void CMultiTubeFilCode::fillFactoryPresets() {
    for (int slot = 0; slot < kPresetSlots; ++slot)
        presetNames[static_cast<size_t>(slot)] = slot < kFactoryPresetCount ? kPresetNames[slot] : "";
    for (int32_t i = 0;; ++i) {
        CControlDesc* d = controls.at(i);
        if (d == nullptr)
            break;
        if (d->controlType != kControlRegular)
            continue;
        const PresetRow* row = nullptr;
        for (const PresetRow& r : kPresetRows)
            if (std::strcmp(r.control, d->name) == 0)
                row = &r;
        for (int slot = 0; slot < kFactoryPresetCount; ++slot)
            d->presetValues[slot] = row ? row->values[slot] : defaultOf(*d);
    }
}

// Each stored value is mapped onto the control's range. For example, PA Push 1.6975 in preset 1
// gives (1.6975 - 0.5) / 1.5 ≈ 0.798, and Gain 0.5 gives (0.5 - 0.02) / 0.98 ≈ 0.49.
void CMultiTubeFilCode::applyPreset(int slot) {
    if (slot < 0 || slot >= kPresetSlots)
        return;
    for (uint32_t i = 0; i < controlCount; ++i) {
        CControlDesc* d = controlPointers[i];
        if (d == nullptr || d->controlType == kControlMeter)
            continue;
        const float v = static_cast<float>(d->presetValues[slot]);
        const float normalized = (v - d->lowLimit) / (d->highLimit - d->lowLimit);
        setFromNormalized(d, normalized, false);
    }
}

} // namespace doziza_amp
