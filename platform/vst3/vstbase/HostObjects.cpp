/*
 * Implements the fixed-capacity host objects. ParameterChanges hands out one ParamValueQueue per
 * parameter ID from a pool built at construction, each queue keeps its points sorted by sample
 * offset, and EventList stores events in the order they are added. Once an object is full, adds
 * fail rather than grow it. Each queryInterface answers only the object's own interface and
 * FUnknown, and nulls the output otherwise.
 */
#include "vstbase/HostObjects.h"

#include "vstbase/FObject.h"

namespace vst3 {

tresult VST3_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IParamValueQueue>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= int32(points_.size()))
        return kResultFalse;
    sampleOffset = points_[size_t(index)].offset;
    value = points_[size_t(index)].value;
    return kResultOk;
}

// Checking for an existing offset before the capacity test lets a full queue still update a point.
tresult VST3_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    // A point at an offset already present replaces it; points stay ordered by offset.
    for (size_t i = 0; i < points_.size(); ++i) {
        if (points_[i].offset == sampleOffset) {
            points_[i].value = value;
            index = int32(i);
            return kResultOk;
        }
    }
    if (int32(points_.size()) >= capacity_)
        return kResultFalse;
    size_t at = points_.size();
    // Walks back from the end to keep offsets ascending; with offsets 0, 64, 128 and a new 32, at
    // moves from 3 to 1 and the point lands at index 1.
    while (at > 0 && points_[at - 1].offset > sampleOffset)
        --at;
    points_.insert(points_.begin() + long(at), Point{sampleOffset, value});
    index = int32(at);
    return kResultOk;
}

// Builds all capacity queues up front, each with its own 64-point reserve, so pointers into
// queues_ stay stable once handed out.
ParameterChanges::ParameterChanges(int32 capacity) : queues_(size_t(capacity)) {}

tresult VST3_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IParameterChanges>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* VST3_API ParameterChanges::getParameterData(int32 index) {
    // Only the first used_ queues belong to the current block; later ones may still hold points
    // from an earlier block.
    if (index < 0 || index >= used_)
        return nullptr;
    return &queues_[size_t(index)];
}

IParamValueQueue* VST3_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    // An ID already present returns its existing queue, so each parameter has at most one queue
    // per block.
    for (int32 i = 0; i < used_; ++i)
        if (queues_[size_t(i)].getParameterId() == id) {
            index = i;
            return &queues_[size_t(i)];
        }
    if (used_ >= int32(queues_.size()))
        return nullptr;
    index = used_;
    // reset discards points left from an earlier block before the slot is reused.
    queues_[size_t(used_)].reset(id);
    return &queues_[size_t(used_++)];
}

tresult VST3_API EventList::queryInterface(const TUID iid, void** obj) {
    if (queryAs<IEventList>(this, iid, obj) || queryAs<FUnknown>(this, iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

tresult VST3_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= int32(events_.size()))
        return kResultFalse;
    e = events_[size_t(index)];
    return kResultOk;
}

tresult VST3_API EventList::addEvent(Event& e) {
    // Events are appended in call order without sorting; the reserve made at construction means no
    // reallocation below capacity.
    if (int32(events_.size()) >= capacity_)
        return kResultFalse;
    events_.push_back(e);
    return kResultOk;
}

} // namespace vst3
