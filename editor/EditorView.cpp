/*
 * Builds the plug-in's editor view for the host: either an editor the effect draws itself, or the
 * layout-driven editor backed by embedded resources. createEditorView asks the effect through an
 * EditorMessage whether it has its own editor. It then hands the chosen editor and its controller
 * adapter to an EditorPlugView, which takes ownership of both.
 */
#include "editor/EditorView.h"

#include "editor/EffectControllerAccess.h"
#include "editor/EffectDrawnEditor.h"
#include "editor/ProcessorEditorDelegate.h"
#include "editor/VST3EditorTk.h"

#include "effect/PlugIn.h"

#include "gui/EditorPlugView.h"
#include "gui/Resources.h"

#include <cstring>
#include <vector>

#if defined(DOZIZA_HAVE_EDITOR_RESOURCES)
#include "editor/resources/EditorResources.h"
#endif

using namespace doziza_effect;

namespace Doziza {

void registerEditorResources() {
#if defined(DOZIZA_HAVE_EDITOR_RESOURCES)
    // The lambda runs once per process through static initialization. The named table is static as
    // well, so its entries outlive this call.
    static const bool done = [] {
        static std::vector<dgui::NamedResource> named;
        named.reserve(kEditorResourceCount);
        for (unsigned i = 0; i < kEditorResourceCount; ++i)
            named.push_back({kEditorResources[i].name, kEditorResources[i].data, kEditorResources[i].size});
        dgui::registerResources(named.data(), static_cast<unsigned>(named.size()));
        return true;
    }();
    (void)done;
#endif
}

namespace {

// The controller adapter together with the delegate it hands to the editor.
class OwningControllerAccess : public EffectControllerAccess {
  public:
    // Passes the delegate's raw pointer to the base before taking ownership, so the adapter and
    // the delegate it reports share one lifetime.
    OwningControllerAccess(vst3::SingleComponentEffect* controller,
                           std::unique_ptr<ProcessorEditorDelegate> d)
        : EffectControllerAccess(controller, d.get()), delegate_(std::move(d)) {}

  private:
    std::unique_ptr<ProcessorEditorDelegate> delegate_;
};

} // namespace

vst3::IPlugView* createEditorView(const char* name, vst3::SingleComponentEffect* controller,
                                  CPlugIn* effect) {
    if (!effect || !controller)
        return nullptr;
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    if (!effect->hasEditor)
        return nullptr;
    EditorMessage ask{};
    ask.code = EditorMessage::kAskOwnEditor;
    ask.hasOwnEditor = false;
    effect->editorMessage(&ask);
    if (ask.hasOwnEditor) {
        // On the own-editor path the adapter has no delegate, and the editor starts at 100 × 100
        // until the effect answers with its size on open.
        auto access = std::make_unique<EffectControllerAccess>(controller, nullptr);
        auto own = std::make_unique<RUzovAvudorAviv>(access.get(), dgui::CRect(0, 0, 100, 100));
        own->effect = effect;
        return new dgui::EditorPlugView(std::move(own), std::move(access));
    }

    // Resources are registered before the layout-driven editor is built from the layout file.
    registerEditorResources();
    auto access = std::make_unique<OwningControllerAccess>(controller,
                                                           std::make_unique<ProcessorEditorDelegate>(effect));
    auto editor = std::make_unique<VST3EditorTk>(access.get(), kEditorTemplate, kEditorLayoutFile);
    editor->knobMode = effect->knobMode();
    editor->attachEffect(effect);
    return new dgui::EditorPlugView(std::move(editor), std::move(access));
}

} // namespace Doziza
