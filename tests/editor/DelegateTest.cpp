// The Processor's editor roles: view creation, the custom-view factory with its name and
// attribute rules, the pad sub-controllers, the messages to the effect, dependent controls and
// units edits bound through a small layout.
#include "AmpEditorFixture.h"
#include "editor/CustomControls.h"
#include "editor/EffectDrawnEditor.h"
#include "host/Processor.h"

#include "gui/EditorPlugView.h"

using namespace doziza_amp;
using namespace doziza_effect;

namespace Doziza::test {
namespace {

using namespace dgui;

// The amp, recording every editor message; optionally answers custom views and ties controls.
class RecordingAmp : public CMultiTubeFilCode {
  public:
    // Logs every message code. For custom-view requests it also keeps the name, tag, rectangle,
    // bitmap names and whether a back colour came along, storing null strings as empty. With
    // answerViews set it returns a new 5 x 5 view, which the test then holds through
    // createCustomView's result.
    intptr_t editorMessage(EditorMessage* m) override {
        codes.push_back(m->code);
        if (m->code == EditorMessage::kCustomView) {
            customNames.push_back(m->customViewName ? m->customViewName : "");
            lastTag = m->tag;
            lastRect = CRect(m->left, m->top, m->right, m->bottom);
            lastBitmap = m->bitmapFile ? m->bitmapFile : "";
            lastOff = m->offBitmapFile ? m->offBitmapFile : "";
            hadBackColor = m->backColor != nullptr;
            if (answerViews)
                return reinterpret_cast<intptr_t>(new CView(CRect(0, 0, 5, 5)));
        }
        return 0;
    }
    // "Gain" (control 0) drags "Bass" (control 22) to its own plain value; node for an unknown ID too.
    bool collectDependents(int32_t controlId, float plain, DependentChange** out, bool fromHost) override {
        if (!tieControls || controlId != 0)
            return false;
        auto* unknown = new DependentChange{9999, 0.f, nullptr};
        *out = new DependentChange{22, plain, unknown};
        return true;
    }
    std::vector<uint32_t> codes;
    std::vector<std::string> customNames;
    int32_t lastTag = -2;
    CRect lastRect;
    std::string lastBitmap, lastOff;
    bool hadBackColor = false;
    bool answerViews = false;
    bool tieControls = false;
};

// Editor template with two units views on tag 13, knobs on tags 0 and 22, two sliders sharing tag
// 32775, and a pad in a container whose sub-controller name puts x on parameter 0 and y on 22.
// Pads resolve back-color against "Pad Back".
const char* const kSmallLayout = R"(<vstgui-ui-description version="1">
  <colors><color name="Pad Back" rgba="#102030ff"/></colors>
  <template name="Editor" class="CViewContainer" size="300, 200" minSize="300, 200" maxSize="300, 200">
    <view class="CTextEdit" custom-view-name="UnitsEdit" origin="10, 10" size="80, 16" control-tag="TS Freq" title=""/>
    <view class="CTextLabel" custom-view-name="UnitsLabel" origin="10, 30" size="80, 16" control-tag="TS Freq" title=""/>
    <view class="CAnimKnob" origin="100, 10" size="42, 42" control-tag="Gain"/>
    <view class="CAnimKnob" origin="150, 10" size="42, 42" control-tag="Bass"/>
    <view class="CSlider" origin="200, 60" size="12, 43" control-tag="JOYSTICK"/>
    <view class="CSlider" origin="220, 60" size="12, 43" control-tag="JOYSTICK"/>
    <view class="CViewContainer" origin="10, 60" size="120, 120" sub-controller="Joystick_X0_Y22">
      <view class="CXYPad" custom-view-name="Joystick" origin="0, 0" size="110, 110" back-color="Pad Back" round-rect-radius="10"/>
    </view>
  </template>
  <control-tags><control-tag name="Gain" tag="0"/><control-tag name="TS Freq" tag="13"/><control-tag name="Bass" tag="22"/><control-tag name="InL" tag="51"/><control-tag name="JOYSTICK" tag="32775"/></control-tags>
</vstgui-ui-description>)";

// Registers the small layout as a resource and builds the delegate and controller around a
// RecordingAmp. openSmall opens a real editor on that layout, while description and editor serve
// direct factory calls.
class DelegateFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static, so the text and the table handed to registerResources outlive SetUp and stay
        // valid for every later test.
        static const std::string layout = kSmallLayout;
        static const NamedResource res[] = {
            {"SMALL.UIDESC", reinterpret_cast<const unsigned char*>(layout.data()), layout.size()}};
        registerResources(res, 1);
        registerEditorResources();
        delegate = std::make_unique<ProcessorEditorDelegate>(&amp);
        controller = std::make_unique<AmpController>(amp, delegate.get());
        // A separately parsed description lets createCustomView be called directly, without an
        // open editor.
        description.parseText(kSmallLayout);
    }
    std::unique_ptr<VST3EditorTk> openSmall() {
        auto e = std::make_unique<VST3EditorTk>(controller.get(), "Editor", "small.uidesc");
        e->attachEffect(&amp);
        // 2 is the knob mode the processor's own editor gets, which the EditorView test shows as
        // kLinearMode; the knob drags below use it.
        e->knobMode = 2;
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_TRUE(e->open(nullptr, kPlatformTypeHeadless));
        return e;
    }
    UIAttributes attrs(std::initializer_list<std::pair<const char*, const char*>> list) {
        UIAttributes a;
        for (auto& kv : list)
            a.setAttribute(kv.first, kv.second);
        return a;
    }

    RecordingAmp amp;
    std::unique_ptr<ProcessorEditorDelegate> delegate;
    std::unique_ptr<AmpController> controller;
    UIDescription description{"small.uidesc"};
    // Never opened; it only serves as the editor argument of the delegate's factory calls.
    VST3EditorTk editor{nullptr, "Editor", "small.uidesc"};
};

