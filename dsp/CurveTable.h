#pragma once
#include <cstdint>

namespace doziza_dsp {

// A read-only table of doubles: element count and pointer to the first element.
// Shared by the shaper curves of the amp and the response slots of the cabinet filter;
// the owner of a CurveTable never writes through `data`.
struct CurveTable {
    int32_t count = 0;
    const double* data = nullptr;
};

} // namespace doziza_dsp
