// Named resources and the layout engine: case-insensitive lookup, PNG bitmaps, colours, fonts,
// gradients, tags, template instances and the controller hooks.
#include "gui/CControls.h"
#include "gui/COptionMenu.h"
#include "gui/IController.h"
#include "gui/Resources.h"
#include "gui/UIDescription.h"

#include <gtest/gtest.h>

#include "common/StbImageWrite.h"

#include <vector>

namespace dgui {
namespace {

// A 2 x 4 PNG: top half opaque red, bottom half half-transparent green.
std::vector<unsigned char> smallPng() {
    // The buffer holds 2 columns by 4 rows by 4 bytes of RGBA, 32 bytes in all. Pixels go row by
    // row, so i below 4 covers the top two rows.
    unsigned char rgba[2 * 4 * 4];
    for (int i = 0; i < 8; ++i) {
        unsigned char* p = rgba + i * 4;
        const bool top = i < 4;
        p[0] = top ? 255 : 0;
        p[1] = top ? 0 : 255;
        p[2] = 0;
        p[3] = top ? 255 : 128;
    }
    std::vector<unsigned char> out;
    // stb hands over the encoded PNG through the callback, which appends each chunk to out. The
    // stride of 8 bytes is 2 pixels of 4 components.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* v = static_cast<std::vector<unsigned char>*>(ctx);
            v->insert(v->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &out, 2, 4, 4, rgba, 8);
    return out;
}

// Root uses the Group template with its own origin, size and colour. Names starting "~ " are
// built-in colours and fonts. Control tags and the bitmap are named, not numbered. Two elements
// test the fallbacks: one has an unknown class and one has custom-view-name.
const char* const kLayout = R"(<vstgui-ui-description version="1">
  <fonts><font name="Big Bold" font-name="Verdana" size="14" bold="true" italic="true"/></fonts>
  <colors><color name="Brown" rgba="#8E601Cff"/><color name="Glass" rgba="#ffffff59"/></colors>
  <template name="Root" class="CViewContainer" size="200, 100" background-color="~ GreyCColor">
    <view template="Group" origin="20, 15" size="90, 60" background-color="Brown"/>
    <view class="COptionMenu" origin="120, 10" size="64, 20" control-tag="Cab" title="SEL 1" back-color="Brown"
          font-color="~ YellowCColor" font="~ NormalFontSmaller" style-round-rect="true" round-rect-radius="6"/>
    <view class="CTextLabel" origin="120, 40" size="60, 16" title="Caption" font="Big Bold" text-alignment="left"/>
    <view class="CNoSuchThing" origin="0, 80" size="10, 10"/>
    <view class="CViewContainer" custom-view-name="Special" origin="150, 70" size="20, 20"/>
  </template>
  <template name="Group" class="CViewContainer" origin="0, 0" size="75, 64" transparent="true" background-color="~ BlackCColor">
    <view class="CAnimKnob" origin="16, 22" size="2, 2" control-tag="Gain" bitmap="strip"/>
  </template>
  <bitmaps><bitmap name="strip" path="strip.png"/></bitmaps>
  <control-tags><control-tag name="Gain" tag="0"/><control-tag name="Cab" tag="25"/></control-tags>
  <gradients><gradient name="Fade"><color-stop rgba="#000000ff" start="0"/><color-stop rgba="Brown" start="1"/></gradient></gradients>
</vstgui-ui-description>)";

// The listener does nothing; only its address is compared with the knob's listener.
struct Listener : IControlListener {
    void valueChanged(CControl*) override {}
};

// Answers a marker view for custom view names and records what the engine asked.
struct Controller : IController {
    // Records each name asked for, in order; the test expects "Gain" and then "Cab".
    IControlListener* getControlListener(const char* name) override {
        listenerNames.push_back(name);
        return &listener;
    }
    // Dereferences the custom-view-name value, so it is meant for elements that carry that
    // attribute. The engine applies the remaining attributes to the returned zero-size view, which
    // is why it ends up at 150, 70, 170, 90.
    CView* createView(const UIAttributes& a, const UIDescription*) override {
        customNames.push_back(*a.getAttributeValue("custom-view-name"));
        return new CView(CRect());
    }
    // Counts every view passed through, one call per built view.
    CView* verifyView(CView* v, const UIAttributes&, const UIDescription*) override {
        ++verified;
        return v;
    }
    Listener listener;
    std::vector<std::string> listenerNames, customNames;
    int verified = 0;
};

class Layout : public ::testing::Test {
  protected:
    // The statics are built once and outlive each test, because the resource table keeps raw
    // pointers into them. The names are registered in odd case so lookups must ignore case;
    // "test.uidesc" has to find "Test.UIDesc".
    void SetUp() override {
        static const std::vector<unsigned char> png = smallPng();
        static const std::string xml = kLayout;
        static const NamedResource res[] = {
            {"STRIP.PNG", png.data(), png.size()},
            {"Test.UIDesc", reinterpret_cast<const unsigned char*>(xml.data()), xml.size()},
        };
        registerResources(res, 2);
        // parse reads the resource named in the constructor, so registration must come first.
        ASSERT_TRUE(description.parse());
    }
    UIDescription description{"test.uidesc"};
};

TEST_F(Layout, ResourcesAreFoundWithoutRegardToCase) {
    EXPECT_NE(findResource("strip.png"), nullptr);
    EXPECT_NE(findResource("Strip.Png"), nullptr);
    // The whole name must match, extension included; a null name gives null, not a crash.
    EXPECT_EQ(findResource("strip"), nullptr);
    EXPECT_EQ(findResource(nullptr), nullptr);
    SharedBitmap b = loadBitmap("strip.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getWidth(), 2);
    EXPECT_EQ(b->getHeight(), 4);
    // pixel() packs a pixel as 0xAARRGGBB. (1,0) is opaque red from the top half, and (0,3) is
    // green with alpha 128 (0x80) from the bottom half.
    EXPECT_EQ(b->pixel(1, 0), 0xFFFF0000u);
    EXPECT_EQ(b->pixel(0, 3), 0x8000FF00u);
    EXPECT_EQ(loadBitmap("missing.png"), nullptr);
    const unsigned char junk[] = {1, 2, 3};
    // Bytes that are not a PNG give null rather than an empty bitmap.
    EXPECT_EQ(CBitmap::fromPng(junk, sizeof junk), nullptr);
}

TEST_F(Layout, ReadsColoursFontsGradientsAndTags) {
    CColor c;
    ASSERT_TRUE(description.getColor("Brown", c));
    // "#8E601Cff" is read as red, green, blue and alpha in that order.
    EXPECT_EQ(c, CColor(0x8E, 0x60, 0x1C, 0xFF));
    ASSERT_TRUE(description.getColor("Glass", c));
    EXPECT_EQ(c.alpha, 0x59);
    ASSERT_TRUE(description.getColor("~ YellowCColor", c));
    EXPECT_EQ(c, kYellowCColor);
    EXPECT_FALSE(description.getColor("Nope", c));
    CFontRef f = description.getFont("Big Bold");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSize(), 14);
    EXPECT_EQ(f->getStyle(), kBoldFace | kItalicFace);
    // The built-in "~ NormalFontSmaller" font has size 10.
    EXPECT_EQ(description.getFont("~ NormalFontSmaller")->getSize(), 10);
    const CGradient* g = description.getGradient("Fade");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->stops.size(), 2u);
    // The three-argument colour equals Brown, whose alpha is ff, so the constructor defaults to
    // opaque. A gradient stop can name a colour instead of giving rgba.
    EXPECT_EQ(g->stops[1].second, CColor(0x8E, 0x60, 0x1C));
    EXPECT_EQ(description.getTagForName("Cab"), 25);
    // An unknown tag name yields -1.
    EXPECT_EQ(description.getTagForName("cab"), -1); // tag names match exactly
}