TEST_F(DelegateFixture, KickButtonNamesChooseTheReportingMode) {
    const std::pair<const char*, int32_t> names[] = {
        {"ZediRereDuvuzaRE", CKickButtonTk::kReportPressAndRelease},
        {"DiraViduVozeziV", CKickButtonTk::kReportPress},
        {"VadiRadoZidava", CKickButtonTk::kReportRelease},
        {"DaziRiriDaviraR", CKickButtonTk::kReportRelease}};
    // The delegate builds each button itself with the mode listed beside its name, and "Gain"
    // resolves to tag 0 through the layout's tag table.
    for (auto [name, mode] : names) {
        std::unique_ptr<CView> v(delegate->createCustomView(
            name, attrs({{"origin", "20 ,15"}, {"size", "75, 23"}, {"control-tag", "Gain"}}), &description,
            &editor));
        auto* b = dynamic_cast<CKickButtonTk*>(v.get());
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->mode, mode) << name;
        EXPECT_EQ(b->getViewSize(), CRect(20, 15, 95, 38)); // "20 ,15" reads as 20, 15
        EXPECT_EQ(b->getTag(), 0);
        EXPECT_EQ(b->getBackground(), nullptr); // no bitmap attribute: the resource ".png" does not exist
    }
    // None of these buttons went through the effect.
    EXPECT_TRUE(amp.customNames.empty());
}

TEST_F(DelegateFixture, MetersNeedAllFiveAttributes) {
    auto full = attrs({{"origin", "57, 65"},
                       {"size", "17, 85"},
                       {"bitmap", "vuledon"},
                       {"off-bitmap", "vuledoff"},
                       {"num-led", "20"},
                       {"control-tag", "InL"}});
    // With origin, size, both bitmaps, num-led and a control tag, the delegate builds the meter
    // itself: a plain LED meter, neither analog nor inverted.
    std::unique_ptr<CView> led(delegate->createCustomView("MeterView", full, &description, &editor));
    auto* m = dynamic_cast<CVuMeterTk*>(led.get());
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->analog);
    EXPECT_FALSE(m->inverted);
    EXPECT_NE(m->getOnBitmap(), nullptr);
    EXPECT_NE(m->getOffBitmap(), nullptr);
    EXPECT_NEAR(m->ballistics.releaseCoeff, 0.7783349f, 1e-7);

    std::unique_ptr<CView> inv(delegate->createCustomView("InvertedMeterView", full, &description, &editor));
    EXPECT_TRUE(dynamic_cast<CVuMeterTk*>(inv.get())->inverted);

    // The _H65_Z52 suffix sets frame height 65 and zero frame 52, and num-led 20 becomes the frame
    // count.
    std::unique_ptr<CView> film(
        delegate->createCustomView("InvertedAnalogMeterView_H65_Z52", full, &description, &editor));
    auto* f = dynamic_cast<CVuMeterTk*>(film.get());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->analog);
    EXPECT_TRUE(f->inverted);
    EXPECT_EQ(f->frameHeight, 65);
    EXPECT_EQ(f->zeroFrame, 52);
    EXPECT_EQ(f->frameCount, 20);

    // Without "num-led" the effect is asked instead (code 3) and, answering nothing, no view results.
    UIAttributes partial = full;
    partial.removeAttribute("num-led");
    EXPECT_EQ(delegate->createCustomView("MeterView", partial, &description, &editor), nullptr);
    // The request carries the tag of "InL" (51), the rectangle from origin 57, 65 and size 17, 85,
    // which is 57, 65 to 74, 150, and both bitmap names with ".png" added.
    ASSERT_EQ(amp.customNames.size(), 1u);
    EXPECT_EQ(amp.customNames[0], "MeterView");
    EXPECT_EQ(amp.lastTag, 51);
    EXPECT_EQ(amp.lastRect, CRect(57, 65, 74, 150));
    EXPECT_EQ(amp.lastBitmap, "vuledon.png");
    EXPECT_EQ(amp.lastOff, "vuledoff.png");
}

