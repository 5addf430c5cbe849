// The audio processor interface, its set-up and per-block data records, speaker arrangements.
#pragma once

#include "vst3/IComponent.h"
#include "vst3/IEventList.h"
#include "vst3/IParameterChanges.h"
#include "vst3/ProcessContext.h"

namespace vst3 {

namespace SpeakerArr {
// Speaker bits are ORed into a SpeakerArrangement, one bit per speaker; kStereo is 1 | 2 = 3, and
// kEmpty (0) is a bus with no channels.
constexpr Speaker kSpeakerL = 1 << 0;
constexpr Speaker kSpeakerR = 1 << 1;
constexpr Speaker kSpeakerM = 1 << 19;
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = kSpeakerM;
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
} // namespace SpeakerArr

enum ProcessModes { kRealtime = 0, kPrefetch, kOffline };
enum SymbolicSampleSizes { kSample32 = 0, kSample64 };
// These are values getTailSamples can return: kNoTail (0) means no tail after input stops, and
// kInfiniteTail (0xFFFFFFFF) means a tail that never ends.
constexpr uint32 kNoTail = 0;
constexpr uint32 kInfiniteTail = kMaxInt32u;

// The three int32 fields fill bytes 0–11, then 4 bytes of padding put the double at offset 16,
// which gives the 24 bytes the asserts below check.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    double sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24, "ProcessSetup layout");
static_assert(offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup layout");

// numChannels is at 0, 4 padding bytes follow, silenceFlags is at 8 and the pointer union at 16.
// Which union member is read follows symbolicSampleSize (kSample32 or kSample64). The size assert
// holds only with 8-byte pointers.
struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24, "AudioBusBuffers layout");
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16, "AudioBusBuffers layout");

// The five int32 fields take 20 bytes, padding brings inputs to 24, and seven 8-byte pointers end
// at 80. inputs and outputs point to numInputs and numOutputs AudioBusBuffers records.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80, "ProcessData layout");
static_assert(offsetof(ProcessData, inputs) == 24, "ProcessData layout");
static_assert(offsetof(ProcessData, processContext) == 72, "ProcessData layout");

class IAudioProcessor : public FUnknown {
  public:
    virtual tresult VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult VST3_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 VST3_API getLatencySamples() = 0;
    virtual tresult VST3_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult VST3_API setProcessing(TBool state) = 0;
    virtual tresult VST3_API process(ProcessData& data) = 0;
    virtual uint32 VST3_API getTailSamples() = 0;
    VST3_IID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// getProcessContextRequirements returns an OR of these Flags, e.g. kNeedTempo | kNeedTimeSignature
// = 64 | 128 = 192.
class IProcessContextRequirements : public FUnknown {
  public:
    enum Flags {
        kNeedSystemTime = 1 << 0,
        kNeedContinousTimeSamples = 1 << 1,
        kNeedProjectTimeMusic = 1 << 2,
        kNeedBarPositionMusic = 1 << 3,
        kNeedCycleMusic = 1 << 4,
        kNeedSamplesToNextClock = 1 << 5,
        kNeedTempo = 1 << 6,
        kNeedTimeSignature = 1 << 7,
        kNeedChord = 1 << 8,
        kNeedFrameRate = 1 << 9,
        kNeedTransportState = 1 << 10
    };
    virtual uint32 VST3_API getProcessContextRequirements() = 0;
    VST3_IID(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

} // namespace vst3
