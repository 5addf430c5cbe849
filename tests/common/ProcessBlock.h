// What a test host hands to process(): buffers, parameter changes and events wired into one
// ProcessData.
#pragma once

#include "vst3/IAudioProcessor.h"
#include "vstbase/HostObjects.h"

#include <cstddef>
#include <vector>

namespace testcommon {

// One stereo (or mono) block of a test host: the channel buffers, the input and output parameter
// changes, the events and the ProcessData that points at them, ready for process().
struct ProcessBlock {
    explicit ProcessBlock(vst3::int32 samples, vst3::int32 channels = 2)
        : in(size_t(channels)), out(size_t(channels)) {
        for (vst3::int32 c = 0; c < channels; ++c) {
            in[size_t(c)].assign(size_t(samples), 0.f);
            out[size_t(c)].assign(size_t(samples), 0.f);
            inPtr[c] = in[size_t(c)].data();
            outPtr[c] = out[size_t(c)].data();
        }
        inBus.numChannels = outBus.numChannels = channels;
        inBus.channelBuffers32 = inPtr;
        outBus.channelBuffers32 = outPtr;
        data.numSamples = samples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outChanges;
        data.inputEvents = &events;
    }
    void set(vst3::ParamID id, double v, vst3::int32 offset = 0) {
        vst3::int32 q = 0, p = 0;
        changes.addParameterData(id, q)->addPoint(offset, v, p);
    }
    // The last point the plug-in wrote for an output parameter; -1 when none.
    double outValue(vst3::ParamID id) {
        for (vst3::int32 i = 0; i < outChanges.getParameterCount(); ++i) {
            vst3::IParamValueQueue* q = outChanges.getParameterData(i);
            if (q->getParameterId() != id || q->getPointCount() == 0)
                continue;
            vst3::int32 o;
            double v;
            q->getPoint(q->getPointCount() - 1, o, v);
            return v;
        }
        return -1;
    }
    void reset() {
        changes.clear();
        outChanges.clear();
        events.clear();
    }
    std::vector<std::vector<float>> in, out;
    float* inPtr[2] = {};
    float* outPtr[2] = {};
    vst3::AudioBusBuffers inBus{}, outBus{};
    vst3::ParameterChanges changes{64}, outChanges{64};
    vst3::EventList events{64};
    vst3::ProcessData data{};
};

} // namespace testcommon
