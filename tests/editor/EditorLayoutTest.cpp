// The editor opened headless on the real layout and resources: size, control placement, the
// bitmap frame under every value, option-menu texts and the parameter binding in both directions.
#include "AmpEditorFixture.h"
#include "common/EditorLayoutTable.h"

#include "gui/CControls.h"

using namespace doziza_effect;

namespace Doziza::test {
namespace {

using namespace dgui;

// The control class a layout entry is expected to have; any class name other than the first four
// is mapped to kMeter.
enum Kind { kKnob, kSlider, kToggle, kMenu, kMeter };

// One expected control: its layout tag string, the parsed tag number, its class and its window
// rectangle as left, top, width and height.
struct Placed {
    const char* name;
    int32_t tag;
    Kind kind;
    int x, y, w, h;
};

// Every on-screen control with its tag and its rectangle in window coordinates: the views of
// the published layout table that carry a control tag.
std::vector<Placed> placedControls() {
    std::vector<Placed> out;
    for (const layout_table::ExpectedView& v : layout_table::kViews) {
        if (!*v.tag || layout_table::tagNumber(v.tag) < 0)
            continue; // the amp's controls; the special parameters have tests of their own
        const std::string cls = v.cls;
        // Any class name not matched here becomes kMeter, so an unexpected class in the table is
        // checked as a CVuMeterTk and fails isKind.
        const Kind kind = cls == "CAnimKnob"      ? kKnob
                          : cls == "CSlider"      ? kSlider
                          : cls == "COnOffButton" ? kToggle
                          : cls == "COptionMenu"  ? kMenu
                                                  : kMeter;
        // The rectangle stays as x, y, w, h; the tests build CRect(x, y, x + w, y + h) from it,
        // e.g. x 166 and w 42 give left 166 and right 208.
        out.push_back({v.tag, layout_table::tagNumber(v.tag), kind, v.x, v.y, v.w, v.h});
    }
    return out;
}
// Built once during static initialization, before any test runs; every test below walks this same
// list.
const std::vector<Placed> kPlaced = placedControls();

// The checks use dynamic_cast, so a subclass of the expected class also passes.
bool isKind(CControl* c, Kind k) {
    switch (k) {
    case kKnob:
        return dynamic_cast<CAnimKnob*>(c) != nullptr;
    case kSlider:
        return dynamic_cast<CSlider*>(c) != nullptr;
    case kToggle:
        return dynamic_cast<COnOffButton*>(c) != nullptr;
    case kMenu:
        return dynamic_cast<COptionMenu*>(c) != nullptr;
    case kMeter:
        return dynamic_cast<CVuMeterTk*>(c) != nullptr;
    }
    // Reached only for a value outside the enum.
    return false;
}

// Window rectangles of the leaf views other than `except` (labels may overlap a control).
std::vector<CRect> otherLeaves(CFrame* frame, const CView* except) {
    std::vector<CRect> out;
    frame->forEachDescendant([&](CView* v) {
        // Containers are skipped, so only leaves are collected; each rectangle is converted to
        // window coordinates through localToFrame.
        if (v == except || dynamic_cast<CViewContainer*>(v))
            return;
        const CPoint o = v->localToFrame(v->getViewSize().getTopLeft());
        out.emplace_back(o, CPoint(v->getWidth(), v->getHeight()));
    });
    return out;
}

// True when fb shows exactly `expected` inside r, outside the rectangles in `skip`.
bool sameRegion(const FrameBuffer& fb, const FrameBuffer& expected, const CRect& r,
                const std::vector<CRect>& skip = {}) {
    // Right and bottom edges are exclusive; the scan stops at the first differing pixel that no
    // skip rectangle covers.
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            bool covered = false;
            for (const CRect& s : skip)
                covered = covered || s.pointInside(CPoint(x, y));
            if (!covered && fb.pixel(x, y) != expected.pixel(x, y))
                return false;
        }
    return true;
}

TEST_F(OpenEditor, HasOneFixedSize) {
    const CRect size = editor->getEditorSize();
    EXPECT_EQ(size.getWidth(), 855);
    EXPECT_EQ(size.getHeight(), 325);
    // Equal minimum and maximum sizes leave the editor no room to resize.
    EXPECT_EQ(editor->getMinSize(), CPoint(855, 325));
    EXPECT_EQ(editor->getMaxSize(), CPoint(855, 325));
    const FrameBuffer fb = render();
    EXPECT_EQ(fb.width(), 855);
    EXPECT_EQ(fb.height(), 325);
}

TEST_F(OpenEditor, PlacesEveryControlAtItsTagAndBindsIt) {
    for (const Placed& p : kPlaced) {
        SCOPED_TRACE(p.name);
        CControl* c = control(p.tag);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(isKind(c, p.kind));
        EXPECT_EQ(windowRect(c), CRect(p.x, p.y, p.x + p.w, p.y + p.h));
        EXPECT_EQ(c->getListener(), editor.get());
        // Exactly one binding per tag, so a control bound twice or not at all fails here.
        EXPECT_EQ(editor->boundControlCount(p.tag), 1u);
    }
    // The controls without a view: nothing is bound to them.
    for (int32_t tag : {1, 2, 5, 9, 10, 11, 13, 17, 21, 27, 29, 31, 42}) {
        // Each tag in this list must have neither a binding nor any view carrying the tag.
        EXPECT_EQ(editor->boundControlCount(tag), 0u) << tag;
        EXPECT_TRUE(controlsWithTag(tag).empty()) << tag;
    }
}

// Renders the editor with view v hidden, then draws `frameOffset` of `bitmap` over that picture
// inside v's rectangle: what the editor must show for v.
FrameBuffer expectedWith(OpenEditor* t, CFrame* frame, CView* v, const CBitmap& bitmap, CPoint frameOffset) {
    FrameBuffer fb;
    // The view is hidden only for this one render and shown again at once, so the picture holds
    // everything except v and later renders still include it.
    v->setVisible(false);
    frame->render(fb);
    v->setVisible(true);
    CDrawContext ctx(fb);
    const CPoint o = v->localToFrame(v->getViewSize().getTopLeft());
    // The offset chooses the filmstrip frame by moving the bitmap up by 42 pixels per frame: frame
    // 40 is drawn from offset (0, 1680).
    ctx.drawBitmap(bitmap, CRect(o, CPoint(v->getWidth(), v->getHeight())), frameOffset);
    return fb;
}

TEST_F(OpenEditor, KnobsShowTheFilmstripFrameUnderTheirValue) {
    for (const Placed& p : kPlaced) {
        if (p.kind != kKnob)
            continue;
        SCOPED_TRACE(p.name);
        auto* knob = dynamic_cast<CAnimKnob*>(control(p.tag));
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(knob->getBackground(), nullptr);
        EXPECT_EQ(knob->getNumSubPixmaps(), 80);
        const CRect r = windowRect(knob);
        // With 80 frames numbered 0 to 79, the expected frames are 0 for value 0, 79 for value 1
        // and 40 for value 0.5.
        for (auto [value, frameIndex] : {std::pair{0.0, 0}, {1.0, 79}, {0.5, 40}}) {
            controller->setParamNormalized(p.tag, value);
            // The test calls parameterChanged itself, so the knob takes the value without waiting
            // for onTimer.
            editor->parameterChanged(p.tag);
            const FrameBuffer shown = render();
            const FrameBuffer want = expectedWith(this, editor->getFrame(), knob, *knob->getBackground(),
                                                  CPoint(0, 42 * frameIndex));
            EXPECT_TRUE(sameRegion(shown, want, r)) << "value " << value;
            // A neighbouring frame looks different, so the comparison can tell frames apart.
            const FrameBuffer other = expectedWith(this, editor->getFrame(), knob, *knob->getBackground(),
                                                   CPoint(0, 42 * (frameIndex == 79 ? 70 : frameIndex + 9)));
            EXPECT_FALSE(sameRegion(shown, other, r)) << "value " << value;
        }
    }
}

TEST_F(OpenEditor, TogglesShowTheOnFrameForStepOne) {
    for (const Placed& p : kPlaced) {
        if (p.kind != kToggle)
            continue;
        SCOPED_TRACE(p.name);
        auto* toggle = dynamic_cast<COnOffButton*>(control(p.tag));
        ASSERT_NE(toggle, nullptr);
        ASSERT_NE(toggle->getBackground(), nullptr);
        const CRect r = windowRect(toggle);
        // Other leaves, such as labels overlapping the toggle, are excluded from both comparisons;
        // they are collected once because the layout does not change inside the loop.
        const auto skip = otherLeaves(editor->getFrame(), toggle);
        for (int step : {0, 1}) {
            // With the range 0 to 1 checked below, the normalized value 0 or 1 is also the step,
            // and the step picks the frame at offset 42 × step.
            controller->setParamNormalized(p.tag, step);
            editor->parameterChanged(p.tag);
            EXPECT_EQ(toggle->getMax(), 1.f); // two-item list parameter: range 0 to 1
            EXPECT_EQ(toggle->getValue(), float(step));
            const FrameBuffer shown = render();
            EXPECT_TRUE(sameRegion(shown,
                                   expectedWith(this, editor->getFrame(), toggle, *toggle->getBackground(),
                                                CPoint(0, 42 * step)),
                                   r, skip));
            // The opposite frame must not match, so the check can tell the on frame from the off
            // frame.
            EXPECT_FALSE(sameRegion(shown,
                                    expectedWith(this, editor->getFrame(), toggle, *toggle->getBackground(),
                                                 CPoint(0, 42 * (1 - step))),
                                    r, skip));
        }
    }
}

TEST_F(OpenEditor, OptionMenusListTheStepTextsOfTheirParameter) {
    // Menu tag mapped to the number of entries it must list.
    const std::map<int32_t, int32_t> entries = {{25, 12}, {36, 15}, {43, 7}, {44, 4},
                                                {45, 3},  {46, 3},  {49, 2}, {50, 2}};
    for (auto [tag, count] : entries) {
        auto* menu = dynamic_cast<COptionMenu*>(control(tag));
        ASSERT_NE(menu, nullptr) << tag;
        EXPECT_EQ(menu->getNbEntries(), count) << tag;
        EXPECT_EQ(menu->getCurrentIndex(), 0) << tag; // a step text, never the static title
    }
    auto* cab = dynamic_cast<COptionMenu*>(control(25));
    EXPECT_EQ(cab->getEntry(0), "Cab1");
    EXPECT_EQ(cab->getEntry(8), "A1x12");
    EXPECT_EQ(cab->getEntry(11), "S1x8");

    // Automation selects the step the list parameter converts the value to; 12 entries stay.
    controller->setParamNormalized(25, 4.0 / 11.0);
    // Only the timer tick carries the change to the menu here; parameterChanged is not called.
    editor->onTimer();
    EXPECT_EQ(cab->getCurrentIndex(), 4);
    EXPECT_EQ(cab->getNbEntries(), 12);

    // The menu's text is drawn in its font colour (yellow) on the brown back.
    const FrameBuffer fb = render();
    const CRect r = windowRect(cab);
    int yellow = 0;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            const CColor c = fb.color(x, y);
            // Pixels with high red and green and low blue count as the yellow text; more than 10
            // of them pass.
            if (c.red > 200 && c.green > 200 && c.blue < 80)
                ++yellow;
        }
    EXPECT_GT(yellow, 10);
}

