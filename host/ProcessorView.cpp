// The editor view of the Processor. No editor is offered yet.
#include "Processor.h"

namespace Vidi2DIZ3 {

IPlugView* VST3_API Processor::createView(FIDString) {
    return nullptr;
}

} // namespace Vidi2DIZ3
