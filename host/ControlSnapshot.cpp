/*
 * Carries control changes between threads in both directions. A ControlSnapshot records, per
 * control, whether a value was set and in which form (plain or normalized), plus optional bypass
 * and vector pad positions. SnapshotMailbox merges each published update into a running union and
 * hands a full copy through buffers_, so whoever takes the newest buffer can apply it with
 * applyTo. ValueMirror goes the other way: it copies the effect's current control values, bypass
 * and pad position into buffers_ for a reader.
 */
#include "host/ControlSnapshot.h"

#include "effect/PlugIn.h"

#include <algorithm>
#include <limits>

using namespace doziza_effect;

namespace Vidi2DIZ3 {

// Allocation happens only here. value starts at zero; clear() leaves values as they are, since an
// entry is read only when its mode is not kNone.
void ControlSnapshot::resize(size_t controls) {
    mode.assign(controls, kNone);
    value.assign(controls, 0.f);
    announce.assign(controls, std::numeric_limits<double>::quiet_NaN());
    clear();
}

// The bypass, vector and sequence values stay as they are; their has-flags alone decide whether
// they are read.
void ControlSnapshot::clear() {
    std::fill(mode.begin(), mode.end(), uint8_t(kNone));
    std::fill(announce.begin(), announce.end(), std::numeric_limits<double>::quiet_NaN());
    hasBypass = hasVectorX = hasVectorY = announceVector = false;
}

// Later wins per entry, and entries the newer snapshot left at kNone keep this one's value.
// Example: control 2 plain 0.5 here, normalized 0.3 in newer, so control 2 becomes normalized 0.3.
void ControlSnapshot::mergeFrom(const ControlSnapshot& newer) {
    for (size_t i = 0; i < mode.size() && i < newer.mode.size(); ++i)
        if (newer.mode[i] != kNone) {
            mode[i] = newer.mode[i];
            value[i] = newer.value[i];
            announce[i] = newer.announce[i]; // a later state load is not reported back
        }
    if (newer.hasBypass) {
        hasBypass = true;
        bypass = newer.bypass;
    }
    if (newer.hasVectorX) {
        hasVectorX = true;
        vectorX = newer.vectorX;
    }
    if (newer.hasVectorY) {
        hasVectorY = true;
        vectorY = newer.vectorY;
    }
    // Taken from the latest update that set either axis, even when it set only one.
    if (newer.hasVectorX || newer.hasVectorY) {
        announceVector = newer.announceVector;
        hostVectorX = newer.hostVectorX;
        hostVectorY = newer.hostVectorY;
    }
}

// std::copy writes into existing storage, so this snapshot must already be resized to at least
// other's control count.
void ControlSnapshot::copyFrom(const ControlSnapshot& other) {
    std::copy(other.mode.begin(), other.mode.end(), mode.begin());
    std::copy(other.value.begin(), other.value.end(), value.begin());
    std::copy(other.announce.begin(), other.announce.end(), announce.begin());
    announceVector = other.announceVector;
    hostVectorX = other.hostVectorX;
    hostVectorY = other.hostVectorY;
    hasBypass = other.hasBypass;
    bypass = other.bypass;
    hasVectorX = other.hasVectorX;
    hasVectorY = other.hasVectorY;
    vectorX = other.vectorX;
    vectorY = other.vectorY;
    sequence = other.sequence;
}

// Controls are applied in index order, before bypass and the axes. kNone entries are skipped.
void ControlSnapshot::applyTo(CPlugIn& effect, std::atomic<bool>& bypassOut) const {
    for (size_t i = 0; i < mode.size(); ++i) {
        if (mode[i] == kPlain)
            effect.setFromPlain(uint32_t(i), value[i]);
        else if (mode[i] == kNormalized)
            effect.setFromNormalized(uint32_t(i), value[i], false);
    }
    if (hasBypass)
        bypassOut.store(bypass, std::memory_order_relaxed);
    if (hasVectorX)
        effect.setVectorX(vectorX, true);
    if (hasVectorY)
        effect.setVectorY(vectorY, true);
}

void SnapshotMailbox::resize(size_t controls) {
    buffers_.forEach([&](ControlSnapshot& b) { b.resize(controls); });
    accumulated_.resize(controls);
    publishedSequence_ = 0;
    consumedSequence_.store(0, std::memory_order_relaxed);
}

void SnapshotMailbox::publish(const ControlSnapshot& update) {
    // Once the audio thread applied everything published so far, start a fresh union.
    if (!pending())
        accumulated_.clear();
    accumulated_.mergeFrom(update);
    accumulated_.sequence = ++publishedSequence_;
    // The whole union is copied, not only this update, so a reader that takes just the newest
    // buffer still gets every change since the union was last cleared.
    buffers_.writeBuffer().copyFrom(accumulated_);
    buffers_.publish();
}

const ControlSnapshot* SnapshotMailbox::take() {
    return buffers_.take();
}

void ValueMirror::resize(size_t controls) {
    buffers_.forEach([&](Values& b) { b.controls.assign(controls, 0.f); });
    any_ = false;
}

void ValueMirror::publish(const CPlugIn& effect, bool bypass) {
    Values& v = buffers_.writeBuffer();
    for (size_t i = 0; i < v.controls.size(); ++i)
        v.controls[i] = effect.readControlValue(uint32_t(i));
    v.bypass = bypass;
    effect.readVectorPosition(&v.vx, &v.vy);
    buffers_.publish();
}

// Returns false until a first published buffer has been taken. Without a newer publish, it returns
// the last taken values again.
bool ValueMirror::read(std::vector<float>& values, bool& bypass, float& vx, float& vy) {
    if (buffers_.take())
        any_ = true;
    if (!any_)
        return false;
    const Values& v = buffers_.readBuffer();
    values = v.controls;
    bypass = v.bypass;
    vx = v.vx;
    vy = v.vy;
    return true;
}

} // namespace Vidi2DIZ3
