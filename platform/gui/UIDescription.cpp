/*
 * Reads a layout description in XML and builds view trees from it. parse or parseText parses the
 * text in place with rapidxml, and readSections then fills name tables for templates, colours,
 * fonts, bitmap paths, control tags and gradients. createView expands a named template through
 * buildView, which merges template and element attributes, asks the controller for
 * sub-controllers, custom views and final verification, and applyAttributes sets each attribute
 * the view's type understands. Bitmaps are loaded on first request and cached by name;
 * currentController_ tracks the controller in effect while a tree is being built.
 */
#include "gui/UIDescription.h"

#include "gui/CControls.h"
#include "gui/COptionMenu.h"
#include "gui/CXYPad.h"
#include "gui/IController.h"
#include "gui/Resources.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdlib>
#include <cstring>

namespace dgui {

using Node = rapidxml::xml_node<char>;

// Linear search over the insertion-ordered list; setAttribute keeps names unique, so the first
// match is the only one.
const std::string* UIAttributes::getAttributeValue(const std::string& name) const {
    for (const auto& kv : items_)
        if (kv.first == name)
            return &kv.second;
    return nullptr;
}

// An existing name is overwritten in place, keeping its position; new names go to the end.
void UIAttributes::setAttribute(const std::string& name, const std::string& value) {
    for (auto& kv : items_) {
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    }
    items_.emplace_back(name, value);
}

// Removes at most one entry, which is enough since names are unique.
void UIAttributes::removeAttribute(const std::string& name) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->first == name) {
            items_.erase(it);
            return;
        }
    }
}

namespace {

// Sizes are used instead of relying on terminators; a name repeated within one element keeps its
// last value.
UIAttributes attributesOf(const Node* node) {
    UIAttributes a;
    for (auto* at = node->first_attribute(); at; at = at->next_attribute())
        a.setAttribute(std::string(at->name(), at->name_size()), std::string(at->value(), at->value_size()));
    return a;
}

std::string nameOf(const Node* node) {
    return std::string(node->name(), node->name_size());
}

// Only the exact text "true" counts; "True" or "1" read as false, as does a missing attribute.
bool isTrue(const std::string* v) {
    return v && *v == "true";
}

// Looked up only after the layout's own colours, so a layout colour with the same name takes
// precedence.
const std::map<std::string, CColor>& builtinColors() {
    static const std::map<std::string, CColor> colors = {
        {"~ BlackCColor", kBlackCColor},     {"~ WhiteCColor", kWhiteCColor},
        {"~ GreyCColor", kGreyCColor},       {"~ RedCColor", kRedCColor},
        {"~ GreenCColor", kGreenCColor},     {"~ BlueCColor", kBlueCColor},
        {"~ YellowCColor", kYellowCColor},   {"~ CyanCColor", kCyanCColor},
        {"~ MagentaCColor", kMagentaCColor}, {"~ TransparentCColor", kTransparentCColor},
    };
    return colors;
}

// Limits how deep templates may expand into other templates, so a template that names itself stops
// after 32 levels instead of recursing without end.
constexpr int kMaxTemplateDepth = 32;
// Per thread, because buildView's recursion on one thread is what it counts.
thread_local int templateDepth = 0;

} // namespace

UIDescription::UIDescription(const std::string& fileName) : fileName_(fileName) {}
UIDescription::~UIDescription() = default;

// The resource is looked up by file name without regard to case; a missing resource fails before
// any parsing.
bool UIDescription::parse() {
    const NamedResource* res = findResource(fileName_.c_str());
    if (!res)
        return false;
    return parseText(std::string(reinterpret_cast<const char*>(res->data), res->size));
}

// rapidxml parses in place and writes into the buffer, so the text is copied into text_ with a
// terminating NUL; the nodes kept in the tables point into text_ and doc_, which must live as long
// as those tables.
bool UIDescription::parseText(const std::string& xml) {
    text_.assign(xml.begin(), xml.end());
    text_.push_back('\0');
    doc_ = std::make_unique<rapidxml::xml_document<char>>();
    try {
        doc_->parse<rapidxml::parse_default>(text_.data());
    } catch (const rapidxml::parse_error&) {
        doc_.reset();
        return false;
    }
    // Without the expected root element the document is rejected and doc_ is dropped, as on a
    // parse error.
    const Node* root = doc_->first_node("vstgui-ui-description");
    if (!root) {
        doc_.reset();
        return false;
    }
    readSections(root);
    return true;
}

