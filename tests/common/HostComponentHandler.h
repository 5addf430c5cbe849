// The host's side of IComponentHandler for test hosts: an object the test owns (no reference
// counting) that answers the handler's interface IDs and ignores every call unless a subclass
// overrides it.
#pragma once

#include "vst3/IEditController.h"

namespace testhost {

class HostComponentHandler : public vst3::IComponentHandler {
  public:
    vst3::tresult VST3_API queryInterface(const vst3::TUID iid, void** obj) override {
        if (vst3::uidEqual(iid, vst3::IComponentHandler::iid) || vst3::uidEqual(iid, vst3::FUnknown::iid)) {
            *obj = this;
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return 1; }
    vst3::uint32 VST3_API release() override { return 1; }
    vst3::tresult VST3_API beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult VST3_API performEdit(vst3::ParamID, vst3::ParamValue) override { return vst3::kResultOk; }
    vst3::tresult VST3_API endEdit(vst3::ParamID) override { return vst3::kResultOk; }
    vst3::tresult VST3_API restartComponent(vst3::int32) override { return vst3::kResultOk; }
};

} // namespace testhost
