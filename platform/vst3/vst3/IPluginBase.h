// Plug-in base interface and the class factory interfaces with their info records.
#pragma once

#include "vst3/FUnknown.h"

namespace vst3 {

// initialize receives the host context, such as an IHostApplication, as an FUnknown to be queried;
// terminate is the matching shutdown call.
class IPluginBase : public FUnknown {
  public:
    virtual tresult VST3_API initialize(FUnknown* context) = 0;
    virtual tresult VST3_API terminate() = 0;
    VST3_IID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// vendor (64), url (256) and email (128) chars fill 448 bytes, so flags sits at 448 and the record
// is 452 bytes. FactoryFlags bits are ORed into flags.
struct PFactoryInfo {
    enum FactoryFlags {
        kNoFlags = 0,
        kClassesDiscardable = 1 << 0,
        kLicenseCheck = 1 << 1,
        kComponentNonDiscardable = 1 << 3,
        kUnicode = 1 << 4
    };
    enum { kURLSize = 256, kEmailSize = 128, kNameSize = 64 };
    char8 vendor[kNameSize];
    char8 url[kURLSize];
    char8 email[kEmailSize];
    int32 flags;
};
static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(offsetof(PFactoryInfo, flags) == 448, "PFactoryInfo layout");

// cid takes 16 bytes, cardinality runs to 20, category to 52 and name to 116, with no padding.
struct PClassInfo {
    // kManyInstances is 0x7FFFFFFF, the largest int32, used as cardinality for a class with no
    // instance limit.
    enum ClassCardinality { kManyInstances = 0x7FFFFFFF };
    enum { kCategorySize = 32, kNameSize = 64 };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
};
static_assert(sizeof(PClassInfo) == 116, "PClassInfo layout");

// The first 116 bytes match PClassInfo. classFlags sits at 116 and subCategories takes 128 bytes
// to 248, then vendor, version and sdkVersion of 64 each end at 312, 376 and 440.
struct PClassInfo2 {
    enum {
        kCategorySize = 32,
        kNameSize = 64,
        kVendorSize = 64,
        kVersionSize = 64,
        kSubCategoriesSize = 128
    };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char8 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char8 vendor[kVendorSize];
    char8 version[kVersionSize];
    char8 sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 layout");
static_assert(offsetof(PClassInfo2, classFlags) == 116, "PClassInfo2 layout");
static_assert(offsetof(PClassInfo2, sdkVersion) == 376, "PClassInfo2 layout");

// These are the same fields as PClassInfo2, but name, vendor, version and sdkVersion are char16,
// which doubles their size. name ends at 52 + 128 = 180, subCategories stays char8 up to 312, and
// the three 128-byte fields end at 696.
struct PClassInfoW {
    enum {
        kCategorySize = 32,
        kNameSize = 64,
        kVendorSize = 64,
        kVersionSize = 64,
        kSubCategoriesSize = 128
    };
    TUID cid;
    int32 cardinality;
    char8 category[kCategorySize];
    char16 name[kNameSize];
    uint32 classFlags;
    char8 subCategories[kSubCategoriesSize];
    char16 vendor[kVendorSize];
    char16 version[kVersionSize];
    char16 sdkVersion[kVersionSize];
};
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW layout");
static_assert(offsetof(PClassInfoW, classFlags) == 180, "PClassInfoW layout");
static_assert(offsetof(PClassInfoW, vendor) == 312, "PClassInfoW layout");

class IPluginFactory : public FUnknown {
  public:
    virtual tresult VST3_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 VST3_API countClasses() = 0;
    virtual tresult VST3_API getClassInfo(int32 index, PClassInfo* info) = 0;
    virtual tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) = 0;
    VST3_IID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
};

// Each factory level derives from the previous one, so an IPluginFactory3 pointer also serves the
// older calls; a host queries the newest iid it knows.
class IPluginFactory2 : public IPluginFactory {
  public:
    virtual tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
    VST3_IID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
};

class IPluginFactory3 : public IPluginFactory2 {
  public:
    virtual tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult VST3_API setHostContext(FUnknown* context) = 0;
    VST3_IID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
};

} // namespace vst3
