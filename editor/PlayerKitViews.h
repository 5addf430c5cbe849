// The editor's views for the noise gate and the player's cabinet response: the gate's light, the
// response strip (its name or the reason a file was refused; a click opens a chooser, a dropped
// file loads), and the chooser itself, a small file list of our own on the view toolkit that
// needs no desktop service (the Windows build asks the system's open-file dialog instead).
// Thread contract: [controller thread] for every class and member here.
#pragma once

#include "gui/CControl.h"
#include "gui/CView.h"

#include "effect/EffectExtras.h"

#include <functional>
#include <string>
#include <vector>

namespace Doziza {

// The gate's light: dark while the gate is off, red while it is shut, green while it is open.
// It asks the effect at every drawing; the editor's tick redraws it when the state changed.
class CGateLightTk : public dgui::CView {
  public:
    CGateLightTk(const dgui::CRect& size, doziza_effect::IEffectExtras* extras);
    void draw(dgui::CDrawContext* context) override;
    uint32_t shownState() const { return shown_; }
    // Whether the gate's state differs from the one drawn last (the editor's tick then redraws it).
    bool stateChanged() const {
        return (extras_ ? extras_->gateLightState() : doziza_effect::IEffectExtras::kGateOff) != shown_;
    }

  private:
    doziza_effect::IEffectExtras* extras_;
    uint32_t shown_ = doziza_effect::IEffectExtras::kGateOff;
};

// The entries of one folder for the chooser: ".." (unless at the root), then the sub-folders,
// then the audio files a cabinet response can come from (.wav, .aif, .aiff, .flac, any case),
// each group sorted by name; hidden entries are left out.
class ResponseFileList {
  public:
    struct Entry {
        std::string name;
        bool folder;
    };
    // Lists `folder`; false (and the list unchanged) when it cannot be read.
    bool open(const std::string& folder);
    const std::string& folder() const { return folder_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // Entry i: a folder is entered and "" returned; a file gives its whole path.
    std::string pick(size_t i);
    static bool isResponseFile(const std::string& name);

  private:
    std::string folder_;
    std::vector<Entry> entries_;
};

class CResponseChooserTk;

// The response strip, bound to the "Cabinet source" parameter: after a file loads (chosen or
// dropped) it sets the source to "User IR".
class CResponseFileTk : public dgui::CControl {
  public:
    CResponseFileTk(const dgui::CRect& size, dgui::IControlListener* listener, int32_t tag,
                    doziza_effect::IEffectExtras* extras);
    void draw(dgui::CDrawContext* context) override;
    // A click opens the chooser (or, on Windows, the system's dialog).
    dgui::CMouseEventResult onMouseDown(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    bool onDropFile(const dgui::CPoint& where, const std::string& path) override;
    // Loads `path`; on success selects "User IR". The text shown follows.
    bool load(const std::string& path);
    // What the strip shows.
    std::string text() const;
    bool showsError() const;
    // The folder the chooser opens at: the last one a file came from, else the home folder.
    std::string startFolder() const;

  private:
    doziza_effect::IEffectExtras* extras_;
    std::string lastFolder_;
};

// The chooser: a modal panel over the editor with the folder's path, its entries (wheel or the
// arrows at the side to scroll), and "Cancel". A click on a folder enters it, on a file loads it
// through the strip and closes the panel, outside the list or on "Cancel" (or Escape) closes it.
class CResponseChooserTk : public dgui::CView {
  public:
    static constexpr int kRowHeight = 18;
    CResponseChooserTk(const dgui::CRect& size, CResponseFileTk* owner, const std::string& folder);
    void draw(dgui::CDrawContext* context) override;
    dgui::CMouseEventResult onMouseDown(dgui::CPoint& where, const dgui::CButtonState& buttons) override;
    bool onWheel(const dgui::CPoint& where, float distance, const dgui::CButtonState& buttons) override;
    int onKeyDown(const dgui::VstKeyCode& key) override;

    const ResponseFileList& list() const { return list_; }
    // Where row `row` (of those shown) lies, for the tests' clicks.
    dgui::CRect rowRect(int row) const;
    int firstShown() const { return first_; }

  private:
    dgui::CRect listRect() const;
    dgui::CRect cancelRect() const;
    int rowsShown() const;
    void close();

    CResponseFileTk* owner_;
    ResponseFileList list_;
    int first_ = 0;
    std::string error_;
};

} // namespace Doziza
