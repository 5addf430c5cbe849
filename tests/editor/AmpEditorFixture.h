// Test fixture: the amp effect with a stand-in edit controller whose parameters follow the amp's
// control list (list parameters for enumerations, read-only meters), recording every edit the
// editor sends towards the host.
#pragma once

#include "amp/MultiTubeFilCode.h"
#include "editor/CVuMeterTk.h"
#include "editor/EditorView.h"
#include "editor/ProcessorEditorDelegate.h"
#include "editor/VST3EditorTk.h"

#include "gui/CDrawContext.h"
#include "gui/COptionMenu.h"
#include "gui/Resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Doziza::test {

// One call the editor made towards the host, kept in call order; begin and end entries carry value
// 0 because those calls have no value.
struct HostEdit {
    char kind; // 'b' begin, 'p' perform, 'e' end
    uint32_t id;
    double value;
};

// Turns the amp's control list into parameters whose IDs are the control indices, each holding a
// normalized value in 0..1. performEdit only logs, so the stored value changes only through
// setParamNormalized.
class AmpController : public dgui::EditControllerAccess {
  public:
    explicit AmpController(doziza_effect::CPlugIn& effect, ProcessorEditorDelegate* delegate = nullptr)
        : effect_(effect), delegate_(delegate) {
        for (int32_t i = 0; i < effect.controls.count(); ++i) {
            const doziza_effect::CControlDesc* d = effect.controls.at(i);
            Param p;
            if (d->dataType == doziza_effect::kDataEnum) {
                // Items are read until enumItem gives an empty result; stepCount is the last item
                // index, so three items give stepCount 2.
                for (int32_t k = 0;; ++k) {
                    auto item = doziza_effect::enumItem(d->enumStrings, k);
                    if (!item)
                        break;
                    p.items.push_back(item.get());
                }
                p.desc.stepCount = static_cast<int32_t>(p.items.size()) - 1;
            }
            // Meter controls are reported to the editor as read-only.
            p.desc.readOnly = d->controlType == doziza_effect::kControlMeter;
            p.low = d->lowLimit;
            p.high = d->highLimit;
            // Stored before the default is computed, because plainParamToNormalized looks the ID
            // up with operator[], which would otherwise insert and use an empty Param with range
            // 0..1 and no items.
            params_[static_cast<uint32_t>(i)] = p;
            // Only data types from kDataInt to kDataEnum get a default, and defaultValues is
            // indexed by that data type; e.g. a 0..10 control with default 5 gets
            // defaultNormalized 0.5.
            if (d->dataType >= doziza_effect::kDataInt && d->dataType <= doziza_effect::kDataEnum)
                params_[static_cast<uint32_t>(i)].desc.defaultNormalized =
                    plainParamToNormalized(static_cast<uint32_t>(i), d->defaultValues[d->dataType]);
        }
    }

