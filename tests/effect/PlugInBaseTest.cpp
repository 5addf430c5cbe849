/*
 * Checks the CPlugIn base: its note-frequency table, the pointer and exchange tables built by
 * finishControls, the vector pad's mix weights and how pad moves are reported, the host messages
 * for timing (code 2), parameter exchange (code 0) and meter read-out (code 1), and the base's
 * do-nothing defaults for dependents and editor messages. Tests use TestEffect where they need
 * controls, and a bare CPlugIn otherwise.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestEffect.h"

using namespace doziza_effect;

namespace {

TEST(PlugInBase, NoteFrequencies) {
    CPlugIn fx;
    // Equal temperament around note 69 at 440 Hz: note 0 is 440·2^(-69/12) ≈ 8.1758 Hz, and twelve
    // notes up doubles the frequency.
    EXPECT_EQ(fx.noteFrequency[69], 440.0f);
    EXPECT_NEAR(fx.noteFrequency[0], 8.1758f, 1e-4);
    EXPECT_NEAR(fx.noteFrequency[126], 11839.82f, 0.01f);
    EXPECT_NEAR(fx.noteFrequency[81] / fx.noteFrequency[69], 2.0f, 1e-5f);
}

TEST(PlugInBase, FinishedListIndexesEveryRecordAndExchangeSlot) {
    TestEffect fx;
    ASSERT_EQ(fx.controlCount, static_cast<uint32_t>(TestEffect::kCount));
    // Both tables carry two slots beyond the controls. The pointer slot at controlCount is null,
    // and exchange ids run 10 + i because TestEffect numbers its controls from 10.
    ASSERT_EQ(fx.controlPointers.size(), fx.controlCount + 2);
    ASSERT_EQ(fx.exchangeTable.size(), fx.controlCount + 2);
    for (uint32_t i = 0; i < fx.controlCount; ++i) {
        EXPECT_EQ(fx.controlPointers[i], fx.controls.at(static_cast<int32_t>(i)));
        EXPECT_EQ(fx.exchangeTable[i].index, static_cast<int32_t>(i));
        EXPECT_EQ(fx.exchangeTable[i].controlId, 10 + static_cast<int32_t>(i));
    }
    EXPECT_EQ(fx.controlPointers[fx.controlCount], nullptr);
}

TEST(VectorPad, MixAtCentreCornerAndAxes) {
    struct Case {
        double x, y;
        bool orientation;
        VectorMix expected;
    } cases[] = {
        {0, 0, true, {0.25, 0.25, 0.25, 0.25, 0.5, 0.5}},
        {0, 0, false, {0.25, 0.25, 0.25, 0.25, 0.5, 0.5}},
        // Unrotated corner (1, 1): e = f = 254, b = 254*254/645 % -> clamped to 1, a -> 0.
        {1, 1, false, {0, 1, 254.0 / 64500, 1.0 / 64500, 0.5, (2 / 1.41421356 / 1.41421356 + 1) * 0.5}},
        // Rotated pad at x = 1, y = 0: grid (1, -1), e = 254, f = 0; c = 100.4 % clamps to 1.
        {1, 0, true, {0, 0, 1, 255.0 / 64500, 1, 0.5}},
        // Rotated pad at x = 0.5, y = 0: grid (0.5, -0.5), e = 190.5, f = 63.5.
        {0.5,
         0,
         true,
         {(100 - 190.5 * 63.5 / 645 - 190.5 * 191.5 / 645 - 64.5 * 191.5 / 645) / 100, 190.5 * 63.5 / 64500,
          190.5 * 191.5 / 64500, 64.5 * 191.5 / 64500, 0.75, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " o=" << c.orientation);
        // computeVectorMix is static and is called here without an effect.
        const VectorMix m = CPlugIn::computeVectorMix(c.x, c.y, c.orientation);
        EXPECT_NEAR(m.a, c.expected.a, 1e-6);
        EXPECT_NEAR(m.b, c.expected.b, 1e-6);
        EXPECT_NEAR(m.c, c.expected.c, 1e-6);
        EXPECT_NEAR(m.d, c.expected.d, 1e-6);
        EXPECT_NEAR(m.acMix, c.expected.acMix, 1e-6);
        EXPECT_NEAR(m.bdMix, c.expected.bdMix, 1e-6);
    }
}

TEST(VectorPad, MovesReportAtOnceWithoutSmoothingAndOnlyThroughFramesWithIt) {
    TestEffect fx;
    // Without smoothing each coordinate change reports a mix through vectorChanged at once. At the
    // centre a = 0.25 and ac = 0.5, and moving y to 0.5 gives bd = 0.75.
    fx.setVectorX(0, true);
    ASSERT_EQ(fx.mixes.size(), 1u);
    EXPECT_EQ(fx.mixes[0].a, 0.25f);
    EXPECT_EQ(fx.mixes[0].ac, 0.5f);
    fx.setVectorY(0.5f, true);
    ASSERT_EQ(fx.mixes.size(), 2u);
    EXPECT_FLOAT_EQ(fx.mixes[1].bd, 0.75f);
    // Preset to -2 so that the checks prove readVectorPosition writes both outputs.
    float x = -2, y = -2;
    fx.readVectorPosition(&x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.5f);

    // With smoothing prepared, neither move reports anything. The next frame reports a single mix,
    // and the position read-out lies part of the way toward (1, -1).
    fx.vectorX.smoothEnabled = fx.vectorY.smoothEnabled = true;
    fx.prepareStream();
    fx.setVectorX(1, true);
    fx.setVectorY(-1, true); // reporting follows X's smoothing
    EXPECT_EQ(fx.mixes.size(), 2u);
    fx.smoothControls();
    EXPECT_EQ(fx.mixes.size(), 3u);
    fx.readVectorPosition(&x, &y);
    EXPECT_GT(x, 0.0f);
    EXPECT_LT(y, 0.5f);
}

TEST(HostMessages, TimingCopyAndNullTiming) {
    TestEffect fx;
    HostInfo info;
    info.samplePosition = 1234;
    info.tempo = 97;
    HostMessage msg;
    msg.hostInfo = &info;
    msg.entryCount = -1;
    // Code 2 copies the timing. A null timing pointer keeps the previous copy, and a null message
    // or the unknown code 5 changes nothing.
    fx.hostMessage(2, &msg);
    EXPECT_EQ(fx.hostInfo.samplePosition, 1234u);
    msg.hostInfo = nullptr;
    fx.hostMessage(2, &msg);
    EXPECT_EQ(fx.hostInfo.tempo, 97.0);
    fx.hostMessage(2, nullptr);
    fx.hostMessage(5, &msg);
    EXPECT_EQ(fx.hostInfo.samplePosition, 1234u);
}

TEST(HostMessages, ParameterExchangeAppliesChangedEntriesOnly) {
    TestEffect fx;
    std::vector<ExchangeEntry> entries(fx.controlCount + 2);
    entries[TestEffect::kFloat] = {TestEffect::kFloat, 11, 1.0f, 0, true, false, {}};
    entries[TestEffect::kInt] = {TestEffect::kInt, 10, 1.0f, 0, false, false, {}};
    entries[fx.controlCount] = {0, 0, 0, 0.5f, true, true, {}};
    entries[fx.controlCount + 1] = {0, 0, 0, -0.5f, false, false, {}};
    HostInfo info;
    info.tempo = 60;
    HostMessage msg;
    msg.entries = entries.data();
    msg.hostInfo = &info;
    // The count must equal controlCount + 2. Otherwise the whole message is ignored, timing
    // included, which is why tempo stays 0.
    msg.entryCount = static_cast<int32_t>(fx.controlCount); // wrong count: ignored
    fx.hostMessage(0, &msg);
    EXPECT_TRUE(fx.changes.empty());
    EXPECT_EQ(fx.hostInfo.tempo, 0.0);

    msg.entryCount = static_cast<int32_t>(fx.controlCount + 2);
    // Only the float entry is marked changed, so only id 11 notifies. Both trailing vector slots
    // are applied and report one mix. As the checks show, Y takes the orientation carried in the X
    // slot.
    fx.hostMessage(0, &msg);
    EXPECT_EQ(fx.changes, (std::vector<int32_t>{11}));
    EXPECT_EQ(fx.floatValue, 1.0f);
    EXPECT_EQ(fx.intValue, 1); // not marked changed
    EXPECT_EQ(fx.hostInfo.tempo, 60.0);
    EXPECT_EQ(fx.vectorX.vectorValue, 0.5f);
    EXPECT_EQ(fx.vectorY.vectorValue, -0.5f);
    EXPECT_TRUE(fx.vectorY.vectorOrientation);
    EXPECT_EQ(fx.mixes.size(), 1u);
}

TEST(HostMessages, MeterReadOutFillsTheExchangeTable) {
    TestEffect fx;
    fx.meterValue = -0.375f;
    HostMessage msg;
    // With the wrong count meterTable stays null. With the right count it points at the effect's
    // own exchange table, where the meter's slot holds meterValue and is marked changed.
    msg.entryCount = 3; // wrong count
    fx.hostMessage(1, &msg);
    EXPECT_EQ(msg.meterTable, nullptr);
    msg.entryCount = static_cast<int32_t>(fx.controlCount + 2);
    fx.hostMessage(1, &msg);
    ASSERT_EQ(msg.meterTable, fx.exchangeTable.data());
    EXPECT_TRUE(msg.meterTable[TestEffect::kMeter].changed);
    EXPECT_EQ(msg.meterTable[TestEffect::kMeter].value, -0.375f);
}

TEST(PlugInBase, DependentsAndEditorMessagesDoNothingInTheBase) {
    CPlugIn fx;
    DependentChange* list = nullptr;
    // The base collects no dependents, returns false and leaves the list head null.
    EXPECT_FALSE(fx.collectDependents(3, 0.5f, &list, true));
    EXPECT_EQ(list, nullptr);

    // releaseDependents frees the whole two-node chain and nulls the head, and it accepts a null
    // pointer.
    list = new DependentChange{1, 0.5f, new DependentChange{2, 0.25f, nullptr}};
    fx.releaseDependents(&list); // leak checkers catch a node left behind
    EXPECT_EQ(list, nullptr);
    fx.releaseDependents(nullptr);

    EditorMessage message;
    // Every listed code returns 0 in the base and leaves hasOwnEditor false, and so does a null
    // message.
    for (uint32_t code : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 9u, 12u, 13u}) {
        message.code = code;
        EXPECT_EQ(fx.editorMessage(&message), 0);
    }
    EXPECT_FALSE(message.hasOwnEditor);
    EXPECT_EQ(fx.editorMessage(nullptr), 0);
}

} // namespace
