// Option menu: shows the text of the selected entry; a click opens a pop-up list over the frame
// from which an entry is chosen with the mouse or the keyboard.
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CControl.h"

#include <string>
#include <vector>

namespace dgui {

class COptionMenu : public CParamDisplay {
  public:
    COptionMenu(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                SharedBitmap background = nullptr, int32_t style = 0);
    CView* newCopy() const override { return new COptionMenu(*this); }

    void addEntry(const std::string& title) { entries_.push_back(title); }
    void removeAllEntry() { entries_.clear(); }
    int32_t getNbEntries() const { return static_cast<int32_t>(entries_.size()); }
    const std::string& getEntry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }
    // The selected entry (the value, counted from 0), or -1 when there is none.
    int32_t getCurrentIndex() const;
    // Selects entry i as the user does: edit brackets and a valueChanged to the listener.
    void selectEntry(int32_t i);
    void setTitle(const std::string& t) { title_ = t; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // One entry per step of the wheel or an arrow key.
    float stepSize() const override { return 1.f; }
    // Opens the pop-up list; answers false when there are no entries.
    bool popup();

    static constexpr CCoord kRowHeight = 18;

  protected:
    std::string displayText() const override;
    std::vector<std::string> entries_;
    std::string title_;
};

// The pop-up list of a COptionMenu, shown as the frame's modal view.
class COptionMenuPopup : public CView {
  public:
    COptionMenuPopup(COptionMenu* menu, const CRect& size);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    int onKeyDown(const VstKeyCode& key) override;
    int32_t rowAt(const CPoint& where) const;
    CView* getOwnerView() const override { return menu_; }
    // Rectangle of row i in frame coordinates.
    CRect rowRect(int32_t i) const;

  private:
    void choose(int32_t i);
    COptionMenu* menu_;
    int32_t hover_;
};

} // namespace dgui
