// A 16-byte class or interface ID built from four 32-bit words in the platform's byte order.
#pragma once

#include "vst3/Types.h"

#include <cstring>

namespace vst3 {

class FUID {
  public:
    FUID() { std::memset(data_, 0, sizeof(data_)); }
    FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        const TUID bytes = VST3_UID_BYTES(l1, l2, l3, l4);
        std::memcpy(data_, bytes, sizeof(data_));
    }
    explicit FUID(const char* tuid) { std::memcpy(data_, tuid, sizeof(data_)); }

    const char* toTUID() const { return data_; }
    void toTUID(TUID out) const { std::memcpy(out, data_, sizeof(data_)); }
    bool operator==(const char* tuid) const { return tuid && uidEqual(data_, tuid); }
    bool operator==(const FUID& other) const { return uidEqual(data_, other.data_); }
    bool operator!=(const FUID& other) const { return !(*this == other); }

  private:
    TUID data_;
};

} // namespace vst3
