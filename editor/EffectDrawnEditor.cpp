/*
 * Hosts an editor the effect draws itself. open creates an empty transparent frame, asks the
 * effect to build its views into it, pushes every current parameter value, and creates a platform
 * window of the size the effect answered. The class also serves as the parameter connector the
 * effect's views call, forwarding gestures and values to the controller adapter. close tells the
 * effect before the window and frame are destroyed; the destructor calls it, and a second close
 * does nothing.
 */
#include "editor/EffectDrawnEditor.h"

#include "effect/EditorMessage.h"
#include "effect/PlugIn.h"

using namespace doziza_effect;

namespace Doziza {

using namespace dgui;

RUzovAvudorAviv::RUzovAvudorAviv(EditControllerAccess* controller, const CRect& initialSize)
    : controller_(controller), initialSize_(initialSize) {}

RUzovAvudorAviv::~RUzovAvudorAviv() {
    close();
}

// Before open and after close, this is the size given at construction.
CPoint RUzovAvudorAviv::viewSize() const {
    if (frame_)
        return CPoint(frame_->getWidth(), frame_->getHeight());
    return CPoint(initialSize_.getWidth(), initialSize_.getHeight());
}

bool RUzovAvudorAviv::open(void* parent, const char* platformType) {
    // Refuses a second open while a frame exists.
    if (frame_ || !isPlatformTypeSupported(platformType))
        return false;
    frame_ = std::make_unique<CFrame>(CRect(0, 0, 0, 0), this);
    frame_->setTransparency(true);
    // Without an effect there is nothing to draw, so the frame is dropped again.
    if (!effect) {
        frame_.reset();
        return false;
    }
    parent_ = parent;
    EditorMessage m{};
    m.code = EditorMessage::kOwnEditorOpen;
    m.editor = static_cast<VSTGUIEditorInterface*>(this);
    m.window = parent;
    // Packs up to four bytes of the type name into one integer, first character highest. A shorter
    // name stays right-aligned: two characters c0 c1 give (c0 << 8) | c1.
    for (int i = 0; i < 4 && platformType[i]; ++i)
        m.platformType = (m.platformType << 8) | static_cast<unsigned char>(platformType[i]);
    m.moduleHandle = moduleHandle();
    m.connector = static_cast<CVSTParameterConnector*>(this);
    // A zero answer means the effect declined. The state is rolled back so that open can be tried
    // again.
    if (!effect->editorMessage(&m)) {
        frame_.reset();
        parent_ = nullptr;
        return false;
    }
    // The effect's views start from the controller's current values.
    const int32_t count = controller_ ? controller_->getParameterCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        EditorMessage p{};
        p.code = EditorMessage::kParameterSet;
        // The parameter id is the index, 0 to count − 1.
        p.parameterId = i;
        p.value = controller_->getParamNormalized(static_cast<uint32_t>(i));
        effect->editorMessage(&p);
    }
    frame_->setSize(m.width, m.height);
    window_ = createPlatformWindow(platformType, parent, m.width, m.height, this);
    if (!window_) {
        // close also sends the close notice, since the effect was already told of the open.
        close();
        return false;
    }
    return true;
}

void RUzovAvudorAviv::close() {
    if (!frame_)
        return;
    if (effect) {
        EditorMessage m{};
        m.code = EditorMessage::kOwnEditorClose;
        m.window = parent_;
        m.moduleHandle = moduleHandle();
        effect->editorMessage(&m);
        parent_ = nullptr;
    }
    window_.reset();
    frame_.reset();
}

void RUzovAvudorAviv::onTimer() {
    if (window_)
        window_->present();
}

void RUzovAvudorAviv::platformRedraw(FrameBuffer& fb) {
    if (frame_)
        frame_->render(fb);
}

void RUzovAvudorAviv::beginEdit(uint32_t id) {
    if (controller_)
        controller_->beginEdit(id);
}

void RUzovAvudorAviv::endEdit(uint32_t id) {
    if (controller_)
        controller_->endEdit(id);
}

void RUzovAvudorAviv::setParameter(uint32_t id, float value) {
    if (!controller_)
        return;
    // The value is set on the controller first, then reported as an edit.
    controller_->setParamNormalized(id, static_cast<double>(value));
    controller_->performEdit(id, static_cast<double>(value));
}

} // namespace Doziza
