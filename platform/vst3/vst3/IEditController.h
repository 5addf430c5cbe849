// The edit controller interfaces, parameter info, the host's component handler, MIDI mapping.
#pragma once

#include "vst3/IComponent.h"
#include "vst3/IPlugView.h"

namespace vst3 {

// title, shortTitle and units are each 128 char16 (256 bytes), ending at 772. stepCount sits
// there, and the double lands on 776 with no padding because 776 is a multiple of 8, so the record
// ends at 792.
struct ParameterInfo {
    // These bit values are ORed into the int32 flags field, e.g. kCanAutomate | kIsBypass = 1 +
    // 65536 = 65537.
    enum ParameterFlags {
        kNoFlags = 0,
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsHidden = 1 << 4,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16
    };
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};
static_assert(sizeof(ParameterInfo) == 792, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, stepCount) == 772, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776, "ParameterInfo layout");
static_assert(offsetof(ParameterInfo, flags) == 788, "ParameterInfo layout");

// These bits are ORed into the int32 passed to IComponentHandler::restartComponent;
// kParamValuesChanged | kLatencyChanged is 4 | 8 = 12.
enum RestartFlags {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9
};

enum KnobModes { kCircularMode = 0, kRelativCircularMode, kLinearMode };
using KnobMode = int32;

// kAfterTouch (128) and kPitchBend (129) lie past the 0–127 range of MIDI controller numbers, so
// getMidiControllerAssignment can take them in the same CtrlNumber argument.
enum ControllerNumbers {
    kCtrlModWheel = 1,
    kCtrlVolume = 7,
    kCtrlPan = 10,
    kCtrlExpression = 11,
    kCtrlSustainOnOff = 64,
    kCtrlAllNotesOff = 123,
    kAfterTouch = 128,
    kPitchBend = 129
};

// This is the host's side, set on the controller through setComponentHandler. performEdit calls
// for a parameter are bracketed by beginEdit and endEdit with the same id.
class IComponentHandler : public FUnknown {
  public:
    virtual tresult VST3_API beginEdit(ParamID id) = 0;
    virtual tresult VST3_API performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult VST3_API endEdit(ParamID id) = 0;
    virtual tresult VST3_API restartComponent(int32 flags) = 0;
    VST3_IID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
};

// It does not derive from IComponentHandler, so it is reached by querying the handler for this
// iid. startGroupEdit and finishGroupEdit enclose several edits.
class IComponentHandler2 : public FUnknown {
  public:
    virtual tresult VST3_API setDirty(TBool state) = 0;
    virtual tresult VST3_API requestOpenEditor(FIDString name) = 0;
    virtual tresult VST3_API startGroupEdit() = 0;
    virtual tresult VST3_API finishGroupEdit() = 0;
    VST3_IID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
};

// setComponentState receives the stream the component's getState wrote, so the controller can
// match it. Normalized values lie in 0 to 1, and normalizedParamToPlain and plainParamToNormalized
// convert between them and plain values.
class IEditController : public IPluginBase {
  public:
    virtual tresult VST3_API setComponentState(IBStream* state) = 0;
    virtual tresult VST3_API setState(IBStream* state) = 0;
    virtual tresult VST3_API getState(IBStream* state) = 0;
    virtual int32 VST3_API getParameterCount() = 0;
    virtual tresult VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                   String128 string) = 0;
    virtual tresult VST3_API getParamValueByString(ParamID id, TChar* string,
                                                   ParamValue& valueNormalized) = 0;
    virtual ParamValue VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue VST3_API getParamNormalized(ParamID id) = 0;
    virtual tresult VST3_API setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult VST3_API setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* VST3_API createView(FIDString name) = 0;
    VST3_IID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
};

// Like IComponentHandler2, this is a separate interface obtained through queryInterface. openHelp
// and openAboutBox with onlyCheck set ask only whether the action is supported.
class IEditController2 : public FUnknown {
  public:
    virtual tresult VST3_API setKnobMode(KnobMode mode) = 0;
    virtual tresult VST3_API openHelp(TBool onlyCheck) = 0;
    virtual tresult VST3_API openAboutBox(TBool onlyCheck) = 0;
    VST3_IID(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
};

class IMidiMapping : public FUnknown {
  public:
    virtual tresult VST3_API getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                         CtrlNumber midiControllerNumber, ParamID& id) = 0;
    VST3_IID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
};

// View type name hosts pass to createView.
constexpr FIDString kEditorViewType = "editor";

} // namespace vst3
