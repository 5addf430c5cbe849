// Host-side objects a plug-in is called with: per-block parameter changes and event lists.
// Fixed capacity (no allocation once built); used by the VST2 entry and by tests.
#pragma once

#include "vst3/IEventList.h"
#include "vst3/IParameterChanges.h"

#include <vector>

namespace vst3 {

// Objects with host-managed lifetime: reference counting is a no-op.
#define VST3_UNCOUNTED_METHODS                                                                               \
    uint32 VST3_API addRef() override {                                                                      \
        return 1;                                                                                            \
    }                                                                                                        \
    uint32 VST3_API release() override {                                                                     \
        return 1;                                                                                            \
    }

// Points for one parameter, ordered by sample offset and limited to capacity_; storage is reserved
// at construction.
class ParamValueQueue : public IParamValueQueue {
  public:
    explicit ParamValueQueue(int32 capacity = 64) {
        points_.reserve(size_t(capacity));
        capacity_ = capacity;
    }
    // Reassigns the queue to another parameter and drops its points; clearing the vector keeps its
    // reserved storage.
    void reset(ParamID id) {
        id_ = id;
        points_.clear();
    }
    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    // addRef and release always return 1 and never delete, so whoever owns the object must keep it
    // alive while the plug-in holds pointers to it.
    VST3_UNCOUNTED_METHODS
    ParamID VST3_API getParameterId() override { return id_; }
    int32 VST3_API getPointCount() override { return int32(points_.size()); }
    tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

  private:
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID id_ = 0;
    std::vector<Point> points_;
    // Upper limit on distinct offsets, checked by addPoint before it inserts.
    int32 capacity_;
};

// A pool of queues, one per parameter changed in a block, handed out in the order parameters are
// added.
class ParameterChanges : public IParameterChanges {
  public:
    explicit ParameterChanges(int32 capacity = 128);
    // Only rewinds the in-use count; queue contents are cleared when addParameterData reuses a
    // slot.
    void clear() { used_ = 0; }
    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_UNCOUNTED_METHODS
    int32 VST3_API getParameterCount() override { return used_; }
    IParamValueQueue* VST3_API getParameterData(int32 index) override;
    IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) override;

  private:
    std::vector<ParamValueQueue> queues_;
    // Number of leading queues in use; never exceeds queues_.size().
    int32 used_ = 0;
};

// Events of one block, stored in the order added, up to capacity_.
class EventList : public IEventList {
  public:
    explicit EventList(int32 capacity = 256) {
        events_.reserve(size_t(capacity));
        capacity_ = capacity;
    }
    void clear() { events_.clear(); }
    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_UNCOUNTED_METHODS
    int32 VST3_API getEventCount() override { return int32(events_.size()); }
    tresult VST3_API getEvent(int32 index, Event& e) override;
    tresult VST3_API addEvent(Event& e) override;

  private:
    std::vector<Event> events_;
    int32 capacity_;
};

} // namespace vst3
