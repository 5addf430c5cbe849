// Controls driven through the frame: the option menu's pop-up list, keyboard entry in a text
// edit, knob gestures in each mode, the free-click slider and the toggle.
#include "gui/CControls.h"
#include "gui/COptionMenu.h"

#include <gtest/gtest.h>

#include <vector>

namespace dgui {
namespace {

struct Recorder : IControlListener {
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { log.push_back('b'); }
    void controlEndEdit(CControl*) override { log.push_back('e'); }
    std::vector<float> values;
    std::string log;
};

struct Editor : VSTGUIEditorInterface {
    int getKnobMode() const override { return mode; }
    int mode = kLinearMode;
};

class FrameFixture : public ::testing::Test {
  protected:
    void click(CPoint p) {
        CPoint a = p, b = p;
        frame.onMouseDown(a, kLButton);
        frame.onMouseUp(b, kLButton);
    }
    void drag(CPoint from, CPoint to, int buttons = kLButton) {
        frame.onMouseDown(from, buttons);
        frame.onMouseMoved(to, buttons);
        frame.onMouseUp(to, buttons);
    }
    Editor editor;
    CFrame frame{CRect(0, 0, 300, 200), &editor};
    Recorder rec;
};

TEST_F(FrameFixture, OptionMenuPopsUpAndChoosesWithMouseOrKeys) {
    auto* group = new CViewContainer(CRect(100, 50, 200, 100));
    frame.addView(group);
    auto* menu = new COptionMenu(CRect(10, 10, 74, 30), &rec, 25);
    group->addView(menu);
    for (const char* e : {"Cab1", "Cab2", "Cab3", "Cab4", "Cab5"})
        menu->addEntry(e);
    menu->setMax(4);

    click(CPoint(130, 70)); // inside the menu (window coordinates)
    auto* popup = dynamic_cast<COptionMenuPopup*>(frame.getModalView());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getViewSize().top, 80); // opens right below the menu
    click(popup->rowRect(3).getCenter());
    EXPECT_EQ(frame.getModalView(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 3);
    EXPECT_EQ(rec.values, std::vector<float>{3});
    EXPECT_EQ(rec.log, "be");

    // Keyboard: down twice from the current entry, then Return.
    click(CPoint(130, 70));
    ASSERT_NE(frame.getModalView(), nullptr);
    frame.onKeyDown(VstKeyCode{0, kVKeyDown, 0});
    frame.onKeyDown(VstKeyCode{0, kVKeyDown, 0});
    frame.onKeyDown(VstKeyCode{0, kVKeyReturn, 0});
    EXPECT_EQ(menu->getCurrentIndex(), 4);

    // A click outside the list closes it without a change; so does Escape.
    click(CPoint(130, 70));
    click(CPoint(5, 5));
    EXPECT_EQ(frame.getModalView(), nullptr);
    click(CPoint(130, 70));
    frame.onKeyDown(VstKeyCode{0, kVKeyEscape, 0});
    EXPECT_EQ(frame.getModalView(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 4);
    EXPECT_EQ(rec.values.size(), 2u);
}

TEST_F(FrameFixture, PopUpClosesWhenItsMenuGoesAway) {
    auto* group = new CViewContainer(CRect(100, 50, 200, 100));
    frame.addView(group);
    auto* menu = new COptionMenu(CRect(10, 10, 74, 30), &rec, 25);
    group->addView(menu);
    menu->addEntry("One");
    menu->addEntry("Two");
    click(CPoint(130, 70));
    ASSERT_NE(frame.getModalView(), nullptr);
    frame.removeView(group); // e.g. a view rebuild while the list is open
    EXPECT_EQ(frame.getModalView(), nullptr);
    click(CPoint(130, 90)); // where the list was: nothing to choose any more
    EXPECT_TRUE(rec.values.empty());
}

TEST_F(FrameFixture, TextEditTakesKeyboardEntry) {
    auto* edit = new CTextEdit(CRect(10, 10, 110, 30), &rec, 3, "420");
    frame.addView(edit);
    frame.addView(new CView(CRect(200, 150, 250, 190)));
    click(CPoint(20, 20));
    EXPECT_TRUE(edit->isEditingText());
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyBack, 0}), 1);
    for (char32_t c : U"5\u00E9") {
        if (c)
            frame.onKeyDown(VstKeyCode{c, kVKeyNone, 0});
    }
    EXPECT_EQ(edit->getEditBuffer(), "425\xC3\xA9");
    frame.onKeyDown(VstKeyCode{0, kVKeyBack, 0}); // removes the whole two-byte character
    frame.onKeyDown(VstKeyCode{0, kVKeyReturn, 0});
    EXPECT_EQ(edit->getText(), "425");
    EXPECT_FALSE(edit->isEditingText());
    EXPECT_EQ(rec.values.size(), 1u);
    EXPECT_EQ(rec.log, "be");