// Sections are read in document order and unknown sections are ignored; since gradients resolve
// colour names through getColor, only colours from colour sections earlier in the file are known
// to them.
void UIDescription::readSections(const Node* root) {
    for (const Node* sec = root->first_node(); sec; sec = sec->next_sibling()) {
        const std::string sname = nameOf(sec);
        if (sname == "template") {
            UIAttributes a = attributesOf(sec);
            if (const std::string* n = a.getAttributeValue("name")) {
                // A template without a name is ignored; a repeated name replaces the earlier node
                // and attributes.
                templates_[*n] = sec;
                templateAttrs_[*n] = a;
            }
        } else if (sname == "colors") {
            for (const Node* c = sec->first_node("color"); c; c = c->next_sibling("color")) {
                UIAttributes a = attributesOf(c);
                CColor col;
                const std::string* n = a.getAttributeValue("name");
                const std::string* v = a.getAttributeValue("rgba");
                // A colour's value must be literal hex text; it cannot name another colour, and
                // bad text drops the entry.
                if (n && v && parseColorText(*v, col))
                    colors_[*n] = col;
            }
        } else if (sname == "fonts") {
            for (const Node* f = sec->first_node("font"); f; f = f->next_sibling("font")) {
                UIAttributes a = attributesOf(f);
                const std::string* n = a.getAttributeValue("name");
                if (!n)
                    continue;
                const std::string* fn = a.getAttributeValue("font-name");
                const std::string* sz = a.getAttributeValue("size");
                int style = kNormalFace;
                if (isTrue(a.getAttributeValue("bold")))
                    style |= kBoldFace;
                if (isTrue(a.getAttributeValue("italic")))
                    style |= kItalicFace;
                if (isTrue(a.getAttributeValue("underline")))
                    style |= kUnderlineFace;
                // font-name defaults to the entry's own name and size to 12; a size that is not a
                // number reads as 0.
                fonts_[*n] =
                    std::make_shared<CFontDesc>(fn ? *fn : *n, sz ? std::atof(sz->c_str()) : 12, style);
            }
        } else if (sname == "bitmaps") {
            for (const Node* b = sec->first_node("bitmap"); b; b = b->next_sibling("bitmap")) {
                UIAttributes a = attributesOf(b);
                const std::string* n = a.getAttributeValue("name");
                const std::string* p = a.getAttributeValue("path");
                if (n)
                    bitmapPaths_[*n] = p ? *p : *n + ".png";
            }
        } else if (sname == "control-tags") {
            for (const Node* t = sec->first_node("control-tag"); t; t = t->next_sibling("control-tag")) {
                UIAttributes a = attributesOf(t);
                const std::string* n = a.getAttributeValue("name");
                const std::string* v = a.getAttributeValue("tag");
                if (n && v)
                    tags_[*n] = static_cast<int32_t>(std::strtol(v->c_str(), nullptr, 10));
            }
        } else if (sname == "gradients") {
            for (const Node* g = sec->first_node("gradient"); g; g = g->next_sibling("gradient")) {
                UIAttributes a = attributesOf(g);
                const std::string* n = a.getAttributeValue("name");
                if (!n)
                    continue;
                CGradient grad;
                for (const Node* s = g->first_node("color-stop"); s; s = s->next_sibling("color-stop")) {
                    UIAttributes sa = attributesOf(s);
                    CColor col;
                    const std::string* v = sa.getAttributeValue("rgba");
                    const std::string* st = sa.getAttributeValue("start");
                    if (v && getColor(*v, col))
                        grad.stops.emplace_back(st ? std::atof(st->c_str()) : 0.0, col);
                }
                gradients_[*n] = grad;
            }
        }
    }
}