TEST_F(DelegateFixture, FilmstripBallisticsNeedAMeterRecord) {
    auto a = attrs({{"origin", "0, 0"},
                    {"size", "122, 65"},
                    {"bitmap", "vuledon"},
                    {"off-bitmap", "vuledoff"},
                    {"num-led", "80"},
                    {"control-tag", "Gain"}}); // "Gain" has no meter variable
    // The analog meter is still built, but "Gain" has no meter record, so its ballistics stay at
    // attack 0 and update rate 44100.
    std::unique_ptr<CView> v(delegate->createCustomView("AnalogMeterView_H65_Z52", a, &description, &editor));
    auto* m = dynamic_cast<CVuMeterTk*>(v.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ballistics.attackCoeff, 0.f);
    EXPECT_EQ(m->ballistics.updateRate, 44100.f);
}

TEST_F(DelegateFixture, PadsTakeColoursFromTheLayoutAndOtherNamesGoToTheEffect) {
    auto a = attrs({{"origin", "0, 0"},
                    {"size", "100, 100"},
                    {"back-color", "Pad Back"},
                    {"style-round-rect", "true"},
                    {"round-rect-radius", "8"}});
    // Joystick and TrackPad differ only in isJoystick. back-color is looked up in the layout's
    // colours, #102030ff giving 0x10, 0x20, 0x30; the frame colour is white, and the round-rect
    // attributes set the style and radius 8.
    std::unique_ptr<CView> j(delegate->createCustomView("Joystick", a, &description, &editor));
    std::unique_ptr<CView> t(delegate->createCustomView("TrackPad", a, &description, &editor));
    auto* joy = dynamic_cast<CXYPadTk*>(j.get());
    auto* pad = dynamic_cast<CXYPadTk*>(t.get());
    ASSERT_TRUE(joy && pad);
    EXPECT_TRUE(joy->isJoystick);
    EXPECT_FALSE(pad->isJoystick);
    EXPECT_EQ(joy->getBackColor(), CColor(0x10, 0x20, 0x30));
    EXPECT_EQ(joy->getFrameColor(), kWhiteCColor);
    EXPECT_EQ(joy->getRoundRectRadius(), 8);
    EXPECT_TRUE(joy->getStyle() & kRoundRectStyle);

    // Any other name goes to the effect, which answers with a view here; the request carries a
    // back colour from the same attributes.
    amp.answerViews = true;
    std::unique_ptr<CView> own(delegate->createCustomView("AmpControls", a, &description, &editor));
    EXPECT_NE(own, nullptr);
    EXPECT_EQ(amp.customNames.back(), "AmpControls");
    EXPECT_TRUE(amp.hadBackColor);
    EXPECT_EQ(delegate->createCustomView("", a, &description, &editor), nullptr);
    EXPECT_EQ(amp.customNames.size(), 1u); // the empty name asks nobody
}

TEST_F(DelegateFixture, UnitsViewsNeedARecordForTheirTag) {
    // "TS Freq" (tag 13) has units "Hz"; a tag absent from the layout gives no view at all.
    std::unique_ptr<CView> label(delegate->createCustomView(
        "UnitsLabel", attrs({{"origin", "0, 0"}, {"size", "80, 16"}, {"control-tag", "TS Freq"}}),
        &description, &editor));
    auto* l = dynamic_cast<CTextLabelTk*>(label.get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->units, "Hz");
    EXPECT_EQ(
        delegate->createCustomView("UnitsEdit", attrs({{"control-tag", "NoSuchTag"}}), &description, &editor),
        nullptr);
}