TEST_F(OpenEditor, HostChangesMoveEveryBoundControlAndNothingElse) {
    // The reference picture comes from a second render, taken after an initial render has already
    // happened.
    render();
    const FrameBuffer before = render();
    // Parameters without a view: the picture stays the same.
    for (int32_t tag : {1, 2, 3, 9, 11, 13, 19, 21, 27, 31, 42})
        controller->setParamNormalized(tag, 0.8);
    editor->onTimer();
    const FrameBuffer same = render();
    // The whole 855 by 325 window must be unchanged.
    EXPECT_TRUE(sameRegion(same, before, CRect(0, 0, 855, 325)));

    // A loaded project: every knob, slider, toggle and menu follows on the next tick.
    for (const Placed& p : kPlaced)
        if (p.kind != kMeter)
            controller->setParamNormalized(p.tag, 1.0);
    editor->onTimer();
    for (const Placed& p : kPlaced) {
        if (p.kind == kMeter)
            continue;
        // Every non-meter control must now be at normalized 1, showing that one tick updated all
        // of them.
        EXPECT_EQ(control(p.tag)->getValueNormalized(), 1.f) << p.name;
    }
    // Normalized 1 on the 12-entry menu selects the last step, index 11.
    EXPECT_EQ(dynamic_cast<COptionMenu*>(control(25))->getCurrentIndex(), 11);
    EXPECT_FALSE(sameRegion(render(), before, CRect(0, 0, 855, 325)));
}

