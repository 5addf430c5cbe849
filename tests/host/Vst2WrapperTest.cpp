// The VST2 entry: the effect record, parameters, programs, chunks and processReplacing, all
// reaching the same Processor.
#include "vstbase/Vst2Wrapper.h"
#include "HostFixture.h"
#include "host/PluginEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace vst3;
using namespace testhost;
using namespace vst2;

namespace {
// Counts audioMasterIOChanged calls to the host; a test resets it to zero before the step it
// checks.
int latencyNotices = 0;
// Answers audioMasterVersion with 2400 and every other opcode with 0.
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterIOChanged)
        ++latencyNotices;
    return 0;
}

struct Vst2 : ::testing::Test {
    // Each test gets a new effect. The factory is released right after create, and the effect is
    // used without it from then on.
    void SetUp() override {
        IPluginFactory* f = Vidi2DIZ3::pluginFactory();
        e = Vst3Wrapper(f);
        f->release();
        ASSERT_NE(nullptr, e);
    }
    static AEffect* Vst3Wrapper(IPluginFactory* f) {
        return vst3::Vst2Wrapper::create(f, Processor::cid.toTUID(), Vidi2DIZ3::kVst2UniqueId, &hostCallback);
    }
    // effClose ends every effect that SetUp created.
    void TearDown() override { e->dispatcher(e, effClose, 0, 0, nullptr, 0.f); }
    intptr_t call(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    }
    AEffect* e = nullptr;
};
} // namespace

TEST_F(Vst2, RecordDescribesTheEffect) {
    EXPECT_EQ(kEffectMagic, e->magic);
    EXPECT_EQ(Vidi2DIZ3::kVst2UniqueId, e->uniqueID);
    EXPECT_EQ(2, e->numInputs);
    EXPECT_EQ(2, e->numOutputs);
    EXPECT_EQ(12, e->numPrograms);
    EXPECT_EQ(71, e->numParams); // every parameter except the preset list
    EXPECT_EQ(444, e->initialDelay);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    char text[64] = {};
    call(effGetParamName, 13, 0, text);
    EXPECT_STREQ("TS Freq", text);
    call(effGetParamLabel, 13, 0, text);
    EXPECT_STREQ("Hz", text);
    call(effGetProgramNameIndexed, 1, 0, text);
    EXPECT_STREQ("Drums", text);
    EXPECT_EQ(kPlugCategEffect, call(effGetPlugCategory));
}

TEST_F(Vst2, ParametersProgramsAndChunks) {
    call(effSetSampleRate, 0, 0, nullptr, 48000.f);
    call(effSetBlockSize, 0, 128);
    call(effMainsChanged, 0, 1);
    // Parameter 38 is the switch that changes the reported delay from 444 to 381.
    const int32_t cabSw = 38;
    latencyNotices = 0;
    e->setParameter(e, cabSw, 1.f);
    EXPECT_FLOAT_EQ(1.f, e->getParameter(e, cabSw));
    EXPECT_EQ(444, e->initialDelay); // the processing has not taken it yet

    std::vector<float> l(128, 0.25f), r(128, -0.25f), ol(128), orr(128);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    e->processReplacing(e, in, out, 128);
    for (float v : ol)
        ASSERT_TRUE(std::isfinite(v));
    // Processing alone sends no notice to the host.
    EXPECT_EQ(0, latencyNotices);
    call(effEditIdle); // the host's idle call announces the new delay
    EXPECT_EQ(381, e->initialDelay);
    EXPECT_EQ(1, latencyNotices);
    // A second idle call sends no new notice, so the change is announced only once.
    call(effIdle);
    EXPECT_EQ(1, latencyNotices);

    ASSERT_EQ(1, call(effSetProgram, 0, 2));
    EXPECT_EQ(2, call(effGetProgram));
    e->processReplacing(e, in, out, 128);
    void* chunk = nullptr;
    const intptr_t size = call(effGetChunk, 0, 0, &chunk);
    // The chunk is 222 bytes in both programs; its bytes are copied before any further call.
    ASSERT_EQ(222, size);
    const std::vector<uint8> saved(static_cast<uint8*>(chunk), static_cast<uint8*>(chunk) + size);

    ASSERT_EQ(1, call(effSetProgram, 0, 5));
    e->processReplacing(e, in, out, 128);
    ASSERT_EQ(1, call(effSetChunk, 0, intptr_t(saved.size()), const_cast<uint8*>(saved.data())));
    e->processReplacing(e, in, out, 128);
    chunk = nullptr;
    ASSERT_EQ(222, call(effGetChunk, 0, 0, &chunk));
    // A byte-for-byte round trip: the chunk read back after restoring it equals the saved one,
    // even though program 5 was chosen in between.
    EXPECT_EQ(0, std::memcmp(chunk, saved.data(), saved.size()));
    EXPECT_EQ(0, call(effSetChunk, 0, 7, const_cast<uint8*>(saved.data()))); // cut short: refused
    call(effMainsChanged, 0, 0);
}