// Accepts "#rrggbb" or "#rrggbbaa" in either letter case; "#ff800040" gives red 255, green 128,
// blue 0, alpha 64, and the six-digit form is opaque.
bool UIDescription::parseColorText(const std::string& text, CColor& out) {
    if (text.size() != 7 && text.size() != 9)
        return false;
    if (text[0] != '#')
        return false;
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    auto byte = [&](size_t i) {
        return static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
    };
    out = CColor(byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 255);
    return true;
}

// "x,y" text; strtod stops at the comma and skips leading spaces, so "10, 20.5" gives (10, 20.5),
// and a non-numeric part reads as 0.
bool UIDescription::parsePoint(const std::string& text, CPoint& out) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    out = CPoint(std::strtod(text.c_str(), nullptr), std::strtod(text.c_str() + comma + 1, nullptr));
    return true;
}

// Resolution order: the layout's named colours, then the built-in "~ " names, then literal hex
// text.
bool UIDescription::getColor(const std::string& name, CColor& out) const {
    auto it = colors_.find(name);
    if (it != colors_.end()) {
        out = it->second;
        return true;
    }
    auto b = builtinColors().find(name);
    if (b != builtinColors().end()) {
        out = b->second;
        return true;
    }
    return parseColorText(name, out);
}

// A name the layout does not define is handed to builtinFont.
CFontRef UIDescription::getFont(const std::string& name) const {
    auto it = fonts_.find(name);
    if (it != fonts_.end())
        return it->second;
    return builtinFont(name);
}

// An empty name returns null without caching; any other result, null from a failed load included,
// is cached, so a missing file is not tried again.
SharedBitmap UIDescription::getBitmap(const std::string& name) const {
    if (name.empty())
        return nullptr;
    auto cached = bitmapCache_.find(name);
    if (cached != bitmapCache_.end())
        return cached->second;
    auto it = bitmapPaths_.find(name);
    // A name without a bitmaps entry is loaded as that name plus ".png".
    SharedBitmap bmp = loadBitmap((it != bitmapPaths_.end() ? it->second : name + ".png").c_str());
    bitmapCache_[name] = bmp;
    return bmp;
}

// The pointer stays valid while gradients_ is unchanged.
const CGradient* UIDescription::getGradient(const std::string& name) const {
    auto it = gradients_.find(name);
    return it == gradients_.end() ? nullptr : &it->second;
}

// Unknown names give -1, which applyAttributes then sets as the control's tag.
int32_t UIDescription::getTagForName(const std::string& name) const {
    auto it = tags_.find(name);
    return it == tags_.end() ? -1 : it->second;
}

const UIAttributes* UIDescription::getTemplateAttributes(const std::string& name) const {
    auto it = templateAttrs_.find(name);
    return it == templateAttrs_.end() ? nullptr : &it->second;
}

std::vector<std::string> UIDescription::templateNames() const {
    std::vector<std::string> out;
    for (const auto& kv : templates_)
        out.push_back(kv.first);
    return out;
}

// currentController_ is saved and restored around the build, so a createView made while another
// tree is being built leaves that build's state as it was; an unknown template gives null.
CView* UIDescription::createView(const std::string& name, IController* controller) const {
    auto it = templates_.find(name);
    if (it == templates_.end())
        return nullptr;
    IController* saved = currentController_;
    CView* v = buildView(it->second, nullptr, nullptr, controller);
    currentController_ = saved;
    return v;
}