TEST_F(OpenEditor, DraggingAKnobSendsOneGestureWithEdits) {
    CControl* gain = control(0);
    const CPoint c = windowRect(gain).getCenter();
    // The button is released where the pointer last moved, so the release adds no motion.
    CPoint down = c, move = CPoint(c.x, c.y - 50), up = move;
    CFrame* frame = editor->getFrame();
    frame->onMouseDown(down, kLButton);
    frame->onMouseMoved(move, kLButton);
    frame->onMouseUp(up, kLButton);
    const auto edits = editsFor(0);
    // A gesture needs at least a begin, one perform and an end.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, 'b');
    EXPECT_EQ(edits.back().kind, 'e');
    EXPECT_EQ(edits[1].kind, 'p');
    // Linear knob mode: 50 pixels upwards of a 200-pixel range.
    EXPECT_NEAR(edits[edits.size() - 2].value, 0.25, 1e-6);
    EXPECT_NEAR(controller->getParamNormalized(0), 0.25, 1e-6);
}

TEST_F(OpenEditor, ClickingAToggleAndChoosingAMenuEntryEditTheirParameters) {
    click(windowRect(control(38)).getCenter());
    auto sw = editsFor(38);
    ASSERT_EQ(sw.size(), 3u);
    EXPECT_EQ(sw[0].kind, 'b');
    EXPECT_EQ(sw[1].kind, 'p');
    // A single click switches the toggle to 1.
    EXPECT_EQ(sw[1].value, 1.0);
    EXPECT_EQ(sw[2].kind, 'e');

    auto* cab = dynamic_cast<COptionMenu*>(control(25));
    click(windowRect(cab).getCenter());
    // While the menu is open, its popup is the frame's modal view; choosing a row closes it again,
    // as checked below.
    auto* popup = dynamic_cast<COptionMenuPopup*>(editor->getFrame()->getModalView());
    ASSERT_NE(popup, nullptr);
    // Row 4 is the fifth entry, which should send 4/11.
    click(popup->rowRect(4).getCenter());
    EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);
    auto edits = editsFor(25);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_DOUBLE_EQ(edits[1].value, 4.0 / 11.0);
    EXPECT_EQ(cab->getCurrentIndex(), 4);
}

