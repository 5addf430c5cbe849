// Per-block parameter changes: one queue of (offset, value) points per changed parameter.
#pragma once

#include "vst3/IComponent.h"

namespace vst3 {

// There is one queue per parameter. Points are (sampleOffset, value) pairs read by index from 0 to
// getPointCount minus one, and addPoint reports the new point's index through index.
class IParamValueQueue : public FUnknown {
  public:
    virtual ParamID VST3_API getParameterId() = 0;
    virtual int32 VST3_API getPointCount() = 0;
    virtual tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
    VST3_IID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// addParameterData returns the queue for id and reports its position through index, which can
// later be passed to getParameterData.
class IParameterChanges : public FUnknown {
  public:
    virtual int32 VST3_API getParameterCount() = 0;
    virtual IParamValueQueue* VST3_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) = 0;
    VST3_IID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

} // namespace vst3
