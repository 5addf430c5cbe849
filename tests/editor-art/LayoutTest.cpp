// The layout against the reference tables of the editor's views, tags, fonts and colours.
// The tables below are written out by hand from the editor's design, not read from the layout.
#include "TestSupport.h"
#include "common/EditorLayoutTable.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>
#include <set>

namespace {

using namespace layout_table;

using Node = rapidxml::xml_node<char>;

// Each test gets its own parsed copy of the embedded layout; root_ and every node it reaches point
// into text_, so the buffer has to live as long as the fixture does.
class LayoutTest : public ::testing::Test {
  protected:
    // A fatal assertion here stops the test before its body runs, so the test bodies can use root_
    // without checking it for null.
    void SetUp() override {
        xml_ = layoutText();
        // layoutText returns an empty string when the resource lookup fails.
        ASSERT_FALSE(xml_.empty()) << "razu.uidesc is not embedded";
        text_.assign(xml_.begin(), xml_.end());
        // rapidxml parses in place and needs a writable, zero-terminated buffer, so the text is
        // copied out of the string and terminated.
        text_.push_back('\0');
        // parse throws rapidxml::parse_error on malformed input; ASSERT_NO_THROW reports that as a
        // failure instead of letting it escape.
        ASSERT_NO_THROW(doc_.parse<0>(text_.data()));
        root_ = doc_.first_node("vstgui-ui-description");
        ASSERT_NE(root_, nullptr);
    }
    // Returns the first child element with that name, or null; callers dereference the result
    // directly, so a missing section crashes that test.
    const Node* child(const char* name) const { return root_->first_node(name); }
    // Searches the template siblings in order and returns the first whose name matches, or nullptr
    // when none does.
    const Node* templateNamed(const std::string& name) const {
        for (const Node* t = root_->first_node("template"); t; t = t->next_sibling("template"))
            if (name == t->first_attribute("name")->value())
                return t;
        return nullptr;
    }
    // A missing attribute reads as "<absent>", which keeps it distinct from an attribute that is
    // present but empty ("") and shows up readably in failure messages.
    static std::string attr(const Node* n, const char* name) {
        auto a = n->first_attribute(name);
        return a ? a->value() : "<absent>";
    }

