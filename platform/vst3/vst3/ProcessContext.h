// Transport and timing information the host passes with each block.
#pragma once

#include "vst3/Types.h"

namespace vst3 {

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

// Two uint8 fields and an int16 make 4 bytes with no padding.
struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

// state at 0 and 4 padding bytes put sampleRate at 8. Eight 8-byte fields run to 80,
// timeSigNumerator and timeSigDenominator take 80–87, chord sits at 88, smpteOffsetSubframes at
// 92, frameRate at 96 and samplesToNextClock at 104, and trailing padding rounds 108 up to 112.
struct ProcessContext {
    // state mixes transport bits with Valid bits that tell which fields hold data, e.g. tempo is
    // meaningful only when state & kTempoValid (1024) is set.
    enum StatesAndFlags {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18
    };
    uint32 state;
    double sampleRate;
    int64 projectTimeSamples;
    int64 systemTime;
    int64 continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    int32 samplesToNextClock;
};
static_assert(sizeof(FrameRate) == 8, "FrameRate layout");
static_assert(sizeof(Chord) == 4, "Chord layout");
static_assert(sizeof(ProcessContext) == 112, "ProcessContext layout");
static_assert(offsetof(ProcessContext, projectTimeSamples) == 16, "ProcessContext layout");
static_assert(offsetof(ProcessContext, tempo) == 72, "ProcessContext layout");
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80, "ProcessContext layout");
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104, "ProcessContext layout");

} // namespace vst3