// Views start with an empty rectangle; applyAttributes sets their size. An empty class means a
// container, and an unknown class a plain CView.
CView* UIDescription::createViewOfClass(const std::string& cls) const {
    const CRect r(0, 0, 0, 0);
    if (cls == "CViewContainer" || cls.empty())
        return new CViewContainer(r);
    if (cls == "CAnimKnob" || cls == "CKnob")
        return new CAnimKnob(r);
    if (cls == "CSlider" || cls == "CVerticalSlider" || cls == "CHorizontalSlider")
        return new CSlider(r, nullptr, -1, nullptr, nullptr,
                           cls == "CHorizontalSlider" ? kHorizontal | kLeft : kVertical | kBottom);
    if (cls == "COnOffButton")
        return new COnOffButton(r);
    if (cls == "CKickButton")
        return new CKickButton(r, nullptr, -1, nullptr);
    if (cls == "COptionMenu")
        return new COptionMenu(r);
    if (cls == "CTextLabel")
        return new CTextLabel(r);
    if (cls == "CTextEdit")
        return new CTextEdit(r, nullptr, -1);
    if (cls == "CParamDisplay")
        return new CParamDisplay(r);
    if (cls == "CVuMeter")
        return new CVuMeter(r, nullptr, nullptr, 100);
    if (cls == "CXYPad")
        return new CXYPad(r);
    return new CView(r);
}

// attrs is either the element's own attributes or, for a template expansion, the merged set;
// children is likewise either the element's view children or the merged list handed down.
CView* UIDescription::buildView(const Node* node, const UIAttributes* inheritedAttrs,
                                const std::vector<const Node*>* inheritedChildren,
                                IController* controller) const {
    // Attributes handed down from a template instance are final (the element's own already won).
    const UIAttributes own = attributesOf(node);
    // With inherited attributes the node's own are not used again, since the merge already put
    // them on top.
    UIAttributes attrs = inheritedAttrs ? *inheritedAttrs : own;
    std::vector<const Node*> children;
    if (inheritedChildren)
        children = *inheritedChildren;

    // An element naming a template is that template's view with the element's own attributes on top.
    const std::string* tmpl = own.getAttributeValue("template");
    // A template element itself is never expanded again, even if it carries a template attribute.
    if (tmpl && nameOf(node) != "template") {
        auto it = templates_.find(*tmpl);
        // An unknown template, or nesting past kMaxTemplateDepth, falls through and the element is
        // built from its own attributes.
        if (it != templates_.end() && templateDepth < kMaxTemplateDepth) {
            // Merge order: template attributes without its name, then the element's attributes
            // except "template" override; a template size "100,50" with an element size "20,20"
            // gives "20,20".
            UIAttributes merged = attributesOf(it->second);
            merged.removeAttribute("name");
            for (const auto& kv : attrs.all())
                if (kv.first != "template")
                    merged.setAttribute(kv.first, kv.second);
            // The template's child views come first and the element's own follow, so the element's
            // children are added after them.
            std::vector<const Node*> kids;
            for (const Node* c = it->second->first_node("view"); c; c = c->next_sibling("view"))
                kids.push_back(c);
            for (const Node* c = node->first_node("view"); c; c = c->next_sibling("view"))
                kids.push_back(c);
            ++templateDepth;
            CView* v = buildView(it->second, &merged, &kids, controller);
            --templateDepth;
            return v;
        }
    }
    // Only a plain element collects its own children here; an expansion already has the merged
    // list.
    if (!inheritedChildren)
        for (const Node* c = node->first_node("view"); c; c = c->next_sibling("view"))
            children.push_back(c);

    IController* ctrl = controller;
    IController* sub = nullptr;
    // A sub-controller is asked for only when a controller exists; if none is returned the current
    // controller stays in use.
    if (const std::string* sc = attrs.getAttributeValue("sub-controller"); sc && !sc->empty() && controller) {
        sub = controller->createSubController(sc->c_str(), this);
        if (sub)
            ctrl = sub;
    }
    // Set before the view is made so the controller in effect is recorded for this element; each
    // child build changes it, so it is set back after each child.
    currentController_ = ctrl;

    CView* view = nullptr;
    // A custom view needs a controller; if the controller answers null the class attribute
    // decides, as for any other element.
    if (const std::string* cv = attrs.getAttributeValue("custom-view-name"); cv && !cv->empty() && ctrl)
        view = ctrl->createView(attrs, this);
    if (!view) {
        const std::string* cls = attrs.getAttributeValue("class");
        view = createViewOfClass(cls ? *cls : "CViewContainer");
    }
    applyAttributes(view, attrs, ctrl);
    // The sub-controller is handed to the view it was created for.
    if (sub)
        view->attachController(sub);

    // Only containers get children; the view children of any other element are not built.
    if (auto* container = dynamic_cast<CViewContainer*>(view)) {
        for (const Node* c : children) {
            if (CView* child = buildView(c, nullptr, nullptr, ctrl))
                container->addView(child);
            currentController_ = ctrl;
        }
    }
    // Verification runs after the subtree is complete, and the view the controller answers
    // replaces the built one.
    if (ctrl)
        view = ctrl->verifyView(view, attrs, this);
    return view;
}

