// Byte stream handed in by the host for state reading and writing.
#pragma once

#include "vst3/FUnknown.h"

namespace vst3 {

class IBStream : public FUnknown {
  public:
    enum IStreamSeekMode { kIBSeekSet = 0, kIBSeekCur, kIBSeekEnd };
    virtual tresult VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult VST3_API seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult VST3_API tell(int64* pos) = 0;
    VST3_IID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

} // namespace vst3
