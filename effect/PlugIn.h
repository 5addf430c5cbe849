#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/ControlDesc.h"
#include "effect/EditorMessage.h"
#include "effect/EffectRecords.h"

namespace doziza_effect {

// Result of the vector pad's four-corner mix.
struct VectorMix {
    double a = 0, b = 0, c = 0, d = 0; // corner weights, each 0..1
    double acMix = 0, bdMix = 0;       // axis mixes, 0..1
};

// The editor's knob mode, the third of an effect's editor integers.
enum EditorKnobMode : int32_t {
    kKnobCircular = 0,
    kKnobRelativeCircular = 1,
    kKnobLinear = 2,
    kKnobAsHost = 3, // the host's preference where it is a circular one, else linear
};

// A control an effect offers beyond its control list: a host parameter of its own (unless hostId
// is 0), a field of the state's extension and, for a list, a menu in the editor bound to the
// parameter. A program change leaves its value as it is.
struct ExtensionControl {
    std::string title;                // the host parameter's title
    uint32_t hostId = 0;              // the host parameter's ID; 0: stored in the state only
    char tag[4] = {0, 0, 0, 0};       // the state field's tag
    std::vector<std::string> items;   // a list's items; empty for a continuous value
    float minValue = 0, maxValue = 1; // a continuous value's plain range
    float defaultValue = 0;           // plain value (a list's item index) of a new instance and
                                      // of a state without the field
    std::string units;
    bool blob = false; // the field carries bytes (writeExtensionBlob), not a value

    bool isList() const { return !items.empty(); }
    // The plain value of a normalized one (a list's item index for lists) and back.
    float toPlain(double normalized) const;
    double toNormalized(float plain) const;
};

// Base of every effect: controls bound to member variables, value delivery with the
// controlChanged notification, one-pole control smoothing, the vector pad and host timing.
// The effect knows nothing of the plug-in interface; the host binding drives it through the
// operations below. Overridable operations return a success flag the binding ignores.
class CPlugIn {
  public:
    static constexpr int kPresetSlots = 16;
    static constexpr int kVectorProgramSize = 56;
    static constexpr int kNoteCount = 127;

    CPlugIn();
    virtual ~CPlugIn();
    CPlugIn(const CPlugIn&) = delete;
    CPlugIn& operator=(const CPlugIn&) = delete;

    // [audio thread] Set by a caller that holds a FloatModeGuard around a run of processFrame()
    // calls and changes no floating-point mode in between: processFrame() then leaves its own
    // per-frame guard disengaged.
    bool floatModeHeld = false;

    // --- overridable operations ---
    // [controller thread] Initialises the smoothers for sampleRate (written just before).
    virtual bool prepareStream();
    // [audio thread] One sample frame: inFrame[inChannels] -> outFrame[outChannels].
    virtual bool processFrame(const float* inFrame, float* outFrame, uint32_t inChannels,
                              uint32_t outChannels);
    // [audio thread] A run of frames between two deliveries, planar: in[c][i] -> out[c][i] for
    // c < channels (1 or 2, in and out alike) and i < frames. The base hands processFrame() one
    // frame after the other; an effect may work through the run in stretches, as long as every
    // output sample and every state it leaves is what those frames would give.
    virtual bool processRun(const float* const* in, float* const* out, uint32_t channels, uint32_t frames);
    // [audio thread | controller thread, inactive] A control's value changed (after delivery or smoothing).
    virtual bool controlChanged(int32_t controlId);
    // [audio thread | controller thread, inactive] Assignable button `button` (0..2) was pressed.
    // The base does nothing.
    virtual bool buttonPressed(int32_t button);
    // [controller thread] Once, right after construction.
    virtual bool afterCreate();
    // [audio thread] The vector pad's mix changed.
    virtual bool vectorChanged(float a, float b, float c, float d, float acMix, float bdMix);
    // [audio thread] Interleaved block processing (not used by the host binding).
    virtual bool processFlat(const float* in, float* out, uint32_t inChannels, uint32_t outChannels,
                             uint32_t sampleCount);
    // [audio thread] Whole-block processing, used when processesBuffers is set.
    virtual bool processBuffers(float** inputs, float** outputs, uint32_t channels, uint32_t frames);
    // [audio thread | controller thread, inactive] The delay, in samples, by which processing
    // with the settings the effect runs now holds its output behind its input; the host binding
    // reports it. The base has none.
    virtual int32_t chainLatency() const;
    // [audio thread | controller thread, inactive] Forgets all audio taken in so far (filter
    // histories, pending output), so that the next frame starts as from silence; the settings
    // stay. Never allocates. The base holds no audio.
    virtual void resetState() {}
    // [audio thread] Whether the effect, run on `channels` channels, holds no audio at all: exact
    // silence in then gives exact silence out and moves nothing but where its blocks stand, so
    // the binding may let it sleep through silent blocks with skipSilence(). The base cannot
    // tell: false.
    virtual bool quiescent(uint32_t channels) const {
        (void)channels;
        return false;
    }
    // [audio thread] After quiescent(): leaves the effect where `frames` frames of exact silence
    // on `channels` channels would, without computing them (its outputs would all be zero).
    // False when it cannot (something moves: a control glides, a switch fades), and nothing
    // was done; the caller then processes the frames.
    virtual bool skipSilence(uint32_t frames, uint32_t channels) {
        (void)frames;
        (void)channels;
        return false;
    }
    // The controls the effect offers beyond its control list (see ExtensionControl), in the
    // order the binding registers them. The base offers none. [any thread]
    virtual const std::vector<ExtensionControl>& extensionControls() const;
    // [any thread] Asks for a plain value (a list's item index) of entry `index`; the audio
    // thread takes it up at its next frame. The base ignores it.
    virtual void setExtensionValue(size_t index, float plain);
    // [any thread] The value asked for last (the entry's default before any request).
    virtual float extensionValue(size_t index) const;
    // [controller thread] The bytes of a blob entry for the state; false when there are none to
    // store (no field is written).
    virtual bool writeExtensionBlob(size_t index, std::vector<uint8_t>& out) const;
    // [controller thread] Takes a blob entry's bytes read from a state; false when they are
    // refused, which leaves everything as it was. A state whose fields end cleanly without the
    // entry's field hands it no bytes (size 0): the entry's default.
    virtual bool readExtensionBlob(size_t index, const uint8_t* data, size_t size);
    // [audio thread] MIDI.
    virtual bool noteOn(int32_t channel, int32_t note, int32_t velocity);
    virtual bool noteOff(int32_t channel, int32_t note, int32_t velocity, bool allNotesOff);
    virtual bool modWheel(int32_t channel, int32_t value);
    virtual bool pitchBend(int32_t channel, int32_t value, float normalized);
    virtual bool midiClock();
    virtual bool midiMessage(uint8_t channel, uint8_t status, uint8_t data1, uint8_t data2);
    // Called once by the effect's own constructor; appends the controls, then finishControls().
    virtual bool buildControls();
    // [audio thread] A message of one of the HostMessageKind kinds (ControlDesc.h).
    virtual void hostMessage(int32_t kind, HostMessage* message);
    // [controller thread] Controls tied to controlId; the base builds no list and answers false.
    virtual bool collectDependents(int32_t controlId, float plainValue, DependentChange** listOut,
                                   bool fromHost);
    // Frees a list from collectDependents and clears its head.
    virtual void releaseDependents(DependentChange** list);
    // [controller thread] Editor notifications; the base answers 0 to every code.
    virtual intptr_t editorMessage(EditorMessage* message);
    // [audio thread] Side-chain input, when hasSideInput is set.
    virtual bool processSideInput(SideInput* input);

