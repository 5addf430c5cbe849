/*
 * Turns the layout's custom view and sub-controller names into views and controllers, and reports
 * the editor's open, close, idle and rebuild events to the effect. Every report goes through the
 * delegate's one persistent message record: resetMessage sets its code and defaults, the caller
 * fills in more fields, and then the effect's editorMessage reads it. createCustomView tests the
 * names it builds itself in a fixed order: kick buttons, gate light and response strip, pads,
 * units views, then meters. Any other name falls through to askEffect, which packs the layout
 * attributes into the record and returns whatever view the effect gives back, possibly null.
 */
#include "editor/ProcessorEditorDelegate.h"

#include "editor/CVuMeterTk.h"
#include "editor/CustomControls.h"
#include "editor/PlayerKitViews.h"
#include "effect/PlugIn.h"

#include <cstdlib>
#include <cstring>

using namespace doziza_effect;

namespace Doziza {

using namespace dgui;

namespace {

// Two decimal integers: the first at the start, the second right after the first comma (leading
// blanks skipped); without a comma the point stays 0, 0.
CPoint pointAttribute(const UIAttributes& a, const char* name) {
    const std::string* v = a.getAttributeValue(name);
    if (!v)
        return CPoint();
    const size_t comma = v->find(',');
    if (comma == std::string::npos)
        return CPoint();
    // For "12, 34", the first strtol reads 12 and stops at the comma. The second reads " 34" from
    // just past the comma, skipping the blank, so the point is (12, 34).
    return CPoint(std::strtol(v->c_str(), nullptr, 10), std::strtol(v->c_str() + comma + 1, nullptr, 10));
}

int32_t intAttribute(const UIAttributes& a, const char* name) {
    const std::string* v = a.getAttributeValue(name);
    // An absent attribute gives 0. strtol also gives 0 for text with no leading number ("abc"),
    // and reads only the leading digits of "7px", giving 7.
    return v ? static_cast<int32_t>(std::strtol(v->c_str(), nullptr, 10)) : 0;
}

std::string textAttribute(const UIAttributes& a, const char* name) {
    const std::string* v = a.getAttributeValue(name);
    return v ? *v : std::string();
}

bool styleAttribute(const UIAttributes& a, const char* name) {
    const std::string* v = a.getAttributeValue(name);
    // Only the exact text "true" counts; "True" or "1" is false.
    return v && *v == "true";
}

CRect rectAttribute(const UIAttributes& a) {
    // Each missing attribute becomes a 0,0 point, so a view with no "size" gets an empty
    // rectangle.
    return CRect(pointAttribute(a, "origin"), pointAttribute(a, "size"));
}

// The bitmap resource named by the attribute text followed by ".png".
SharedBitmap bitmapAttribute(const UIAttributes& a, const char* name) {
    return loadBitmap((textAttribute(a, name) + ".png").c_str());
}

// Tag -1 with a null listener means the view is bound to no parameter.
struct TagAndListener {
    int32_t tag = -1;
    IControlListener* listener = nullptr;
};

// The tag comes from the description's name table. The listener comes from the description's
// current controller, or from the editor itself when there is none, so a view can bind by name
// with no sub-controller active. A missing or empty "control-tag" leaves the default unbound pair.
TagAndListener controlTag(const UIAttributes& a, const UIDescription* description, VST3Editor* editor) {
    TagAndListener out;
    const std::string* t = a.getAttributeValue("control-tag");
    if (!t || t->empty())
        return out;
    out.tag = description ? description->getTagForName(*t) : -1;
    IController* c = description && description->currentController() ? description->currentController()
                                                                     : static_cast<IController*>(editor);
    out.listener = c ? c->getControlListener(t->c_str()) : nullptr;
    return out;
}

bool hasMeterAttributes(const UIAttributes& a) {
    // All five attributes must be present; if any is missing, both meter branches in
    // createCustomView skip the name and it goes on to askEffect.
    for (const char* n : {"size", "origin", "bitmap", "off-bitmap", "num-led"})
        if (!a.hasAttribute(n))
            return false;
    return true;
}

void configureFromRecord(CVuMeterTk* meter, const CControlDesc& record) {
    // Only the record's attack, release, meter mode and fourth meter flag vary between meters; the
    // other arguments are the same for every meter.
    meter->ballistics.configureBallistics(20.f, record.meterAttackMs, record.meterReleaseMs, true,
                                          record.meterMode, record.meterFlags[3] != 0);
}

// The pad parameters of "..._X<n>_Y<m>"; false when a marker is missing or misordered.
bool padParameters(const std::string& name, uint32_t& x, uint32_t& y, bool& markersFound) {
    // For "Joystick_X3_Y7", px is 8 and py is 11. Since 13 < 14, x reads "3_Y7" as 3 and y reads
    // "7", giving 3 and 7.
    const size_t px = name.find("_X"), py = name.find("_Y");
    // Reported separately so createSubController can tell a name with no markers from one whose
    // markers are out of order.
    markersFound = px != std::string::npos && py != std::string::npos;
    if (!markersFound)
        return false;
    // "_Y" must follow "_X" and have at least one character after it, so "Pad_Y1_X2" and a name
    // ending in "_Y" are refused. Only the first occurrence of each marker is used.
    if (!(px < py && py + 2 < name.size()))
        return false;
    x = static_cast<uint32_t>(std::strtol(name.c_str() + px + 2, nullptr, 10));
    y = static_cast<uint32_t>(std::strtol(name.c_str() + py + 2, nullptr, 10));
    return true;
}

} // namespace

// Names point at emptyText_, so the effect never reads a null text. Fields not set here (tag,
// rectangle, bitmaps, colours) keep whatever the last message left.
void ProcessorEditorDelegate::resetMessage(uint32_t code) {
    message.code = code;
    message.customViewName = emptyText_.c_str();
    message.resetText = emptyText_.c_str();
    message.editor = nullptr;
    message.listener = nullptr;
    message.hasOwnEditor = false;
}

void ProcessorEditorDelegate::receiveText(const char* text) {
    if (!effect || !text)
        return;
    // The idle ping changes only the code and sends the record as the last call left it, without
    // resetting it.
    if (std::strcmp(text, "VSTGUITimerPing") == 0) {
        message.code = EditorMessage::kIdle;
        effect->editorMessage(&message);
    } else if (std::strcmp(text, "RecreateView") == 0) {
        // A view rebuild is reported to the effect with the same code as a fresh open.
        resetMessage(EditorMessage::kOpened);
        effect->editorMessage(&message);
    }
}

void ProcessorEditorDelegate::didOpen(VST3Editor* editor) {
    if (!effect || !editor)
        return;
    resetMessage(EditorMessage::kOpened);
    effect->editorMessage(&message);
}

void ProcessorEditorDelegate::willClose(VST3Editor* editor) {
    if (!effect)
        return;
    resetMessage(EditorMessage::kClosing);
    effect->editorMessage(&message);
}

CView* ProcessorEditorDelegate::createCustomView(const char* cname, const UIAttributes& a,
                                                 const UIDescription* description, VST3Editor* editor) {
    if (!effect || !cname)
        return nullptr;
    const std::string name = cname;
    if (name.empty())
        return nullptr;

    // All four names make the same kick button and differ only in when it reports:
    // "ZediRereDuvuzaRE" on press and release, "DiraViduVozeziV" on press, the other two on
    // release.
    if (name == "VadiRadoZidava" || name == "ZediRereDuvuzaRE" || name == "DaziRiriDaviraR" ||
        name == "DiraViduVozeziV") {
        const TagAndListener tl = controlTag(a, description, editor);
        auto* b = new CKickButtonTk(rectAttribute(a), tl.listener, tl.tag, bitmapAttribute(a, "bitmap"),
                                    pointAttribute(a, "background-offset"));
        b->mode = name == "ZediRereDuvuzaRE"  ? CKickButtonTk::kReportPressAndRelease
                  : name == "DiraViduVozeziV" ? CKickButtonTk::kReportPress
                                              : CKickButtonTk::kReportRelease;
        return b;
    }
    if (name == "GateLight" || name == "CabinetResponse") {
        // If the effect does not offer the extras interface, these two names give null right away
        // instead of going to askEffect.
        auto* extras = dynamic_cast<doziza_effect::IEffectExtras*>(effect);
        if (!extras)
            return nullptr;
        if (name == "GateLight")
            return new CGateLightTk(rectAttribute(a), extras);
        // Only the response strip is a control with a tag and listener; the light is a plain view.
        const TagAndListener tl = controlTag(a, description, editor);
        return new CResponseFileTk(rectAttribute(a), tl.listener, tl.tag, extras);
    }
    if (name == "TrackPad" || name == "Joystick") {
        auto* pad = new CXYPadTk(rectAttribute(a));
        pad->isJoystick = name != "TrackPad";
        // White is used for any colour when there is no description to look names up in.
        CColor back = kWhiteCColor, frame = kWhiteCColor, font = kWhiteCColor;
        if (description) {
            description->getColor(textAttribute(a, "back-color"), back);
            description->getColor(textAttribute(a, "frame-color"), frame);
            description->getColor(textAttribute(a, "font-color"), font);
        }
        pad->setBackColor(back);
        pad->setFrameColor(frame);
        pad->setFontColor(font);
        pad->setFrameWidth(intAttribute(a, "frame-width"));
        pad->setRoundRectRadius(intAttribute(a, "round-rect-radius"));
        int32_t style = pad->getStyle();
        // Each style attribute both sets and clears its bit, so an absent attribute removes a
        // style the pad had by default.
        style =
            styleAttribute(a, "style-round-rect") ? (style | kRoundRectStyle) : (style & ~kRoundRectStyle);
        style = styleAttribute(a, "style-no-frame") ? (style | kNoFrame) : (style & ~kNoFrame);
        pad->setStyle(style);
        return pad;
    }
    // With unitsViews off, these names go on to askEffect.
    if (unitsViews && (name == "UnitsEdit" || name == "UnitsLabel")) {
        const TagAndListener tl = controlTag(a, description, editor);
        // The tag indexes the effect's control list directly. An unbound tag (-1) or a missing
        // record gives null, and the name does not reach askEffect.
        const CControlDesc* record = tl.tag >= 0 ? effect->controls.at(tl.tag) : nullptr;
        if (!record)
            return nullptr;
        const std::string title = textAttribute(a, "title");
        if (name == "UnitsEdit") {
            auto* e = new CTextEditTk(rectAttribute(a), tl.listener, tl.tag, title,
                                      bitmapAttribute(a, "bitmap"), 0);
            e->setUnits(record->units);
            return e;
        }
        auto* l = new CTextLabelTk(rectAttribute(a), title, bitmapAttribute(a, "bitmap"), 0);
        l->setUnits(record->units);
        return l;
    }
    // This is a substring match, so "InvertedAnalogMeterView_H40_Z10" is caught here and never by
    // the exact-name branch below.
    if (name.find("AnalogMeterView") != std::string::npos && hasMeterAttributes(a)) {
        const bool inverted = name.find("InvertedAnalogMeterView") != std::string::npos;
        auto* m =
            new CVuMeterTk(rectAttribute(a), bitmapAttribute(a, "bitmap"), bitmapAttribute(a, "off-bitmap"),
                           intAttribute(a, "num-led"), inverted, true, kVertical);
        // For "AnalogMeterView_H120_Z5" the frame height is 120 and the zero frame 5. Both markers
        // must be present with "_H" first; otherwise the meter keeps its defaults.
        const size_t h = name.find("_H"), z = name.find("_Z");
        if (h != std::string::npos && z != std::string::npos && h < z) {
            m->setFrameHeight(std::strtol(name.c_str() + h + 2, nullptr, 10));
            m->setZeroFrame(std::strtol(name.c_str() + z + 2, nullptr, 10));
        }
        m->setFrameCount(intAttribute(a, "num-led"));
        const std::string tagName = textAttribute(a, "control-tag");
        // Every record whose name equals the control-tag text and that has meterVariable set is
        // applied in list order, so later matches are applied after earlier ones.
        for (int32_t i = 0; i < effect->controls.count(); ++i) {
            const CControlDesc* r = effect->controls.at(i);
            if (r && tagName == r->name && r->meterVariable)
                configureFromRecord(m, *r);
        }
        return m;
    }
    if ((name == "InvertedMeterView" || name == "MeterView") && hasMeterAttributes(a)) {
        auto* m =
            new CVuMeterTk(rectAttribute(a), bitmapAttribute(a, "bitmap"), bitmapAttribute(a, "off-bitmap"),
                           intAttribute(a, "num-led"), name == "InvertedMeterView", false, kVertical);
        const std::string tagName = textAttribute(a, "control-tag");
        // Unlike the analog branch, any record with a matching name configures this meter, whether
        // or not it has meterVariable set.
        for (int32_t i = 0; i < effect->controls.count(); ++i) {
            const CControlDesc* r = effect->controls.at(i);
            if (r && tagName == r->name)
                configureFromRecord(m, *r);
        }
        return m;
    }
    return askEffect(name, a, description, editor);
}

CView* ProcessorEditorDelegate::askEffect(const std::string& name, const UIAttributes& a,
                                          const UIDescription* description, VST3Editor* editor) {
    resetMessage(EditorMessage::kCustomView);
    message.customViewName = name.c_str();
    message.tag = 0;
    message.listener = nullptr;
    // Without a control-tag the tag stays 0 rather than the -1 that controlTag gives for an
    // unbound view.
    if (const std::string* t = a.getAttributeValue("control-tag"); t && !t->empty()) {
        const TagAndListener tl = controlTag(a, description, editor);
        message.tag = tl.tag;
        message.listener = tl.listener;
    }
    // With origin "10, 20" and size "30, 40", the rectangle is left 10, top 20, right 40, bottom
    // 60.
    const CPoint origin = pointAttribute(a, "origin"), size = pointAttribute(a, "size");
    message.left = static_cast<int32_t>(origin.x);
    message.top = static_cast<int32_t>(origin.y);
    message.bottom = static_cast<int32_t>(origin.y + size.y);
    message.right = static_cast<int32_t>(origin.x + size.x);
    const CPoint offset = pointAttribute(a, "background-offset");
    message.backgroundOffsetX = static_cast<int32_t>(offset.x);
    message.backgroundOffsetY = static_cast<int32_t>(offset.y);

    // An absent or empty attribute stays empty rather than becoming ".png", so the effect can tell
    // that no file was named.
    auto fileOf = [&](const char* attr) {
        const std::string v = textAttribute(a, attr);
        return v.empty() ? std::string() : v + ".png";
    };
    const std::string bitmapFile = fileOf("bitmap");
    const std::string handleFile = fileOf("handle-bitmap");
    // When a handle bitmap is named, the off bitmap is sent empty even if the layout gives one.
    const std::string offFile = handleFile.empty() ? fileOf("off-bitmap") : std::string();
    const std::string orientation = textAttribute(a, "orientation");
    // These pointers point into locals of this call and are valid only until it returns.
    message.bitmapFile = bitmapFile.c_str();
    message.handleBitmapFile = handleFile.c_str();
    message.offBitmapFile = offFile.c_str();
    message.orientation = orientation.c_str();

    // Three separate colour values that stay valid until the effect has answered.
    CColor back, frame, font;
    // The pointer is set only when the description knows the colour name; otherwise the effect
    // receives null for that colour.
    auto colour = [&](const char* attr, CColor& c) -> const void* {
        const std::string v = textAttribute(a, attr);
        return (!v.empty() && description && description->getColor(v, c)) ? &c : nullptr;
    };
    message.backColor = colour("back-color", back);
    message.frameColor = colour("frame-color", frame);
    message.fontColor = colour("font-color", font);
    message.frameWidth = intAttribute(a, "frame-width");
    message.roundRectRadius = intAttribute(a, "round-rect-radius");
    message.noFrame = styleAttribute(a, "style-no-frame");
    message.roundRect = styleAttribute(a, "style-round-rect");
    message.heightOfOneImage = intAttribute(a, "height-of-one-image");
    message.subPixmaps = intAttribute(a, "sub-pixmaps");

    // The effect returns the view as its answer; null means it made no view for this name.
    CView* view = reinterpret_cast<CView*>(effect->editorMessage(&message));
    // The texts above die with this call; leave no dangling pointers in the persistent record.
    message.customViewName = emptyText_.c_str();
    message.bitmapFile = message.handleBitmapFile = message.offBitmapFile = message.orientation = nullptr;
    message.backColor = message.frameColor = message.fontColor = nullptr;
    return view;
}

IController* ProcessorEditorDelegate::createSubController(const char* cname, const UIDescription* description,
                                                          VST3Editor* editor) {
    if (!effect || !cname || !editor)
        return nullptr;
    const std::string name = cname;
    EditControllerAccess* controller = editor->getController();
    // The vector joystick takes its two parameters from the effect's vectorX and vectorY control
    // ids, not from the name.
    if (name == "VectorJoystick")
        return new PadController(editor, controller, static_cast<uint32_t>(effect->vectorX.controlId),
                                 static_cast<uint32_t>(effect->vectorY.controlId));
    uint32_t x = 0, y = 0;
    bool found = false;
    // A "Joystick_" name with no markers returns null at once. One whose markers are misordered
    // still goes on to the "TrackPad_" test below.
    if (name.find("Joystick_") != std::string::npos) {
        if (padParameters(name, x, y, found))
            return new CPadControllerTk(editor, controller, x, y);
        if (!found)
            return nullptr;
    }
    if (name.find("TrackPad_") != std::string::npos && padParameters(name, x, y, found))
        return new CPadControllerTk(editor, controller, x, y);
    return nullptr;
}

} // namespace Doziza