// Applies attributes in groups by what the view turns out to be, with dynamic_cast, so one view
// may take several groups.
void UIDescription::applyAttributes(CView* view, const UIAttributes& a, IController* controller) const {
    auto get = [&](const char* n) { return a.getAttributeValue(n); };
    // An empty value counts as absent; text that is not a number reads as 0.
    auto number = [&](const char* n, double& out) {
        const std::string* v = get(n);
        if (!v || v->empty())
            return false;
        out = std::strtod(v->c_str(), nullptr);
        return true;
    };
    auto color = [&](const char* n, CColor& out) {
        const std::string* v = get(n);
        return v && !v->empty() && getColor(*v, out);
    };

    // Starts from the view's current rectangle, so a missing or comma-less origin or size keeps
    // the old value.
    CPoint origin(view->getViewSize().left, view->getViewSize().top);
    CPoint size(view->getWidth(), view->getHeight());
    if (const std::string* v = get("origin"))
        parsePoint(*v, origin);
    if (const std::string* v = get("size"))
        parsePoint(*v, size);
    // Origin and size are applied together in one call.
    view->setViewSize(CRect(origin, size));
    if (const std::string* v = get("transparent"))
        view->setTransparency(*v == "true");
    if (const std::string* v = get("mouse-enabled"))
        view->setMouseEnabled(*v == "true");
    if (const std::string* v = get("bitmap"); v && !v->empty())
        view->setBackground(getBitmap(*v));
    if (const std::string* v = get("background-offset")) {
        CPoint p;
        if (parsePoint(*v, p))
            view->setBackOffset(p);
    }

    if (auto* c = dynamic_cast<CViewContainer*>(view)) {
        CColor col;
        if (color("background-color", col))
            c->setBackgroundColor(col);
    }

    auto* control = dynamic_cast<CControl*>(view);
    if (control) {
        double d;
        if (number("min-value", d))
            control->setMin(static_cast<float>(d));
        if (number("max-value", d))
            control->setMax(static_cast<float>(d));
        if (number("default-value", d))
            control->setDefaultValue(static_cast<float>(d));
        if (number("wheel-inc-value", d))
            control->setWheelInc(static_cast<float>(d));
        // An unknown tag name sets -1; the listener is requested by the tag's name, not its
        // number.
        if (const std::string* v = get("control-tag"); v && !v->empty()) {
            const int32_t tag = getTagForName(*v);
            control->setTag(tag);
            if (controller)
                control->setListener(controller->getControlListener(v->c_str()));
        }
    }
    // Runs after the background is set above, because the sub-image count is derived from that
    // bitmap.
    if (auto* mb = dynamic_cast<IMultiBitmapControl*>(view)) {
        double d;
        if (number("height-of-one-image", d))
            mb->setHeightOfOneImage(d);
        else if (mb->getHeightOfOneImage() <= 0)
            mb->setHeightOfOneImage(view->getHeight());
        // Without an explicit count, bitmap height divided by image height, truncated: a 610-pixel
        // bitmap with 50-pixel images gives 12.
        if (number("sub-pixmaps", d))
            mb->setNumSubPixmaps(static_cast<int>(d));
        else if (view->getBackground() && mb->getHeightOfOneImage() > 0)
            mb->setNumSubPixmaps(
                static_cast<int>(view->getBackground()->getHeight() / mb->getHeightOfOneImage()));
    }
    if (auto* knob = dynamic_cast<CAnimKnob*>(view)) {
        double d;
        if (number("angle-start", d))
            knob->setStartAngle(static_cast<float>(d));
        if (number("angle-range", d))
            knob->setRangeAngle(static_cast<float>(d));
        if (number("zoom-factor", d))
            knob->setZoomFactor(static_cast<float>(d));
    }
    if (auto* slider = dynamic_cast<CSlider*>(view)) {
        // An empty name leaves the slider without a handle, since getBitmap answers null for it.
        if (const std::string* v = get("handle-bitmap"))
            slider->setHandle(getBitmap(*v));
        CPoint p;
        if (const std::string* v = get("handle-offset"); v && parsePoint(*v, p))
            slider->setOffsetHandle(p);
        if (const std::string* v = get("bitmap-offset"); v && parsePoint(*v, p))
            slider->setBackOffset(p);
        // Any value other than "horizontal" gives the vertical, bottom-anchored style.
        if (const std::string* v = get("orientation"))
            slider->setStyle(*v == "horizontal" ? (kHorizontal | kLeft) : (kVertical | kBottom));
        if (const std::string* v = get("reverse-orientation"))
            slider->setReverse(*v == "true");
        double d;
        if (number("zoom-factor", d))
            slider->setZoomFactor(static_cast<float>(d));
    }
    if (auto* meter = dynamic_cast<CVuMeter*>(view)) {
        if (const std::string* v = get("off-bitmap"))
            meter->setOffBitmap(getBitmap(*v));
        double d;
        if (number("num-led", d))
            meter->setNumLed(static_cast<int32_t>(d));
        if (number("decrease-step-value", d))
            meter->setDecreaseStepValue(static_cast<float>(d));
        if (const std::string* v = get("orientation"))
            meter->setStyle(*v == "horizontal" ? kHorizontal : kVertical);
    }
    if (auto* pd = dynamic_cast<CParamDisplay*>(view)) {
        if (const std::string* v = get("font"); v && !v->empty()) {
            if (CFontRef f = getFont(*v))
                pd->setFont(f);
        }
        CColor col;
        if (color("font-color", col))
            pd->setFontColor(col);
        if (color("back-color", col))
            pd->setBackColor(col);
        if (color("frame-color", col))
            pd->setFrameColor(col);
        if (color("shadow-color", col))
            pd->setShadowColor(col);
        double d;
        if (number("frame-width", d))
            pd->setFrameWidth(d);
        if (number("round-rect-radius", d))
            pd->setRoundRectRadius(d);
        // Starts from the display's current style; each flag attribute present sets its bit on
        // "true" and clears it on anything else, while absent ones leave the bit alone.
        int32_t style = pd->getStyle();
        auto flag = [&](const char* n, int32_t bit) {
            if (const std::string* v = get(n))
                style = (*v == "true") ? (style | bit) : (style & ~bit);
        };
        flag("style-round-rect", kRoundRectStyle);
        flag("style-no-frame", kNoFrame);
        flag("style-shadow-text", kShadowText);
        flag("style-no-text", kNoTextStyle);
        flag("style-no-draw", kNoDrawStyle);
        flag("style-3D-in", k3DIn);
        flag("style-3D-out", k3DOut);
        pd->setStyle(style);
        // Any value other than "left" or "right" centres the text.
        if (const std::string* v = get("text-alignment"))
            pd->setHoriAlign(*v == "left" ? kLeftText : *v == "right" ? kRightText : kCenterText);
        CPoint p;
        if (const std::string* v = get("text-inset"); v && parsePoint(*v, p))
            pd->setTextInset(p);
        if (const std::string* v = get("antialias"))
            pd->setAntialias(*v == "true");
    }
    if (auto* label = dynamic_cast<CTextLabel*>(view)) {
        if (const std::string* v = get("title"))
            label->setText(*v);
    }
    if (auto* menu = dynamic_cast<COptionMenu*>(view)) {
        if (const std::string* v = get("title"))
            menu->setTitle(*v);
    }
    if (auto* pad = dynamic_cast<CXYPad*>(view)) {
        if (const std::string* v = get("stop-tracking-on-mouse-exit"))
            pad->setStopTrackingOnMouseExit(*v == "true");
    }
}

} // namespace dgui