    // --- value delivery, by list position or on a record ---
    // [audio thread | controller thread, inactive] x in 0..1 mapped onto the control's range.
    void setFromNormalized(uint32_t position, float x, bool immediate);
    void setFromNormalized(CControlDesc* record, float x, bool immediate);
    // [audio thread | controller thread, inactive] v already in the control's range (state loading);
    // a smoothed control lands on it at once.
    void setFromPlain(uint32_t position, float v);
    void setFromPlain(CControlDesc* record, float v);
    // The bound variable at that position as float; 0 without record or variable. A smoothed
    // control answers its target, the value it glides to.
    float readControlValue(uint32_t position) const;

    // [audio thread] Advances every smoother by one frame. The smoothed controls are found when
    // the list is finished and again by prepareStream, so a control whose smoothing is switched
    // later takes part from the next prepareStream on.
    void smoothControls();
    // [audio thread] Whether smoothControls() would change nothing from now until the next
    // delivery: every smoother stands at its fixed point with its variable on the target, and
    // the vector pad does not smooth. A run of frames may then skip it.
    bool controlsSettled() const;

    // --- vector pad ---
    // [audio thread]
    void setVectorX(float x, bool orientation);
    void setVectorY(float y, bool orientation);
    void readVectorPosition(float* x, float* y) const;
    static VectorMix computeVectorMix(double x, double y, bool orientation);

    // --- descriptive fields read by the host binding and editor ---
    bool isInstrument = false;
    bool passAllMidi = false;
    bool processesBuffers = false;
    int32_t sampleRate = 44100;
    std::array<std::unique_ptr<double[]>, kPresetSlots> presetVectorPrograms;
    std::array<std::string, kPresetSlots> presetNames; // empty = slot not offered
    std::string pluginName = "Name Not Set.";
    bool hasEditor = false;
    int32_t editorIntegers[3] = {0, 0, 0}; // the third is the editor's knob mode (EditorKnobMode)
    bool hasSideInput = false;
    bool sampleAccurate = false;
    int32_t queueGranularity = 0;
    int32_t infiniteTail = 0;
    float tailMilliseconds = 0;
    std::array<std::string, 3> buttonNames{"B1", "B2", "B3"};
    float noteFrequency[kNoteCount];
    std::unique_ptr<double[]> vectorProgram;
    CControlDesc vectorX;
    CControlDesc vectorY;
    HostInfo hostInfo;
    std::vector<CControlDesc*> controlPointers; // controlCount + 2 slots; empty before finishing
    uint32_t controlCount = 0;
    std::vector<ExchangeEntry> exchangeTable; // controlCount + 2 entries
    ControlList controls;

    int32_t knobMode() const { return editorIntegers[2]; }

  protected:
    // Ends buildControls: counts the list, builds controlPointers and exchangeTable.
    void finishControls();
    // [controller thread, inactive] Every smoothed control whose glide has not ended takes its
    // target now (without notification): what was delivered while no frames ran is in force
    // before a preparation configures from the variables. The base prepareStream() begins
    // with it; an effect that configures before calling the base calls it first.
    void landSmoothedControls();
    // Set by the first prepareStream(): from then on deliveries to smoothed controls glide.
    // Before it, no smoother is prepared and every delivery lands at once.
    bool smoothersPrepared = false;

  private:
    CControlDesc* recordAt(uint32_t position) const;
    void deliver(CControlDesc* record, float v, int32_t intValue, bool toSmoothTarget);
    // A smoothed control's smoother at rest on v (target, state and last output).
    static void settleSmoother(CControlDesc& d, float v);
    void findSmoothedControls();
    // Positions of the records with smoothing on; capacity reserved for every record, so
    // refreshing it never allocates.
    std::vector<uint32_t> smoothedPositions;
    void reportVectorMix();
};

} // namespace doziza_effect
