// The editor view of the Processor: the layout-driven editor for the view type "editor".
#include "host/Processor.h"

#include "editor/EditorView.h"

using namespace vst3;

namespace Vidi2DIZ3 {

IPlugView* VST3_API Processor::createView(FIDString name) {
    return Doziza::createEditorView(name, this, effect());
}

} // namespace Vidi2DIZ3
