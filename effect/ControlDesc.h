#pragma once
#include <cstdint>
#include <memory>

namespace doziza_effect {

// Control types understood by the host binding.
enum : int32_t {
    kControlRegular = 100,  // knob, switch or selector
    kControlRegularB = 102, // older kinds of regular control, treated as kControlRegular
    kControlMeter = 103,
    kControlRegularC = 104,
    kControlRegularD = 106,
};

// What a host message carries (CPlugIn::hostMessage).
enum HostMessageKind : int32_t {
    kHostMessageExchange = 0, // every control's new normalized value at once
    kHostMessageMeters = 1,   // the meters read out into the exchange entries
    kHostMessageTiming = 2,   // the host's transport and timing
    kHostMessageMidiList = 5, // the event list the effect pulls MIDI from
};

// The control IDs of the vector pad's axes (CPlugIn::vectorX and vectorY); the host binding gives
// the pad's two host parameters the same numbers.
constexpr int32_t kVectorXControlId = 32773;
constexpr int32_t kVectorYControlId = 32774;

// Data types of the variable a control is bound to.
enum : int32_t {
    kDataInt = 0,    // int32_t
    kDataFloat = 1,  // float
    kDataDouble = 2, // double
    kDataEnum = 3,   // uint32_t item index
    kDataNone = 4,   // meters
};

// Every field of a control record except its texts; plain data, copied member by member.
struct ControlDescFields {
    int32_t controlType = 0; // always set by the effect
    int32_t controlId = 0;   // the effect's own number, passed to controlChanged
    int32_t meterMode = 2;   // meters: 0 peak, 1 mean square, 2 RMS
    float lowLimit = 0;      // plain value at normalized 0
    float highLimit = 0;     // plain value at normalized 1
    int32_t dataType = kDataNone;
    float defaultValues[4] = {}; // per data type: int, float, double, enumeration

    // One-pole smoothing: y = target * (1 - a) + y * a, once per frame.
    float smoothTarget = 0;
    float smoothA = 0, smoothOneMinusA = 0, smoothState = 0, smoothLast = 0;
    double smoothAD = 0, smoothOneMinusAD = 0, smoothStateD = 0, smoothLastD = 0;
    float smoothMs = 100;
    bool smoothEnabled = false;

    float vectorValue = 0;          // vector axis descriptors only: position -1..1
    bool vectorOrientation = false; // vector axis descriptors only

    int32_t* intVariable = nullptr;
    float* floatVariable = nullptr;
    double* doubleVariable = nullptr;
    uint32_t* enumVariable = nullptr;
    float* meterVariable = nullptr;

    uint8_t meterFlags[4] = {};
    bool logScale = false;   // host parameter uses the logarithmic mapping
    bool voltOctave = false; // host parameter uses the volt/octave mapping (when not logScale)
    float meterAttackMs = 10;
    float meterReleaseMs = 500;
    bool midiLearn = false;
    int32_t midiStatus = 176;
    int32_t midiController = 3;
    int32_t exchangeIndex = -1;

    int32_t editorProperties[16] = {};
    int32_t decimals = 0; // digits after the point in the host's value text
    int32_t editorPropertiesTail[15] = {};
    double presetValues[16] = {}; // plain value per preset slot
    int32_t editorBlockA[64] = {};
    int32_t editorBlockB[64] = {};

    void* updateQueue = nullptr; // the binding's sample-accurate queue for this block, or null
};

// One user control (knob, switch, selector or meter), bound to a member variable of the effect.
// Its five texts live in the record's own buffers; a copy copies the texts into the
// destination's buffers (at most kTextCapacity - 1 characters), so no two records share text.
struct CControlDesc : ControlDescFields {
    static constexpr int kTextCapacity = 1024;

    const char* name;              // becomes the host parameter title
    const char* units;             // e.g. "Hz"
    const char* variableName;      // e.g. "m_fGain"
    const char* meterVariableName; // e.g. "m_fMeterValueINL"
    const char* enumStrings;       // comma-separated items, e.g. "OFF,ON"

    CControlDesc();
    CControlDesc(const CControlDesc& source);
    CControlDesc& operator=(const CControlDesc& source);

    // The one bound variable matching dataType as float (0 when none).
    float readValue() const;

  private:
    void copyTexts(const CControlDesc& source);
    char nameBuffer[kTextCapacity];
    char unitsBuffer[kTextCapacity];
    char variableNameBuffer[kTextCapacity];
    char meterVariableNameBuffer[kTextCapacity];
    char enumStringsBuffer[kTextCapacity];
};

// Ordered list of control records; list position = host parameter ID. Owns its records.
class ControlList {
  public:
    ControlList() = default;
    ~ControlList();
    ControlList(const ControlList&) = delete;
    ControlList& operator=(const ControlList&) = delete;

    // Copies source into a new record at the tail and returns the stored record.
    CControlDesc* append(const CControlDesc& source);
    int32_t count() const;
    CControlDesc* at(int32_t position) const; // null past the end
    void removeById(int32_t controlId);       // first match only; nothing when none matches
    void clear();

  private:
    struct Node {
        CControlDesc record;
        std::unique_ptr<Node> next;
    };
    std::unique_ptr<Node> head;
};

// Item k of a comma-separated list as a new text, or null past the last item.
// "SWITCH_OFF" and "SWITCH_ON" read as "OFF" and "ON". An empty list has one empty item.
std::unique_ptr<char[]> enumItem(const char* list, int32_t k);

} // namespace doziza_effect
