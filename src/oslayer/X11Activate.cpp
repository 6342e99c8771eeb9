// Bringing another process's window to the front on an X11 desktop. Apart from the rest of the layer:
// Xlib's headers define names (None, Bool, Status, ...) that the layer's Win32 names must not meet.

#include "oslayer/OsWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace {

// A window may go while it is looked at (a menu, a tooltip, the other process ending): the lookup
// that meets it finds nothing there, and the search goes on.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The 32-bit items of a property (they travel as longs); empty when the window has none of that type.
std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count,
                           &left, &data) == Success &&
        data != nullptr && actualType == type && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

bool ownedBy(Display* display, Window window, DWORD processId) {
    const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
    const std::vector<unsigned long> owner = cardinals(display, window, pid, XA_CARDINAL);
    return owner.size() == 1 && owner[0] == processId;
}

// The process's window among those a window manager manages (they may be minimised), else among the
// shown windows of the screen.
Window windowOf(Display* display, Window root, DWORD processId) {
    const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    for (unsigned long window : cardinals(display, root, clients, XA_WINDOW)) {
        if (ownedBy(display, window, processId)) {
            return window;
        }
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && ownedBy(display, children[i], processId)) {
                found = children[i];
            }
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool supports(Display* display, Window root, Atom wanted) {
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    for (unsigned long atom : cardinals(display, root, supported, XA_ATOM)) {
        if (atom == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

BOOL oslayer::activateProcessWindow(DWORD processId) {
    if (processId == 0) {
        setErrorText("no process to look for");
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        setErrorText("no X11 display");
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    const Window window = windowOf(display, root, processId);
    if (window != 0) {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        if (supports(display, root, active)) {
            // Asked for as a pager or a task bar asks: on the player's own request, so that the window
            // manager neither refuses it as a stolen focus nor only marks the window as wanting
            // attention. It also brings a minimised window back.
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = window;
            request.xclient.message_type = active;
            request.xclient.format = 32;
            request.xclient.data.l[0] = 2;
            request.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        } else {
            // Nobody manages the windows: raising it and giving it the keyboard is the whole of it.
            XMapRaised(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        }
    } else {
        setErrorText("no window of process " + std::to_string(processId) + " on the display");
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return window != 0 ? TRUE : FALSE;
}