    // The raw text is kept because flattenEditor parses a fresh copy of its own.
    std::string xml_;
    std::vector<char> text_;
    rapidxml::xml_document<char> doc_;
    const Node* root_ = nullptr;
};

TEST_F(LayoutTest, RootSectionsAndEditorTemplate) {
    EXPECT_EQ(attr(root_, "version"), "1");
    // Sections in file order: fonts, colors, the Editor template, custom, bitmaps, control-tags,
    // the other 23 templates, gradients.
    std::vector<std::string> order;
    // Templates are recorded as "template:" plus their name, for example "template:Editor"; every
    // other section is recorded by its element name.
    for (const Node* n = root_->first_node(); n; n = n->next_sibling())
        order.push_back(n->name() == std::string("template") ? "template:" + attr(n, "name") : n->name());
    // The minimum size protects the fixed indices 0 to 5 and back() below.
    ASSERT_GE(order.size(), 7u);
    EXPECT_EQ(order[0], "fonts");
    EXPECT_EQ(order[1], "colors");
    EXPECT_EQ(order[2], "template:Editor");
    EXPECT_EQ(order[3], "custom");
    EXPECT_EQ(order[4], "bitmaps");
    EXPECT_EQ(order[5], "control-tags");
    EXPECT_EQ(order.back(), "gradients");
    // Six leading sections, 23 further templates and the trailing gradients section give 30
    // entries.
    EXPECT_EQ(order.size(), 6u + 23u + 1u);
    for (const char* t :
         {"User ViewContainer 1", "Off Screen View 1", "Razu SliderGroup 0", "Razu SliderGroup 3",
          "Razu KnobGroup 0", "Razu KnobGroup 9", "Razu MeterGroup 3", "Razu 2-StateSwitchGroup 4"})
        EXPECT_NE(templateNamed(t), nullptr) << t;

    const Node* editor = templateNamed("Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(attr(editor, "class"), "CViewContainer");
    // Size, minSize and maxSize all carry the same value, so the declared size range is a single
    // size.
    EXPECT_EQ(attr(editor, "size"), "855, 325");
    EXPECT_EQ(attr(editor, "minSize"), "855, 325");
    EXPECT_EQ(attr(editor, "maxSize"), "855, 325");
    EXPECT_EQ(attr(editor, "background-color"), "~ GreyCColor");
    // Exactly one child: the panel container.
    const Node* main = editor->first_node("view");
    ASSERT_NE(main, nullptr);
    // A second view child would fail this check, which keeps the panel the Editor's only child.
    EXPECT_EQ(main->next_sibling("view"), nullptr);
    EXPECT_EQ(attr(main, "origin"), "20, 15");
    EXPECT_EQ(attr(main, "size"), "815, 295");
    EXPECT_EQ(attr(main, "custom-view-name"), "AmpControls");
    EXPECT_EQ(attr(main, "bitmap"), "container");
    EXPECT_EQ(attr(main, "template"), "User ViewContainer 1");
    EXPECT_EQ(attr(main, "background-color"), "~ GreyCColor");
    // The panel's template carries its own background colour, which differs from the one set on
    // the instance.
    EXPECT_EQ(attr(templateNamed("User ViewContainer 1"), "background-color"), "~ BlackCColor");
    EXPECT_EQ(attr(templateNamed("Off Screen View 1"), "size"), "944, 662");
}

TEST_F(LayoutTest, FontsColoursAndGradients) {
    // Fonts are keyed by name, so duplicate names collapse into one entry before the count is
    // checked.
    std::map<std::string, const Node*> fonts;
    for (const Node* f = child("fonts")->first_node("font"); f; f = f->next_sibling("font"))
        fonts[attr(f, "name")] = f;
    ASSERT_EQ(fonts.size(), 2u);
    // operator[] inserts a null entry for a missing name; the size check has already run, and the
    // ASSERT below catches either lookup failing.
    const Node* sans = fonts["Microsoft Sans Serif"];
    const Node* verdana = fonts["Verdana 14 bold ital"];
    ASSERT_TRUE(sans && verdana);
    EXPECT_EQ(attr(sans, "size"), "18");
    EXPECT_EQ(attr(sans, "bold"), "true");
    EXPECT_EQ(attr(verdana, "font-name"), "Verdana");
    EXPECT_EQ(attr(verdana, "size"), "14");
    EXPECT_EQ(attr(verdana, "bold"), "true");
    EXPECT_EQ(attr(verdana, "italic"), "true");

    std::map<std::string, std::string> colours;
    for (const Node* c = child("colors")->first_node("color"); c; c = c->next_sibling("color"))
        colours[attr(c, "name")] = attr(c, "rgba");
    const std::map<std::string, std::string> expected = {
        {"Brown", "#8E601Cff"}, {"kLightGreyCColor", "#c8c8c8ff"}, {"kDarkGreyCColor", "#646464ff"}};
    // The map must equal exactly these three, so the "~ " colours used elsewhere in the layout are
    // not declared in this section.
    EXPECT_EQ(colours, expected);

    int gradients = 0;
    // Each gradient must be named after a declared colour and have two stops, at 0 and 1, both in
    // that colour; for example "Brown" expects {("0","#8E601Cff"),("1","#8E601Cff")}. expected.at
    // throws for any other name.
    for (const Node* g = child("gradients")->first_node("gradient"); g; g = g->next_sibling("gradient")) {
        ++gradients;
        std::vector<std::pair<std::string, std::string>> stops;
        for (const Node* s = g->first_node("color-stop"); s; s = s->next_sibling("color-stop"))
            stops.emplace_back(attr(s, "start"), attr(s, "rgba"));
        const std::string rgba = expected.at(attr(g, "name"));
        EXPECT_EQ(stops, (std::vector<std::pair<std::string, std::string>>{{"0", rgba}, {"1", rgba}}))
            << attr(g, "name");
    }
    EXPECT_EQ(gradients, 2);
}

TEST_F(LayoutTest, ControlTagTable) {
    std::map<std::string, std::string> tags;
    std::vector<std::string> order;
    for (const Node* t = child("control-tags")->first_node("control-tag"); t;
         t = t->next_sibling("control-tag")) {
        // emplace returns false for a name already seen and keeps the first value.
        EXPECT_TRUE(tags.emplace(attr(t, "name"), attr(t, "tag")).second) << "duplicate " << attr(t, "name");
        order.push_back(attr(t, "name"));
    }
    // The first 55 names of kTagNames get tags "0" to "54" in that order; operator[] inserts any
    // missing name with an empty value, which fails the comparison.
    for (int i = 0; i < 55; ++i)
        EXPECT_EQ(tags[kTagNames[i]], std::to_string(i)) << kTagNames[i];
    const std::pair<const char*, int> specials[] = {{"ASSIGNBUTTON_1", 32768}, {"ASSIGNBUTTON_2", 32769},
                                                    {"ASSIGNBUTTON_3", 32770}, {"JOYSTICK_X", 32773},
                                                    {"JOYSTICK_Y", 32774},     {"JOYSTICK", 32775},
                                                    {"TRACKPAD", 32776},       {"Quality", 32784},
                                                    {"Latency", 32785}};
    for (auto& s : specials)
        EXPECT_EQ(tags[s.first], std::to_string(s.second)) << s.first;
    // TAB_CTRL_k maps to 65536 + k; for example TAB_CTRL_5 expects "65541" and TAB_CTRL_31 expects
    // "65567".
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(tags["TAB_CTRL_" + std::to_string(k)], std::to_string(65536 + k));
    // 55 + 9 + 32 = 96 names; a matching size means no tags exist beyond the ones checked above.
    EXPECT_EQ(tags.size(), 55u + 9u + 32u);
}

TEST_F(LayoutTest, PlacedViewsMatchTheReferenceTable) {
    // flattenEditor lists leaf views in depth-first document order, with templates expanded, which
    // is the order kViews must follow.
    std::vector<FlatView> views = flattenEditor(xml_);
    const size_t n = sizeof(kViews) / sizeof(kViews[0]);
    // A fatal check is used so that indexing views[i] below stays in range.
    ASSERT_EQ(views.size(), n);
    for (size_t i = 0; i < n; ++i) {
        const ExpectedView& e = kViews[i];
        const FlatView& v = views[i];
        // Every failure inside the loop is labelled with the index, class, detail and tag of the
        // expected entry.
        SCOPED_TRACE(testing::Message() << "view " << i << " " << e.cls << " " << e.detail << e.tag);
        EXPECT_EQ(v.cls, e.cls);
        EXPECT_EQ(v.x, e.x);
        EXPECT_EQ(v.y, e.y);
        EXPECT_EQ(v.w, e.w);
        EXPECT_EQ(v.h, e.h);
        EXPECT_EQ(v.group, e.group);
        std::string tag = v.attr("control-tag");
        // An absent tag is compared as an empty string, which is how untagged entries are written
        // in kViews.
        EXPECT_EQ(tag == "<absent>" ? std::string() : tag, e.tag);
        // For labels, detail holds the title and colour holds the font colour; for other classes a
        // non-empty detail names the bitmap, and an empty one leaves the bitmap unchecked.
        if (v.cls == "CTextLabel") {
            EXPECT_EQ(v.attr("title"), e.detail);
            EXPECT_EQ(v.attr("font-color"), e.colour);
        } else if (*e.detail) {
            EXPECT_EQ(v.attr("bitmap"), e.detail);
        }
    }
}

TEST_F(LayoutTest, GroupsAreUsedOnceAtTheirOrigins) {
    struct G {
        const char* name;
        const char* origin;
        const char* size;
    };
    // Entries follow the document order of the containers inside the panel template, not the
    // numbering in the names.
    const G groups[] = {
        {"Razu KnobGroup 0", "440, 60", "75, 64"},
        {"Razu KnobGroup 1", "250, 60", "75, 64"},
        {"Razu KnobGroup 2", "625, 60", "75, 85"},
        {"Razu MeterGroup 1", "30, 50", "31, 100"},
        {"Razu MeterGroup 2", "715, 50", "30, 100"},
        {"Razu MeterGroup 0", "75, 50", "31, 100"},
        {"Razu MeterGroup 3", "755, 50", "31, 100"},
        {"Razu KnobGroup 4", "525, 160", "75, 64"},
        {"Razu KnobGroup 5", "610, 160", "75, 62"},
        {"Razu KnobGroup 6", "440, 160", "75, 64"},
        {"Razu KnobGroup 7", "345, 60", "75, 64"},
        {"Razu KnobGroup 8", "130, 60", "75, 85"},
        {"Razu SliderGroup 0", "190, 75", "75, 68"},
        {"Razu 2-StateSwitchGroup 0", "513, 80", "89, 60"},
        {"Razu 2-StateSwitchGroup 1", "715, 170", "77, 56"},
        {"Razu SliderGroup 3", "30, 70", "75, 85"},
        {"Razu KnobGroup 3", "30, 160", "75, 64"},
        {"Razu 2-StateSwitchGroup 2", "15, 215", "53, 50"},
        {"Razu 2-StateSwitchGroup 3", "55, 215", "60, 45"},
        {"Razu 2-StateSwitchGroup 4", "360, 170", "74, 55"},
        {"Razu KnobGroup 9", "575, 105", "75, 64"},
    };
    const Node* amp = templateNamed("User ViewContainer 1");
    ASSERT_NE(amp, nullptr);
    std::vector<const Node*> containers;
    int children = 0;
    // Only direct view children of the panel template are counted: 45 in all, 21 of them group
    // containers and the rest placed directly.
    for (const Node* v = amp->first_node("view"); v; v = v->next_sibling("view")) {
        ++children;
        if (attr(v, "class") == "CViewContainer")
            containers.push_back(v);
    }
    EXPECT_EQ(children, 45);
    // A fatal check keeps groups[i] in range in the loop below.
    ASSERT_EQ(containers.size(), sizeof(groups) / sizeof(groups[0]));
    for (size_t i = 0; i < containers.size(); ++i) {
        EXPECT_EQ(attr(containers[i], "template"), groups[i].name);
        EXPECT_EQ(attr(containers[i], "origin"), groups[i].origin) << groups[i].name;
        EXPECT_EQ(attr(containers[i], "size"), groups[i].size) << groups[i].name;
        EXPECT_EQ(attr(containers[i], "transparent"), "true") << groups[i].name;
    }
}

TEST_F(LayoutTest, SharedAttributesPerClass) {
    std::map<std::string, std::map<std::string, std::string>> common = {
        {"CAnimKnob",
         {{"height-of-one-image", "42"},
          {"sub-pixmaps", "80"},
          {"angle-start", "135"},
          {"angle-range", "270"},
          {"min-value", "0"},
          {"max-value", "1"},
          {"default-value", "0.5"},
          {"wheel-inc-value", "0.1"},
          {"zoom-factor", "1.5"},
          {"transparent", "false"}}},
        {"CSlider",
         {{"orientation", "vertical"},
          {"reverse-orientation", "false"},
          {"bitmap", "vsbackshort56"},
          {"bitmap-offset", "0, 0"},
          {"handle-bitmap", "vshandsmall56"},
          {"handle-offset", "-1, 0"},
          {"transparent-handle", "true"},
          {"mode", "free click"},
          {"zoom-factor", "10"},
          {"min-value", "0"},
          {"max-value", "1"},
          {"default-value", "0"}}},
        {"COnOffButton",
         {{"bitmap", "medtoggleswitch"}, {"min-value", "0"}, {"max-value", "1"}, {"default-value", "0"}}},
        {"CVuMeter",
         {{"custom-view-name", "MeterView"},
          {"bitmap", "vuledon"},
          {"off-bitmap", "vuledoff"},
          {"num-led", "20"},
          {"orientation", "vertical"},
          {"decrease-step-value", "0.1"},
          {"mouse-enabled", "false"},
          {"min-value", "0"},
          {"max-value", "1"}}},
        {"COptionMenu",
         {{"font", "~ NormalFontSmaller"},
          {"frame-color", "~ BlackCColor"},
          {"frame-width", "1"},
          {"style-round-rect", "true"},
          {"round-rect-radius", "6"},
          {"style-no-frame", "true"},
          {"menu-check-style", "false"},
          {"menu-popup-style", "false"},
          {"title", "SEL 1"},
          {"min-value", "0"},
          {"max-value", ""},
          {"default-value", "0.5"}}},
        {"CTextLabel",
         {{"transparent", "true"},
          {"back-color", "~ BlackCColor"},
          {"frame-color", "~ BlackCColor"},
          {"frame-width", "1"},
          {"round-rect-radius", "6"},
          {"shadow-color", "~ RedCColor"},
          {"text-inset", "0, 0"},
          {"font-antialias", "true"}}},
    };
    std::map<std::string, int> counts;
    // common[v.cls] inserts an empty map for a class outside the table, so such views get no
    // shared checks; the count comparison at the end catches unexpected classes.
    for (const FlatView& v : flattenEditor(xml_)) {
        ++counts[v.cls];
        for (auto& kv : common[v.cls]) {
            // An expected "" (the COptionMenu max-value) means the attribute is present and empty;
            // an absent attribute would read as "<absent>" and fail.
            EXPECT_EQ(v.attr(kv.first), kv.second)
                << v.cls << " " << v.attr("control-tag") << v.attr("title") << " " << kv.first;
        }
        if (v.cls == "COnOffButton") {
            // The toggle tagged "VintMod Sw" carries no height-of-one-image attribute; every other
            // toggle carries 42.
            EXPECT_EQ(v.attr("height-of-one-image"),
                      v.attr("control-tag") == "VintMod Sw" ? "<absent>" : "42");
        }
        if (v.cls == "COptionMenu") {
            // The menu tagged GSModel has black and white colours; every other menu has Brown and
            // yellow.
            bool gs = v.attr("control-tag") == "GSModel";
            EXPECT_EQ(v.attr("back-color"), gs ? "~ BlackCColor" : "Brown");
            EXPECT_EQ(v.attr("font-color"), gs ? "~ WhiteCColor" : "~ YellowCColor");
        }
    }
    // These counts add up to 69 placed views.
    const std::map<std::string, int> expected = {{"CTextLabel", 38},  {"CAnimKnob", 10}, {"COptionMenu", 10},
                                                 {"COnOffButton", 5}, {"CVuMeter", 4},   {"CSlider", 2}};
    EXPECT_EQ(counts, expected);
}

TEST_F(LayoutTest, LabelFontsAndAlignment) {
    // Centred labels and the ones using a font other than the smallest.
    const std::map<std::string, std::pair<std::string, bool>> special = {
        {"Doziza V0.0.3.0", {"~ NormalFont", true}},
        {"Guitar", {"~ NormalFontSmall", true}},
        {"Off", {"~ NormalFontSmaller", true}},
        {"On", {"~ NormalFontSmaller", true}},
        {"Zuvuveruded", {"Verdana 14 bold ital", true}},
        {"S", {"~ NormalFont", true}},
        {"M", {"~ NormalFont", true}},
        {"Mode/Source", {"~ NormalFontSmall", true}},
        {"L", {"~ NormalFont", true}},
        {"R", {"~ NormalFont", true}},
        {"Cab Model", {"~ NormalFontSmaller", true}},
        {"Tonestack Model", {"~ NormalFontSmaller", true}},
        {"Quality", {"~ NormalFontSmaller", true}},
        {"Latency", {"~ NormalFontSmaller", true}},
        {"Vintage", {"~ NormalFontSmall", true}},
        {"Modern", {"~ NormalFontSmall", true}},
    };
    for (const FlatView& v : flattenEditor(xml_)) {
        if (v.cls != "CTextLabel")
            continue;
        std::string title = v.attr("title");
        auto it = special.find(title);
        // A "Bass" label inside that toggle group is special-cased; "Bass" labels anywhere else
        // fall to the default.
        bool bassUnderToggle = title == "Bass" && v.group == "Razu 2-StateSwitchGroup 0";
        // A title missing from the table expects "~ NormalFontSmaller"; every table entry is
        // centred, so a label is centred exactly when its title is listed or it is that Bass
        // label.
        std::string font = bassUnderToggle ? "~ NormalFontSmall"
                                           : (it != special.end() ? it->second.first : "~ NormalFontSmaller");
        bool centred = bassUnderToggle || (it != special.end() && it->second.second);
        EXPECT_EQ(v.attr("font"), font) << title;
        // Uncentred labels must have no text-alignment attribute at all, rather than an explicit
        // value.
        EXPECT_EQ(v.attr("text-alignment"), centred ? "center" : "<absent>") << title;
    }
}

TEST_F(LayoutTest, BitmapSectionNamesTheUsedBitmapsAsPng) {
    std::map<std::string, std::string> paths;
    for (const Node* b = child("bitmaps")->first_node("bitmap"); b; b = b->next_sibling("bitmap"))
        paths[attr(b, "name")] = attr(b, "path");
    std::set<std::string> used;
    // The panel's bitmap is read from the Editor's single view, because flattenEditor recurses
    // into containers without emitting them.
    const Node* main = templateNamed("Editor")->first_node("view");
    used.insert(attr(main, "bitmap"));
    for (const FlatView& v : flattenEditor(xml_))
        for (const char* key : {"bitmap", "handle-bitmap", "off-bitmap"})
            if (v.attrs.count(key) && !v.attr(key).empty())
                used.insert(v.attr(key));
    const std::set<std::string> expected = {"container", "chickenhead2",  "chickenhead3",  "blackplastic",
                                            "fxknob",    "vsbackshort56", "vshandsmall56", "medtoggleswitch",
                                            "vuledon",   "vuledoff"};
    EXPECT_EQ(used, expected);
    // operator[] yields an empty path for a bitmap missing from the section, which fails the
    // check; for example "fxknob" must map to "fxknob.png". Declared bitmaps that no view uses are
    // not checked here.
    for (const std::string& name : used)
        EXPECT_EQ(paths[name], name + ".png") << name;
}

} // namespace
