// X11 glue: a child window inside the host's parent window. The framebuffer is shown with
// XPutImage; button, motion, wheel and key events go to the frame. The window takes files dropped
// on it by drag and drop (the XDND protocol, version 5, as a target): a "text/uri-list" drop
// hands its first local file to the frame at the drop point.
#include "gui/CView.h"
#include "gui/DropFiles.h"
#include "gui/PlatformWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace dgui {
namespace {

// Owns one child X window, its graphics context and image, and the display connection handed in by
// createX11Window, which it closes on destruction; input events feed the frame while drags are
// tracked in member state between messages.
class X11Window : public PlatformWindow {
  public:
    X11Window(Display* dpy, Window parent, int width, int height, IPlatformWindowListener* listener)
        : dpy_(dpy), listener_(listener), width_(width), height_(height) {
        const int screen = DefaultScreen(dpy_);
        // The child has no border and black border and background pixels; it sits at the parent's
        // origin at the requested size.
        window_ = XCreateSimpleWindow(dpy_, parent, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(dpy_, screen),
                                      BlackPixel(dpy_, screen));
        // PointerMotionMask also covers motion with buttons held, so drags reach onMouseMoved;
        // StructureNotifyMask is selected, but dispatch handles no structure events.
        XSelectInput(dpy_, window_,
                     ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                         StructureNotifyMask);
        // Embedding hosts look for the XEmbed information: protocol version 0, mapped.
        const Atom xembedInfo = XInternAtom(dpy_, "_XEMBED_INFO", False);
        const long info[2] = {0, 1};
        XChangeProperty(dpy_, window_, xembedInfo, xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
        // Drag and drop: XDND version 5.
        for (size_t i = 0; i < kAtomCount; ++i)
            atoms_[i] = XInternAtom(dpy_, kAtomNames[i], False);
        // Advertising XdndAware on the window is what makes drag sources send it the XDND client
        // messages handled in clientMessage.
        const Atom version = 5;
        XChangeProperty(dpy_, window_, atom(kXdndAware), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        gc_ = XCreateGC(dpy_, window_, 0, nullptr);
        // Mapping and flushing at once make the window appear without waiting for the host's next
        // request to the server.
        XMapWindow(dpy_, window_);
        XFlush(dpy_);
        // The first processEvents or present call after construction then draws and shows the
        // whole picture.
        needsPaint_ = true;
    }

    ~X11Window() override {
        if (image_) {
            image_->data = nullptr; // the pixels belong to the framebuffer
            // XDestroyImage frees the image's data too, which is why the pointer was cleared on
            // the line before.
            XDestroyImage(image_);
        }
        XFreeGC(dpy_, gc_);
        XDestroyWindow(dpy_, window_);
        XCloseDisplay(dpy_);
    }

    // A host can wait on this descriptor and call processEvents when the server has sent
    // something.
    int eventFileDescriptor() const override { return ConnectionNumber(dpy_); }
    uintptr_t nativeHandle() const override { return window_; }

    // Input goes to the frame at once; the picture is redrawn on the idle tick only (present), so
    // the meters' followers advance at the tick rate they are designed for. Exposed parts are
    // repainted from the last picture.
    void processEvents() override {
        // Every queued event is handled before any painting, so several Expose events in one batch
        // cost a single full blit.
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            dispatch(ev);
        }
        // Only a whole-picture blit clears needsPaint_; the framebuffer is drawn here just when it
        // has never been drawn, otherwise the last picture is reused.
        if (needsPaint_) {
            if (fb_.width() == 0)
                listener_->platformRedraw(fb_);
            blit();
        }
    }

    // Draws what changed and hands only those rectangles to the server.
    void present() override {
        CFrame* frame = listener_->platformFrame();
        if (!frame)
            return;
        // With nothing drawn yet or an exposure pending, the whole picture goes out, redrawn first
        // only if the frame asks for it or none exists.
        if (fb_.width() == 0 || needsPaint_) {
            if (frame->needsRedraw() || fb_.width() == 0)
                listener_->platformRedraw(fb_);
            blit();
            return;
        }
        // On an ordinary tick, nothing changed means nothing is sent to the server.
        if (!frame->needsRedraw())
            return;
        listener_->platformRedraw(fb_);
        // Each rectangle the frame reports as just drawn is sent on its own; with the default zoom
        // of 1 they are in window pixels.
        for (const CRect& r : frame->lastDrawnRegion())
            blit(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.getWidth()),
                 static_cast<int>(r.getHeight()));
        XFlush(dpy_);
    }

    // The whole picture (exposure, first show).
    void blit() {
        needsPaint_ = false;
        blit(0, 0, fb_.width(), fb_.height());
        XFlush(dpy_);
    }

