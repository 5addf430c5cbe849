/*
 * Provides the editor's player-kit views: a gate light coloured from the effect's gate state, a
 * file field for loading a cabinet response, and the folder browser that field opens where the
 * Windows file dialog is absent. ResponseFileList reads one folder into a sorted list of
 * subfolders and audio files, which the chooser shows and navigates. Picking a file yields its
 * path, which the chooser hands back to the field's load. A successful load remembers the folder
 * as the next start, then moves the control to its maximum through a full edit so the host records
 * the change.
 */
#include "editor/PlayerKitViews.h"

#include "gui/CFontDesc.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#endif

using namespace dgui;
using doziza_effect::IEffectExtras;
namespace fs = std::filesystem;

namespace Doziza {

// ---------------------------------------------------------------------------------------------

CGateLightTk::CGateLightTk(const CRect& size, IEffectExtras* extras) : CView(size), extras_(extras) {
    setTransparency(true);
}

void CGateLightTk::draw(CDrawContext* context) {
    // The state is read at each draw, and shows as off without extras. Open is green, closed is
    // red, and anything else is a dark unlit colour.
    shown_ = extras_ ? extras_->gateLightState() : IEffectExtras::kGateOff;
    const CColor lit = shown_ == IEffectExtras::kGateOpen     ? CColor(60, 230, 70)
                       : shown_ == IEffectExtras::kGateClosed ? CColor(230, 40, 30)
                                                              : CColor(55, 45, 40);
    context->setFillColor(lit);
    context->setFrameColor(CColor(20, 20, 20));
    context->setLineWidth(1);
    context->drawEllipse(size_, kDrawFilledAndStroked);
    setDirty(false);
}

// ---------------------------------------------------------------------------------------------

bool ResponseFileList::isResponseFile(const std::string& name) {
    // Takes the extension after the last dot and compares it case-insensitively. "Room.WAV"
    // matches; a name with no dot, or ending in a dot, does not.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "wav" || ext == "aif" || ext == "aiff" || ext == "flac";
}

bool ResponseFileList::open(const std::string& folder) {
    std::error_code ec;
    // A relative folder resolves against the current directory. Normalizing removes "." and ".."
    // parts, so parent navigation works on the stored text.
    const fs::path path = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (ec)
        return false;
    // Entries that cannot be read for permission reasons are skipped instead of failing the
    // listing.
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return false;
    std::vector<Entry> folders, files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while stepping ends the listing with what was read so far, and the open still
        // succeeds.
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        // Names starting with a dot are left out.
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        // An error while asking the kind counts as not a folder, so the entry is kept only if its
        // name passes the audio test.
        if (it->is_directory(kindError))
            folders.push_back({name, true});
        else if (isResponseFile(name))
            files.push_back({name, false});
    }
    // Names are ordered by byte value, so upper-case ASCII sorts before lower-case.
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::string normal = path.string();
    // A trailing separator is dropped except at the root: "/music/" becomes "/music", while "/"
    // stays.
    if (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\') && path != path.root_path())
        normal.pop_back();
    // The listing is replaced only after a successful read, so a failed open leaves the previous
    // folder and entries in place.
    folder_ = normal;
    entries_.clear();
    // ".." comes first everywhere but the root, followed by the sorted folders and then the sorted
    // files.
    if (path != path.root_path() && path.has_parent_path())
        entries_.push_back({"..", true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
    return true;
}

std::string ResponseFileList::pick(size_t i) {
    if (i >= entries_.size())
        return {};
    // The entry is copied because open replaces entries_. Entering a folder reloads the list in
    // place and answers empty; a file answers its full path; an index past the end also answers
    // empty.
    const Entry e = entries_[i];
    const fs::path here(folder_);
    if (e.folder) {
        open((e.name == ".." ? here.parent_path() : here / e.name).string());
        return {};
    }
    return (here / e.name).string();
}

// ---------------------------------------------------------------------------------------------

CResponseFileTk::CResponseFileTk(const CRect& size, IControlListener* listener, int32_t tag, IEffectExtras* extras)
    : CControl(size, listener, tag), extras_(extras) {
    // Range 0..1, so load can set the maximum.
    setMin(0.0f);
    setMax(1.0f);
}

std::string CResponseFileTk::text() const {
    if (!extras_)
        return {};
    // Priority: a status text (drawn as an error), then the loaded name, then a prompt.
    const std::string status = extras_->responseStatus();
    if (!status.empty())
        return status;
    const std::string name = extras_->responseName();
    if (!name.empty())
        return "IR: " + name;
#ifdef _WIN32
    return "Load IR...";
#else
    // The drop hint appears only when the effect reads response files.
    return extras_->readsResponseFiles() ? "Load IR... (or drop a file)" : "Load IR...";
#endif
}

bool CResponseFileTk::showsError() const { return extras_ && !extras_->responseStatus().empty(); }

void CResponseFileTk::draw(CDrawContext* context) {
    context->setFillColor(CColor(30, 26, 22));
    context->setFrameColor(CColor(142, 96, 28));
    context->setLineWidth(1);
    context->drawRoundRect(size_, 5, kDrawFilledAndStroked);
    context->setFont(kNormalFontSmaller);
    context->setFontColor(showsError() ? CColor(255, 110, 90) : CColor(255, 220, 80));
    CRect inner = size_;
    inner.left += 6;
    inner.right -= 4;
    context->drawString(text(), inner, kLeftText);
    setDirty(false);
}

std::string CResponseFileTk::startFolder() const {
    std::error_code ec;
    // Tries the last folder a file was loaded from, then the home directory from the environment,
    // then the current directory.
    if (!lastFolder_.empty() && fs::is_directory(lastFolder_, ec))
        return lastFolder_;
#ifdef _WIN32
    const char* home = std::getenv("USERPROFILE");
#else
    const char* home = std::getenv("HOME");
#endif
    if (home && *home && fs::is_directory(home, ec))
        return home;
    return fs::current_path(ec).string();
}

bool CResponseFileTk::load(const std::string& path) {
    if (!extras_)
        return false;
    std::string error;
    const bool ok = extras_->loadResponseFile(path, error);
    if (ok) {
        // The folder is remembered only on success.
        lastFolder_ = fs::path(path).parent_path().string();
        // "User IR" through the host parameter, as a click on the menu would.
        beginEdit();
        setValue(getMax());
        valueChanged();
        endEdit();
    }
    // Redrawn either way, so a failure's status text appears.
    invalid();
    return ok;
}

// A dropped file goes through the same load as a chosen one.
bool CResponseFileTk::onDropFile(const CPoint&, const std::string& path) { return load(path); }

CMouseEventResult CResponseFileTk::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
#ifdef _WIN32
    // The system's open-file dialog, modal to the editor's window.
    wchar_t file[MAX_PATH * 4] = L"";
    const std::wstring folder = fs::path(startFolder()).wstring();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    // Description and pattern pairs, each ended by a null, with an extra null closing the list.
    ofn.lpstrFilter = L"Cabinet responses (*.wav, *.aif, *.aiff, *.flac)\0*.wav;*.aif;*.aiff;*.flac\0All files\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(sizeof file / sizeof file[0]);
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = L"Cabinet response";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // A cancelled dialog returns false and loads nothing. The chosen path is passed on as UTF-8.
    if (GetOpenFileNameW(&ofn))
        load(fs::path(file).u8string());
    (void)where;
#else
    (void)where;
    // The chooser covers the whole frame as a modal view and starts at startFolder.
    if (CFrame* frame = getFrame())
        frame->setModalView(new CResponseChooserTk(frame->getViewSize(), this, startFolder()));
#endif
    // The click is finished here, so no move or release events follow.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---------------------------------------------------------------------------------------------

CResponseChooserTk::CResponseChooserTk(const CRect& size, CResponseFileTk* owner, const std::string& folder)
    : CView(size), owner_(owner) {
    // If the folder cannot be read, falls back to its root, or to "/" when it has none.
    if (!list_.open(folder))
        list_.open(fs::path(folder).root_path().string().empty() ? "/" : fs::path(folder).root_path().string());
}

// The list is inset 60 on the left and right, 44 from the top and 20 from the bottom. Cancel is 70
// wide in the top margin, right-aligned with the list.
CRect CResponseChooserTk::listRect() const {
    return CRect(size_.left + 60, size_.top + 44, size_.right - 60, size_.bottom - 20);
}

CRect CResponseChooserTk::cancelRect() const {
    return CRect(size_.right - 60 - 70, size_.top + 16, size_.right - 60, size_.top + 36);
}

int CResponseChooserTk::rowsShown() const {
    // Always at least one row. Example: a list height of 204 with a row height of 20 gives (204 −
    // 4) / 20 = 10 rows.
    return std::max(1, static_cast<int>((listRect().getHeight() - 4) / kRowHeight));
}

CRect CResponseChooserTk::rowRect(int row) const {
    const CRect l = listRect();
    // Row boxes start 2 inside the list border; row 0 is the one shown at first_.
    return CRect(l.left + 2, l.top + 2 + row * kRowHeight, l.right - 2, l.top + 2 + (row + 1) * kRowHeight);
}

void CResponseChooserTk::draw(CDrawContext* context) {
    context->setFillColor(CColor(20, 18, 16, 235));
    context->drawRect(size_, kDrawFilled);
    context->setFont(kNormalFontSmall);
    context->setFontColor(CColor(255, 220, 80));
    // The title line spans the top margin up to 8 left of Cancel.
    context->drawString("Cabinet response: " + list_.folder(),
                        CRect(size_.left + 60, size_.top + 16, cancelRect().left - 8, size_.top + 36), kLeftText);
    context->setFillColor(CColor(142, 96, 28));
    context->drawRoundRect(cancelRect(), 5, kDrawFilled);
    context->setFontColor(kWhiteCColor);
    context->drawString("Cancel", cancelRect(), kCenterText);
    context->setFillColor(CColor(245, 243, 238));
    context->setFrameColor(CColor(60, 60, 60));
    context->setLineWidth(1);
    context->drawRect(listRect(), kDrawFilledAndStroked);
    context->setFont(kNormalFontSmaller);
    const auto& entries = list_.entries();
    // Draws from first_ until either the visible rows or the entries run out. Folders are drawn in
    // blue with a trailing slash.
    for (int row = 0; row < rowsShown() && first_ + row < static_cast<int>(entries.size()); ++row) {
        const auto& e = entries[static_cast<size_t>(first_ + row)];
        CRect r = rowRect(row);
        r.left += 6;
        context->setFontColor(e.folder ? CColor(52, 101, 164) : kBlackCColor);
        context->drawString(e.folder ? e.name + "/" : e.name, r, kLeftText);
    }
    // An empty listing, which can only be the root since ".." is absent there, shows a hint in the
    // first row.
    if (entries.empty()) {
        context->setFontColor(CColor(100, 100, 100));
        context->drawString("(no folders or audio files here)", rowRect(0), kCenterText);
    }
    setDirty(false);
}

void CResponseChooserTk::close() {
    if (CFrame* frame = getFrame())
        frame->endModal(); // deferred until the event returns
}

CMouseEventResult CResponseChooserTk::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // Non-left clicks are consumed without action.
    if (!(buttons & kLButton))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // A click on Cancel, or anywhere outside the list, dismisses the chooser.
    if (cancelRect().pointInside(where) || !listRect().pointInside(where)) {
        close();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    for (int row = 0; row < rowsShown(); ++row) {
        if (!rowRect(row).pointInside(where))
            continue;
        // A row maps to entry first_ + row. A click below the last entry does nothing.
        const size_t i = static_cast<size_t>(first_ + row);
        if (i >= list_.entries().size())
            break;
        const std::string file = list_.pick(i);
        if (file.empty()) {
            first_ = 0; // entered a folder
            invalid();
        } else {
            // The owner is taken before close, and the load runs after close.
            CResponseFileTk* owner = owner_;
            close();
            owner->load(file);
        }
        break;
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CResponseChooserTk::onWheel(const CPoint&, float distance, const CButtonState&) {
    // The highest first row that still fills the view. Example: 30 entries and 10 rows give 20.
    const int last = std::max(0, static_cast<int>(list_.entries().size()) - rowsShown());
    // Each wheel unit scrolls three rows, and a positive distance scrolls toward the start. The
    // product is truncated, so 0.2 moves nothing. The result is clamped to 0..last.
    first_ = std::clamp(first_ - static_cast<int>(distance * 3), 0, last);
    invalid();
    return true;
}

int CResponseChooserTk::onKeyDown(const VstKeyCode& key) {
    const int last = std::max(0, static_cast<int>(list_.entries().size()) - rowsShown());
    // Escape closes the chooser, and Up or Down scroll one row within 0..last. Any other key
    // answers −1 as not handled.
    switch (key.virt) {
    case kVKeyEscape:
        close();
        return 1;
    case kVKeyUp:
        first_ = std::max(0, first_ - 1);
        break;
    case kVKeyDown:
        first_ = std::min(last, first_ + 1);
        break;
    default:
        return -1;
    }
    invalid();
    return 1;
}

} // namespace Doziza
