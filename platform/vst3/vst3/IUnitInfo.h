// Units and program lists: the plug-in's IUnitInfo and the host's IUnitHandler.
#pragma once

#include "vst3/IComponent.h"

namespace vst3 {

// Unit 0 is the root, and its parentUnitId is kNoParentUnitId (-1). A unit without programs has
// programListId kNoProgramListId (-1).
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

// id and parentUnitId sit at 0 and 4, the 256-byte name runs to 264, and programListId at 264
// makes 268 bytes.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268, "UnitInfo layout");

// id is at 0, name runs from 4 to 260 and programCount is at 260, giving 264 bytes. The
// programIndex arguments below run from 0 to programCount minus one.
struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264, "ProgramListInfo layout");

// This is the host's side: the plug-in reports a changed unit selection or a changed program in a
// list.
class IUnitHandler : public FUnknown {
  public:
    virtual tresult VST3_API notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult VST3_API notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
    VST3_IID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
};

class IUnitInfo : public FUnknown {
  public:
    virtual int32 VST3_API getUnitCount() = 0;
    virtual tresult VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VST3_API getProgramListCount() = 0;
    virtual tresult VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult VST3_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) = 0;
    virtual tresult VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;
    virtual UnitID VST3_API getSelectedUnit() = 0;
    virtual tresult VST3_API selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;
    // listOrUnitId takes either a ProgramListID or a UnitID in the same int32, since both are
    // int32 aliases.
    virtual tresult VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
    VST3_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

} // namespace vst3
