/*
 * Builds the editor's frame from one layout template, binds tagged controls to host parameters and
 * drives everything from an idle tick. open calls buildFrame, which parses the layout, sizes the
 * frame from the template, fetches the delegate, builds the view tree with this editor as
 * controller, adds the hidden zoom menu and groups controls into bindings by tag. Each timer tick
 * goes through notify: it performs a pending template exchange, refreshes bindings whose host
 * value moved, polls pad controllers and queues dirty views for redraw. Control edits go through
 * valueChanged to the host and back into every control of the same tag.
 */
#include "gui/VST3Editor.h"

#include "gui/COptionMenu.h"
#include "gui/CXYPad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace dgui {

const char* const kMsgTimer = "CVSTGUITimer";

const double kZoomSteps[5] = {1.0, 1.25, 1.5, 1.75, 2.0};

// Ties keep the earlier, smaller step because of the 1e-9 margin: 1.125 is 0.125 from both 1.0 and
// 1.25, and the result is 1.0. The result is always an exact element of kZoomSteps.
double nearestZoomStep(double zoom) {
    double best = kZoomSteps[0];
    for (double s : kZoomSteps)
        if (std::abs(s - zoom) < std::abs(best - zoom) - 1e-9)
            best = s;
    return best;
}

// The steps ascend, so the last step that fits is the largest. For a 600 x 400 template in 1000 x
// 700 pixels, 1.5 gives 900 x 600 and fits, while 1.75 gives 1050 wide and does not, so the result
// is 1.5.
double fittingZoomStep(double availableWidth, double availableHeight, double width, double height) {
    double best = kZoomSteps[0];
    for (double s : kZoomSteps)
        if (std::lround(width * s) <= availableWidth && std::lround(height * s) <= availableHeight)
            best = s;
    return best;
}

namespace {

// Turns the zoom menu's choice into a zoom request of the editor.
class ZoomMenuListener : public IControlListener {
  public:
    explicit ZoomMenuListener(VST3Editor* editor) : editor_(editor) {}
    // The menu's value is an entry index. It is rounded and range-checked before it indexes
    // kZoomSteps, and the resulting request is marked as the user's choice.
    void valueChanged(CControl* control) override {
        const long i = std::lround(control->getValue());
        if (i >= 0 && i < static_cast<long>(sizeof kZoomSteps / sizeof kZoomSteps[0]))
            editor_->requestZoom(kZoomSteps[i], true);
    }