    // An unknown ID answers false and leaves out untouched.
    bool getParameterDescription(uint32_t id, dgui::ParameterDescription& out) override {
        auto it = params_.find(id);
        if (it == params_.end())
            return false;
        out = it->second.desc;
        return true;
    }
    // count() is checked first so an unknown ID reads 0 without inserting an entry.
    double getParamNormalized(uint32_t id) override { return params_.count(id) ? params_[id].value : 0; }
    // Clamped to 0..1; unknown IDs are ignored, and no entry is added to edits.
    void setParamNormalized(uint32_t id, double v) override {
        if (params_.count(id))
            params_[id].value = std::min(1.0, std::max(0.0, v));
    }
    // The three gesture calls only append to edits in arrival order; none of them touches the
    // stored value.
    void beginEdit(uint32_t id) override { edits.push_back({'b', id, 0}); }
    void performEdit(uint32_t id, double v) override { edits.push_back({'p', id, v}); }
    void endEdit(uint32_t id) override { edits.push_back({'e', id, 0}); }
    // List parameters pick item floor(v * (n + 1)) capped at n: with three items, v 0.5 gives 1.5,
    // so item 1, and v 1.0 gives 3, capped to item 2. Others print the plain value with two
    // decimals, e.g. 80..3500 at 0.5 prints "1790.00". operator[] inserts an unknown ID as a 0..1
    // parameter.
    std::string getParamStringByValue(uint32_t id, double v) override {
        const Param& p = params_[id];
        if (!p.items.empty()) {
            const int32_t n = p.desc.stepCount;
            const int32_t step = std::min(n, static_cast<int32_t>(v * (n + 1)));
            return p.items[static_cast<size_t>(step)];
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", p.low + v * (p.high - p.low));
        return buf;
    }
    // Each UTF-16 unit is narrowed to one char, then strtod reads a leading number and ignores
    // what follows, such as units. No readable number returns false with out unchanged; "1790" on
    // 80..3500 gives 0.5, and the result is not clamped.
    bool getParamValueByString(uint32_t id, const std::u16string& text, double& out) override {
        std::string ascii;
        for (char16_t c : text)
            ascii.push_back(static_cast<char>(c));
        char* end = nullptr;
        const double plain = std::strtod(ascii.c_str(), &end);
        if (end == ascii.c_str())
            return false;
        out = plainParamToNormalized(id, plain);
        return true;
    }
    // Inverse of plainParamToNormalized: list parameters get the item index capped at stepCount,
    // others scale linearly between low and high.
    double normalizedParamToPlain(uint32_t id, double v) override {
        const Param& p = params_[id];
        if (!p.items.empty())
            return std::min<double>(p.desc.stepCount, std::floor(v * (p.desc.stepCount + 1)));
        return p.low + v * (p.high - p.low);
    }
    // List parameters divide by stepCount, giving 0 for a single item; ranged ones map low..high
    // onto 0..1, and equal limits give 0 rather than a division by zero.
    double plainParamToNormalized(uint32_t id, double plain) override {
        const Param& p = params_[id];
        if (!p.items.empty())
            return p.desc.stepCount ? plain / p.desc.stepCount : 0;
        return p.high == p.low ? 0 : (plain - p.low) / (p.high - p.low);
    }
    int32_t getHostKnobMode() override { return hostKnobMode; }
    // Every text is logged first, then handed to the delegate when one was given.
    void receiveText(const char* text) override {
        texts.push_back(text);
        if (delegate_)
            delegate_->receiveText(text);
    }
    dgui::VST3EditorDelegate* getEditorDelegate() override { return delegate_; }

    std::vector<HostEdit> edits;
    std::vector<std::string> texts;
    // Returned by getHostKnobMode; tests may set it before opening an editor.
    int32_t hostKnobMode = 0;

  private:
    // Per-parameter state: desc as reported to the editor, the current normalized value, the plain
    // limits used by the conversions and, for enumerations, the item texts.
    struct Param {
        dgui::ParameterDescription desc;
        double value = 0;
        float low = 0, high = 1;
        std::vector<std::string> items;
    };
    doziza_effect::CPlugIn& effect_;
    ProcessorEditorDelegate* delegate_;
    std::map<uint32_t, Param> params_;
};

// The amp, its delegate, the stand-in controller and an open headless editor.
class OpenEditor : public ::testing::Test {
  protected:
    // Resources are registered before anything reads the layout, and the delegate is created
    // before the controller, which keeps its pointer and forwards texts to it. A failing
    // ASSERT_TRUE here stops the test body, and TearDown still runs.
    void SetUp() override {
        registerEditorResources();
        delegate = std::make_unique<ProcessorEditorDelegate>(&amp);
        controller = std::make_unique<AmpController>(amp, delegate.get());
        editor = std::make_unique<VST3EditorTk>(controller.get(), kEditorTemplate, kEditorLayoutFile);
        editor->knobMode = amp.knobMode();
        editor->attachEffect(&amp);
        ASSERT_TRUE(editor->open(nullptr, dgui::kPlatformTypeHeadless));
    }
    // editor stays null when SetUp stopped before creating it.
    void TearDown() override {
        if (editor)
            editor->close();
    }

    // Controls bound to a tag, in layout order.
    std::vector<dgui::CControl*> controlsWithTag(int32_t tag) const {
        // Every descendant of the frame is visited, so controls inside nested containers are found
        // too.
        std::vector<dgui::CControl*> out;
        editor->getFrame()->forEachDescendant([&](dgui::CView* v) {
            if (auto* c = dynamic_cast<dgui::CControl*>(v); c && c->getTag() == tag)
                out.push_back(c);
        });
        return out;
    }
    dgui::CControl* control(int32_t tag) const {
        auto all = controlsWithTag(tag);
        // Null both when no control and when several controls carry the tag, so a test never
        // silently picks one of many.
        return all.size() == 1 ? all[0] : nullptr;
    }
    // A control's rectangle in window coordinates.
    static dgui::CRect windowRect(const dgui::CView* v) {
        // localToFrame turns the view's own top-left into frame coordinates; the rectangle is
        // built from that origin plus the view's width and height.
        const dgui::CPoint o = v->localToFrame(v->getViewSize().getTopLeft());
        return dgui::CRect(o, dgui::CPoint(v->getWidth(), v->getHeight()));
    }
    dgui::FrameBuffer render() {
        dgui::FrameBuffer fb;
        editor->getFrame()->render(fb);
        return fb;
    }
    // Separate copies for down and up, because the handlers take the point by non-const reference
    // and may change it.
    void click(const dgui::CPoint& p, int buttons = dgui::kLButton) {
        dgui::CPoint a = p, b = p;
        editor->getFrame()->onMouseDown(a, buttons);
        editor->getFrame()->onMouseUp(b, buttons);
    }
    // The edits for one parameter, in the order they were sent.
    std::vector<HostEdit> editsFor(uint32_t id) const {
        std::vector<HostEdit> out;
        for (const auto& e : controller->edits)
            if (e.id == id)
                out.push_back(e);
        return out;
    }

    // Declared first so it is destroyed last: members go in reverse order, so the editor,
    // controller and delegate, which all point at the amp, are gone before it.
    doziza_amp::CMultiTubeFilCode amp;
    std::unique_ptr<ProcessorEditorDelegate> delegate;
    std::unique_ptr<AmpController> controller;
    std::unique_ptr<VST3EditorTk> editor;
};

} // namespace Doziza::test
