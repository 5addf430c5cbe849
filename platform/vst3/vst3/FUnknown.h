// The root interface: query and reference counting (COM-compatible vtable layout).
#pragma once

#include "vst3/Types.h"

namespace vst3 {

class FUnknown {
  public:
    virtual tresult VST3_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 VST3_API addRef() = 0;
    virtual uint32 VST3_API release() = 0;
    VST3_IID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

} // namespace vst3
