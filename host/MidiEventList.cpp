/*
 * Turns host events into calls on the effect. dispatchEvent maps note on/off and poly pressure
 * directly, and decodes a tagged chord event into one raw MIDI message. CVSTMidiEventList walks
 * the block's host list with a cursor, which setHostList rewinds, and hands over the events whose
 * offset matches the sample being processed.
 */
#include "host/MidiEventList.h"

#include "effect/PlugIn.h"

using namespace doziza_effect;

namespace Vidi2DIZ3 {

namespace {
// The chord event's text that marks it as a carrier of one raw MIDI message.
constexpr char16_t kRawMidiTag[] = u"ZUZIDEVU";

// The text must equal the tag exactly: a null text, any mismatch or a longer text rejects the
// event.
bool isRawMidiCarrier(const vst3::ChordEvent& c) {
    if (!c.text)
        return false;
    int i = 0;
    for (; kRawMidiTag[i]; ++i)
        if (c.text[i] != kRawMidiTag[i])
            return false;
    return c.text[i] == 0; // textLen carries data2, so the text must end here
}

// Scales 0..1 to 0..127 by truncation: 1.0 gives 127 and 0.5 gives 63.
int32_t to127(float v) {
    return int32_t(v * 127.f);
}
} // namespace

bool dispatchEvent(CPlugIn& effect, const vst3::Event& e, bool rawMidi) {
    switch (e.type) {
    case vst3::Event::kNoteOnEvent:
        effect.noteOn(e.noteOn.channel, e.noteOn.pitch, to127(e.noteOn.velocity));
        return true;
    case vst3::Event::kNoteOffEvent:
        effect.noteOff(e.noteOff.channel, e.noteOff.pitch, to127(e.noteOff.velocity), false);
        return true;
    case vst3::Event::kPolyPressureEvent:
        effect.midiMessage(uint8_t(e.polyPressure.channel), 160, uint8_t(e.polyPressure.pitch),
                           uint8_t(to127(e.polyPressure.pressure)));
        return true;
    case vst3::Event::kChordEvent: {
        if (!rawMidi || !isRawMidiCarrier(e.chord))
            return false;
        // The chord fields are reused as the message: root is the channel, bassNote the status
        // without channel bits, and mask and textLen the two data bytes.
        const int32_t channel = e.chord.root, status = e.chord.bassNote, data1 = e.chord.mask,
                      data2 = e.chord.textLen;
        if (status == 176 && data1 == 1) {
            effect.modWheel(channel, data2);
        } else if (status == 176 && data1 == 123) {
            effect.noteOff(channel, 0, 0, true);
        } else if (status == 248) {
            effect.midiClock();
        } else if (status == 224) {
            // Pitch bend has data2 as the high 7 bits and data1 as the low 7, centred at 8192.
            // Data1 0 with data2 64 gives 0, and both at 127 give 8191, or 1.0. -8192 is read as
            // -8191, so the normalized value stays within -1..1.
            const int32_t value = (((data2 & 127) << 7) | (data1 & 127)) - 8192;
            const float normalized = float(value == -8192 ? -8191 : value) / 8191.f;
            effect.pitchBend(channel, value, normalized);
        } else if (effect.passAllMidi) {
            effect.midiMessage(uint8_t(channel), uint8_t(status), uint8_t(data1), uint8_t(data2));
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

int32_t CVSTMidiEventList::eventCount() {
    return hostList_ ? hostList_->getEventCount() : 0;
}

bool CVSTMidiEventList::fireEventsAt(int32_t sampleOffset) {
    if (!hostList_ || !effect_)
        return false;
    bool fired = false;
    const int32_t count = hostList_->getEventCount();
    // Stops at the first event with another offset, so events must arrive in offset order. Chord
    // events are consumed here but never dispatched, because raw MIDI is off.
    while (cursor_ < count) {
        vst3::Event e{};
        if (hostList_->getEvent(cursor_, e) != vst3::kResultOk || e.sampleOffset != sampleOffset)
            break;
        ++cursor_;
        if (dispatchEvent(*effect_, e, false))
            fired = true;
    }
    return fired;
}

} // namespace Vidi2DIZ3
