// The block's host events, handed to the effect by sample offset; and the event dispatch
// shared with per-frame processing.
#pragma once

#include "vst3/IEventList.h"

#include <cstdint>

namespace doziza_effect {
class CPlugIn;
}

namespace Vidi2DIZ3 {

// Dispatches one host event to the effect. Note on/off and poly pressure always; the chord
// event carrying tunnelled raw MIDI only when 'rawMidi'. True when the event was dispatched.
bool dispatchEvent(doziza_effect::CPlugIn& effect, const vst3::Event& e, bool rawMidi);

class CVSTMidiEventList {
  public:
    explicit CVSTMidiEventList(doziza_effect::CPlugIn* effect) : effect_(effect) {}
    virtual ~CVSTMidiEventList() = default;

    // [audio thread] Events of the current block (0 without a host list).
    virtual int32_t eventCount();
    // [audio thread] Dispatches the events at the cursor whose offset is sampleOffset.
    virtual bool fireEventsAt(int32_t sampleOffset);

    // [audio thread] Binds the block's host list and rewinds the cursor.
    void setHostList(vst3::IEventList* list) {
        hostList_ = list;
        cursor_ = 0;
    }

  private:
    doziza_effect::CPlugIn* effect_;
    vst3::IEventList* hostList_ = nullptr;
    int32_t cursor_ = 0;
};

} // namespace Vidi2DIZ3
