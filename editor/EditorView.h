// Creation of the plug-in's editor view and the registration of the editor's embedded resources.
#pragma once

#include "vst3/IPlugView.h"

namespace doziza_effect {
class CPlugIn;
}

namespace vst3 {
class SingleComponentEffect;
}

namespace Doziza {

class ProcessorEditorDelegate;

// Layout resource and root template of the editor.
constexpr const char* kEditorLayoutFile = "razu.uidesc";
constexpr const char* kEditorTemplate = "Editor";

// [controller thread] The editor for view type `name`: null without an effect, for any name but "editor",
// when the effect has no editor or draws its own; otherwise the layout-driven editor with the
// effect's knob mode and a copy of its control records. The view owns the editor, the controller
// adapter and the delegate with its persistent EditorMessage record. The caller owns the returned
// reference.
vst3::IPlugView* createEditorView(const char* name, vst3::SingleComponentEffect* controller,
                                  doziza_effect::CPlugIn* effect);

// [controller thread] Makes the layout and bitmaps linked into the plug-in known to the toolkit (once).
void registerEditorResources();

} // namespace Doziza
