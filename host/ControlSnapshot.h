// A set of control values to apply to the effect at once (a state load or a preset), and the
// wait-free handover of such sets from the controller thread to the audio thread.
#pragma once

#include "vstbase/TripleBuffer.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace doziza_effect {
class CPlugIn;
}

namespace Vidi2DIZ3 {

struct ControlSnapshot {
    enum Mode : uint8_t { kNone = 0, kPlain = 1, kNormalized = 2 };

    std::vector<uint8_t> mode; // per control position
    std::vector<float> value;  // plain value or linear 0..1 position, by mode
    // Host-normalized value to report back to the host once applied (a program change: the host
    // did not set these values itself); NaN where nothing is to be reported.
    std::vector<double> announce;
    bool hasBypass = false, bypass = false;
    bool hasVectorX = false, hasVectorY = false;
    float vectorX = 0, vectorY = 0;
    // Host-normalized pad position to report back with the values (a program change).
    bool announceVector = false;
    double hostVectorX = 0.5, hostVectorY = 0.5;
    uint32_t sequence = 0;

    bool announces(std::size_t position) const { return !std::isnan(announce[position]); }

    // [controller thread] Sizes the arrays; everything else is allocation-free.
    void resize(std::size_t controls);
    void clear();
    // Takes every field 'newer' sets.
    void mergeFrom(const ControlSnapshot& newer);
    // Copies without allocating (same size).
    void copyFrom(const ControlSnapshot& other);
    // Delivers the values to the effect; the bypass flag goes to 'bypassOut'. No allocation.
    void applyTo(doziza_effect::CPlugIn& effect, std::atomic<bool>& bypassOut) const;
};

// Mailbox of control sets: the controller thread publishes the union of everything not yet
// taken; the audio thread takes the newest set. Both sides are wait-free (a TripleBuffer).
class SnapshotMailbox {
  public:
    // [controller thread, inactive]
    void resize(std::size_t controls);
    // [controller thread] Queues 'update' (merged with what the audio thread has not taken).
    void publish(const ControlSnapshot& update);
    // [audio thread] The newest published set, or null; call consumed() after applying it.
    const ControlSnapshot* take();
    void consumed(const ControlSnapshot& s) {
        consumedSequence_.store(s.sequence, std::memory_order_release);
    }
    // [controller thread] True while a published set has not been applied.
    bool pending() const { return consumedSequence_.load(std::memory_order_acquire) != publishedSequence_; }
    // [controller thread] What is still pending (valid while pending()).
    const ControlSnapshot& pendingSet() const { return accumulated_; }

  private:
    vst3::TripleBuffer<ControlSnapshot> buffers_;
    ControlSnapshot accumulated_;
    uint32_t publishedSequence_ = 0;
    std::atomic<uint32_t> consumedSequence_{0};
};

// The effect's current values published by the audio thread after each block, for state
// reads on the controller thread while processing runs.
class ValueMirror {
  public:
    void resize(std::size_t controls);
    // [audio thread] Writes the values into the free buffer and publishes it.
    void publish(const doziza_effect::CPlugIn& effect, bool bypass);
    // [controller thread] Copies the newest published values; false when none was published.
    bool read(std::vector<float>& values, bool& bypass, float& vx, float& vy);

  private:
    struct Values {
        std::vector<float> controls;
        bool bypass = false;
        float vx = 0, vy = 0;
    };
    vst3::TripleBuffer<Values> buffers_;
    bool any_ = false;
};

} // namespace Vidi2DIZ3
