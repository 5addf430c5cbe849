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

} // namespace
} // namespace dgui
