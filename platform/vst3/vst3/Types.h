// Basic VST3 ABI types, result codes and interface-ID construction.
// Logic-free declarations shared by every interface header.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VST3_API __stdcall
#define VST3_COM_COMPATIBLE 1
#else
#define VST3_API
#define VST3_COM_COMPATIBLE 0
#endif

namespace vst3 {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using tresult = int32;
using FIDString = const char8*;
using TUID = char[16];
using String128 = TChar[128];
using CString = const char8*;

// Result codes. Their values differ between Windows (COM HRESULTs) and other platforms.
#if VST3_COM_COMPATIBLE
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002L);
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057L);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001L);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005L);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFL);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000EL);
#else
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

constexpr uint32 kMaxInt32u = 0xFFFFFFFFu;

// The 16 bytes of an interface or class ID built from four 32-bit words. Outside Windows each
// word is stored most significant byte first; on Windows the first word and the two halves of
// the second are stored little-endian (the COM GUID layout), the last two words big-endian.
#if VST3_COM_COMPATIBLE
#define VST3_UID_BYTES(l1, l2, l3, l4)                                                                       \
    {                                                                                                        \
        char((l1)&0xFF), char(((l1) >> 8) & 0xFF), char(((l1) >> 16) & 0xFF), char(((l1) >> 24) & 0xFF),     \
            char(((l2) >> 16) & 0xFF), char(((l2) >> 24) & 0xFF), char((l2)&0xFF), char(((l2) >> 8) & 0xFF), \
            char(((l3) >> 24) & 0xFF), char(((l3) >> 16) & 0xFF), char(((l3) >> 8) & 0xFF), char((l3)&0xFF), \
            char(((l4) >> 24) & 0xFF), char(((l4) >> 16) & 0xFF), char(((l4) >> 8) & 0xFF), char((l4)&0xFF)  \
    }
#else
#define VST3_UID_BYTES(l1, l2, l3, l4)                                                                       \
    {                                                                                                        \
        char(((l1) >> 24) & 0xFF), char(((l1) >> 16) & 0xFF), char(((l1) >> 8) & 0xFF), char((l1)&0xFF),     \
            char(((l2) >> 24) & 0xFF), char(((l2) >> 16) & 0xFF), char(((l2) >> 8) & 0xFF), char((l2)&0xFF), \
            char(((l3) >> 24) & 0xFF), char(((l3) >> 16) & 0xFF), char(((l3) >> 8) & 0xFF), char((l3)&0xFF), \
            char(((l4) >> 24) & 0xFF), char(((l4) >> 16) & 0xFF), char(((l4) >> 8) & 0xFF), char((l4)&0xFF)  \
    }
#endif

// Declares the interface ID of the enclosing interface.
#define VST3_IID(l1, l2, l3, l4) static constexpr TUID iid = VST3_UID_BYTES(l1, l2, l3, l4)

// Byte-wise equality of two 16-byte IDs.
inline bool uidEqual(const char* a, const char* b) {
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace vst3
