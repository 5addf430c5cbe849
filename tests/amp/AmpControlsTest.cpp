/*
 * Checks a freshly built amp against the expected tables: every control and meter descriptor, the
 * plugin-wide settings, the sixteen preset slots, and the values that applying a preset writes.
 * Descriptors are looked up by tag through `controls.at` and cross-checked against
 * `controlPointers`, `exchangeTable` and `readControlValue`, so the descriptor list, the pointer
 * table and the bound member variables must all agree. Each test builds its own object, so the
 * tests need no order among themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "amp/MultiTubeFilCode.h"
#include "common/ExpectedControls.h"
#include "common/ExpectedPresets.h"

using namespace doziza_amp;
using namespace doziza_effect;

namespace {

// True when p points into the bytes of fx itself. This proves that a control's or meter's bound
// variable is a member of this amp and not separate storage.
bool insideObject(const void* p, const CMultiTubeFilCode& fx) {
    const char* base = reinterpret_cast<const char*>(&fx);
    const char* q = static_cast<const char*>(p);
    return q >= base && q < base + sizeof(fx);
}

TEST(AmpControls, TableMatchesEveryPublishedField) {
    CMultiTubeFilCode fx;
    // The list and the count field must both hold 55 entries. `controlPointers` is indexed by tag,
    // so every tag must stay below its size of 57.
    ASSERT_EQ(fx.controls.count(), 55);
    ASSERT_EQ(fx.controlCount, 55u);
    for (const ExpectedControl& e : kExpectedControls) {
        SCOPED_TRACE(e.name);
        const CControlDesc* d = fx.controls.at(e.tag);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(fx.controlPointers[static_cast<size_t>(e.tag)], d);
        EXPECT_EQ(d->controlType, 100);
        EXPECT_EQ(d->controlId, e.id);
        EXPECT_STREQ(d->name, e.name);
        EXPECT_STREQ(d->variableName, e.variable);
        EXPECT_EQ(d->lowLimit, static_cast<float>(e.low));
        EXPECT_EQ(d->highLimit, static_cast<float>(e.high));
        EXPECT_STREQ(d->units, e.units);
        EXPECT_EQ(d->voltOctave, e.voltOctave);
        EXPECT_FALSE(d->logScale);
        EXPECT_STREQ(d->enumStrings, e.items);
        EXPECT_EQ(d->decimals, 2);
        EXPECT_EQ(d->exchangeIndex, e.tag);
        // The level controls glide over a few milliseconds; nothing else smooths.
        const std::string name = e.name;
        // Only these eleven level controls have smoothing on, at 20 ms. Every other control stores
        // 100 ms with smoothing off.
        const bool level = name == "Volume" || name == "Trim" || name == "Cab Vol L" || name == "Cab Vol R" ||
                           name == "Width" || name == "Vol Lo" || name == "Vol Hi" || name == "PA Push" ||
                           name == "OverDrive" || name == "Push 1" || name == "Push 2";
        EXPECT_EQ(d->smoothEnabled, level);
        EXPECT_EQ(d->smoothMs, level ? 20.0f : 100.0f);
        EXPECT_FALSE(d->midiLearn);
        EXPECT_EQ(d->midiStatus, 176);
        EXPECT_EQ(d->midiController, 3);
        // Element 11 of the editor tail is 1 for tags 0 through 48 and 0 for higher tags.
        EXPECT_EQ(d->editorPropertiesTail[11], e.tag <= 48 ? 1 : 0);
        EXPECT_EQ(d->meterVariable, nullptr);

        // kF, kI and anything else map to float, int and enum. The default is then read from the
        // slot of `defaultValues` that this data type indexes.
        const int expectedType = e.type == kF ? kDataFloat : e.type == kI ? kDataInt : kDataEnum;
        ASSERT_EQ(d->dataType, expectedType);
        EXPECT_EQ(d->defaultValues[expectedType], static_cast<float>(e.initial));
        EXPECT_EQ(fx.readControlValue(static_cast<uint32_t>(e.tag)), static_cast<float>(e.initial));
        const void* bound = expectedType == kDataFloat ? static_cast<const void*>(d->floatVariable)
                            : expectedType == kDataInt ? static_cast<const void*>(d->intVariable)
                                                       : static_cast<const void*>(d->enumVariable);
        EXPECT_TRUE(insideObject(bound, fx));
        // Exactly one of the four variable pointers may be set, so a control never writes two
        // members.
        const int boundCount = (d->intVariable != nullptr) + (d->floatVariable != nullptr) +
                               (d->doubleVariable != nullptr) + (d->enumVariable != nullptr);
        EXPECT_EQ(boundCount, 1);
        // An enum's high limit is its last item index. For example, "A,B,C" has two commas, so
        // items is 3 and highLimit must be 2.
        if (e.type == kE) {
            int items = 1;
            for (const char* c = e.items; *c; ++c)
                items += *c == ',';
            EXPECT_EQ(d->highLimit, static_cast<float>(items - 1));
        }
    }
    // Meters carry type 103, no data type, a meter variable inside the object, and fixed
    // ballistics of 10 ms attack and 200 ms release.
    for (const ExpectedMeter& m : kExpectedMeters) {
        SCOPED_TRACE(m.name);
        const CControlDesc* d = fx.controls.at(m.tag);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->controlType, 103);
        EXPECT_EQ(d->controlId, m.id);
        EXPECT_STREQ(d->name, m.name);
        EXPECT_STREQ(d->meterVariableName, m.variable);
        EXPECT_EQ(d->dataType, kDataNone);
        ASSERT_NE(d->meterVariable, nullptr);
        EXPECT_TRUE(insideObject(d->meterVariable, fx));
        EXPECT_EQ(d->meterMode, 2);
        EXPECT_EQ(d->meterAttackMs, 10.0f);
        EXPECT_EQ(d->meterReleaseMs, 200.0f);
        EXPECT_EQ(d->meterFlags[0], 0);
        EXPECT_EQ(d->meterFlags[1], 1);
        EXPECT_EQ(d->meterFlags[2], 0);
        EXPECT_EQ(d->meterFlags[3], 1);
        EXPECT_EQ(d->decimals, 2);
    }
}

TEST(AmpControls, BaseSettings) {
    CMultiTubeFilCode fx;
    EXPECT_EQ(fx.pluginName, "RidovoRArevi");
    EXPECT_TRUE(fx.hasEditor);
    EXPECT_FALSE(fx.isInstrument);
    EXPECT_FALSE(fx.passAllMidi);
    EXPECT_FALSE(fx.processesBuffers);
    EXPECT_EQ(fx.knobMode(), 2);
    EXPECT_EQ(fx.editorIntegers[0], 6820);
    EXPECT_EQ(fx.editorIntegers[1], 430);
    EXPECT_EQ(fx.tailMilliseconds, 500.0f);
    EXPECT_EQ(fx.buttonNames[0], "B1");
    EXPECT_EQ(fx.buttonNames[2], "B3");
    EXPECT_EQ(fx.vectorX.controlId, 32773);
    EXPECT_EQ(fx.vectorY.controlId, 32774);
    EXPECT_TRUE(fx.vectorX.vectorOrientation && fx.vectorY.vectorOrientation);
    EXPECT_EQ(fx.vectorX.exchangeIndex, 55);
    EXPECT_EQ(fx.vectorY.exchangeIndex, 56);
    EXPECT_STREQ(fx.vectorX.name, "MIDI JS X");
    EXPECT_EQ(fx.vectorY.midiController, 17);
    // 57 entries: the 55 controls plus the two vector controls at exchange indices 55 and 56.
    ASSERT_EQ(fx.controlPointers.size(), 57u);
    ASSERT_EQ(fx.exchangeTable.size(), 57u);
    EXPECT_EQ(fx.exchangeTable[34].controlId, 100);
    EXPECT_EQ(fx.exchangeTable[54].controlId, 53);
    // Every vector program must be allocated and hold 0 at both ends, index 0 and index 55.
    for (const auto& program : fx.presetVectorPrograms) {
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program[0], 0.0);
        EXPECT_EQ(program[55], 0.0);
    }
    // A second build adds nothing.
    EXPECT_TRUE(fx.buildControls());
    EXPECT_EQ(fx.controls.count(), 55);
}

TEST(AmpPresets, SlotsHoldTheFactoryTable) {
    CMultiTubeFilCode fx;
    // Only the first 12 slots carry factory names; slots 12 to 15 must be empty strings.
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(fx.presetNames[static_cast<size_t>(slot)], slot < 12 ? kExpectedPresetNames[slot] : "");
    for (const ExpectedControl& e : kExpectedControls) {
        SCOPED_TRACE(e.name);
        const CControlDesc* d = fx.controls.at(e.tag);
        const ExpectedPreset* row = nullptr;
        for (const ExpectedPreset& p : kExpectedPresets)
            if (std::strcmp(p.control, e.name) == 0)
                row = &p;
        for (int slot = 0; slot < 16; ++slot) {
            // Slots 12 to 15 must hold 0. Lower slots take the factory row whose control name
            // matches, or the control's initial value when no row names it. With no break in the
            // search, the last matching row wins.
            const double expected = slot >= 12 ? 0.0 : row ? row->values[slot] : e.initial;
            EXPECT_NEAR(d->presetValues[slot], expected, 1e-7) << "slot " << slot;
        }
    }
    for (const ExpectedMeter& m : kExpectedMeters)
        for (double v : fx.controls.at(m.tag)->presetValues)
            EXPECT_EQ(v, 0.0);
}

TEST(AmpPresets, LoadingAPresetDeliversEveryValue) {
    CMultiTubeFilCode fx;
    for (int slot = 0; slot < 12; ++slot) {
        fx.applyPreset(slot);
        for (const ExpectedControl& e : kExpectedControls) {
            const CControlDesc* d = fx.controls.at(e.tag);
            // The tolerance scales with the control's range, so a control spanning 0 to 10 may
            // differ by up to 2e-5.
            EXPECT_NEAR(fx.readControlValue(static_cast<uint32_t>(e.tag)), d->presetValues[slot],
                        2e-6 * (e.high - e.low))
                << e.name << " in preset " << slot;
        }
    }
    fx.applyPreset(9); // "Ju Electric Guitar"
    EXPECT_FLOAT_EQ(fx.m_fOverdrive, 1.295f);
    EXPECT_FLOAT_EQ(fx.m_fPAPush, 0.5f);
    EXPECT_EQ(fx.m_nCab, 10u);
    EXPECT_EQ(fx.m_fTSModel, 9u);
    EXPECT_EQ(fx.m_fPush2, 4.0f);
    // The out-of-range slots -1 and 16 must change nothing, so the cabinet still reads 10 from
    // preset 9.
    fx.applyPreset(-1);
    fx.applyPreset(16);
    EXPECT_EQ(fx.m_nCab, 10u);
}

} // namespace
