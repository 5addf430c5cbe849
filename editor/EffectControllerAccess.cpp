/*
 * Implements the adapter calls that need translating between the editor's types and the
 * controller's: parameter descriptions read from the controller's parameter list, value-to-text
 * and text-to-value conversion across UTF-8, UTF-16 and the controller's character type, and
 * forwarding of text messages to the controller and the delegate.
 */
#include "editor/EffectControllerAccess.h"

#include "editor/ProcessorEditorDelegate.h"
#include "vstbase/String16.h"

#include <cstring>

namespace Doziza {

bool EffectControllerAccess::getParameterDescription(uint32_t id, dgui::ParameterDescription& out) {
    const vst3::Parameter* p = controller_->parameters().getParameter(id);
    if (!p)
        return false;
    const vst3::ParameterInfo& info = p->getInfo();
    out.stepCount = info.stepCount;
    out.defaultNormalized = info.defaultNormalizedValue;
    out.readOnly = (info.flags & vst3::ParameterInfo::kIsReadOnly) != 0;
    return true;
}

std::string EffectControllerAccess::getParamStringByValue(uint32_t id, double normalized) {
    vst3::String128 text = {};
    // A failed conversion yields an empty string rather than partial text.
    if (controller_->getParamStringByValue(id, normalized, text) != vst3::kResultOk)
        return std::string();
    return vst3::utf16ToUtf8(text);
}

bool EffectControllerAccess::getParamValueByString(uint32_t id, const std::u16string& text,
                                                   double& normalized) {
    // The text is copied because the controller's call takes a mutable character pointer.
    std::u16string copy = text;
    return controller_->getParamValueByString(id, reinterpret_cast<vst3::TChar*>(copy.data()), normalized) ==
           vst3::kResultOk;
}

void EffectControllerAccess::receiveText(const char* text) {
    if (text && std::strcmp(text, "VSTGUITimerPing") == 0)
        controller_->onIdle(); // the editor's tick is the controller's idle tick too
    // The delegate still receives every text, including the timer ping.
    if (delegate_)
        delegate_->receiveText(text);
}

dgui::VST3EditorDelegate* EffectControllerAccess::getEditorDelegate() {
    return delegate_;
}

} // namespace Doziza