    void blit(int x, int y, int w, int h) {
        if (fb_.width() == 0 || fb_.height() == 0 || w <= 0 || h <= 0)
            return;
        // The image header is rebuilt only when the framebuffer's size differs from it; it never
        // owns pixels, so the data pointer is detached before each destroy.
        if (!image_ || image_->width != fb_.width() || image_->height != fb_.height()) {
            if (image_) {
                image_->data = nullptr;
                XDestroyImage(image_);
            }
            const int screen = DefaultScreen(dpy_);
            // Data is passed as null and bytes per line as 0, so Xlib computes the row stride from
            // the width and the 32-bit pad.
            image_ = XCreateImage(
                dpy_, DefaultVisual(dpy_, screen), static_cast<unsigned>(DefaultDepth(dpy_, screen)), ZPixmap,
                0, nullptr, static_cast<unsigned>(fb_.width()), static_cast<unsigned>(fb_.height()), 32, 0);
        }
        if (!image_)
            return;
        // 0xAARRGGBB words are what a 24/32-bit TrueColor visual expects in native byte order.
        image_->data = reinterpret_cast<char*>(fb_.data());
        // The image spans the whole framebuffer placed at the window's origin, so the source and
        // destination offsets are the same.
        XPutImage(dpy_, window_, gc_, image_, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    void resize(int width, int height) override {
        width_ = width;
        height_ = height;
        XResizeWindow(dpy_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // A resize forces a whole-picture blit on the next processEvents or present.
        needsPaint_ = true;
    }

  private:
    // Window pixels to frame coordinates.
    static CPoint toFrame(const CFrame* frame, int x, int y) {
        const double z = frame->getZoom();
        // For example, at zoom 2 the window pixel (100, 60) becomes frame point (50, 30).
        return CPoint(x / z, y / z);
    }

    // Indices into atoms_ and kAtomNames; the order here must match the names, and kAtomCount
    // sizes both arrays.
    enum AtomIndex : size_t {
        kXdndAware,
        kXdndEnter,
        kXdndPosition,
        kXdndStatus,
        kXdndLeave,
        kXdndDrop,
        kXdndFinished,
        kXdndSelection,
        kXdndTypeList,
        kXdndActionCopy,
        kUriList,
        kDropProperty,
        kAtomCount
    };
    // The last name is a property on this window that receives the converted drop data.
    static constexpr const char* kAtomNames[kAtomCount] = {
        "XdndAware",     "XdndEnter",     "XdndPosition", "XdndStatus",     "XdndLeave",     "XdndDrop",
        "XdndFinished",  "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "DOZIZA_DROP"};
    Atom atom(AtomIndex i) const { return atoms_[i]; }

    // Builds an XDND reply with this window in the first slot and sends it to the drag source; an
    // empty event mask sends it to the client that created that window.
    void sendToSource(Atom type, long l1, long l2, long l3, long l4) {
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xclient.type = ClientMessage;
        reply.xclient.display = dpy_;
        reply.xclient.window = dragSource_;
        reply.xclient.message_type = type;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(window_);
        reply.xclient.data.l[1] = l1;
        reply.xclient.data.l[2] = l2;
        reply.xclient.data.l[3] = l3;
        reply.xclient.data.l[4] = l4;
        XSendEvent(dpy_, dragSource_, False, NoEventMask, &reply);
        XFlush(dpy_);
    }

    // Whether the source offers a URI list: among the three types of the enter message, or in
    // its type list property when it offers more.
    bool offersUriList(const XClientMessageEvent& enter) {
        // Bit 0 of the second slot set means the source lists more than three types in its
        // XdndTypeList property; this reads it from dragSource_, so the caller must set that
        // first.
        if (enter.data.l[1] & 1) {
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool found = false;
            if (XGetWindowProperty(dpy_, dragSource_, atom(kXdndTypeList), 0, 1024, False, XA_ATOM, &type, &format,
                                   &count, &after, &data) == Success &&
                data != nullptr && format == 32) {
                const Atom* types = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i)
                    found = found || types[i] == atom(kUriList);
            }
            if (data)
                XFree(data);
            return found;
        }
        // Otherwise slots 2 to 4 hold up to three offered types, and unused slots are zero.
        for (int i = 2; i < 5; ++i)
            if (static_cast<Atom>(enter.data.l[i]) == atom(kUriList))
                return true;
        return false;
    }

    void clientMessage(const XClientMessageEvent& m, CFrame* frame) {
        const Atom type = m.message_type;
        // Enter records the source and decides once whether the drag is acceptable; later messages
        // from any other window are ignored.
        if (type == atom(kXdndEnter)) {
            dragSource_ = static_cast<Window>(m.data.l[0]);
            dragAccepted_ = offersUriList(m);
        } else if (type == atom(kXdndPosition)) {
            if (static_cast<Window>(m.data.l[0]) != dragSource_)
                return;
            // The root position is packed with x in the high 16 bits and y in the low 16, so
            // 0x00C80064 gives x 200 and y 100.
            const int rootX = static_cast<int>((m.data.l[2] >> 16) & 0xffff);
            const int rootY = static_cast<int>(m.data.l[2] & 0xffff);
            int x = 0, y = 0;
            Window child;
            // Root coordinates become window coordinates, then frame coordinates; the last
            // position seen is the one used for the drop.
            XTranslateCoordinates(dpy_, DefaultRootWindow(dpy_), window_, rootX, rootY, &x, &y, &child);
            dropPoint_ = frame ? toFrame(frame, x, y) : CPoint(x, y);
            // Accepted (bit 0) where a URI list is offered; positions wanted (bit 1).
            sendToSource(atom(kXdndStatus), dragAccepted_ ? 3 : 2, 0, 0,
                         dragAccepted_ ? static_cast<long>(atom(kXdndActionCopy)) : 0);
        } else if (type == atom(kXdndLeave)) {
            // A leave message forgets the drag without replying.
            dragSource_ = 0;
            dragAccepted_ = false;
        } else if (type == atom(kXdndDrop)) {
            if (static_cast<Window>(m.data.l[0]) != dragSource_)
                return;
            // An unaccepted drop is answered at once with XdndFinished and the accepted bit clear.
            if (!dragAccepted_) {
                sendToSource(atom(kXdndFinished), 0, 0, 0, 0);
                dragSource_ = 0;
                return;
            }
            // The data arrives with SelectionNotify.
            XConvertSelection(dpy_, atom(kXdndSelection), atom(kUriList), atom(kDropProperty), window_,
                              static_cast<Time>(m.data.l[2]));
            XFlush(dpy_);
        }
        (void)frame;
    }

    void selectionNotify(const XSelectionEvent& s, CFrame* frame) {
        // Only the reply to this window's own conversion request, while a drag is still recorded,
        // is handled.
        if (s.property != atom(kDropProperty) || dragSource_ == 0)
            return;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        // Reads up to 1 << 20 32-bit units and deletes the property; data of any format other than
        // 8 leaves the text empty, so no file is offered.
        if (XGetWindowProperty(dpy_, window_, atom(kDropProperty), 0, 1 << 20, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        bool taken = false;
        // Only the first entry of the list is offered, at the last position reported; the source
        // learns from XdndFinished whether the frame took it.
        const std::vector<std::string> files = filesFromUriList(text);
        if (!files.empty())
            taken = frame->onDropFile(dropPoint_, files.front());
        // Bit 0 set with the copy action means the drop was accepted; a refused or empty drop
        // reports 0 and no action.
        sendToSource(atom(kXdndFinished), taken ? 1 : 0, taken ? static_cast<long>(atom(kXdndActionCopy)) : 0, 0, 0);
        dragSource_ = 0;
        dragAccepted_ = false;
    }

    // The state field holds the buttons down before the event, so the event's own button is added:
    // a press includes the new button and a release still names the one let go; passing 0 adds
    // none.
    static CButtonState buttonState(unsigned state, unsigned button) {
        CButtonState b = 0;
        // Mod1Mask is read as Alt.
        if ((state & Button1Mask) || button == Button1)
            b |= kLButton;
        if ((state & Button2Mask) || button == Button2)
            b |= kMButton;
        if ((state & Button3Mask) || button == Button3)
            b |= kRButton;
        if (state & ShiftMask)
            b |= kShift;
        if (state & ControlMask)
            b |= kControl;
        if (state & Mod1Mask)
            b |= kAlt;
        return b;
    }

    void dispatch(XEvent& ev) {
        CFrame* frame = listener_->platformFrame();
        if (!frame)
            return;
        switch (ev.type) {
        case Expose:
            needsPaint_ = true;
            break;
        case ButtonPress: {
            CPoint p = toFrame(frame, ev.xbutton.x, ev.xbutton.y);
            // Buttons 4 and 5 are wheel steps, one unit up or down per press; their releases are
            // dropped.
            if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) {
                frame->onWheel(p, ev.xbutton.button == Button4 ? 1.f : -1.f,
                               buttonState(ev.xbutton.state, 0));
                break;
            }
            // Focus is taken on a real click so the following key presses come to this window.
            XSetInputFocus(dpy_, window_, RevertToParent, CurrentTime);
            CButtonState b = buttonState(ev.xbutton.state, ev.xbutton.button);
            // X11 reports no double-clicks: a second press of the same button soon after and close
            // to the first is one.
            const bool again = ev.xbutton.button == lastButton_ && ev.xbutton.time - lastPressTime_ <= kDoubleClickMs &&
                               std::abs(ev.xbutton.x - lastPressX_) <= 4 && std::abs(ev.xbutton.y - lastPressY_) <= 4;
            if (again)
                b |= kDoubleClick;
            // For example, button 1 pressed at time 1000 at (10, 10) and again at 1300 at (12, 11)
            // counts as a double-click; a press at 1500 then starts afresh, because lastButton_ is
            // 0 and no real button equals 0.
            lastButton_ = again ? 0 : ev.xbutton.button; // a third press starts afresh
            lastPressTime_ = ev.xbutton.time;
            lastPressX_ = ev.xbutton.x;
            lastPressY_ = ev.xbutton.y;
            frame->onMouseDown(p, b);
            break;
        }
        case ButtonRelease: {
            if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5)
                break;
            CPoint p = toFrame(frame, ev.xbutton.x, ev.xbutton.y);
            // The released button is no longer down, but the views want to know which one it was.
            frame->onMouseUp(p, buttonState(ev.xbutton.state, ev.xbutton.button));
            break;
        }
        case MotionNotify: {
            CPoint p = toFrame(frame, ev.xmotion.x, ev.xmotion.y);
            frame->onMouseMoved(p, buttonState(ev.xmotion.state, 0));
            break;
        }
        case KeyPress: {
            char buf[8] = {0};
            KeySym sym = 0;
            // With no compose status, the keysym decides the named keys and the looked-up text
            // supplies characters.
            const int n = XLookupString(&ev.xkey, buf, sizeof buf, &sym, nullptr);
            VstKeyCode key;
            switch (sym) {
            case XK_BackSpace:
                key.virt = kVKeyBack;
                break;
            case XK_Return:
            case XK_KP_Enter:
                key.virt = kVKeyReturn;
                break;
            case XK_Escape:
                key.virt = kVKeyEscape;
                break;
            case XK_Left:
                key.virt = kVKeyLeft;
                break;
            case XK_Right:
                key.virt = kVKeyRight;
                break;
            case XK_Up:
                key.virt = kVKeyUp;
                break;
            case XK_Down:
                key.virt = kVKeyDown;
                break;
            case XK_Delete:
                key.virt = kVKeyDelete;
                break;
            case XK_Tab:
                key.virt = kVKeyTab;
                break;
            default:
                // Only a single printable byte becomes the character; other keys are still passed
                // on, carrying only their modifiers.
                if (n == 1 && static_cast<unsigned char>(buf[0]) >= 0x20)
                    key.character = static_cast<unsigned char>(buf[0]);
            }
            // buttonState with button 0 adds no button, and the mask keeps only the three modifier
            // bits.
            key.modifier = buttonState(ev.xkey.state, 0) & (kShift | kControl | kAlt);
            frame->onKeyDown(key);
            break;
        }
        case ClientMessage:
            clientMessage(ev.xclient, frame);
            break;
        case SelectionNotify:
            selectionNotify(ev.xselection, frame);
            break;
        default:
            break;
        }
    }

    Display* dpy_;
    IPlatformWindowListener* listener_;
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    FrameBuffer fb_;
    int width_, height_;
    // Set by exposure, construction and resize, cleared only by the whole-picture blit.
    bool needsPaint_ = false;
    static constexpr Time kDoubleClickMs = 400;
    // Zero means no first click is waiting to pair with a second.
    unsigned lastButton_ = 0;
    Time lastPressTime_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    Atom atoms_[kAtomCount] = {};
    Window dragSource_ = 0; // the source of the drag under way, if any
    bool dragAccepted_ = false;
    // In frame coordinates, taken from the last XdndPosition of the current source.
    CPoint dropPoint_;
};

} // namespace

std::unique_ptr<PlatformWindow> createX11Window(void* parent, int width, int height,
                                                IPlatformWindowListener* listener) {
    // Each window opens its own connection to the default display, which the window then owns and
    // closes on destruction.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return nullptr;
    // The host's parent window arrives as an X window ID stored in a pointer-sized value; a zero
    // ID closes the new connection and returns null.
    const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    if (!parentWindow) {
        XCloseDisplay(dpy);
        return nullptr;
    }
    return std::make_unique<X11Window>(dpy, parentWindow, width, height, listener);
}

} // namespace dgui