TEST_F(DelegateFixture, SubControllerNamesNameTheirParameters) {
    struct Case {
        const char* name;
        bool made;
        bool tk;
        uint32_t x, y;
    };
    // Pad names must give X before Y with a number for each. "VectorJoystick" makes a plain
    // PadController on parameters 32773 and 32774, and any other name makes none.
    const Case cases[] = {
        {"Joystick_X12_Y13", true, true, 12, 13}, {"Joystick_Y13_X12", false, false, 0, 0},
        {"Joystick_12", false, false, 0, 0},      {"TrackPad_X1_Y2", true, true, 1, 2},
        {"TrackPad_X1", false, false, 0, 0},      {"VectorJoystick", true, false, 32773, 32774},
        {"Something", false, false, 0, 0},
    };
    // A controller-backed editor, never opened, that hosts the sub-controllers.
    VST3EditorTk host(controller.get(), "Editor", "small.uidesc");
    for (const Case& c : cases) {
        std::unique_ptr<IController> sub(delegate->createSubController(c.name, &description, &host));
        auto* pc = dynamic_cast<PadController*>(sub.get());
        EXPECT_EQ(pc != nullptr, c.made) << c.name;
        if (!pc)
            continue;
        EXPECT_EQ(dynamic_cast<CPadControllerTk*>(pc) != nullptr, c.tk) << c.name;
        EXPECT_EQ(pc->xParam(), c.x);
        EXPECT_EQ(pc->yParam(), c.y);
    }
}

TEST_F(DelegateFixture, MessagesToTheEffect) {
    delegate->didOpen(&editor);
    delegate->receiveText("VSTGUITimerPing");
    delegate->receiveText("RecreateView");
    delegate->receiveText("Something else");
    delegate->willClose(&editor);
    delegate->didOpen(nullptr); // no editor: nothing
    // With an editor, five calls reach the delegate but four codes are expected, so one of the
    // three texts sends nothing.
    const std::vector<uint32_t> expected = {0, 2, 0, 1};
    EXPECT_EQ(amp.codes, expected);
    // Afterwards the shared message block holds an empty custom-view name and no listener.
    EXPECT_STREQ(delegate->message.customViewName, "");
    EXPECT_EQ(delegate->message.listener, nullptr);

    // A delegate without an effect ignores texts and builds neither custom views nor
    // sub-controllers.
    ProcessorEditorDelegate none(nullptr);
    none.receiveText("VSTGUITimerPing");
    EXPECT_EQ(none.createCustomView("MeterView", UIAttributes(), &description, &editor), nullptr);
    EXPECT_EQ(none.createSubController("VectorJoystick", &description, &editor), nullptr);
}

TEST_F(DelegateFixture, UnitsEditConvertsTypedTextAndRestoresOnFailure) {
    auto e = openSmall();
    // The edit and label are the first of their types in the small layout, and both are bound to
    // tag 13.
    CTextEditTk* edit = nullptr;
    CTextLabelTk* label = nullptr;
    e->getFrame()->forEachDescendant([&](CView* v) {
        if (!edit)
            edit = dynamic_cast<CTextEditTk*>(v);
        if (!label)
            label = dynamic_cast<CTextLabelTk*>(v);
    });
    ASSERT_TRUE(edit && label);
    // Bound to "TS Freq" (80..3500 Hz here, value 0): both show the parameter text with units.
    EXPECT_EQ(edit->getText(), "80.00 Hz");
    EXPECT_EQ(label->getText(), "80.00 Hz");

    // Clicks into the edit at 10, 10, clears it with ten backspaces, more than the eight
    // characters of "80.00 Hz", types the text and confirms with Return.
    auto type = [&](const std::string& s) {
        CPoint p(20, 15);
        e->getFrame()->onMouseDown(p, kLButton);
        for (int i = 0; i < 10; ++i)
            edit->onKeyDown(VstKeyCode{0, kVKeyBack, 0});
        for (char c : s)
            edit->onKeyDown(VstKeyCode{static_cast<char32_t>(c), kVKeyNone, 0});
        edit->onKeyDown(VstKeyCode{0, kVKeyReturn, 0});
    };
    // 1790 on 80..3500 gives (1790 - 80) / 3420 = 0.5, and the label bound to the same tag shows
    // the new text.
    type("1790");
    EXPECT_NEAR(controller->getParamNormalized(13), 0.5, 1e-9);
    EXPECT_EQ(label->getText(), "1790.00 Hz");
    // strtod finds no number in "abc", so the conversion fails.
    type("abc");
    EXPECT_NEAR(controller->getParamNormalized(13), 0.5, 1e-9); // unchanged
    EXPECT_EQ(edit->getText(), "1790.00 Hz");                   // the parameter's text again
}