    // Escape and clicks elsewhere cancel.
    click(CPoint(20, 20));
    frame.onKeyDown(VstKeyCode{'9', kVKeyNone, 0});
    frame.onKeyDown(VstKeyCode{0, kVKeyEscape, 0});
    EXPECT_EQ(edit->getText(), "425");
    click(CPoint(20, 20));
    frame.onKeyDown(VstKeyCode{'9', kVKeyNone, 0});
    click(CPoint(220, 160));
    EXPECT_FALSE(edit->isEditingText());
    EXPECT_EQ(edit->getText(), "425");
    EXPECT_EQ(rec.values.size(), 1u);
}

TEST_F(FrameFixture, KnobGesturesFollowTheKnobMode) {
    auto* knob = new CAnimKnob(CRect(100, 100, 142, 142), &rec, 0);
    frame.addView(knob);
    const CPoint centre(121, 121);
    struct Case {
        int mode;
        CPoint to;
        float expected;
    };
    const Case cases[] = {
        {kLinearMode, CPoint(121, 71), 0.75f},   // 50 pixels up from 0.5
        {kLinearMode, CPoint(141, 121), 0.6f},   // 20 pixels right
        {kCircularMode, CPoint(121, 60), 0.5f},  // straight up: the middle of 135°..405°
        {kCircularMode, CPoint(200, 200), 1.0f}, // 45° below 3 o'clock: the end of the range
        {kCircularMode, CPoint(100, 300), 0.0f}, // in the gap below, on the side of the start
        {kRelativCircularMode, CPoint(121, 60), 0.5f + (0.5f - 1.f / 6.f)},
    };
    for (const Case& c : cases) {
        editor.mode = c.mode;
        knob->setValue(0.5f);
        CPoint start =
            c.mode == kRelativCircularMode ? CPoint(100, 121) : centre; // 9 o'clock: 1/6 of the range
        drag(start, c.to);
        EXPECT_NEAR(knob->getValue(), c.expected, 0.01f) << c.mode << " " << c.to.x << "," << c.to.y;
    }
    // Every drag was one gesture.
    EXPECT_EQ(rec.log, "bebebebebebe");
}

TEST_F(FrameFixture, SliderJumpsToTheClickAndTogglesFlip) {
    auto handle = std::make_shared<CBitmap>(12, 12);
    auto* slider = new CSlider(CRect(10, 10, 22, 53), &rec, 33, handle, nullptr);
    frame.addView(slider);
    click(CPoint(16, 16)); // near the top: the handle's centre range is 16 .. 47
    EXPECT_NEAR(slider->getValue(), 1.f, 1e-6);
    click(CPoint(16, 47));
    EXPECT_NEAR(slider->getValue(), 0.f, 1e-6);
    click(CPoint(16, 31.5));
    EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6);
    EXPECT_EQ(slider->handleRect(), CRect(10, 26, 22, 38)); // half-way: the handle's top at 31 / 2 rounded
    slider->setOffsetHandle(CPoint(-1, 0));
    EXPECT_EQ(slider->handleRect().left, 9);

    auto* toggle = new COnOffButton(CRect(100, 10, 142, 52), &rec, 38);
    frame.addView(toggle);
    rec.values.clear();
    click(CPoint(110, 20));
    click(CPoint(110, 20));
    EXPECT_EQ(rec.values, (std::vector<float>{1.f, 0.f}));
    toggle->setHeightOfOneImage(42);
    toggle->setValue(1.f);
    EXPECT_EQ(toggle->frameOffset(), 42);
    // Right clicks are not a toggle's.
    CPoint p(110, 20);
    EXPECT_EQ(frame.onMouseDown(p, kRButton), kMouseEventNotHandled);
}

