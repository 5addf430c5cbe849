// Controllers of the layout engine: they answer custom views, control listeners and
// sub-controllers while a view tree is built from a layout.
// Thread contract: [controller thread] for every member.
#pragma once

#include <string>

namespace dgui {

class CView;
class IControlListener;
class UIAttributes;
class UIDescription;

class IController {
  public:
    virtual ~IController() = default;
    // The listener for controls whose control tag is `name`.
    virtual IControlListener* getControlListener(const char* name) { return nullptr; }
    // A view for an element with a custom view name, or null for the element's own class.
    virtual CView* createView(const UIAttributes& attributes, const UIDescription* description) {
        return nullptr;
    }
    // Called for every created view; answers the view to use.
    virtual CView* verifyView(CView* view, const UIAttributes& attributes, const UIDescription* description) {
        return view;
    }
    // A controller for the views below an element with a "sub-controller" attribute, or null.
    virtual IController* createSubController(const char* name, const UIDescription* description) {
        return nullptr;
    }
};

} // namespace dgui