TEST_F(DelegateFixture, UserEditsCarryTheEffectsDependentControls) {
    amp.tieControls = true;
    auto e = openSmall();
    // Cleared so only the drag's edits are checked, not anything sent while opening.
    controller->edits.clear();
    // The "Gain" knob sits at 100, 10 with size 42, so 121, 31 is its centre.
    CPoint down(121, 31), up(121, 11); // "Gain" knob, 20 pixels up
    e->getFrame()->onMouseDown(down, kLButton);
    e->getFrame()->onMouseMoved(up, kLButton);
    e->getFrame()->onMouseUp(up, kLButton);
    // "Gain" 0.1 → plain 0.1 → control 22 ("Bass", range 0.01 .. 1) gets that plain value.
    std::vector<HostEdit> bass;
    for (auto& ed : controller->edits)
        if (ed.id == 22)
            bass.push_back(ed);
    // A gesture of its own: begin, perform, end.
    ASSERT_EQ(bass.size(), 3u);
    EXPECT_EQ(std::string({bass[0].kind, bass[1].kind, bass[2].kind}), "bpe");
    // Gain's normalized 0.1 is turned into plain through Gain's range, then back into normalized
    // through Bass's range.
    EXPECT_NEAR(bass[1].value,
                controller->plainParamToNormalized(22, controller->normalizedParamToPlain(0, 0.1)), 1e-6);
    // The dependent value is stored in the controller as well as sent.
    EXPECT_NEAR(controller->getParamNormalized(22), bass[1].value, 1e-12);
    for (auto& ed : controller->edits)
        EXPECT_NE(ed.id, 9999u); // the unknown control ID is skipped
}

TEST_F(DelegateFixture, CtrlClickPutsTheParametersDefaultBackAsOneGesture) {
    auto e = openSmall();
    dgui::ParameterDescription gain;
    ASSERT_TRUE(controller->getParameterDescription(0, gain));
    // Gain is moved away from its default first, to 0.9 when the default lies below 0.5 and to 0.1
    // otherwise, and the controls are updated, so the ctrl-click has something to restore.
    controller->setParamNormalized(0, gain.defaultNormalized < 0.5 ? 0.9 : 0.1);
    e->updateAllBindings();
    controller->edits.clear();
    CPoint at(121, 31); // "Gain"
    e->getFrame()->onMouseDown(at, kLButton | kControl);
    e->getFrame()->onMouseUp(at, kLButton | kControl);
    // Exactly one begin, perform and end on parameter 0, carrying the default.
    ASSERT_EQ(controller->edits.size(), 3u);
    EXPECT_EQ(std::string({controller->edits[0].kind, controller->edits[1].kind, controller->edits[2].kind}),
              "bpe");
    EXPECT_EQ(controller->edits[1].id, 0u);
    EXPECT_NEAR(controller->edits[1].value, gain.defaultNormalized, 1e-6);
}

TEST_F(DelegateFixture, ControlsOfATagWithoutParameterMoveTogether) {
    auto e = openSmall();
    // Tag 32775 has no amp parameter, yet both sliders on it are bound.
    EXPECT_EQ(e->boundControlCount(32775), 2u);
    std::vector<CSlider*> sliders;
    e->getFrame()->forEachDescendant([&](CView* v) {
        if (auto* s = dynamic_cast<CSlider*>(v))
            sliders.push_back(s);
    });
    ASSERT_EQ(sliders.size(), 2u);
    controller->edits.clear();
    // The slider is at 200, 60 with height 43, so y 66 is 6 pixels below its top.
    CPoint top(206, 66);
    e->getFrame()->onMouseDown(top, kLButton);
    e->getFrame()->onMouseUp(top, kLButton);
    EXPECT_NEAR(sliders[0]->getValue(), 1.f - 6.f / 43.f, 1e-6); // no handle: the whole height is the range
    EXPECT_EQ(sliders[1]->getValue(), sliders[0]->getValue());   // the other control follows
    EXPECT_TRUE(controller->edits.empty());                      // and nothing reaches the host
}