TEST_F(FrameFixture, WheelMovesTheControlUnderThePointer) {
    auto* knob = new CAnimKnob(CRect(100, 100, 142, 142), &rec, 0);
    frame.addView(knob);
    knob->setValue(0.5f);
    EXPECT_TRUE(frame.onWheel(CPoint(120, 120), 1.f, 0));
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
    EXPECT_FALSE(frame.onWheel(CPoint(5, 5), 1.f, 0));
    EXPECT_EQ(rec.log, "be");
}

TEST_F(FrameFixture, CtrlClickAndDoubleClickPutTheDefaultBack) {
    auto* knob = new CAnimKnob(CRect(0, 0, 42, 42), &rec, 1);
    auto* slider = new CSlider(CRect(50, 0, 62, 43), &rec, 2, std::make_shared<CBitmap>(12, 12), nullptr);
    auto* toggle = new COnOffButton(CRect(100, 0, 142, 42), &rec, 3);
    auto* menu = new COptionMenu(CRect(150, 0, 214, 20), &rec, 4);
    for (const char* e : {"A", "B", "C"})
        menu->addEntry(e);
    menu->setMax(2);
    for (CView* v : {static_cast<CView*>(knob), static_cast<CView*>(slider), static_cast<CView*>(toggle),
                     static_cast<CView*>(menu)})
        frame.addView(v);
    knob->setDefaultValue(0.25f);
    slider->setDefaultValue(0.75f);
    toggle->setDefaultValue(1.f);
    menu->setDefaultValue(1.f);
    struct Case {
        CControl* control;
        CPoint at;
        int buttons;
        float before, after;
    };
    const Case cases[] = {
        {knob, CPoint(21, 21), kLButton | kControl, 0.9f, 0.25f},
        {knob, CPoint(21, 21), kLButton | kDoubleClick, 0.9f, 0.25f},
        {slider, CPoint(56, 40), kLButton | kControl, 0.1f, 0.75f},
        {slider, CPoint(56, 40), kLButton | kDoubleClick, 0.1f, 0.75f},
        {toggle, CPoint(120, 20), kLButton | kControl, 0.f, 1.f},
        {toggle, CPoint(120, 20), kLButton | kControl, 1.f, 1.f},
        // A double-click on a switch is two clicks: the second flips it back by itself.
        {toggle, CPoint(120, 20), kLButton | kDoubleClick, 1.f, 0.f},
        {menu, CPoint(160, 10), kLButton | kControl, 2.f, 1.f},
    };
    for (const Case& c : cases) {
        c.control->setValue(c.before);
        rec.log.clear();
        rec.values.clear();
        CPoint p = c.at;
        frame.onMouseDown(p, c.buttons);
        frame.onMouseMoved(p, c.buttons);
        frame.onMouseUp(p, c.buttons);
        EXPECT_FLOAT_EQ(c.control->getValue(), c.after) << c.control->getTag() << " " << c.buttons;
        EXPECT_EQ(rec.log, "be") << c.control->getTag() << " " << c.buttons;
        EXPECT_EQ(rec.values, std::vector<float>{c.after}) << c.control->getTag() << " " << c.buttons;
    }
    EXPECT_EQ(frame.getModalView(), nullptr); // the Ctrl-click did not open the menu's list
}

TEST_F(FrameFixture, ShiftDragsMoveByTheZoomFactorWithoutJumps) {
    auto* knob = new CAnimKnob(CRect(100, 100, 142, 142), &rec, 0);
    knob->setZoomFactor(2.f);
    auto* slider = new CSlider(CRect(10, 10, 22, 53), &rec, 33, std::make_shared<CBitmap>(12, 12), nullptr);
    slider->setZoomFactor(10.f);
    frame.addView(knob);
    frame.addView(slider);

    knob->setValue(0.5f);
    drag(CPoint(121, 121), CPoint(121, 81), kLButton | kShift); // 40 px of 200 x 2
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);

    // The press does not move the handle; 31 px (the handle's whole travel) is a tenth with Shift.
    slider->setValue(0.2f);
    CPoint p(16, 16);
    frame.onMouseDown(p, kLButton | kShift);
    EXPECT_FLOAT_EQ(slider->getValue(), 0.2f);
    p = CPoint(16, 16 - 31);
    frame.onMouseMoved(p, kLButton | kShift);
    EXPECT_NEAR(slider->getValue(), 0.3f, 1e-6);
    // Releasing Shift mid-drag goes on from here at full speed, with no jump to the pointer.
    p = CPoint(16, 16 - 31);
    frame.onMouseMoved(p, kLButton);
    EXPECT_NEAR(slider->getValue(), 0.3f, 1e-6);
    p = CPoint(16, 16 - 31 - 3.1);
    frame.onMouseMoved(p, kLButton);
    frame.onMouseUp(p, kLButton);
    EXPECT_NEAR(slider->getValue(), 0.4f, 1e-5);

    // Pressing Shift in the middle of a knob drag goes on finely from where the knob is.
    knob->setValue(0.5f);
    CPoint k(121, 121);
    frame.onMouseDown(k, kLButton);
    k = CPoint(121, 101);
    frame.onMouseMoved(k, kLButton); // +0.1
    frame.onMouseMoved(k, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
    k = CPoint(121, 61);
    frame.onMouseMoved(k, kLButton | kShift); // +40 / 400
    frame.onMouseUp(k, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.7f, 1e-6);
    EXPECT_EQ(rec.log, "bebebe");
}

