// The window's icon in every size for an X11 window manager. Apart from the rest of the layer:
// Xlib's headers define names (None, Bool, Status, ...) that the layer's Win32 names must not meet.

#include "oslayer/OsWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

// _NET_WM_ICON holds any number of pictures, each its width, its height and its pixels as ARGB.
bool oslayer::giveIconSizes(SDL_Window* sdlWindow, const std::vector<SDL_Surface*>& pictures) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (pictures.empty() || SDL_GetWindowWMInfo(sdlWindow, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    // The property's 32-bit items travel as longs; sized once, not grown row by row.
    size_t items = 0;
    for (const SDL_Surface* picture : pictures) {
        items += 2 + static_cast<size_t>(picture->w) * static_cast<size_t>(picture->h);
    }
    std::vector<unsigned long> property;
    property.reserve(items);
    for (SDL_Surface* picture : pictures) {
        property.push_back(static_cast<unsigned long>(picture->w));
        property.push_back(static_cast<unsigned long>(picture->h));
        for (int y = 0; y < picture->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(picture->pixels) +
                                                              static_cast<size_t>(y) * picture->pitch);
            property.insert(property.end(), row, row + picture->w);
        }
    }
    Display* display = info.info.x11.display;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    XChangeProperty(display, info.info.x11.window, icon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(property.data()),
                    static_cast<int>(property.size()));
    XFlush(display);
    return true;
}
