// Interface IDs are compared by hosts byte for byte: check the platform's byte order (big-endian
// words outside Windows, the COM GUID layout on Windows) and the platform's result codes.
#include "vst3/Interfaces.h"

#include <gtest/gtest.h>

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <unknwn.h>
#endif

using namespace vst3;

#if defined(_WIN32)
TEST(Abi, InterfaceIdsUseTheComLayoutOnWindows) {
    // E831FF31-F2D5-4301-928E-BBEE25697802: the first word and the halves of the second
    // little-endian, the last eight bytes in order.
    const unsigned char expected[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(0, memcmp(IComponent::iid, expected, 16));
    // The root interface is COM's IUnknown as the system headers define it.
    EXPECT_EQ(0, memcmp(FUnknown::iid, &IID_IUnknown, 16));
    EXPECT_FALSE(uidEqual(IComponent::iid, IAudioProcessor::iid));
}

TEST(Abi, ResultCodesAreComResultsOnWindows) {
    EXPECT_EQ(E_NOINTERFACE, kNoInterface);
    EXPECT_EQ(S_OK, kResultOk);
    EXPECT_EQ(S_FALSE, kResultFalse);
    EXPECT_EQ(E_INVALIDARG, kInvalidArgument);
    EXPECT_EQ(E_NOTIMPL, kNotImplemented);
    EXPECT_EQ(E_FAIL, kInternalError);
    EXPECT_EQ(E_UNEXPECTED, kNotInitialized);
    EXPECT_EQ(E_OUTOFMEMORY, kOutOfMemory);
}
#else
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
#endif

// The view's scale interface: its ID on this platform, and its one method in the first slot after
// FUnknown's three, where a host calls it through the raw table.
class ScaleProbe : public IPlugViewContentScaleSupport {
  public:
    tresult VST3_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 VST3_API addRef() override { return 1; }
    uint32 VST3_API release() override { return 1; }
    tresult VST3_API setContentScaleFactor(ScaleFactor factor) override {
        got = factor;
        return kResultTrue;
    }
    float got = 0;
};

TEST(Abi, ContentScaleSupportHasItsIdAndSlot) {
#if defined(_WIN32)
    const unsigned char expected[16] = {0x90, 0x96, 0xED, 0x65, 0xC4, 0x8A, 0x25, 0x45,
                                        0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F};
#else
    const unsigned char expected[16] = {0x65, 0xED, 0x96, 0x90, 0x8A, 0xC4, 0x45, 0x25,
                                        0x8A, 0xAD, 0xEF, 0x7A, 0x72, 0xEA, 0x70, 0x3F};
#endif
    EXPECT_EQ(0, memcmp(IPlugViewContentScaleSupport::iid, expected, 16));
    ScaleProbe probe;
    using Fn = tresult(VST3_API*)(void*, float);
    void** table = *reinterpret_cast<void***>(&probe);
    EXPECT_EQ(kResultTrue, reinterpret_cast<Fn>(table[3])(&probe, 1.5f));
    EXPECT_EQ(1.5f, probe.got);
}
