// Kick button reporting modes, XY pad (packing, joystick diamond, trackpad clamping, pad
// controller edits) and the units text views.
#include "editor/CustomControls.h"

#include "gui/EditControllerAccess.h"
#include "gui/UIDescription.h"

#include <gtest/gtest.h>

#include <vector>

namespace Doziza {
namespace {

using namespace dgui;

// Records the values reported by a control and its edit brackets.
struct RecordingListener : IControlListener {
    // Each reported value is kept in order, and the begin and end brackets are counted.
    void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
    std::vector<float> values;
    int begins = 0, ends = 0;
};

TEST(CKickButtonTk, ReportsPerMode) {
    // One case per reporting mode: the values the listener should hear, and the value the
    // parameter ends with, which is the last one heard or 0.
    struct Case {
        int32_t mode;
        std::vector<float> reported;
        float parameterAfter;
    };
    const Case cases[] = {
        {CKickButtonTk::kReportPressAndRelease, {1.f, 0.f}, 0.f},
        {CKickButtonTk::kReportRelease, {0.f}, 0.f},
        {CKickButtonTk::kReportPress, {1.f}, 1.f}, // the parameter keeps 1.0
    };
    for (const Case& c : cases) {
        RecordingListener l;
        // A 75 x 23 button at 10, 10 with tag 5 and no bitmap; in lies inside it, out far outside.
        CKickButtonTk b(CRect(10, 10, 85, 33), &l, 5, nullptr, CPoint());
        b.mode = c.mode;
        CPoint in(20, 20), out(200, 200);
        EXPECT_EQ(b.onMouseDown(in, kLButton), kMouseEventHandled);
        EXPECT_EQ(b.getValue(), 1.f);
        b.onMouseMoved(out, kLButton); // moves change the picture only
        EXPECT_EQ(b.getValue(), 0.f);
        EXPECT_EQ(b.onMouseUp(out, kLButton), kMouseEventHandled); // released wherever the pointer is
        // Although the value drops to 0 once the pointer leaves, only the mode decides what the
        // listener hears.
        EXPECT_EQ(l.values, c.reported) << c.mode;
        EXPECT_EQ(l.values.empty() ? 0.f : l.values.back(), c.parameterAfter);
        EXPECT_EQ(l.begins, 1);
        EXPECT_EQ(l.ends, 1);
    }
    // A separate button checks which presses start a gesture: the right button alone is refused,
    // while a left press with a modifier is taken.
    RecordingListener l;
    CKickButtonTk b(CRect(0, 0, 10, 10), &l, 5, nullptr, CPoint());
    CPoint p(5, 5);
    EXPECT_EQ(b.onMouseDown(p, kRButton), kMouseEventNotHandled);
    EXPECT_EQ(b.onMouseDown(p, kLButton | kShift), kMouseEventHandled); // any press with the left button
}

TEST(CXYPad, PacksTwoCoordinatesWithThreeDecimals) {
    // The expected packed value fits x plus y / 10000: 0.5 + 0.25 / 10000 = 0.500025.
    EXPECT_FLOAT_EQ(CXYPad::calculateValue(0.5f, 0.25f), 0.500025f);
    float x, y;
    CXYPad::calculateXY(0.500025f, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    CXYPad::calculateXY(CXYPad::calculateValue(0.123f, 0.987f), x, y);
    EXPECT_NEAR(x, 0.123f, 1e-6);
    // y gets a looser tolerance because, once packed, its digits sit in the low decimals where
    // float precision runs out.
    EXPECT_NEAR(y, 0.987f, 1e-3);
}

// A 110 x 110 pad at 10, 10 with a handle of 10: normalized x = (where.x − 15) / 100.
class PadFixture : public ::testing::Test {
  protected:
    // Each pad is 110 x 110 at 10, 10 with radius 10, and every pad reports to the fixture's
    // shared listener.
    std::unique_ptr<CXYPadTk> pad(bool joystick) {
        auto p = std::make_unique<CXYPadTk>(CRect(10, 10, 120, 120));
        p->isJoystick = joystick;
        p->setRoundRectRadius(10);
        p->setListener(&listener);
        return p;
    }
    // Decodes the pad's own value, whose y grows downwards, unlike the value the listener hears.
    static void screenXY(const CXYPadTk& p, float& x, float& y) { CXYPad::calculateXY(p.getValue(), x, y); }
    RecordingListener listener;
};

TEST_F(PadFixture, JoystickKeepsTheHandleOnTheLastInsidePoint) {
    auto p = pad(true);
    // A press at the top-left corner lies outside the diamond: the handle stays at 0, 0.
    CPoint corner(15, 15);
    EXPECT_EQ(p->onMouseDown(corner, kLButton), kMouseEventHandled);
    float x, y;
    screenXY(*p, x, y);
    EXPECT_FLOAT_EQ(x, 0.f);
    EXPECT_FLOAT_EQ(y, 0.f);
    EXPECT_EQ(listener.begins, 1); // the edit opens after the first position
    // Inside: the centre; then outside along the diamond's edge: the handle stays at the centre.
    CPoint centre(65, 65), outside(110, 20);
    // By (where - 15) / 100, centre is 0.5, 0.5 and outside is 0.95, 0.05, far out in both
    // directions, so the second move is dropped and lastX keeps 0.5.
    p->onMouseMoved(centre, kLButton);
    p->onMouseMoved(outside, kLButton);
    screenXY(*p, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FLOAT_EQ(p->lastX, 0.5f);
    // The listener hears y upwards: a point 0.25 from the top is 0.75 upwards.
    CPoint upper(65, 40);
    p->onMouseMoved(upper, kLButton);
    float lx, ly;
    // The listener's last value is decoded on its own because it carries y upwards, whereas
    // screenXY gives the pad's downward y.
    CXYPad::calculateXY(listener.values.back(), lx, ly);
    EXPECT_FLOAT_EQ(lx, 0.5f);
    EXPECT_NEAR(ly, 0.75f, 1e-3);
    // Release closes the gesture: tracking stops and exactly one end bracket is sent.
    p->onMouseUp(upper, kLButton);
    EXPECT_FALSE(p->tracking);
    EXPECT_EQ(listener.ends, 1);
}

// Host values carry y upwards, so 0.75 up shows as 0.25 from the top; a host value outside the
// diamond is dropped and the previous value stays.
TEST_F(PadFixture, JoystickIgnoresOutsideValuesFromTheHost) {
    auto p = pad(true);
    p->setValue(CXYPad::calculateValue(0.5f, 0.75f)); // inside, y upwards
    float x, y;
    screenXY(*p, x, y);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_NEAR(y, 0.25f, 1e-3);
    const float before = p->getValue();
    p->setValue(CXYPad::calculateValue(0.f, 0.f)); // bottom-left: outside the diamond
    EXPECT_EQ(p->getValue(), before);
}

TEST_F(PadFixture, TrackpadClampsAndStopsOnExitWhenAsked) {
    auto p = pad(false);
    // beyond lies far right of and far above the pad; a trackpad clamps each axis, giving x 1 and
    // y 0 at the top.
    CPoint start(65, 65), beyond(500, -300);
    p->onMouseDown(start, kLButton);
    p->onMouseMoved(beyond, kLButton);
    float x, y;
    screenXY(*p, x, y);
    EXPECT_FLOAT_EQ(x, 1.f);
    EXPECT_FLOAT_EQ(y, 0.f);
    p->onMouseUp(beyond, kLButton);

    auto q = pad(false);
    // With stop-on-exit, the first move outside ends the gesture at once: one end bracket, and a
    // reply asking for no more move events.
    q->setStopTrackingOnMouseExit(true);
    RecordingListener l2;
    q->setListener(&l2);
    q->onMouseDown(start, kLButton);
    EXPECT_EQ(q->onMouseMoved(beyond, kLButton), kMouseMoveEventHandledButDontNeedMoreEvents);
    EXPECT_EQ(l2.ends, 1);
    // Only the plain left button drives a pad.
    CPoint s2 = start;
    // start is copied because the handler takes the point by non-const reference; a shift-left
    // press and a right press are both refused.
    EXPECT_EQ(q->onMouseDown(s2, kLButton | kShift), kMouseEventNotHandled);
    EXPECT_EQ(q->onMouseDown(s2, kRButton), kMouseEventNotHandled);
}

// Parameters 7 and 9 of a controller that logs the order of calls.
struct PadHost : EditControllerAccess {
    bool getParameterDescription(uint32_t, ParameterDescription&) override { return true; }
    // Parameter 7 is the x value and every other ID the y value; both start at 0.5.
    double getParamNormalized(uint32_t id) override { return id == 7 ? px : py; }
    void setParamNormalized(uint32_t id, double v) override {
        // Each call is logged by name and ID so the test can check the exact call order.
        log.push_back("set" + std::to_string(id));
        (id == 7 ? px : py) = v;
    }
    void beginEdit(uint32_t id) override { log.push_back("begin" + std::to_string(id)); }
    void performEdit(uint32_t id, double v) override {
        log.push_back("perform" + std::to_string(id));
        performed.push_back(v);
    }
    void endEdit(uint32_t id) override { log.push_back("end" + std::to_string(id)); }
    std::string getParamStringByValue(uint32_t, double) override { return ""; }
    bool getParamValueByString(uint32_t, const std::u16string&, double&) override { return false; }
    double normalizedParamToPlain(uint32_t, double v) override { return v; }
    double plainParamToNormalized(uint32_t, double v) override { return v; }
    std::vector<std::string> log;
    std::vector<double> performed;
    double px = 0.5, py = 0.5;
};

TEST(CPadControllerTk, MovesBothParametersAndFollowsThem) {
    PadHost host;
    // A pad controller with x on parameter 7 and y on parameter 9.
    CPadControllerTk pc(nullptr, &host, 7, 9);
    CXYPadTk* pad = new CXYPadTk(CRect(0, 0, 110, 110));
    pad->setRoundRectRadius(10);
    CViewContainer holder(CRect(0, 0, 200, 200));
    holder.addView(pad);
    UIAttributes none;
    // verifyView makes the controller the pad's listener, which the ASSERT below checks before any
    // mouse input.
    pc.verifyView(pad, none, nullptr);
    ASSERT_EQ(pad->getListener(), &pc);

    // With the pad at 0, 0 and a handle of 10, the formula is (where - 5) / 100: x = (30 - 5) /
    // 100 = 0.25, y = (80 - 5) / 100 = 0.75 from the top.
    CPoint p(30, 80); // x 0.25, y 0.75 from the top: 0.25 upwards
    pad->onMouseDown(p, kLButton);
    pad->onMouseUp(p, kLButton);
    // Each axis is performed and set before the gesture brackets open, and the ends come in
    // reverse order of the begins.
    const std::vector<std::string> order = {"perform7", "set7",   "perform9", "set9",
                                            "begin7",   "begin9", "end9",     "end7"};
    EXPECT_EQ(host.log, order);
    ASSERT_EQ(host.performed.size(), 2u);
    EXPECT_NEAR(host.performed[0], 0.25, 1e-6);
    // y is looser because it went through the packed pad value.
    EXPECT_NEAR(host.performed[1], 0.25, 1e-3);

    // The host moves both parameters; one parameterChanged call makes the pad read both back, so y
    // 0.2 upwards becomes 0.8 from the top.
    host.px = 0.6;
    host.py = 0.2;
    pc.parameterChanged(9);
    float x, y;
    CXYPad::calculateXY(pad->getValue(), x, y);
    EXPECT_NEAR(x, 0.6f, 1e-6);
    EXPECT_NEAR(y, 0.8f, 1e-3); // screen coordinates
}

// Units lose trailing whitespace and are appended after one space, and empty units leave the text
// as set. A copied label keeps its units; a copied edit field does not.
TEST(UnitsText, AppendsTrimmedUnits) {
    CTextLabelTk label(CRect(0, 0, 80, 16), "", nullptr, 0);
    label.setUnits("Hz \t ");
    EXPECT_EQ(label.units, "Hz");
    label.setText("420.00");
    EXPECT_EQ(label.getText(), "420.00 Hz");
    CTextLabelTk plain(CRect(0, 0, 80, 16), "", nullptr, 0);
    plain.setUnits("");
    plain.setText("420.00");
    EXPECT_EQ(plain.getText(), "420.00");

    std::unique_ptr<CView> labelCopy(label.newCopy());
    EXPECT_EQ(static_cast<CTextLabelTk*>(labelCopy.get())->units, "Hz");
    CTextEditTk edit(CRect(0, 0, 80, 16), nullptr, 13, "", nullptr, 0);
    edit.setUnits("Hz");
    edit.setText("500");
    EXPECT_EQ(edit.getText(), "500 Hz");
    std::unique_ptr<CView> editCopy(edit.newCopy());
    EXPECT_TRUE(static_cast<CTextEditTk*>(editCopy.get())->units.empty());
}

} // namespace
} // namespace Doziza
