// The layout-driven editor: builds its frame from a layout template, binds every control whose tag
// names a host parameter to that parameter in both directions, asks its delegate for custom views
// and sub-controllers, and runs the idle timer.
// Thread contract: [controller thread] for every class and member here, the timer included.
#pragma once

#include "gui/CControl.h"
#include "gui/EditControllerAccess.h"
#include "gui/IController.h"
#include "gui/PlatformWindow.h"
#include "gui/PlugViewEditor.h"
#include "gui/UIDescription.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dgui {

class VST3Editor;
class PadController;
class COptionMenu;

// The zoom steps the editor offers, as fractions (1 = 100 %).
extern const double kZoomSteps[5];
// The step nearest to `zoom` (a host's or screen's scale factor).
double nearestZoomStep(double zoom);
// The largest step whose picture of width x height units fits into `available` pixels (the
// smallest step when none fits).
double fittingZoomStep(double availableWidth, double availableHeight, double width, double height);

// The message the idle timer sends to the editor's notify.
extern const char* const kMsgTimer;

class VST3EditorDelegate {
  public:
    virtual ~VST3EditorDelegate() = default;
    virtual CView* createCustomView(const char* name, const UIAttributes& attributes,
                                    const UIDescription* description, VST3Editor* editor) {
        return nullptr;
    }
    virtual CView* verifyView(CView* view, const UIAttributes& attributes, const UIDescription* description,
                              VST3Editor* editor) {
        return view;
    }
    virtual bool findParameter(const CPoint& pos, int32_t& resultTag, VST3Editor* editor) { return false; }
    virtual bool isPrivateParameter(int32_t paramId) { return false; }
    virtual void didOpen(VST3Editor* editor) {}
    virtual void willClose(VST3Editor* editor) {}
    virtual IController* createSubController(const char* name, const UIDescription* description,
                                             VST3Editor* editor) {
        return nullptr;
    }
    virtual void* createContextMenu(const CPoint& pos, VST3Editor* editor) { return nullptr; }
};

class VST3Editor : public CBaseObject,
                   public VSTGUIEditorInterface,
                   public IController,
                   public IControlListener,
                   public IPlatformWindowListener,
                   public PlugViewEditor {
  public:
    VST3Editor(EditControllerAccess* controller, const std::string& templateName, const std::string& xmlFile);
    ~VST3Editor() override;

    // Opens the editor: parses the layout, builds the frame and its bindings, calls the delegate's
    // didOpen and creates the platform window inside `parent` (none for the headless platform type).
    // Answers false when the layout or template is missing or the window cannot be created.
    bool open(void* parent, const char* platformType) override;
    // Closes the frame: the delegate's willClose, then the window and the view tree are dropped.
    void close() override;
    bool isOpen() const override { return frame_ != nullptr; }
    bool canZoom() const override { return true; }
    double getZoom() const override { return zoom_; }
    // Applies the zoom to the frame and the window at once (also before opening).
    bool setZoom(double zoom) override;
    double takeZoomRequest(bool& chosen) override;
    // Asks for a zoom as if the user chose it (the zoom menu's choice).
    void requestZoom(double zoom, bool chosen);
    // The zoom menu (a right-click on the background opens it); null while closed.
    COptionMenu* zoomMenu() const { return zoomMenu_; }

    CFrame* getFrame() const override { return frame_.get(); }
    const UIDescription* getUIDescription() const { return description_.get(); }
    EditControllerAccess* getController() const { return controller_; }
    PlatformWindow* getPlatformWindow() const override { return window_.get(); }
    CPoint viewSize() const override;
    // Size of the template as the layout gives it, read without opening; false when the layout or
    // template is missing.
    bool getTemplateSize(CPoint& out) const;
    // Editor size from the template ("size" attribute), in the editor's own units.
    CRect getEditorSize() const { return editorSize_; }
    // Minimum and maximum sizes from the template.
    CPoint getMinSize() const { return minSize_; }
    CPoint getMaxSize() const { return maxSize_; }

    void setIdleRate(int milliseconds) { idleRate_ = milliseconds; }
    int getIdleRate() const override { return idleRate_; }
    // One idle tick: what the platform timer calls every idleRate milliseconds.
    void onTimer() override;
    // Marks a rebuild of the view tree, performed on the next tick.
    void exchangeView(const std::string& templateName);
    bool isRebuildPending() const { return rebuildPending_; }

    // A parameter changed outside the editor: refreshes the controls bound to it.
    void parameterChanged(uint32_t id);
    // Refreshes every binding from the controller's current values.
    void updateAllBindings();
    // Number of controls bound to tag (tests and diagnostics).
    size_t boundControlCount(int32_t tag) const;

    // CBaseObject
    CMessageResult notify(CBaseObject* sender, const char* message) override;
    // VSTGUIEditorInterface
    int getKnobMode() const override;
    bool beforeSizeChange(const CRect& newSize, const CRect& oldSize) override;
    bool onBackgroundMenu(const CPoint& where) override;
    // IController
    IControlListener* getControlListener(const char* name) override { return this; }
    CView* createView(const UIAttributes& attributes, const UIDescription* description) override;
    CView* verifyView(CView* view, const UIAttributes& attributes, const UIDescription* description) override;
    IController* createSubController(const char* name, const UIDescription* description) override;
    // IControlListener
    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    // IPlatformWindowListener
    void platformTimer() override { onTimer(); }
    void platformRedraw(FrameBuffer& fb) override;
    CFrame* platformFrame() override { return frame_.get(); }
    int platformIdleRate() const override { return idleRate_; }
    void platformScaleChanged(double scale) override { requestZoom(nearestZoomStep(scale), false); }

    void addPadController(PadController* pc);
    void removePadController(PadController* pc);

  protected:
    struct Binding {
        int32_t tag = -1;
        bool hasParameter = false;
        ParameterDescription desc;
        double lastValue = -1;
        std::vector<CControl*> controls;
    };
    Binding* findBinding(int32_t tag);
    void updateBinding(Binding& b);
    bool buildFrame();
    void bindControls();
    void addZoomMenu();
    void dropFrame();

    EditControllerAccess* controller_;
    VST3EditorDelegate* delegate_ = nullptr;
    std::string templateName_, xmlFile_;
    std::unique_ptr<UIDescription> description_;
    std::unique_ptr<CFrame> frame_;
    std::unique_ptr<PlatformWindow> window_;
    std::map<int32_t, Binding> bindings_;
    std::vector<PadController*> pads_;
    CRect editorSize_;
    CPoint minSize_, maxSize_;
    int idleRate_ = 100;
    bool rebuildPending_ = false;
    double zoom_ = 1;
    double zoomRequest_ = 0;
    bool zoomRequestChosen_ = false;
    COptionMenu* zoomMenu_ = nullptr; // owned by the frame
    std::unique_ptr<IControlListener> zoomListener_;
};

} // namespace dgui
