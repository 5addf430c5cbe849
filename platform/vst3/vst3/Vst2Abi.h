// The VST2 effect record and the dispatcher opcodes the wrapper answers (64-bit layout).
// Logic-free declarations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Forward declaration so the callback and procedure types below can take the record they belong to
// as their first argument.
struct AEffect;
using audioMasterCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, float opt);
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                           void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          int32_t sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, int32_t index);

constexpr int32_t kEffectMagic = 0x56737450; // 'VstP'

// Field order and types must match the host's binary layout exactly; on 64-bit builds pointers and
// intptr_t take 8 bytes with 8-byte alignment, which inserts 4 bytes of padding after magic and
// after flags.
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // deprecated accumulating process
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};
// Checked only where pointers are 8 bytes. Worked offsets: magic 0, dispatcher 8, process 16 to
// getParameter 32, the counts and flags 40 to 56, padding to 64, resvd1 64, resvd2 72,
// initialDelay 80, object 96, user 104, uniqueID 112, version 116, processReplacing 120,
// processDoubleReplacing 128, and future from 136 plus 56 gives 192.
static_assert(sizeof(void*) != 8 || sizeof(AEffect) == 192, "AEffect layout");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(sizeof(void*) != 8 || offsetof(AEffect, processReplacing) == 120, "AEffect layout");

// Bit masks combined into AEffect::flags; effFlagsCanDoubleReplacing is 1 << 12, that is 4096.
enum EffectFlags {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12
};

// The editor's rectangle answered to effEditGetRect (through a pointer to a pointer to it).
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
// Four int16 fields with no padding give 8 bytes.
static_assert(sizeof(ERect) == 8, "ERect layout");

// The numbers are not contiguous; each must equal the value the host passes as the dispatcher's
// opcode argument, so none may be renumbered.
enum EffectOpcodes {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effIdle = 53, // the old host idle call, still made by some hosts
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetProcessPrecision = 77
};

// Opcodes for calls in the other direction, made through the audioMasterCallback the host
// supplies.
enum AudioMasterOpcodes {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterIdle = 3,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15, // index: width, value: height of the editor in pixels
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44
};

enum PlugCategories { kPlugCategUnknown = 0, kPlugCategEffect = 1 };
// Length limits for text buffers exchanged with the host; whatever writes into such a buffer must
// stay within these sizes.
enum {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxEffectNameLen = 32,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64
};
enum { kVstProcessPrecision32 = 0, kVstProcessPrecision64 = 1 };

} // namespace vst2
