// The editor's published layout, written out by hand from the editor's design (not read from the
// layout): every leaf view in file order with its window rectangle, and the control tags. The
// layout tests and the editor tests both check against this one table.
#pragma once

#include <cstdint>
#include <cstring>

namespace layout_table {

// One row per leaf view. The tests match a view to its row by position in kViews, and each field
// is compared as a string or integer. Empty strings mark fields that do not apply to the view's
// class.
struct ExpectedView {
    // The view class name as the editor names it, for example "CTextLabel" or "CAnimKnob".
    const char* cls;
    // Left, top, width and height in pixels, in window coordinates for grouped and ungrouped views
    // alike.
    int x, y, w, h;
    const char* group;  // "" when placed directly in the main container
    // A tag is compared by name. A label's title can differ from the tag of the control beside it:
    // the "Spkr Width" label sits by the knob tagged "Width".
    const char* tag;    // "" for views without a control tag
    // Meters, sliders and option menus leave this empty.
    const char* detail; // knob/toggle bitmap, or label title
    // Only label rows fill this, with kB or kW.
    const char* colour; // label font colour, "" otherwise
};

// The two colour names labels use. Rows refer to these constants so that the strings are written
// once.
inline const char* const kB = "~ BlackCColor";
inline const char* const kW = "~ WhiteCColor";

// Every leaf view in file order, window coordinates.
inline const ExpectedView kViews[] = {
    {"CTextLabel", 460, 80, 75, 15, "Razu KnobGroup 0", "", "Bass", kB},
    {"CAnimKnob", 476, 97, 42, 42, "Razu KnobGroup 0", "Bass", "chickenhead2", ""},
    {"CTextLabel", 270, 80, 75, 15, "Razu KnobGroup 1", "", "Treble", kB},
    {"CAnimKnob", 286, 97, 42, 42, "Razu KnobGroup 1", "Treble", "chickenhead2", ""},
    {"CTextLabel", 645, 80, 75, 15, "Razu KnobGroup 2", "", "Volume", kB},
    {"CAnimKnob", 661, 97, 42, 42, "Razu KnobGroup 2", "Volume", "blackplastic", ""},
    {"CVuMeter", 57, 65, 17, 85, "Razu MeterGroup 1", "InL", "", ""},
    {"CTextLabel", 50, 151, 31, 14, "Razu MeterGroup 1", "", "InL", kB},
    {"CVuMeter", 739, 65, 17, 85, "Razu MeterGroup 2", "OutL", "", ""},
    {"CTextLabel", 734, 151, 31, 14, "Razu MeterGroup 2", "", "OutL", kB},
    {"CVuMeter", 102, 65, 17, 85, "Razu MeterGroup 0", "InR", "", ""},
    {"CTextLabel", 95, 151, 31, 14, "Razu MeterGroup 0", "", "InR", kB},
    {"CVuMeter", 782, 65, 17, 85, "Razu MeterGroup 3", "OutR", "", ""},
    {"CTextLabel", 775, 151, 31, 14, "Razu MeterGroup 3", "", "OutR", kB},
    {"CTextLabel", 545, 180, 75, 15, "Razu KnobGroup 4", "", "Cab Vol L", kW},
    {"CAnimKnob", 561, 197, 42, 42, "Razu KnobGroup 4", "Cab Vol L", "chickenhead3", ""},
    {"CTextLabel", 630, 180, 75, 15, "Razu KnobGroup 5", "", "Cab Vol R", kW},
    {"CAnimKnob", 645, 195, 42, 42, "Razu KnobGroup 5", "Cab Vol R", "chickenhead3", ""},
    {"CTextLabel", 460, 180, 75, 15, "Razu KnobGroup 6", "", "Spkr Width", kW},
    {"CAnimKnob", 476, 197, 42, 42, "Razu KnobGroup 6", "Width", "chickenhead3", ""},
    {"CTextLabel", 455, 275, 100, 16, "", "", "Doziza V0.0.3.0", kB},
    {"CTextLabel", 365, 80, 75, 15, "Razu KnobGroup 7", "", "Mids", kB},
    {"CAnimKnob", 381, 97, 42, 42, "Razu KnobGroup 7", "Mids", "chickenhead2", ""},
    {"CTextLabel", 150, 80, 75, 15, "Razu KnobGroup 8", "", "Gain", kB},
    {"CAnimKnob", 166, 97, 42, 42, "Razu KnobGroup 8", "Gain", "chickenhead2", ""},
    {"CTextLabel", 210, 143, 75, 15, "Razu SliderGroup 0", "", "SlopeShift", kB},
    {"CSlider", 243, 94, 12, 43, "Razu SliderGroup 0", "SlopeShift", "", ""},
    {"CTextLabel", 530, 80, 100, 16, "", "", "Guitar", kB},
    {"COnOffButton", 559, 98, 42, 42, "Razu 2-StateSwitchGroup 0", "GuitarType", "medtoggleswitch", ""},
    {"CTextLabel", 553, 140, 56, 16, "Razu 2-StateSwitchGroup 0", "", "Bass", kB},
    {"CTextLabel", 575, 125, 74, 15, "Razu 2-StateSwitchGroup 0", "", "", kB},
    {"CTextLabel", 720, 235, 100, 16, "", "", "Off", kW},
    {"CTextLabel", 720, 175, 100, 16, "", "", "On", kW},
    {"CTextLabel", 595, 270, 143, 22, "", "", "Zuvuveruded", kB},
    {"COnOffButton", 750, 190, 42, 42, "Razu 2-StateSwitchGroup 1", "Cab Sw", "medtoggleswitch", ""},
    {"CTextLabel", 735, 220, 74, 24, "Razu 2-StateSwitchGroup 1", "", "CabSw", kW},
    {"CTextLabel", 50, 155, 75, 15, "Razu SliderGroup 3", "", "Trim", kB},
    {"CSlider", 80, 100, 12, 43, "Razu SliderGroup 3", "Trim", "", ""},
    {"CTextLabel", 50, 180, 75, 15, "Razu KnobGroup 3", "", "OverDrive", kW},
    {"CAnimKnob", 66, 197, 42, 42, "Razu KnobGroup 3", "OverDrive", "fxknob", ""},
    {"COnOffButton", 40, 235, 44, 36, "Razu 2-StateSwitchGroup 2", "StereoMono", "medtoggleswitch", ""},
    {"CTextLabel", 25, 277, 74, 8, "Razu 2-StateSwitchGroup 2", "", "", kB},
    {"CTextLabel", 70, 240, 27, 16, "Razu 2-StateSwitchGroup 2", "", "S", kW},
    {"CTextLabel", 75, 260, 17, 16, "Razu 2-StateSwitchGroup 2", "", "M", kW},
    {"COnOffButton", 88, 233, 48, 42, "Razu 2-StateSwitchGroup 3", "LeftRight", "medtoggleswitch", ""},
    {"CTextLabel", 85, 260, 15, 15, "Razu 2-StateSwitchGroup 3", "", "", kB},
    {"CTextLabel", 50, 275, 87, 16, "", "", "Mode/Source", kW},
    {"CTextLabel", 120, 240, 22, 16, "", "", "L", kW},
    {"CTextLabel", 120, 260, 24, 16, "", "", "R", kW},
    {"COptionMenu", 285, 170, 64, 20, "", "Cab", "", ""},
    {"CTextLabel", 265, 150, 100, 16, "", "", "Cab Model", kW},
    {"COptionMenu", 170, 193, 79, 20, "", "TSModel", "", ""},
    {"CTextLabel", 160, 175, 100, 16, "", "", "Tonestack Model", kW},
    {"COptionMenu", 170, 232, 79, 20, "", "Quality", "", ""},
    {"CTextLabel", 160, 214, 100, 16, "", "", "Quality", kW},
    {"COptionMenu", 170, 271, 79, 20, "", "Latency", "", ""},
    {"CTextLabel", 160, 253, 100, 16, "", "", "Latency", kW},
    {"COptionMenu", 285, 190, 64, 20, "", "Microphone", "", ""},
    {"COptionMenu", 285, 210, 64, 20, "", "MicDistance", "", ""},
    {"COptionMenu", 285, 230, 64, 20, "", "MicPosition", "", ""},
    {"COnOffButton", 394, 188, 42, 42, "Razu 2-StateSwitchGroup 4", "VintMod Sw", "medtoggleswitch", ""},
    {"CTextLabel", 380, 225, 74, 15, "Razu 2-StateSwitchGroup 4", "", "TS Placement", kW},
    {"CTextLabel", 365, 170, 100, 16, "", "", "Vintage", kW},
    {"CTextLabel", 365, 240, 100, 16, "", "", "Modern", kW},
    {"CTextLabel", 595, 125, 75, 15, "Razu KnobGroup 9", "", "PA Push", kB},
    {"CAnimKnob", 611, 142, 42, 42, "Razu KnobGroup 9", "PA Push", "chickenhead3", ""},
    {"COptionMenu", 155, 145, 63, 20, "", "GSModel", "", ""},
    {"COptionMenu", 285, 250, 64, 20, "", "MicEnvironment", "", ""},
    {"COptionMenu", 285, 270, 64, 20, "", "Session", "", ""},
};

// A control tag's number is its index here. Reordering or inserting a name renumbers every name
// after it. For example, "Gain" is 0, "Bass" 22, "Cab Sw" 38 and the meter tags "InL", "OutL",
// "InR", "OutR" are 51 to 54. The size 55 is written out, so the brace list must hold exactly 55
// names, or the missing entries are null.
inline const char* const kTagNames[55] = {
    "Gain",        "Push 1",      "Push 2",     "Push 3",      "Push 4",
    "Push 5",      "Push 6",      "Push 7",     "Push 8",      "Tubes",
    "Filter Gain", "LPFs Cutoff", "Volume",     "TS Freq",     "Q",
    "Tilt",        "MHP Freq",    "MHP Q",      "ByPassLPF45", "Pre Cutoff",
    "Left Cab",    "Right Cab",   "Bass",       "Treble",      "Trim",
    "Cab",         "Width",       "Vol Lo",     "Vol Hi",      "FMV Bass",
    "FMV Treble",  "FMV Mids",    "Mids",       "SlopeShift",  "Cab Vol L",
    "Cab Vol R",   "TSModel",     "GuitarType", "Cab Sw",      "OverDrive",
    "StereoMono",  "LeftRight",   "TSM2",       "GSModel",     "Microphone",
    "MicDistance", "MicPosition", "VintMod Sw", "PA Push",     "MicEnvironment",
    "Session",     "InL",         "OutL",       "InR",         "OutR"};

// Derived from the array, so adding or removing a row changes it with no other edit.
inline constexpr size_t kViewCount = sizeof(kViews) / sizeof(kViews[0]);

// The control tag's number: its position in kTagNames, or -1.
inline int32_t tagNumber(const char* name) {
    // This is a linear search with exact, case-sensitive strcmp matching. The loop bound repeats
    // the array size 55 and must change with it.
    for (int32_t i = 0; i < 55; ++i)
        if (std::strcmp(kTagNames[i], name) == 0)
            return i;
    // A name absent from the table gives -1. That covers a label's title such as "Spkr Width", and
    // an empty tag, since no name in kTagNames is empty.
    return -1;
}

} // namespace layout_table