TEST_F(OpenEditor, MetersAreReadOnlyAndFollowTheirParameterOnEachTick) {
    auto* meter = dynamic_cast<CVuMeterTk*>(control(51));
    ASSERT_NE(meter, nullptr);
    // Mouse input is disabled, which is why the click below must produce no edits.
    EXPECT_FALSE(meter->getMouseEnabled());
    // The amp's meter records: RMS, attack 10 ms, release 200 ms, decibel scale, 20 updates per second.
    EXPECT_EQ(meter->ballistics.detectMode, 2);
    EXPECT_NEAR(meter->ballistics.attackCoeff, 0.0066578f, 1e-7);
    EXPECT_NEAR(meter->ballistics.releaseCoeff, 0.7783349f, 1e-7);
    EXPECT_TRUE(meter->ballistics.logOutput);

    controller->setParamNormalized(51, 1.0);
    editor->onTimer();
    EXPECT_EQ(meter->getValue(), 1.f);
    render();
    // 0.99334 is 1 − 0.0066578: after one render the envelope sits one attack coefficient short of
    // the value 1.
    EXPECT_NEAR(meter->ballistics.envelope, 0.99334f, 1e-5);
    // A click on a meter sends nothing.
    click(windowRect(meter).getCenter());
    EXPECT_TRUE(editsFor(51).empty());
}

