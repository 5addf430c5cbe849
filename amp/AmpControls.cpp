// The amp's control table: 51 user controls and 4 meters in list order, then the base settings.
#include <cstring>

#include "amp/AmpControlIds.h"
#include "amp/MultiTubeFilCode.h"

using namespace doziza_effect;

namespace doziza_amp {

namespace {

// Float and int controls still get a non-empty item list; their range comes from the low and high
// limits instead.
constexpr const char* kPlaceholderItems = "SEL1,SEL2,SEL3"; // float and int controls

// Fields shared by every user-control record.
CControlDesc regular(int32_t id, const char* name, const char* variable, float low, float high,
                     const char* units, bool voltOctave) {
    CControlDesc d;
    d.controlType = kControlRegular;
    d.controlId = id;
    d.name = name;
    d.variableName = variable;
    d.units = units;
    d.lowLimit = low;
    d.highLimit = high;
    d.voltOctave = voltOctave;
    d.decimals = 2;
    return d;
}

// These named flags keep the last argument of each addFloat call readable; addInt and addEnum
// always pass kLinear.
constexpr bool kVoltOctave = true;
constexpr bool kLinear = false;

// The level controls glide: a host moves them in steps (one point per block), which would step
// the output. A one-pole smoother with a time constant of about 3 ms (smoothMs / 2 pi) turns a
// step into a ramp of a few milliseconds.
constexpr float kLevelGlideMs = 20;

// A linear search over eleven level IDs. Only float controls consult it, so int and enum records
// never glide.
bool glides(int32_t id) {
    for (const int32_t level : {amp_control::kVolume, amp_control::kTrim, amp_control::kCabVolL,
                                amp_control::kCabVolR, amp_control::kWidth, amp_control::kVolLo, amp_control::kVolHi,
                                amp_control::kPAPush, amp_control::kOverDrive, amp_control::kPush1,
                                amp_control::kPush2})
        if (id == level)
            return true;
    return false;
}

} // namespace

// Returns at once when records already exist, so a second call cannot append duplicates. The order
// below matters: every record is appended, then the presets are filled from the finished list,
// then finishControls runs.
bool CMultiTubeFilCode::buildControls() {
    if (controls.count() != 0)
        return true;

    // Counts the appended records. It ends at 55 (51 user controls plus 4 meters), which is where
    // the vector axes' slots begin.
    int32_t position = 0;
    // Each record's exchange slot is its list position; positions 0..48 carry the editor flag.
    auto append = [&](CControlDesc& d) {
        d.exchangeIndex = position;
        // Positions 0..48 get the flag, so "PA Push" at 48 has it while "MicEnvironment" at 49 and
        // "Session" at 50 do not. Meters are not regular, so none of them has it.
        if (d.controlType == kControlRegular && position <= 48)
            d.editorPropertiesTail[11] = 1;
        controls.append(d);
        ++position;
    };
    // Writes the initial value into the bound member first, so the member already holds its
    // default before any preset is applied.
    auto addFloat = [&](int32_t id, const char* name, const char* variable, float* bound, float low,
                        float high, float initial, const char* units, bool voltOctave) {
        *bound = initial;
        CControlDesc d = regular(id, name, variable, low, high, units, voltOctave);
        d.dataType = kDataFloat;
        d.floatVariable = bound;
        d.defaultValues[kDataFloat] = initial;
        d.enumStrings = kPlaceholderItems;
        // The glide time is set only for IDs that glides() lists; all other float controls keep
        // the record's own smoothing settings.
        d.smoothEnabled = glides(id);
        if (d.smoothEnabled)
            d.smoothMs = kLevelGlideMs;
        append(d);
    };
    // Integer limits become float limits. Units are empty and the scale is linear.
    auto addInt = [&](int32_t id, const char* name, const char* variable, int32_t* bound, int32_t low,
                      int32_t high, int32_t initial) {
        *bound = initial;
        CControlDesc d =
            regular(id, name, variable, static_cast<float>(low), static_cast<float>(high), "", kLinear);
        d.dataType = kDataInt;
        d.intVariable = bound;
        d.defaultValues[kDataInt] = static_cast<float>(initial);
        d.enumStrings = kPlaceholderItems;
        append(d);
    };
    auto addEnum = [&](int32_t id, const char* name, const char* variable, uint32_t* bound, const char* items,
                       uint32_t initial) {
        *bound = initial;
        // Item count is one more than the number of commas. "OFF,ON" gives 2 items and a high
        // limit of 1; the Cab list has 11 commas, giving 12 items and a range of 0..11.
        int32_t itemCount = 1;
        for (const char* c = items; *c; ++c)
            itemCount += (*c == ',');
        CControlDesc d = regular(id, name, variable, 0.0f, static_cast<float>(itemCount - 1), "", kLinear);
        d.dataType = kDataEnum;
        d.enumVariable = bound;
        d.defaultValues[kDataEnum] = static_cast<float>(initial);
        d.enumStrings = items;
        append(d);
    };
    // Meters have no data type and a 0..1 range. They use a 10 ms attack and a 200 ms release.
    auto addMeter = [&](int32_t id, const char* name, const char* variable, float* bound) {
        *bound = 0;
        CControlDesc d;
        d.controlType = kControlMeter;
        d.controlId = id;
        d.name = name;
        d.dataType = kDataNone;
        d.lowLimit = 0;
        d.highLimit = 1;
        d.meterVariable = bound;
        d.meterVariableName = variable;
        d.meterMode = 2;
        d.meterAttackMs = 10;
        d.meterReleaseMs = 200;
        d.meterFlags[1] = 1;
        d.meterFlags[3] = 1;
        d.decimals = 2;
        append(d);
    };

    addFloat(amp_control::kGain, "Gain", "m_fGain", &m_fGain, 0.02f, 1, 0.5f, "", kVoltOctave);
    addFloat(amp_control::kPush1, "Push 1", "m_fPush1", &m_fPush1, 0, 1, 0.75f, "", kLinear);
    addFloat(amp_control::kPush2, "Push 2", "m_fPush2", &m_fPush2, -5, 5, 4, "", kLinear);
    addFloat(amp_control::kPush3, "Push 3", "m_fPush3", &m_fPush3, -5, 5, -1, "", kLinear);
    addFloat(amp_control::kPush4, "Push 4", "m_fPush4", &m_fPush4, -5, 5, -1, "", kLinear);
    addFloat(amp_control::kPush5, "Push 5", "m_fPush5", &m_fPush5, -5, 5, -1, "", kLinear);
    addFloat(amp_control::kPush6, "Push 6", "m_fPush6", &m_fPush6, -5, 5, -1, "", kLinear);
    addFloat(amp_control::kPush7, "Push 7", "m_fPush7", &m_fPush7, -5, 5, -1, "", kLinear);
    addFloat(amp_control::kPush8, "Push 8", "m_fPush8", &m_fPush8, -5, 5, -1, "", kLinear);
    addInt(amp_control::kTubes, "Tubes", "m_nTubes", &m_nTubes, 2, 3, 2);
    addFloat(amp_control::kFilterGain, "Filter Gain", "m_fFiltGain", &m_fFiltGain, 0, 2, 1, "", kLinear);
    addFloat(amp_control::kLPFsCutoff, "LPFs Cutoff", "m_fLPFsCut", &m_fLPFsCut, 0, 1, 0.6f, "", kLinear);
    addFloat(amp_control::kVolume, "Volume", "m_fVolume", &m_fVolume, 0.05f, 1, 0.2f, "", kVoltOctave);
    addFloat(amp_control::kTSFreq, "TS Freq", "m_fTSFreq", &m_fTSFreq, 80, 3500, 420, "Hz", kVoltOctave);
    addFloat(amp_control::kQ, "Q", "m_fQ", &m_fQ, 0.05f, 1, 0.4f, "", kLinear);
    addFloat(amp_control::kTilt, "Tilt", "m_fTilt", &m_fTilt, -0.75f, 1, 0.2f, "", kLinear);
    addFloat(amp_control::kMHPFreq, "MHP Freq", "m_fMHPFreq", &m_fMHPFreq, 50, 350, 115, "Hz", kLinear);
    addFloat(amp_control::kMHPQ, "MHP Q", "m_fMHPQ", &m_fMHPQ, 0.05f, 1, 0.25f, "", kLinear);
    addEnum(amp_control::kByPassLPF45, "ByPassLPF45", "m_eByPass45", &m_eByPass45, "OFF,ON", 0);
    addFloat(amp_control::kPreCutoff, "Pre Cutoff", "m_fPreCutoff", &m_fPreCutoff, 0, 1, 0.45f, "", kLinear);
    addInt(amp_control::kLeftCab, "Left Cab", "m_nLeftCab", &m_nLeftCab, 0, 7, 1);
    addInt(amp_control::kRightCab, "Right Cab", "m_nRightCab", &m_nRightCab, 0, 7, 1);
    addFloat(amp_control::kBass, "Bass", "m_fBass", &m_fBass, 0.01f, 1, 0.5f, "", kLinear);
    addFloat(amp_control::kTreble, "Treble", "m_fTreble", &m_fTreble, 0.01f, 1, 0.5f, "", kLinear);
    addFloat(amp_control::kTrim, "Trim", "m_fTrim", &m_fTrim, 0.25f, 4, 1, "", kVoltOctave);
    // Items 0..7 pass straight through cabinetIndex; items 8..11 go through cabinetBankIndex
    // together with the microphone settings.
    addEnum(amp_control::kCab, "Cab", "m_nCab", &m_nCab,
            "Cab1,Cab2,Cab3,Cab4,Cab5,Cab6,Cab7,Cab8,A1x12,C1x10,O1x10,S1x8", 0);
    // The display names differ from the bound members: Width drives m_fVolLR, Vol Lo drives
    // m_fVolFB and Vol Hi drives m_fVolCF. setCabinetGains passes them in the order FB, LR, CF.
    addFloat(amp_control::kWidth, "Width", "m_fVolLR", &m_fVolLR, 0, 1, 1, "", kLinear);
    addFloat(amp_control::kVolLo, "Vol Lo", "m_fVolFB", &m_fVolFB, 0, 1, 1, "", kLinear);
    addFloat(amp_control::kVolHi, "Vol Hi", "m_fVolCF", &m_fVolCF, 0, 1, 1, "", kLinear);
    addInt(amp_control::kFMVBass, "FMV Bass", "m_nBass", &m_nBass, 0, 10, 5);
    addInt(amp_control::kFMVTreble, "FMV Treble", "m_nTreble", &m_nTreble, 0, 10, 5);
    addInt(amp_control::kFMVMids, "FMV Mids", "m_nMids", &m_nMids, 0, 10, 5);
    addFloat(amp_control::kMids, "Mids", "m_fMids", &m_fMids, 0.01f, 1, 0.5f, "", kLinear);
    addFloat(amp_control::kSlopeShift, "SlopeShift", "m_fSlopeShift", &m_fSlopeShift, 0.25f, 4, 1, "",
             kVoltOctave);
    addFloat(amp_control::kCabVolL, "Cab Vol L", "m_fCabVolL", &m_fCabVolL, 0, 3, 1, "", kLinear);
    addFloat(amp_control::kCabVolR, "Cab Vol R", "m_fCabVolR", &m_fCabVolR, 0, 3, 1, "", kLinear);
    // Fifteen items give a range of 0..14. The stored index is cast to int as the model number in
    // designToneStacks.
    addEnum(amp_control::kTSModel, "TSModel", "m_fTSModel", &m_fTSModel,
            "Classic_M,Classic_F,Classic_J,Classic_V,Classic_B,M_JTM45,M_1962,Voigt_2012,Voigt_1940,"
            "F_BandMaster,Big_M,HiFi_Flat,HiFi_Scoop,HiFi_Hump,HiFi_Symmetric",
            0);
    addEnum(amp_control::kGuitarType, "GuitarType", "m_fGuitarType", &m_fGuitarType, "GUITAR,BASS", 0);
    addEnum(amp_control::kCabSw, "Cab Sw", "m_eCabSw", &m_eCabSw, "OFF,ON", 0);
    addFloat(amp_control::kOverDrive, "OverDrive", "m_fOverdrive", &m_fOverdrive, 1, 2, 1, "", kLinear);
    addEnum(amp_control::kStereoMono, "StereoMono", "m_fStereoMono", &m_fStereoMono, "Stereo,Mono", 0);
    addEnum(amp_control::kLeftRight, "LeftRight", "m_fLeftRight", &m_fLeftRight, "Left,Right", 0);
    addEnum(amp_control::kTSM2, "TSM2", "m_eTSM2", &m_eTSM2, "M,F,J,V", 0);
    addEnum(amp_control::kGSModel, "GSModel", "m_fGSModel", &m_fGSModel,
            "MG_Bright,MG_Normal,HG_Bright,HG_Normal,UHG_Bright,UHG_Normal,LG", 0);
    addEnum(amp_control::kMicrophone, "Microphone", "m_uMicrophone", &m_uMicrophone,
            "AKGP420,SM57,SM58,R122MKII", 0);
    addEnum(amp_control::kMicDistance, "MicDistance", "m_uMicDistance", &m_uMicDistance, "Dist0,Dist1,Dist2",
            0);
    addEnum(amp_control::kMicPosition, "MicPosition", "m_uMicPosition", &m_uMicPosition, "Axis,OffL,OffR", 0);
    addEnum(amp_control::kVintModSw, "VintMod Sw", "m_uVintMod", &m_uVintMod, "OFF,ON", 0);
    // configure and controlChanged take the square root of this value, so the compensation ranges
    // from about 0.707 at 0.5 to about 1.414 at 2.
    addFloat(amp_control::kPAPush, "PA Push", "m_fPAPush", &m_fPAPush, 0.5f, 2, 1, "", kLinear);
    addEnum(amp_control::kMicEnvironment, "MicEnvironment", "m_uMicEnvironment", &m_uMicEnvironment,
            "Stand,GRF", 0);
    addEnum(amp_control::kSession, "Session", "m_uSession", &m_uSession, "Session1,Session2", 0);

    // Meters come after all 51 user controls, so they take positions 51..54.
    addMeter(amp_control::kMeterInL, "InL", "m_fMeterValueINL", &m_fMeterValueINL);
    addMeter(amp_control::kMeterOutL, "OutL", "m_fMeterValueOUTL", &m_fMeterValueOUTL);
    addMeter(amp_control::kMeterInR, "InR", "m_fMeterValueINR", &m_fMeterValueINR);
    addMeter(amp_control::kMeterOutR, "OutR", "m_fMeterValueOUTR", &m_fMeterValueOUTR);

    // Must come after every append, because it walks the list until at() returns null.
    fillFactoryPresets();

    // Base settings.
    buttonNames = {"B1", "B2", "B3"};
    hasEditor = true;
    editorIntegers[0] = kEditorIntegerFirst;
    editorIntegers[1] = kEditorIntegerSecond;
    editorIntegers[2] = doziza_effect::kKnobLinear;
    tailMilliseconds = 500;
    // The vector axes are not appended to the list. They take the two exchange slots right after
    // the last record, 55 and 56.
    vectorX.controlId = amp_control::kVectorX;
    vectorY.controlId = amp_control::kVectorY;
    vectorX.vectorOrientation = vectorY.vectorOrientation = true;
    vectorX.smoothEnabled = vectorY.smoothEnabled = false;
    vectorX.exchangeIndex = position;
    vectorY.exchangeIndex = position + 1;
    // The trailing () zero-fills each program's kVectorProgramSize doubles.
    for (auto& program : presetVectorPrograms)
        program.reset(new double[kVectorProgramSize]());

    finishControls();
    return true;
}

} // namespace doziza_amp
