/*
 * Builds the bus and unit records a component reports. Bus lists append entries whose channel
 * count comes from the speaker arrangement for audio buses and from the caller for event buses.
 * fillInfo and the Unit constructor turn the stored data into zeroed, fixed-size info records,
 * with names copied into 128-unit UTF-16 fields.
 */
#include "vstbase/Bus.h"

#include "vstbase/String16.h"

#include <cstring>

namespace vst3 {

// Counts set bits by clearing the lowest one on each pass (x &= x - 1); for 0b1011 it loops three
// times and returns 3, and an arrangement of 0 returns 0.
int32 speakerCount(SpeakerArrangement arrangement) {
    int32 n = 0;
    for (; arrangement; arrangement &= arrangement - 1)
        ++n;
    return n;
}

void Bus::fillInfo(BusDirection dir, BusInfo& info) const {
    // Zeroing first leaves unused name characters and any fields not assigned below at zero.
    std::memset(&info, 0, sizeof(info));
    info.mediaType = mediaType;
    info.direction = dir;
    // Event buses report the channel count given when they were added; audio buses recount it from
    // the arrangement.
    info.channelCount = mediaType == kAudio ? speakerCount(arrangement) : channelCount;
    copyUtf16(name.c_str(), info.name, 128);
    info.busType = busType;
    info.flags = flags;
}

Bus& BusList::addAudio(const std::u16string& name, SpeakerArrangement arrangement, BusType type,
                       uint32 flags) {
    Bus b;
    b.name = name;
    b.mediaType = kAudio;
    b.busType = type;
    b.flags = flags;
    b.arrangement = arrangement;
    b.channelCount = speakerCount(arrangement);
    // A bus starts active only when its flags include kDefaultActive.
    b.active = (flags & BusInfo::kDefaultActive) != 0;
    buses_.push_back(b);
    // The returned reference points into the vector and stays valid only until the next add, since
    // push_back may reallocate.
    return buses_.back();
}

Bus& BusList::addEvent(const std::u16string& name, int32 channels, BusType type, uint32 flags) {
    Bus b;
    b.name = name;
    b.mediaType = kEvent;
    b.busType = type;
    b.flags = flags;
    b.channelCount = channels;
    b.active = (flags & BusInfo::kDefaultActive) != 0;
    buses_.push_back(b);
    return buses_.back();
}

Unit::Unit(UnitID id, const char16* name, UnitID parent, ProgramListID programList) {
    std::memset(&info, 0, sizeof(info));
    info.id = id;
    info.parentUnitId = parent;
    copyUtf16(name, info.name, 128);
    info.programListId = programList;
}

} // namespace vst3