TEST_F(DelegateFixture, PadSubControllerFromTheLayoutDrivesTwoParameters) {
    auto e = openSmall();
    CXYPadTk* pad = nullptr;
    e->getFrame()->forEachDescendant([&](CView* v) {
        if (!pad)
            pad = dynamic_cast<CXYPadTk*>(v);
    });
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isJoystick);
    ASSERT_NE(dynamic_cast<CPadControllerTk*>(pad->getListener()), nullptr);
    // Container at 10, 60, pad at its 0, 0 with handle 10: x = (65 - 15) / 100 = 0.5, y = (90 -
    // 65) / 100 = 0.25.
    CPoint upper(10 + 55, 60 + 30); // x 0.5, y 0.25 from the top
    e->getFrame()->onMouseDown(upper, kLButton);
    // The press alone already moves both parameters: x to parameter 0, y upwards to 22.
    EXPECT_NEAR(controller->getParamNormalized(0), 0.5, 1e-3);
    EXPECT_NEAR(controller->getParamNormalized(22), 0.75, 1e-3); // y upwards
    // A tick in the middle of the drag leaves the handle where the pointer is.
    e->onTimer();
    float x, y;
    CXYPad::calculateXY(pad->getValue(), x, y);
    EXPECT_NEAR(y, 0.25f, 1e-3);
    e->getFrame()->onMouseUp(upper, kLButton);
    // The host moves the parameters: the handle follows on the next tick.
    controller->setParamNormalized(22, 0.5);
    e->onTimer();
    CXYPad::calculateXY(pad->getValue(), x, y);
    EXPECT_NEAR(x, 0.5f, 1e-3);
    EXPECT_NEAR(y, 0.5f, 1e-3);
}

TEST(EditorView, OnlyTheEditorViewTypeOpensTheLayoutEditor) {
    // Only the lower-case view type "editor" creates a view, and each call gives a new one. The
    // checks pin the editor's setup: knob mode 2 read as linear, 55 control copies, idle rate 50
    // and a base size of 855 x 325.
    auto* processor = new Vidi2DIZ3::Processor();
    ASSERT_EQ(processor->initialize(nullptr), vst3::kResultOk);
    EXPECT_EQ(processor->createView("Editor"), nullptr);
    EXPECT_EQ(processor->createView(nullptr), nullptr);
    EXPECT_EQ(createEditorView("editor", processor, nullptr), nullptr);

    vst3::IPlugView* a = processor->createView("editor");
    vst3::IPlugView* b = processor->createView("editor");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (vst3::IPlugView* v : {a, b}) {
        auto* tk = dynamic_cast<VST3EditorTk*>(static_cast<EditorPlugView*>(v)->editor());
        ASSERT_NE(tk, nullptr);
        EXPECT_EQ(tk->knobMode, 2);
        EXPECT_EQ(tk->getKnobMode(), kLinearMode);
        EXPECT_EQ(tk->controlCopies.size(), 55u);
        EXPECT_EQ(tk->getIdleRate(), 50);
        vst3::ViewRect r{};
        EXPECT_EQ(v->getSize(&r), vst3::kResultOk);
        EXPECT_EQ(r.getWidth(), 855);
        EXPECT_EQ(r.getHeight(), 325);
        EXPECT_EQ(v->canResize(), vst3::kResultTrue);
        vst3::ViewRect bigger{0, 0, 1000, 500}; // too small for the next zoom step
        // The next step is 855 x 1.5, about 1283 by 488, larger than 1000 x 500, so the size falls
        // back to the base step.
        v->checkSizeConstraint(&bigger);
        EXPECT_EQ(bigger.right, 855);
        EXPECT_EQ(bigger.bottom, 325);
        EXPECT_EQ(v->onSize(&bigger), vst3::kResultOk);
        EXPECT_EQ(v->getSize(&r), vst3::kResultOk);
        EXPECT_EQ(r.getWidth(), 855);
#if defined(_WIN32)
        EXPECT_EQ(v->isPlatformTypeSupported("HWND"), vst3::kResultTrue);
        EXPECT_EQ(v->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultFalse);
#else
        EXPECT_EQ(v->isPlatformTypeSupported("HWND"), vst3::kResultFalse);
#endif
        v->release();
    }
    // An effect without an editor: the host shows its own parameter view.
    processor->effect()->hasEditor = false;
    EXPECT_EQ(processor->createView("editor"), nullptr);
    processor->terminate();
    processor->release();
}

