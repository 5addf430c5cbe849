// Layout engine: reads the XML layout format (root "vstgui-ui-description", version 1) with its
// fonts, colours, gradients, bitmaps, control tags and view templates, and builds view trees.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CBitmap.h"
#include "gui/CFontDesc.h"
#include "gui/Geometry.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rapidxml {
template <class Ch> class xml_node;
template <class Ch> class xml_document;
} // namespace rapidxml

namespace dgui {

class CView;
class IController;

// The attributes of one layout element, in file order.
class UIAttributes {
  public:
    const std::string* getAttributeValue(const std::string& name) const;
    bool hasAttribute(const std::string& name) const { return getAttributeValue(name) != nullptr; }
    void setAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);
    const std::vector<std::pair<std::string, std::string>>& all() const { return items_; }

  private:
    std::vector<std::pair<std::string, std::string>> items_;
};

struct CGradient {
    std::vector<std::pair<double, CColor>> stops;
};

class UIDescription {
  public:
    // `fileName` names the layout resource ("razu.uidesc").
    explicit UIDescription(const std::string& fileName);
    ~UIDescription();

    // Reads the layout from the resource named at construction. Answers false when the resource is
    // missing or is not a layout.
    bool parse();
    // Reads the layout from text (tests).
    bool parseText(const std::string& xml);

    // Builds the view tree of template `name`; null when there is no such template.
    CView* createView(const std::string& name, IController* controller) const;

    bool getColor(const std::string& name, CColor& out) const;
    CFontRef getFont(const std::string& name) const;
    SharedBitmap getBitmap(const std::string& name) const;
    const CGradient* getGradient(const std::string& name) const;
    // The tag the layout assigns to `name`, or -1.
    int32_t getTagForName(const std::string& name) const;
    bool hasTemplate(const std::string& name) const { return templates_.count(name) != 0; }
    const UIAttributes* getTemplateAttributes(const std::string& name) const;
    std::vector<std::string> templateNames() const;
    size_t bitmapCount() const { return bitmapPaths_.size(); }

    // Attribute parsing shared with the editor's own factories.
    static bool parseColorText(const std::string& text, CColor& out);
    static bool parsePoint(const std::string& text, CPoint& out);

    // The controller that is building views right now (valid during createView).
    IController* currentController() const { return currentController_; }

  private:
    struct Template;
    CView* buildView(const rapidxml::xml_node<char>* node, const UIAttributes* inheritedAttrs,
                     const std::vector<const rapidxml::xml_node<char>*>* inheritedChildren,
                     IController* controller) const;
    CView* createViewOfClass(const std::string& className) const;
    void applyAttributes(CView* view, const UIAttributes& attrs, IController* controller) const;
    void readSections(const rapidxml::xml_node<char>* root);

    std::string fileName_;
    std::vector<char> text_;
    std::unique_ptr<rapidxml::xml_document<char>> doc_;
    std::map<std::string, CColor> colors_;
    std::map<std::string, CFontRef> fonts_;
    std::map<std::string, std::string> bitmapPaths_;
    mutable std::map<std::string, SharedBitmap> bitmapCache_;
    std::map<std::string, CGradient> gradients_;
    std::map<std::string, int32_t> tags_;
    std::map<std::string, const rapidxml::xml_node<char>*> templates_;
    std::map<std::string, UIAttributes> templateAttrs_;
    mutable IController* currentController_ = nullptr;
};

} // namespace dgui