  private:
    VST3Editor* editor_;
};

// Code points at or above 0x10000 become surrogate pairs. For example, U+1F600 minus 0x10000 is
// 0xF600, which gives 0xD800 + 0x3D = 0xD83D followed by 0xDC00 + 0x200 = 0xDE00.
std::u16string toUtf16(const std::string& utf8) {
    std::u16string out;
    for (char32_t c : decodeUtf8(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace

VST3Editor::VST3Editor(EditControllerAccess* controller, const std::string& templateName,
                       const std::string& xmlFile)
    : controller_(controller), templateName_(templateName), xmlFile_(xmlFile) {}

VST3Editor::~VST3Editor() {
    close();
}

// A second open while a frame exists is refused. The zoom is set on the frame before the window is
// created, so the window starts at the zoomed pixel size. If the window fails, close also runs the
// delegate's willClose after didOpen has run.
bool VST3Editor::open(void* parent, const char* platformType) {
    if (frame_)
        return false;
    if (!isPlatformTypeSupported(platformType))
        return false;
    if (!buildFrame())
        return false;
    if (delegate_)
        delegate_->didOpen(this);
    frame_->setZoom(zoom_);
    window_ = createPlatformWindow(platformType, parent, frame_->pixelWidth(), frame_->pixelHeight(), this);
    if (!window_) {
        close();
        return false;
    }
    return true;
}

// In screen pixels, at the zoom.
CPoint VST3Editor::viewSize() const {
    CPoint size;
    if (frame_)
        size = CPoint(editorSize_.getWidth(), editorSize_.getHeight());
    else
        getTemplateSize(size);
    return CPoint(std::lround(size.x * zoom_), std::lround(size.y * zoom_));
}

// The negated test also rejects NaN. The menu index search cannot miss, because nearestZoomStep
// returns an element of kZoomSteps.
bool VST3Editor::setZoom(double zoom) {
    if (!(zoom > 0))
        return false;
    zoom_ = zoom;
    if (frame_) {
        frame_->setZoom(zoom);
        if (window_)
            window_->resize(frame_->pixelWidth(), frame_->pixelHeight());
    }
    if (zoomMenu_)
        zoomMenu_->setValue(static_cast<float>(std::find(std::begin(kZoomSteps), std::end(kZoomSteps),
                                                         nearestZoomStep(zoom)) -
                                               std::begin(kZoomSteps)));
    return true;
}

// The request is only stored here; it is applied once takeZoomRequest hands it out. The negated
// test also rejects NaN.
void VST3Editor::requestZoom(double zoom, bool chosen) {
    if (!(zoom > 0))
        return;
    zoomRequest_ = zoom;
    // A choice of the user's stays one until it is taken, whatever the screen says meanwhile.
    zoomRequestChosen_ = zoomRequestChosen_ || chosen;
}

// The result is 0 when nothing is pending. Both the zoom and the chosen flag are cleared, so each
// request is handed out once.
double VST3Editor::takeZoomRequest(bool& chosen) {
    const double z = zoomRequest_;
    chosen = zoomRequestChosen_;
    zoomRequest_ = 0;
    zoomRequestChosen_ = false;
    return z;
}

// The zoom menu: an invisible option menu in the frame whose pop-up list opens where the
// background was right-clicked.
void VST3Editor::addZoomMenu() {
    // The listener outlives the menu: the frame owns and deletes the menu on each rebuild, and the
    // listener is reused.
    if (!zoomListener_)
        zoomListener_ = std::make_unique<ZoomMenuListener>(this);
    // Tag -1 keeps bindControls from ever binding the menu.
    zoomMenu_ = new COptionMenu(CRect(0, 0, 1, 1), zoomListener_.get(), -1);
    for (double s : kZoomSteps) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d %%", static_cast<int>(std::lround(s * 100)));
        zoomMenu_->addEntry(buf);
    }
    // The maximum is 4, so the menu value equals the index of the chosen kZoomSteps entry.
    zoomMenu_->setMax(static_cast<float>(std::size(kZoomSteps) - 1));
    // The menu is hidden and ignores the mouse, so only onBackgroundMenu opens it.
    zoomMenu_->setVisible(false);
    zoomMenu_->setMouseEnabled(false);
    frame_->addView(zoomMenu_);
    // This selects the menu entry nearest the current zoom and reapplies that zoom to the frame.
    setZoom(zoom_);
}

bool VST3Editor::onBackgroundMenu(const CPoint& where) {
    if (!zoomMenu_ || !frame_)
        return false;
    // The 1 x 1 menu is moved to the click point so its list opens there.
    zoomMenu_->setViewSize(CRect(where.x, where.y, where.x + 1, where.y + 1));
    return zoomMenu_->popup();
}

bool VST3Editor::getTemplateSize(CPoint& out) const {
    // This parses its own copy of the layout on every call, independent of description_, which is
    // why it works while the editor is closed.
    UIDescription d(xmlFile_);
    const UIAttributes* ta = d.parse() ? d.getTemplateAttributes(templateName_) : nullptr;
    const std::string* s = ta ? ta->getAttributeValue("size") : nullptr;
    return s && UIDescription::parsePoint(*s, out);
}

bool VST3Editor::buildFrame() {
    description_ = std::make_unique<UIDescription>(xmlFile_);
    const UIAttributes* ta = nullptr;
    // On any failure the description is dropped so that no half-built state remains.
    if (!description_->parse() || !(ta = description_->getTemplateAttributes(templateName_))) {
        description_.reset();
        return false;
    }
    CPoint size(0, 0);
    if (const std::string* s = ta->getAttributeValue("size"))
        UIDescription::parsePoint(*s, size);
    // Without minSize or maxSize attributes both bounds equal size, so beforeSizeChange then
    // accepts only that exact size.
    minSize_ = maxSize_ = size;
    if (const std::string* s = ta->getAttributeValue("minSize"))
        UIDescription::parsePoint(*s, minSize_);
    if (const std::string* s = ta->getAttributeValue("maxSize"))
        UIDescription::parsePoint(*s, maxSize_);
    editorSize_ = CRect(0, 0, size.x, size.y);
    frame_ = std::make_unique<CFrame>(editorSize_, this);
    // The delegate must be set before createView, because building the view tree calls back into
    // this editor's createView, verifyView and createSubController, which forward to the delegate.
    delegate_ = controller_ ? controller_->getEditorDelegate() : nullptr;
    CView* root = description_->createView(templateName_, this);
    if (!root) {
        frame_.reset();
        description_.reset();
        return false;
    }
    frame_->addView(root);
    // Binding runs last so that it sees every view of the finished tree.
    addZoomMenu();
    bindControls();
    return true;
}

// Groups the frame's controls that report to this editor by tag, each group with its
// parameter's description, and shows the parameters' current values.
void VST3Editor::bindControls() {
    // The first control of each tag fetches the parameter description. Tags the controller does
    // not know still form a group, whose controls then only mirror one another in valueChanged.
    bindings_.clear();
    frame_->forEachDescendant([this](CView* v) {
        auto* c = dynamic_cast<CControl*>(v);
        if (!c || c->getListener() != this || c->getTag() < 0)
            return;
        Binding& b = bindings_[c->getTag()];
        if (b.controls.empty()) {
            b.tag = c->getTag();
            b.hasParameter =
                controller_ && controller_->getParameterDescription(static_cast<uint32_t>(b.tag), b.desc);
        }
        b.controls.push_back(c);
    });
    updateAllBindings();
}

void VST3Editor::dropFrame() {
    // The menu pointer and the bindings hold views the frame owns, so both are cleared before the
    // frame deletes them.
    zoomMenu_ = nullptr;
    bindings_.clear();
    frame_.reset(); // also deletes sub-controllers, which unregister their pads
    pads_.clear();
    description_.reset();
}

void VST3Editor::close() {
    // This returns at once when nothing is open, so the destructor of a never-opened editor does
    // nothing here. willClose runs while the window and views still exist.
    if (!frame_)
        return;
    if (delegate_)
        delegate_->willClose(this);
    window_.reset();
    dropFrame();
    delegate_ = nullptr;
}

void VST3Editor::platformRedraw(FrameBuffer& fb) {
    if (frame_)
        frame_->render(fb);
}

void VST3Editor::onTimer() {
    // The tick goes through notify so that rebuild and polling share one message path; the window
    // is presented after the frame has been updated.
    notify(nullptr, kMsgTimer);
    if (window_)
        window_->present();
}

void VST3Editor::exchangeView(const std::string& templateName) {
    // The rebuild is deferred to the next tick, and it runs only while the frame exists.
    templateName_ = templateName;
    rebuildPending_ = true;
}

CMessageResult VST3Editor::notify(CBaseObject* sender, const char* message) {
    if (!message || std::strcmp(message, kMsgTimer) != 0)
        return kMessageUnknown;
    // This clears the same state as dropFrame but keeps the frame, description and window, and
    // builds from the layout already parsed. If the template is missing, the frame stays empty and
    // is still invalidated.
    if (rebuildPending_ && frame_) {
        rebuildPending_ = false;
        bindings_.clear();
        zoomMenu_ = nullptr;
        frame_->removeAll();
        pads_.clear();
        CView* root = description_->createView(templateName_, this);
        if (root) {
            frame_->addView(root);
            addZoomMenu();
            bindControls();
        }
        frame_->invalid();
    }
    // Parameters changed by the host (automation, presets, meters) reach the controls here.
    if (controller_) {
        // A binding refreshes only when the host value differs from the value it last showed; the
        // initial lastValue of -1 forces the first refresh.
        for (auto& kv : bindings_) {
            Binding& b = kv.second;
            if (b.hasParameter &&
                controller_->getParamNormalized(static_cast<uint32_t>(b.tag)) != b.lastValue)
                updateBinding(b);
        }
        for (PadController* pc : pads_)
            pc->poll();
    }
    // Views changed without asking for a redraw join the region the next picture draws.
    if (frame_)
        frame_->invalidDirtyViews();
    return kMessageNotified;
}

int VST3Editor::getKnobMode() const {
    return controller_ ? controller_->getHostKnobMode() : kLinearMode;
}

bool VST3Editor::beforeSizeChange(const CRect& newSize, const CRect& oldSize) {
    // The bounds are inclusive on both axes. With a minimum of 400 x 300 and a maximum of 800 x
    // 600, a width of 900 is refused.
    return newSize.getWidth() >= minSize_.x && newSize.getHeight() >= minSize_.y &&
           newSize.getWidth() <= maxSize_.x && newSize.getHeight() <= maxSize_.y;
}

CView* VST3Editor::createView(const UIAttributes& attributes, const UIDescription* description) {
    // Only elements naming a custom view, and only with a delegate, produce a view here.
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (!delegate_ || !name)
        return nullptr;
    return delegate_->createCustomView(name->c_str(), attributes, description, this);
}

CView* VST3Editor::verifyView(CView* view, const UIAttributes& attributes, const UIDescription* description) {
    return delegate_ ? delegate_->verifyView(view, attributes, description, this) : view;
}

IController* VST3Editor::createSubController(const char* name, const UIDescription* description) {
    return delegate_ ? delegate_->createSubController(name, description, this) : nullptr;
}

VST3Editor::Binding* VST3Editor::findBinding(int32_t tag) {
    auto it = bindings_.find(tag);
    return it == bindings_.end() ? nullptr : &it->second;
}

size_t VST3Editor::boundControlCount(int32_t tag) const {
    auto it = bindings_.find(tag);
    return it == bindings_.end() ? 0 : it->second.controls.size();
}

void VST3Editor::updateAllBindings() {
    for (auto& kv : bindings_)
        if (kv.second.hasParameter)
            updateBinding(kv.second);
}

void VST3Editor::parameterChanged(uint32_t id) {
    // Pad controllers receive every id, whether or not a binding exists for it.
    if (Binding* b = findBinding(static_cast<int32_t>(id)); b && b->hasParameter)
        updateBinding(*b);
    for (PadController* pc : pads_)
        pc->parameterChanged(id);
}

void VST3Editor::updateBinding(Binding& b) {
    const uint32_t id = static_cast<uint32_t>(b.tag);
    const double value = controller_->getParamNormalized(id);
    // Recording lastValue keeps the next timer poll from refreshing this binding again.
    b.lastValue = value;
    const int32_t steps = b.desc.stepCount;
    for (CControl* c : b.controls) {
        c->setMouseEnabled(!b.desc.readOnly);
        if (auto* label = dynamic_cast<CTextLabel*>(c)) {
            c->setDefaultValue(static_cast<float>(b.desc.defaultNormalized));
            label->setText(controller_->getParamStringByValue(id, value));
        } else if (steps > 0) {
            if (auto* menu = dynamic_cast<COptionMenu*>(c)) {
                menu->removeAllEntry();
                for (int32_t i = 0; i <= steps; ++i)
                    menu->addEntry(controller_->getParamStringByValue(id, static_cast<double>(i) / steps));
            }
            c->setMin(0);
            c->setMax(static_cast<float>(steps));
            c->setStepCount(steps);
            c->setDefaultValue(static_cast<float>(std::floor(b.desc.defaultNormalized * steps + 0.5)));
            c->setValue(static_cast<float>(std::min<double>(steps, std::floor(value * (steps + 1)))));
        } else {
            c->setDefaultValue(static_cast<float>(b.desc.defaultNormalized));
            c->setValueNormalized(static_cast<float>(value));
        }
        c->invalid();
    }
}

void VST3Editor::valueChanged(CControl* control) {
    Binding* b = findBinding(control->getTag());
    if (!b)
        return;
    // In double: a discrete control's step k of n must reach the host as exactly k / n.
    const double range = static_cast<double>(control->getMax()) - control->getMin();
    // A zero range yields 0. For a stepped control with minimum 0, maximum 3 and value 2, the
    // result is 2/3.
    double v = range != 0 ? (static_cast<double>(control->getValue()) - control->getMin()) / range : 0.0;
    v = std::min(1.0, std::max(0.0, v));
    if (b->hasParameter) {
        // Text fields send their text through the controller's own conversion. When conversion
        // fails, updateBinding restores the shown value and nothing reaches the host.
        if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
            double converted = 0;
            if (!controller_->getParamValueByString(static_cast<uint32_t>(b->tag), toUtf16(edit->getText()),
                                                    converted)) {
                updateBinding(*b);
                return;
            }
            v = converted;
        }
        // The controller's value is set before performEdit, so the updateBinding below reads the
        // edited value.
        controller_->setParamNormalized(static_cast<uint32_t>(b->tag), v);
        controller_->performEdit(static_cast<uint32_t>(b->tag), v);
        // Keep the other controls of this tag in step with the edit at once.
        updateBinding(*b);
    } else {
        // Without a parameter, the other controls of the tag copy the normalized value, and the
        // source control is left as it is.
        for (CControl* c : b->controls) {
            if (c == control)
                continue;
            c->setValueNormalized(static_cast<float>(v));
            c->invalid();
        }
    }
}

void VST3Editor::controlBeginEdit(CControl* control) {
    // The host hears edit gestures only for tags bound to a parameter.
    if (Binding* b = findBinding(control->getTag()); b && b->hasParameter)
        controller_->beginEdit(static_cast<uint32_t>(b->tag));
}

void VST3Editor::controlEndEdit(CControl* control) {
    if (Binding* b = findBinding(control->getTag()); b && b->hasParameter)
        controller_->endEdit(static_cast<uint32_t>(b->tag));
}

void VST3Editor::addPadController(PadController* pc) {
    // Duplicate registrations are ignored, and removal erases every copy.
    if (std::find(pads_.begin(), pads_.end(), pc) == pads_.end())
        pads_.push_back(pc);
}

void VST3Editor::removePadController(PadController* pc) {
    pads_.erase(std::remove(pads_.begin(), pads_.end(), pc), pads_.end());
}

} // namespace dgui