TEST(EditorView, ZoomFollowsTheHostsScaleUnlessTheUserChoseOne) {
    auto* processor = new Vidi2DIZ3::Processor();
    ASSERT_EQ(processor->initialize(nullptr), vst3::kResultOk);
    auto size = [](vst3::IPlugView* v) {
        vst3::ViewRect r{};
        v->getSize(&r);
        return std::make_pair(r.getWidth(), r.getHeight());
    };
    auto scaleSupport = [](vst3::IPlugView* v) {
        vst3::IPlugViewContentScaleSupport* s = nullptr;
        EXPECT_EQ(v->queryInterface(vst3::IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&s)),
                  vst3::kResultOk);
        return s;
    };
    vst3::IPlugView* v = processor->createView("editor");
    ASSERT_NE(v, nullptr);
    vst3::IPlugViewContentScaleSupport* scale = scaleSupport(v);
    ASSERT_NE(scale, nullptr);
    // The host's scale, to the nearest step.
    struct Scale {
        float factor;
        std::pair<int, int> size;
    };
    // The sizes are 855 x 325 scaled and rounded: 1.5 gives 1282.5 to 1283 by 487.5 to 488; 1.3
    // lands on the 1.25 step, 1068.75 to 1069 by 406.25 to 406; 3.0 is capped at the 2.0 step,
    // 1710 x 650.
    for (const Scale& c : {Scale{1.5f, {1283, 488}}, Scale{2.0f, {1710, 650}}, Scale{1.3f, {1069, 406}},
                           Scale{3.0f, {1710, 650}}, Scale{1.0f, {855, 325}}}) {
        EXPECT_EQ(scale->setContentScaleFactor(c.factor), vst3::kResultTrue);
        EXPECT_EQ(size(v), c.size) << c.factor;
    }
    EXPECT_EQ(processor->editorZoomPercent(), 0); // a scale is not a choice
    // A host resizing the window: the largest step that fits, at the editor's aspect.
    struct Fit {
        vst3::int32 w, h, fitW, fitH;
    };
    // 1400 x 600 takes 1.5, since 2.0 needs 1710 wide; 5000 x 650 takes 2.0 exactly; 2000 x 420
    // takes 1.25, since 1.5 needs 488 high; 400 x 100 fits nothing and gets the base size.
    for (const Fit& c : {Fit{1400, 600, 1283, 488}, Fit{5000, 650, 1710, 650}, Fit{2000, 420, 1069, 406},
                         Fit{400, 100, 855, 325}}) {
        vst3::ViewRect r{10, 20, 10 + c.w, 20 + c.h};
        EXPECT_EQ(v->checkSizeConstraint(&r), vst3::kResultOk);
        EXPECT_EQ(std::make_pair(r.getWidth(), r.getHeight()), std::make_pair(c.fitW, c.fitH)) << c.w << "x" << c.h;
        // Only the size changes; the requested left edge is kept.
        EXPECT_EQ(r.left, 10);
    }
    // The user resizing it is a choice the plug-in keeps, and the next view opens with it.
    vst3::ViewRect r{0, 0, 1710, 650};
    EXPECT_EQ(v->onSize(&r), vst3::kResultOk);
    EXPECT_EQ(size(v), std::make_pair(1710, 650));
    // The user's 1710 x 650 is kept as 200 percent.
    EXPECT_EQ(processor->editorZoomPercent(), 200);
    scale->release();
    v->release();
    // A new view opens at the chosen 200 percent, and a host scale of 1.25 no longer changes it.
    v = processor->createView("editor");
    EXPECT_EQ(size(v), std::make_pair(1710, 650));
    scale = scaleSupport(v);
    scale->setContentScaleFactor(1.25f);
    EXPECT_EQ(size(v), std::make_pair(1710, 650));
    scale->release();
    v->release();
    processor->terminate();
    processor->release();
}

// An amp that draws its own editor: it fills the frame it is given and records what it hears.
class SelfDrawingAmp : public CMultiTubeFilCode {
  public:
    // Says yes to the own-editor question. On open it records the window, platform type and
    // connector and, unless refusing, adds one 200 x 100 view to the frame, reports that size and
    // returns 1. Parameter-set IDs and closes are recorded for the test.
    intptr_t editorMessage(EditorMessage* m) override {
        switch (m->code) {
        case EditorMessage::kAskOwnEditor:
            m->hasOwnEditor = true;
            return 0;
        case EditorMessage::kOwnEditorOpen: {
            window = m->window;
            platformType = m->platformType;
            connector = static_cast<CVSTParameterConnector*>(m->connector);
            if (refuse)
                return 0;
            auto* own = dynamic_cast<RUzovAvudorAviv*>(static_cast<VSTGUIEditorInterface*>(m->editor));
            own->getFrame()->addView(new CView(CRect(0, 0, 200, 100)));
            m->width = 200;
            m->height = 100;
            return 1;
        }
        case EditorMessage::kParameterSet:
            parameterIds.push_back(m->parameterId);
            return 0;
        case EditorMessage::kOwnEditorClose:
            closedWindow = m->window;
            ++closes;
            return 0;
        default:
            return 0;
        }
    }
    void* window = nullptr;
    void* closedWindow = nullptr;
    uint32_t platformType = 0;
    CVSTParameterConnector* connector = nullptr;
    std::vector<int32_t> parameterIds;
    int closes = 0;
    bool refuse = false;
};

