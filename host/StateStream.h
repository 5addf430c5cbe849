// The component state stream: version (uint64), one item per control in list order by data
// type (int32, float32, float64, uint32; meters nothing), bypass (16 bits), vector X and Y
// (float32, when version >= 1). Little-endian, no padding: 222 bytes for the amp.
#pragma once

#include "host/ControlSnapshot.h"
#include "vst3/IBStream.h"

#include <vector>

namespace doziza_effect {
class CPlugIn;
}

namespace Vidi2DIZ3 {

// Values of one state stream, read completely and checked before anything is applied.
struct StateValues {
    std::vector<float> controls;  // plain values, per position (meters: 0)
    std::vector<uint8_t> present; // 1 for positions the stream carries
    bool bypass = false;
    bool hasVector = false;
    float vectorX = 0, vectorY = 0;
};

// Reads a whole stream for 'effect's control list. Values are clamped into each control's
// range, non-finite ones replaced by 'defaults' (plain, per position) and the vector axes
// kept in -1..1 (non-finite: 0). False when the stream ends early; 'out' is then unusable.
bool readState(vst3::IBStream* stream, const doziza_effect::CPlugIn& effect,
               const std::vector<float>& defaults, StateValues& out);

// Writes a stream from plain values per position; false when the stream refused bytes.
bool writeState(vst3::IBStream* stream, const doziza_effect::CPlugIn& effect,
                const std::vector<float>& values, bool bypass, float vectorX, float vectorY);

// Fills a snapshot with the values of a checked stream (plain mode).
void toSnapshot(const StateValues& state, ControlSnapshot& out);

} // namespace Vidi2DIZ3