TEST_F(Layout, BuildsTemplatesWithTheElementsOwnAttributesOnTop) {
    Controller ctl;
    std::unique_ptr<CView> root(description.createView("Root", &ctl));
    auto* container = dynamic_cast<CViewContainer*>(root.get());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getViewSize(), CRect(0, 0, 200, 100));
    ASSERT_EQ(container->getNbViews(), 5u);

    auto* group = dynamic_cast<CViewContainer*>(container->getView(0));
    ASSERT_NE(group, nullptr);
    // The template says origin 0,0 and size 75,64, but the instance's 20,15 and 90,60 apply,
    // giving the right and bottom edges 110 and 75. The instance's Brown also replaces the
    // template's black background.
    EXPECT_EQ(group->getViewSize(), CRect(20, 15, 110, 75)); // the instance's origin and size win
    EXPECT_EQ(group->getBackgroundColor(), CColor(0x8E, 0x60, 0x1C));
    EXPECT_TRUE(group->getTransparency()); // from the template
    auto* knob = dynamic_cast<CAnimKnob*>(group->getView(0));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getTag(), 0);
    EXPECT_EQ(knob->getListener(), &ctl.listener);
    EXPECT_EQ(knob->getNumSubPixmaps(), 2); // 4 pixels of 2-pixel frames
    // The knob sits at 16,22 inside the group at 20,15, so its frame position is 36,37.
    EXPECT_EQ(knob->localToFrame(knob->getViewSize().getTopLeft()), CPoint(36, 37));

    auto* menu = dynamic_cast<COptionMenu*>(container->getView(1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getTag(), 25);
    EXPECT_EQ(menu->getBackColor(), CColor(0x8E, 0x60, 0x1C));
    EXPECT_EQ(menu->getFontColor(), kYellowCColor);
    EXPECT_TRUE(menu->getStyle() & kRoundRectStyle);
    EXPECT_EQ(menu->getCurrentIndex(), -1); // no entries yet: the title shows

    auto* label = dynamic_cast<CTextLabel*>(container->getView(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Caption");
    EXPECT_EQ(label->getHoriAlign(), kLeftText);
    // The font name "Big Bold" resolves to the described font whose family is Verdana.
    EXPECT_EQ(label->getFont()->getName(), "Verdana");

    // Index 3 is the CNoSuchThing element; it keeps its place among the five children.
    EXPECT_NE(container->getView(3), nullptr); // an unknown class still yields a plain view
    EXPECT_EQ(ctl.customNames, std::vector<std::string>{"Special"});
    EXPECT_EQ(container->getView(4)->getViewSize(), CRect(150, 70, 170, 90)); // attributes applied to it
    EXPECT_EQ(ctl.listenerNames, (std::vector<std::string>{"Gain", "Cab"}));
    EXPECT_EQ(ctl.verified, 7); // every view built, containers included
}

TEST_F(Layout, RejectsWhatIsNotALayout) {
    UIDescription d("none.uidesc");
    // "none.uidesc" is not registered, so parse fails. parseText fails on a wrong root element and
    // on truncated XML.
    EXPECT_FALSE(d.parse());
    EXPECT_FALSE(d.parseText("<not-a-layout/>"));
    EXPECT_FALSE(d.parseText("<vstgui-ui-description><template"));
    EXPECT_EQ(description.createView("Nope", nullptr), nullptr);
    CPoint p;
    // Spaces around the comma are allowed; a single number is rejected.
    EXPECT_TRUE(UIDescription::parsePoint("20 ,15", p));
    EXPECT_EQ(p, CPoint(20, 15));
    EXPECT_FALSE(UIDescription::parsePoint("20", p));
}

} // namespace
} // namespace dgui
