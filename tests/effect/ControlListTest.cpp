/*
 * Checks that CControlDesc copies own their texts, how ControlList addresses, removes and clears
 * entries by position and id, and how enumItem picks one comma-separated item from an enumeration
 * string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect/ControlDesc.h"

using namespace doziza_effect;

namespace {

// A 2000-character name must be cut to 1023 characters in a buffer of the copy's own. Pointer and
// preset fields copy unchanged.
TEST(ControlDesc, CopiesOwnTheirTextsAndCutAt1023) {
    const std::string longName(2000, 'x');
    float variable = 0;
    CControlDesc temp;
    temp.name = longName.c_str();
    temp.units = "Hz";
    temp.enumStrings = nullptr; // a null text copies as empty
    temp.floatVariable = &variable;
    temp.presetValues[3] = 0.7;

    ControlList list;
    CControlDesc* stored = list.append(temp);
    EXPECT_EQ(std::strlen(stored->name), 1023u);
    EXPECT_EQ(std::string(stored->name), longName.substr(0, 1023));
    EXPECT_NE(stored->name, temp.name);
    EXPECT_STREQ(stored->units, "Hz");
    EXPECT_STREQ(stored->enumStrings, "");
    EXPECT_EQ(stored->floatVariable, &variable);
    EXPECT_EQ(stored->presetValues[3], 0.7);

    // The copy constructor gives units its own buffer, and self-assignment must not lose the text.
    CControlDesc copy(*stored);
    EXPECT_NE(copy.units, stored->units); // own buffer, same text
    EXPECT_STREQ(copy.units, "Hz");
    CControlDesc& alias = copy;
    copy = alias; // self-assignment keeps the text
    EXPECT_STREQ(copy.units, "Hz");
}

TEST(ControlList, PositionsRemovalAndClear) {
    ControlList list;
    EXPECT_EQ(list.count(), 0);
    list.removeById(7); // empty list: nothing
    // Id 7 appears twice, at positions 1 and 3, to show that removal affects only the first match.
    for (int32_t id : {5, 7, 9, 7}) {
        CControlDesc d;
        d.controlId = id;
        list.append(d);
    }
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.at(2)->controlId, 9);
    // Positions outside 0..count-1 give nullptr at both ends.
    EXPECT_EQ(list.at(4), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);

    list.removeById(7); // first match only
    ASSERT_EQ(list.count(), 3);
    // After removal the later entries shift down, leaving ids 5, 9, 7.
    EXPECT_EQ(list.at(0)->controlId, 5);
    EXPECT_EQ(list.at(1)->controlId, 9);
    EXPECT_EQ(list.at(2)->controlId, 7);
    list.removeById(42);
    EXPECT_EQ(list.count(), 3);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.at(0), nullptr);
}

// Items are comma-separated and an empty field still counts as an item. A "SWITCH_" prefix is
// dropped for SWITCH_OFF and SWITCH_ON but not for SWITCH_ONX. An empty or null list holds one
// empty item 0.
TEST(EnumItem, ItemsAndEnd) {
    struct Case {
        const char* list;
        int32_t k;
        const char* expected; // null: no item
    } cases[] = {
        {"OFF,ON", 0, "OFF"},
        {"OFF,ON", 1, "ON"},
        {"OFF,ON", 2, nullptr},
        {"OFF,ON", -1, nullptr},
        {"SWITCH_OFF,SWITCH_ON", 0, "OFF"},
        {"SWITCH_OFF,SWITCH_ON", 1, "ON"},
        {"SWITCH_ONX,a", 0, "SWITCH_ONX"},
        {"", 0, ""},
        {"", 1, nullptr},
        {"a,,b", 1, ""},
        {"a,,b", 2, "b"},
        {"a,", 1, ""},
        {nullptr, 0, ""},
        {"Cab1,Cab2,Cab3,Cab4,Cab5,Cab6,Cab7,Cab8,A1x12,C1x10,O1x10,S1x8", 11, "S1x8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list ? c.list : "(null)") + " #" + std::to_string(c.k));
        auto item = enumItem(c.list, c.k);
        if (c.expected == nullptr)
            EXPECT_EQ(item, nullptr);
        else {
            ASSERT_NE(item, nullptr);
            EXPECT_STREQ(item.get(), c.expected);
        }
    }
}

} // namespace
