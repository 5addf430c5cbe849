// The class factory a module hands to the host: factory info and registered classes.
#pragma once

#include "vst3/IPluginBase.h"
#include "vstbase/FObject.h"

#include <vector>

namespace vst3 {

// Creates one instance; answers the new object's FUnknown with one reference, or null.
using CreateFunction = FUnknown* (*)(void* context);

class PluginFactory : public IPluginFactory3, public FObject {
  public:
    explicit PluginFactory(const PFactoryInfo& info);

    // [controller thread] Registers a class described by its extended info record.
    bool registerClass(const PClassInfo2& info, CreateFunction create, void* context = nullptr);

    tresult VST3_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS
    tresult VST3_API getFactoryInfo(PFactoryInfo* info) override;
    int32 VST3_API countClasses() override;
    tresult VST3_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult VST3_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult VST3_API setHostContext(FUnknown* context) override;

  private:
    struct Entry {
        PClassInfo2 info;
        CreateFunction create;
        void* context;
    };
    PFactoryInfo factoryInfo_;
    std::vector<Entry> classes_;
    IPtr<FUnknown> hostContext_;
};

} // namespace vst3
