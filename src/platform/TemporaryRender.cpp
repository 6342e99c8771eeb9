/*
 * Runs a Direct3D 9 device that shows nothing but a cleared back buffer, on the window held in
 * mainWindowHandle, so that window must exist before setup. setup creates the device that
 * beginFrame, endFrame, clear and resize then use without checking it, so it has to come first.
 * Meshes still gather in the base class's batch, and flush empties it without submitting anything.
 * Creating and resizing build their parameters in the same helper, so a size means the same in
 * both.
 */
#include "platform/TemporaryRender.h"

#include "core/Application.h"
#include "core/Color.h"
#include "core/Log.h"
#include "oslayer/d3d9.h"
#include "platform/WindowWin.h"
#include "render/HeadlessRender.h"

#include <cmath>
#include <cstdlib>

namespace tarn {

namespace {

// NaN and infinity also end up as 0. Fractions are cut, so 799.9 gives 799, and the upper cap
// keeps the cast in range.
UINT toPixels(float value) {
    if (!std::isfinite(value) || value < 1.0f) {
        return 0; // the window's client size
    }
    return value >= 65536.0f ? 65536u : static_cast<UINT>(value);
}

D3DPRESENT_PARAMETERS presentParameters(const glm::vec2& size) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = toPixels(size.x);
    parameters.BackBufferHeight = toPixels(size.y);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = mainWindowHandle;
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return parameters;
}

} // namespace

TemporaryRender::TemporaryRender() = default;

// The device goes before the Direct3D object that created it; both are still null if setup never
// ran.
TemporaryRender::~TemporaryRender() {
    if (device) {
        device->Release();
    }
    if (direct3d) {
        direct3d->Release();
    }
}

void TemporaryRender::setup() {
    backBufferSize = getApplication()->getWindowSize();
    D3DPRESENT_PARAMETERS parameters = presentParameters(backBufferSize);
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    // This value stands when Direct3DCreate9 returns null, so both kinds of failure take the same
    // exit below.
    HRESULT result = D3DERR_NOTAVAILABLE;
    if (direct3d) {
        result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindowHandle,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device);
    }
    if (FAILED(result)) {
        log("Error: Can't create the graphics device: %s", oslayer::lastErrorText());
        std::exit(1);
    }
}

void TemporaryRender::beginFrame() {
    device->BeginScene();
}

void TemporaryRender::endFrame() {
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void TemporaryRender::setViewport(const Rect& newViewport) {
    viewport = newViewport;
}

void TemporaryRender::clear(const Color& color) {
    // The OR fills the alpha byte whatever the caller passed: 0x00102030 becomes 0xFF102030.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, color.value | 0xFF000000u, 1.0f, 0);
}

void TemporaryRender::resize(const glm::vec2& size) {
    backBufferSize = size;
    D3DPRESENT_PARAMETERS parameters = presentParameters(size);
    device->Reset(&parameters);
}

} // namespace tarn

namespace tarn {

std::shared_ptr<Texture> TemporaryRender::createTexture() {
    return std::make_shared<HeadlessTexture>();
}

void TemporaryRender::flush() {
    clearBatch();
}

} // namespace tarn
