/*
 * Reads and writes the component state stream one control at a time in the effect's list order,
 * choosing each item's width from the control's data type. readState reads the whole stream into a
 * StateValues, clamping every value, and reports failure on the first short read, so callers apply
 * nothing from a broken stream. toSnapshot then turns the checked values into a plain-mode
 * snapshot for delivery. writeState always writes version 1, so bypass and both vector axes are
 * always written.
 */
#include "host/StateStream.h"

#include "effect/PlugIn.h"
#include "vstbase/StreamIO.h"

#include <cmath>

using namespace doziza_effect;

namespace Vidi2DIZ3 {

namespace {
// Non-finite input takes the fallback; a reversed range (low > high) skips clamping and returns v
// as it is. Example: 1.5 in 0..1 gives 1, NaN gives the fallback.
float clampToRange(float v, float low, float high, float fallback) {
    if (!std::isfinite(v))
        return fallback;
    if (low <= high) {
        if (v < low)
            return low;
        if (v > high)
            return high;
    }
    return v;
}
} // namespace

bool readState(vst3::IBStream* stream, const CPlugIn& effect, const std::vector<float>& defaults,
               StateValues& out) {
    vst3::StreamReader r(stream);
    uint64_t version = 0;
    if (!r.readUInt64(version))
        return false;
    const uint32_t count = effect.controlCount;
    out.controls.assign(count, 0.f);
    out.present.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const CControlDesc* d = effect.controls.at(int32_t(i));
        if (!d)
            continue;
        float v = 0;
        // Each case must consume exactly the bytes writeState's matching case writes, or every
        // later control and the bypass are read from the wrong offset.
        switch (d->dataType) {
        case kDataInt: {
            int32_t x;
            if (!r.readInt32(x))
                return false;
            v = float(x);
            break;
        }
        case kDataFloat:
            if (!r.readFloat(v))
                return false;
            break;
        case kDataDouble: {
            double x;
            if (!r.readDouble(x))
                return false;
            v = float(x);
            break;
        }
        case kDataEnum: {
            uint32_t x;
            if (!r.readUInt32(x))
                return false;
            // Going through int64_t keeps values above INT32_MAX positive when they become float.
            v = float(int64_t(x));
            break;
        }
        default:
            // Such controls consume no bytes and keep present at 0, so toSnapshot leaves them
            // untouched.
            continue; // meters carry nothing
        }
        // Only used for non-finite values: the caller's default for this position, or lowLimit
        // when defaults is shorter than the list.
        const float fallback = i < defaults.size() ? defaults[i] : d->lowLimit;
        out.controls[i] = clampToRange(v, d->lowLimit, d->highLimit, fallback);
        out.present[i] = 1;
    }
    if (!r.readBool(out.bypass))
        return false;
    // A version 0 stream ends after the bypass; hasVector false makes toSnapshot mark both axes as
    // absent.
    out.hasVector = version >= 1;
    if (out.hasVector) {
        if (!r.readFloat(out.vectorX) || !r.readFloat(out.vectorY))
            return false;
        out.vectorX = clampToRange(out.vectorX, -1.f, 1.f, 0.f);
        out.vectorY = clampToRange(out.vectorY, -1.f, 1.f, 0.f);
    }
    return true;
}

bool writeState(vst3::IBStream* stream, const CPlugIn& effect, const std::vector<float>& values, bool bypass,
                float vectorX, float vectorY) {
    vst3::StreamWriter w(stream);
    if (!w.writeUInt64(1))
        return false;
    for (uint32_t i = 0; i < effect.controlCount; ++i) {
        const CControlDesc* d = effect.controls.at(int32_t(i));
        if (!d)
            continue;
        const float v = i < values.size() ? values[i] : 0.f;
        bool ok = true;
        switch (d->dataType) {
        case kDataInt:
            ok = w.writeInt32(int32_t(v));
            break;
        case kDataFloat:
            ok = w.writeFloat(v);
            break;
        case kDataDouble:
            ok = w.writeDouble(double(v));
            break;
        case kDataEnum:
            ok = w.writeUInt32(uint32_t(v));
            break;
        default:
            break;
        }
        if (!ok)
            return false;
    }
    // Bypass, then X, then Y: the order readState expects after the controls.
    return w.writeBool(bypass) && w.writeFloat(vectorX) && w.writeFloat(vectorY);
}

void toSnapshot(const StateValues& state, ControlSnapshot& out) {
    out.clear();
    // Bounded by both sizes, so positions beyond either vector are left cleared.
    for (size_t i = 0; i < out.mode.size() && i < state.present.size(); ++i)
        if (state.present[i]) {
            out.mode[i] = ControlSnapshot::kPlain;
            out.value[i] = state.controls[i];
        }
    out.hasBypass = true;
    out.bypass = state.bypass;
    out.hasVectorX = out.hasVectorY = state.hasVector;
    out.vectorX = state.vectorX;
    out.vectorY = state.vectorY;
}

} // namespace Vidi2DIZ3
