// The component interface: buses, activation and the component state.
#pragma once

#include "vst3/IBStream.h"
#include "vst3/IPluginBase.h"

namespace vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using CtrlNumber = int16;

// kNumMediaTypes (2) counts the media types rather than naming one. These enum values travel
// through the int32 aliases above.
enum MediaTypes { kAudio = 0, kEvent, kNumMediaTypes };
enum BusDirections { kInput = 0, kOutput };
enum BusTypes { kMain = 0, kAux };
enum IoModes { kSimple = 0, kAdvanced, kOfflineProcessing };

// There is no padding: three int32 fields fill 0–11, the 128-char16 name takes 256 bytes up to
// 268, then busType at 268 and flags at 272 make 276 bytes. flags holds BusFlags bits.
struct BusInfo {
    enum BusFlags { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
static_assert(sizeof(BusInfo) == 276, "BusInfo layout");
static_assert(offsetof(BusInfo, busType) == 268, "BusInfo layout");

// Three int32 fields with no padding make the 12 bytes asserted below.
struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo layout");

class IComponent : public IPluginBase {
  public:
    virtual tresult VST3_API getControllerClassId(TUID classId) = 0;
    virtual tresult VST3_API setIoMode(IoMode mode) = 0;
    // getBusCount and getBusInfo take MediaType and BusDirection values from the enums above.
    // getBusInfo's index runs from 0 to getBusCount minus one for the same pair.
    virtual int32 VST3_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult VST3_API setActive(TBool state) = 0;
    virtual tresult VST3_API setState(IBStream* state) = 0;
    virtual tresult VST3_API getState(IBStream* state) = 0;
    VST3_IID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
};

} // namespace vst3