TEST_F(FrameFixture, WheelAndArrowKeysStepListsAndSwitchesByOneItem) {
    auto* knob = new CAnimKnob(CRect(100, 100, 142, 142), &rec, 0);
    auto* toggle = new COnOffButton(CRect(10, 10, 52, 52), &rec, 1);
    auto* menu = new COptionMenu(CRect(10, 100, 74, 120), &rec, 2);
    for (const char* e : {"A", "B", "C"})
        menu->addEntry(e);
    menu->setMax(2);
    auto* list = new CAnimKnob(CRect(200, 100, 242, 142), &rec, 3); // a knob on a four-step list
    list->setMax(4);
    list->setStepCount(4);
    for (CView* v : {static_cast<CView*>(knob), static_cast<CView*>(toggle), static_cast<CView*>(menu),
                     static_cast<CView*>(list)})
        frame.addView(v);
    struct Case {
        CControl* control;
        float before, distance, after;
        const char* log;
    };
    const Case wheel[] = {
        {knob, 0.5f, 1.f, 0.6f, "be"},   {knob, 0.5f, -0.5f, 0.45f, "be"}, {toggle, 0.f, 1.f, 1.f, "be"},
        {toggle, 0.f, 0.1f, 1.f, "be"},  {toggle, 1.f, 1.f, 1.f, ""},      {toggle, 1.f, -1.f, 0.f, "be"},
        {menu, 0.f, 1.f, 1.f, "be"},     {menu, 1.f, 2.f, 2.f, "be"},      {menu, 2.f, 1.f, 2.f, ""},
        {list, 1.f, 0.3f, 2.f, "be"},    {list, 2.f, -1.f, 1.f, "be"},
    };
    for (const Case& c : wheel) {
        c.control->setValue(c.before);
        rec.log.clear();
        EXPECT_TRUE(frame.onWheel(c.control->getViewSize().getCenter(), c.distance, 0)) << c.control->getTag();
        EXPECT_NEAR(c.control->getValue(), c.after, 1e-6) << c.control->getTag() << " " << c.distance;
        EXPECT_EQ(rec.log, c.log) << c.control->getTag() << " " << c.distance;
    }

    // Arrow keys move the control under the pointer...
    CPoint over = list->getViewSize().getCenter();
    frame.onMouseMoved(over, 0);
    list->setValue(1.f);
    rec.log.clear();
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyUp, 0}), 1);
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyRight, 0}), 1);
    EXPECT_FLOAT_EQ(list->getValue(), 3.f);
    EXPECT_EQ(rec.log, "bebe");
    // ... or the one clicked last, which keeps them wherever the pointer goes.
    knob->setValue(0.5f);
    click(knob->getViewSize().getCenter());
    CPoint away(290, 190);
    frame.onMouseMoved(away, 0);
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyDown, 0}), 1);
    EXPECT_NEAR(knob->getValue(), 0.4f, 1e-6);
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyLeft, kShift}), 1);
    EXPECT_NEAR(knob->getValue(), 0.39f, 1e-6);
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{'a', kVKeyNone, 0}), -1);
    // A click on the background takes the focus away: the keys go nowhere.
    click(away);
    EXPECT_EQ(frame.onKeyDown(VstKeyCode{0, kVKeyUp, 0}), -1);
}

} // namespace
} // namespace dgui