// A component handler living on the test's stack: reference counting always answers 1, and no
// other interfaces are offered. Every edit is logged as text with its value, 0 for begin and end.
struct EditLog : vst3::IComponentHandler {
    vst3::tresult VST3_API queryInterface(const vst3::TUID, void** obj) override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 VST3_API addRef() override { return 1; }
    vst3::uint32 VST3_API release() override { return 1; }
    vst3::tresult VST3_API beginEdit(vst3::ParamID id) override { return add("begin", id, 0); }
    vst3::tresult VST3_API performEdit(vst3::ParamID id, vst3::ParamValue v) override {
        return add("perform", id, v);
    }
    vst3::tresult VST3_API endEdit(vst3::ParamID id) override { return add("end", id, 0); }
    vst3::tresult VST3_API restartComponent(vst3::int32) override { return vst3::kResultOk; }
    vst3::tresult add(const char* what, vst3::ParamID id, double v) {
        log.push_back(std::string(what) + " " + std::to_string(id));
        values.push_back(v);
        return vst3::kResultOk;
    }
    std::vector<std::string> log;
    std::vector<double> values;
};

TEST(EffectDrawnEditor, TheEffectFillsItsFrameAndReachesParametersThroughTheConnector) {
    auto amp = std::make_unique<SelfDrawingAmp>();
    SelfDrawingAmp* effect = amp.get();
    // The processor takes ownership of the amp; effect keeps a raw pointer for inspecting it.
    auto* processor = new Vidi2DIZ3::Processor(std::move(amp));
    ASSERT_EQ(processor->initialize(nullptr), vst3::kResultOk);
    EditLog log;
    processor->setComponentHandler(&log);

    vst3::IPlugView* view = processor->createView("editor");
    ASSERT_NE(view, nullptr);
    auto* own = dynamic_cast<RUzovAvudorAviv*>(static_cast<EditorPlugView*>(view)->editor());
    ASSERT_NE(own, nullptr);
    vst3::ViewRect r{};
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), 100); // the initial rectangle until the effect says more

    int parent = 0;
    // Attaching opens the effect's editor: it gets the parent pointer and platform type, one
    // parameter-set message per parameter starting at ID 0, and reports 200 x 100.
    ASSERT_EQ(view->attached(&parent, kPlatformTypeHeadless), vst3::kResultOk);
    EXPECT_EQ(effect->window, &parent);
    EXPECT_EQ(effect->platformType, 0x48656164u); // "Head"
    EXPECT_EQ(effect->parameterIds.size(), static_cast<size_t>(processor->getParameterCount()));
    EXPECT_EQ(effect->parameterIds.front(), 0);
    view->getSize(&r);
    EXPECT_EQ(r.getWidth(), 200);
    EXPECT_EQ(r.getHeight(), 100);
    EXPECT_EQ(own->getFrame()->getNbViews(), 1u);

    // The effect's views edit parameters through the connector.
    ASSERT_NE(effect->connector, nullptr);
    // Connector edits reach the component handler as one begin, perform, end gesture and also set
    // the processor's value.
    effect->connector->beginEdit(0);
    effect->connector->setParameter(0, 0.25f);
    effect->connector->endEdit(0);
    EXPECT_EQ(log.log, (std::vector<std::string>{"begin 0", "perform 0", "end 0"}));
    EXPECT_DOUBLE_EQ(log.values[1], 0.25);
    EXPECT_DOUBLE_EQ(processor->getParamNormalized(0), 0.25);

    // Removing the view closes the effect's editor once, for the same window it opened with.
    view->removed();
    EXPECT_EQ(effect->closes, 1);
    EXPECT_EQ(effect->closedWindow, &parent);
    // An effect that refuses to draw leaves the host without an editor.
    effect->refuse = true;
    EXPECT_EQ(view->attached(&parent, kPlatformTypeHeadless), vst3::kResultFalse);
    view->release();
    processor->setComponentHandler(nullptr);
    processor->terminate();
    processor->release();
}

} // namespace
} // namespace Doziza::test