TEST_F(OpenEditor, TimerTickPingsTheEffectAndRedrawsEverything) {
    render();
    // After a render nothing is left to redraw; the tick alone must mark the frame dirty again.
    EXPECT_FALSE(editor->getFrame()->needsRedraw());
    editor->onTimer();
    EXPECT_TRUE(editor->getFrame()->needsRedraw());
    ASSERT_FALSE(controller->texts.empty());
    EXPECT_EQ(controller->texts.back(), "VSTGUITimerPing");
    EXPECT_EQ(delegate->message.code, EditorMessage::kIdle);
}

TEST_F(OpenEditor, KnobModeIsLinearWhateverTheHostSays) {
    for (int32_t host : {0, 1, 2}) {
        // With the editor's own setting left as the fixture opens it, every host mode yields
        // linear.
        controller->hostKnobMode = host;
        EXPECT_EQ(editor->getKnobMode(), kLinearMode) << host;
    }
    // The editor's own setting against the host's: 3 follows the host, unknown values are linear.
    struct Case {
        int32_t own, host, answer;
    };
    // Own values 0 to 2 are returned unchanged; own 3 returns the host's mode for host values 0 to
    // 2 and 2 for host 7; own 4 and −1 give 2. Together with the first loop, this means
    // kLinearMode is 2.
    const Case cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 0, 2}, {3, 0, 0}, {3, 1, 1},
                          {3, 2, 2}, {3, 7, 2}, {4, 0, 2}, {-1, 1, 2}};
    for (const Case& c : cases) {
        editor->knobMode = c.own;
        controller->hostKnobMode = c.host;
        EXPECT_EQ(editor->getKnobMode(), c.answer) << c.own << " " << c.host;
    }
}

TEST_F(OpenEditor, RebuildingTheViewTreeRebindsAndTellsTheEffect) {
    controller->setParamNormalized(25, 4.0 / 11.0);
    CControl* before = control(25);
    // The view tree is rebuilt from the template, so the control found before is replaced by a new
    // object.
    editor->exchangeView(kEditorTemplate);
    editor->onTimer();
    CControl* after = control(25);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(editor->boundControlCount(25), 1u);
    // The new menu shows step 4 from the value set before the rebuild, with no further parameter
    // change.
    EXPECT_EQ(dynamic_cast<COptionMenu*>(after)->getCurrentIndex(), 4); // current values at once
    ASSERT_GE(controller->texts.size(), 2u);
    // The tick's ping comes before RecreateView, so RecreateView is the last text sent.
    EXPECT_EQ(controller->texts[controller->texts.size() - 2], "VSTGUITimerPing");
    EXPECT_EQ(controller->texts.back(), "RecreateView");
    EXPECT_EQ(delegate->message.code, EditorMessage::kOpened);
}

TEST_F(OpenEditor, LabelsCarryTheirFixedTexts) {
    std::vector<std::string> titles;
    editor->getFrame()->forEachDescendant([&](CView* v) {
        // CTextEdit passes the CTextLabel cast too, so it is excluded to count only fixed labels.
        if (auto* l = dynamic_cast<CTextLabel*>(v); l && !dynamic_cast<CTextEdit*>(v))
            titles.push_back(l->getText());
    });
    // The exact count catches labels that were added or lost; the loop below checks only a sample
    // of the texts.
    EXPECT_EQ(titles.size(), 38u);
    for (const char* t :
         {"InL", "InR", "OutL", "OutR", "Spkr Width", "CabSw", "Doziza V0.0.3.0", "Zuvuveruded", "Quality", "Latency"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << t;
}

} // namespace
} // namespace Doziza::test
