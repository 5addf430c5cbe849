#pragma once
#include <cstdint>

namespace doziza_effect {

// Plain records passed between the host binding and the effect base.

// The effect's copy of the host's timing.
struct HostInfo {
    uint64_t samplePosition = 0; // song position in samples, advanced by one per frame
    double secondsPosition = 0;  // samplePosition / sampleRate
    double tempo = 0;            // beats per minute
    float timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
};

// One slot of a whole-set parameter exchange. Entry i < controlCount belongs to list position i;
// entries controlCount and controlCount + 1 carry the vector pad's X and Y positions.
struct ExchangeEntry {
    int32_t index = 0;              // list position
    int32_t controlId = 0;          // the control's own number
    float value = 0;                // 0..1 control value (kind 0) or meter value (kind 1)
    float vectorValue = 0;          // vector entries only: axis position -1..1
    bool changed = false;           // the entry carries news
    bool vectorOrientation = false; // X entry only
    uint8_t reserved[38] = {};
};
static_assert(sizeof(ExchangeEntry) == 56, "an exchange entry is 56 bytes");

// Argument of hostMessage. Fields a kind does not use are zero.
struct HostMessage {
    ExchangeEntry* entries = nullptr;    // kind 0: the exchange to apply
    ExchangeEntry* meterTable = nullptr; // kind 1, out: the effect's exchange table
    HostInfo* hostInfo = nullptr;        // kinds 0 and 2
    void* midiEvents = nullptr;          // kind 5: the binding's MIDI event list object
    int32_t entryCount = 0;              // kind 0 and 1: must be controlCount + 2; -1 for kind 2
    bool applyImmediately = false;       // kind 0
};

// Argument of processSideInput: the auxiliary (side-chain) input.
struct SideInput {
    int32_t version = 1;          // always 1
    const float* frame = nullptr; // per-frame mode: two samples of the current frame
    float** buffers = nullptr;    // whole-block mode: the side-chain channel buffers
    uint32_t channelCount = 0;    // channels of the side-chain bus
    bool valid = false;
};

// One node of a dependent-change list built by collectDependents; freed by releaseDependents.
struct DependentChange {
    int32_t controlId = 0;
    float value = 0; // plain value in the control's range
    DependentChange* next = nullptr;
};

} // namespace doziza_effect
