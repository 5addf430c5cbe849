// Note and MIDI-like events delivered with a block.
#pragma once

#include "vst3/FUnknown.h"

namespace vst3 {

// Two int16 fields and then four 4-byte fields make 20 bytes with no padding, the size asserted
// below.
struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

// bytes points to size bytes of data. The record is 16 bytes with 8-byte alignment, and that
// alignment is why the union in Event starts at 24.
struct DataEvent {
    uint32 size;
    uint32 type;
    const uint8* bytes;
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct NoteExpressionValueEvent {
    uint32 typeId;
    int32 noteId;
    double value;
};

// Three 4-byte fields plus 4 padding bytes before the pointer make 24 bytes, the largest union
// member, so it sets the union's size.
struct NoteExpressionTextEvent {
    uint32 typeId;
    int32 noteId;
    uint32 textLen;
    const TChar* text;
};

struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// The fields are busIndex at 0, sampleOffset at 4, ppqPosition at 8, flags at 16 and type at 18,
// then 4 padding bytes and the 24-byte union at 24, for 48 in total. type holds an EventTypes
// value that selects which union member is valid, e.g. kNoteOffEvent (1) means noteOff.
struct Event {
    enum EventFlags { kIsLive = 1 << 0, kUserReserved1 = 1 << 14, kUserReserved2 = 1 << 15 };
    enum EventTypes {
        kNoteOnEvent = 0,
        kNoteOffEvent = 1,
        kDataEvent = 2,
        kPolyPressureEvent = 3,
        kNoteExpressionValueEvent = 4,
        kNoteExpressionTextEvent = 5,
        kChordEvent = 6,
        kScaleEvent = 7,
        // 65535 is the largest value the uint16 type field can hold.
        kLegacyMIDICCOutEvent = 65535
    };
    int32 busIndex;
    int32 sampleOffset;
    double ppqPosition;
    uint16 flags;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
static_assert(sizeof(NoteOnEvent) == 20, "NoteOnEvent layout");
static_assert(sizeof(NoteOffEvent) == 16, "NoteOffEvent layout");
static_assert(sizeof(PolyPressureEvent) == 12, "PolyPressureEvent layout");
static_assert(sizeof(ChordEvent) == 16, "ChordEvent layout");
static_assert(sizeof(NoteExpressionTextEvent) == 24, "NoteExpressionTextEvent layout");
static_assert(sizeof(Event) == 48, "Event layout");
static_assert(offsetof(Event, type) == 18, "Event layout");
static_assert(offsetof(Event, noteOn) == 24, "Event layout");

// getEvent fills e with the event at index, which runs from 0 to getEventCount minus one.
class IEventList : public FUnknown {
  public:
    virtual int32 VST3_API getEventCount() = 0;
    virtual tresult VST3_API getEvent(int32 index, Event& e) = 0;
    virtual tresult VST3_API addEvent(Event& e) = 0;
    VST3_IID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

} // namespace vst3
