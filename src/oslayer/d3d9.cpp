// Direct3D 9 on OpenGL: the device owns the OpenGL context of the window it was made on.

#include "oslayer/d3d9.h"
#include "oslayer/OsWindow.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <string>

namespace {

class Device final : public IDirect3DDevice9 {
public:
    Device(SDL_Window* window, HWND handle, SDL_GLContext context)
        : window(window), handle(handle), context(context) {}

    ULONG AddRef() override { return ++references; }

    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT TestCooperativeLevel() override {
        // An OpenGL context is never lost to another application.
        return oslayer::liveWindow(handle) ? D3D_OK : D3DERR_DEVICELOST;
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override {
        if (parameters == nullptr || inScene) {
            return D3DERR_INVALIDCALL;
        }
        return apply(*parameters);
    }

    HRESULT BeginScene() override {
        if (inScene) {
            return D3DERR_INVALIDCALL;
        }
        inScene = true;
        return D3D_OK;
    }

    HRESULT EndScene() override {
        if (!inScene) {
            return D3DERR_INVALIDCALL;
        }
        inScene = false;
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        if ((count > 0 && rects == nullptr) || !makeCurrent()) {
            return D3DERR_INVALIDCALL;
        }
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) {
            mask |= GL_COLOR_BUFFER_BIT;
            glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                         (color & 0xFF) / 255.0f, ((color >> 24) & 0xFF) / 255.0f);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            mask |= GL_DEPTH_BUFFER_BIT;
            glClearDepth(z);
            glDepthMask(GL_TRUE);
        }
        if (flags & D3DCLEAR_STENCIL) {
            mask |= GL_STENCIL_BUFFER_BIT;
            glClearStencil(static_cast<GLint>(stencil));
        }
        if (count == 0) {
            glDisable(GL_SCISSOR_TEST);
            glClear(mask);
            return D3D_OK;
        }
        glEnable(GL_SCISSOR_TEST);
        for (DWORD i = 0; i < count; ++i) {
            const D3DRECT& r = rects[i];
            // Back-buffer rows count from the top; OpenGL's from the bottom.
            glScissor(r.x1, static_cast<GLint>(height) - r.y2, r.x2 - r.x1, r.y2 - r.y1);
            glClear(mask);
        }
        glDisable(GL_SCISSOR_TEST);
        return D3D_OK;
    }

    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        if (!makeCurrent()) {
            return D3DERR_DEVICELOST;
        }
        SDL_GL_SwapWindow(window);
        return D3D_OK;
    }

    HRESULT apply(const D3DPRESENT_PARAMETERS& parameters) {
        if (!makeCurrent()) {
            return D3DERR_INVALIDCALL;
        }
        int drawableWidth = 0;
        int drawableHeight = 0;
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
        // Zero sizes take the window's client size, as for a windowed device.
        width =
            parameters.BackBufferWidth != 0 ? parameters.BackBufferWidth : static_cast<UINT>(drawableWidth);
        height = parameters.BackBufferHeight != 0 ? parameters.BackBufferHeight
                                                  : static_cast<UINT>(drawableHeight);
        SDL_GL_SetSwapInterval(parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        return D3D_OK;
    }

private:
    ~Device() override { SDL_GL_DeleteContext(context); }

    bool makeCurrent() {
        if (!oslayer::liveWindow(handle)) {
            return false;
        }
        return SDL_GL_MakeCurrent(window, context) == 0;
    }

    SDL_Window* window;
    HWND handle;
    SDL_GLContext context;
    ULONG references = 1;
    bool inScene = false;
    UINT width = 0;
    UINT height = 0;
};

class Direct3D final : public IDirect3D9 {
public:
    ULONG AddRef() override { return ++references; }

    ULONG Release() override {
        ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override {
        if (device == nullptr || parameters == nullptr || adapter != D3DADAPTER_DEFAULT ||
            type != D3DDEVTYPE_HAL) {
            return D3DERR_INVALIDCALL;
        }
        *device = nullptr;
        HWND handle = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        SDL_Window* window = oslayer::sdlWindowOf(handle);
        if (window == nullptr) {
            oslayer::setErrorText("CreateDevice: no such window");
            return D3DERR_INVALIDCALL;
        }
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            oslayer::setErrorText(std::string("SDL_GL_CreateContext: ") + SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        auto* made = new Device(window, handle, context);
        HRESULT result = made->apply(*parameters);
        if (FAILED(result)) {
            made->Release();
            return result;
        }
        *device = made;
        return D3D_OK;
    }

private:
    ~Direct3D() override = default;

    ULONG references = 1;
};

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || !oslayer::ensureVideo()) {
        return nullptr;
    }
    return new Direct3D();
}
