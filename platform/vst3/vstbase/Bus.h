// Audio and event buses of a component, and the units of its parameters.
#pragma once

#include "vst3/IAudioProcessor.h"
#include "vst3/IUnitInfo.h"

#include <string>
#include <vector>

namespace vst3 {

struct Bus {
    std::u16string name;
    MediaType mediaType = kAudio;
    BusType busType = kMain;
    uint32 flags = BusInfo::kDefaultActive;
    int32 channelCount = 0;             // event buses: channels; audio: from the arrangement
    SpeakerArrangement arrangement = 0; // audio buses only
    bool active = false;

    void fillInfo(BusDirection dir, BusInfo& info) const;
};

// Number of speakers (set bits) in an arrangement.
int32 speakerCount(SpeakerArrangement arrangement);

// One list per media type and direction.
class BusList {
  public:
    Bus& addAudio(const std::u16string& name, SpeakerArrangement arrangement, BusType type,
                  uint32 flags = BusInfo::kDefaultActive);
    Bus& addEvent(const std::u16string& name, int32 channels, BusType type,
                  uint32 flags = BusInfo::kDefaultActive);
    int32 count() const { return int32(buses_.size()); }
    Bus* at(int32 index) { return index >= 0 && index < count() ? &buses_[size_t(index)] : nullptr; }
    const Bus* at(int32 index) const {
        return index >= 0 && index < count() ? &buses_[size_t(index)] : nullptr;
    }
    void clear() { buses_.clear(); }

  private:
    std::vector<Bus> buses_;
};

// A unit (group of parameters) as reported through IUnitInfo.
struct Unit {
    UnitInfo info;
    Unit(UnitID id, const char16* name, UnitID parent, ProgramListID programList);
};

} // namespace vst3
