// Interface IDs are compared by hosts byte for byte: check the non-Windows byte order.
#include "vst3/Interfaces.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vst3;

TEST(Abi, InterfaceIdsUseBigEndianWordsOutsideWindows) {
    const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(0, memcmp(IComponent::iid, expected, 16));
    const unsigned char unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(0, memcmp(FUnknown::iid, unknown, 16));
    EXPECT_FALSE(uidEqual(IComponent::iid, IAudioProcessor::iid));
}

TEST(Abi, ResultCodesHaveNonWindowsValues) {
    EXPECT_EQ(-1, kNoInterface);
    EXPECT_EQ(0, kResultOk);
    EXPECT_EQ(1, kResultFalse);
    EXPECT_EQ(2, kInvalidArgument);
    EXPECT_EQ(3, kNotImplemented);
}
