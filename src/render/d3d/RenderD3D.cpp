#include "render/d3d/RenderD3D.h"

#include "core/Application.h"
#include "core/Log.h"
#include "platform/WindowWin.h"
#include "render/Texture.h"
#include "render/d3d/TextureD3D.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarn::d3d {

namespace {

static_assert(RenderD3D::kVertexBufferBytes / sizeof(Vertex) >= BaseRender::kMaxBatchVertices,
              "a full batch must fit the vertex buffer");
static_assert(RenderD3D::kIndexBufferBytes / sizeof(uint16_t) >= BaseRender::kMaxBatchIndices,
              "a full batch must fit the index buffer");

// Truncation towards zero, kept within what the device's integers hold (a NaN is 0).
LONG truncated(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return 2147483520;
    }
    if (value <= -2147483520.0f) {
        return -2147483520;
    }
    return static_cast<LONG>(value);
}

// A scissor edge: truncated towards zero, then kept on the back buffer, so that a clip reaching far
// outside the window still gives the device edges whose differences fit its integers.
LONG onBackBuffer(double edge, UINT backBufferSize) {
    if (!(edge == edge) || edge <= 0.0) {
        return 0;
    }
    // A back buffer of size 0 takes the window's size, which only the device knows.
    const double limit = backBufferSize != 0 ? static_cast<double>(backBufferSize) : 2147483647.0;
    const double whole = std::trunc(edge);
    return static_cast<LONG>(whole >= limit ? limit : whole);
}

DWORD truncatedSize(float value) {
    const LONG whole = truncated(value);
    return whole > 0 ? static_cast<DWORD>(whole) : 0;
}

// A glm matrix for column vectors has the memory layout of the device's row-vector matrix of the same
// mapping.
D3DMATRIX toDeviceMatrix(const glm::mat4& matrix) {
    D3DMATRIX result;
    std::memcpy(&result.m[0][0], &matrix[0][0], sizeof(result.m));
    return result;
}

} // namespace

RenderD3D::RenderD3D() = default;

RenderD3D::~RenderD3D() {
    withdraw();
    boundTexture.reset();
    if (device != nullptr) {
        device->SetTexture(0, nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    // Textures made here hold the device too: it goes with the last of them.
    for (IUnknownLike* object :
         {static_cast<IUnknownLike*>(vertexBuffer), static_cast<IUnknownLike*>(indexBuffer),
          static_cast<IUnknownLike*>(device), static_cast<IUnknownLike*>(direct3d)}) {
        if (object != nullptr) {
            object->Release();
        }
    }
}

void RenderD3D::fail(const char* text) {
    MessageBoxA(GetActiveWindow(), text, "D3D_DEV ERR", MB_OK);
    log("RenderD3D: %s (%s); nothing can be drawn", text, oslayer::lastErrorText());
    std::exit(1);
}

void RenderD3D::fillPresentParameters(const glm::vec2& size, D3DFORMAT format) {
    parameters = D3DPRESENT_PARAMETERS{};
    parameters.BackBufferWidth = truncatedSize(size.x);
    parameters.BackBufferHeight = truncatedSize(size.y);
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = mainWindowHandle;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

void RenderD3D::setIdentityTransforms() {
    const D3DMATRIX identity = toDeviceMatrix(glm::mat4(1.0f));
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
}

void RenderD3D::setStageModulate() {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void RenderD3D::setup() {
    log("RenderD3D::setup() called");
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) {
        log("Could not create Direct3D Object");
        log("RenderD3D: %s; nothing can be drawn", oslayer::lastErrorText());
        std::exit(1);
    }
    log("d3d created");
    const glm::vec2 size = getApplication()->getWindowSize();
    D3DDISPLAYMODE mode{};
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) || mode.Format == D3DFMT_UNKNOWN) {
        MessageBoxA(GetActiveWindow(), "Can't determine desktop video mode", "D3D_DEV ERR", MB_OK);
    }
    fillPresentParameters(size, mode.Format);
    log("d3d parameters set");
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindowHandle,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device))) {
        device = nullptr;
        fail("Could not create Direct3D Device");
    }
    log("d3d device created");
    if (FAILED(device->CreateVertexBuffer(kVertexBufferBytes, 0, kVertexFormat, D3DPOOL_MANAGED,
                                          &vertexBuffer, nullptr))) {
        vertexBuffer = nullptr;
        fail("Could not create vertex buffer");
    }
    if (FAILED(device->CreateIndexBuffer(kIndexBufferBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer,
                                         nullptr))) {
        indexBuffer = nullptr;
        fail("Could not create index buffer");
    }
    setIdentityTransforms();
    log("d3d matrices set");
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void RenderD3D::beginFrame() {
    drawCalls = 0;
    if (device == nullptr) {
        return;
    }
    const HRESULT cooperation = device->TestCooperativeLevel();
    if (cooperation == D3DERR_DEVICELOST) {
        return;
    }
    if (cooperation == D3DERR_DEVICENOTRESET && FAILED(device->Reset(&parameters))) {
        Sleep(100);
        return;
    }
    setStageModulate();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The batch's positions are design coordinates already: the projection alone maps them.
    const D3DMATRIX world = toDeviceMatrix(projection);
    device->SetTransform(D3DTS_WORLD, &world);
    device->BeginScene();
}

void RenderD3D::endFrame() {
    flush();
    if (device == nullptr) {
        return;
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void RenderD3D::setViewport(const Rect& rect) {
    if (device == nullptr) {
        return;
    }
    D3DVIEWPORT9 viewport{truncatedSize(rect.x),
                          truncatedSize(rect.y),
                          truncatedSize(rect.width),
                          truncatedSize(rect.height),
                          0.0f,
                          1.0f};
    device->SetViewport(&viewport);
}

std::shared_ptr<Texture> RenderD3D::createTexture() {
    return std::make_shared<TextureD3D>(device);
}

void RenderD3D::clear(const Color& color) {
    if (device == nullptr) {
        return;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color.value | 0xFF000000u, 1.0f, 0);
}

void RenderD3D::bindTexture(const std::shared_ptr<Texture>& texture) {
    if (texture != boundTexture) {
        flush();
        boundTexture = texture;
    }
}

void RenderD3D::unbindTexture() {
    if (boundTexture) {
        flush();
        boundTexture.reset();
    }
}

void RenderD3D::setClip(const Rect& rect, bool screenSpace) {
    flush();
    glm::vec2 offset(0.0f);
    glm::vec2 scale(1.0f);
    if (Application* application = getApplication()) {
        offset = application->getInputOffset();
        scale = application->getInputScale();
    }
    const Rect clip = clipRectangleFor(rect, screenSpace, offset, scale);
    if (device != nullptr) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        const RECT scissor{onBackBuffer(clip.x, parameters.BackBufferWidth),
                           onBackBuffer(clip.y, parameters.BackBufferHeight),
                           onBackBuffer(static_cast<double>(clip.x) + static_cast<double>(clip.width),
                                        parameters.BackBufferWidth),
                           onBackBuffer(static_cast<double>(clip.y) + static_cast<double>(clip.height),
                                        parameters.BackBufferHeight)};
        device->SetScissorRect(&scissor);
    }
    setClipState(true, clip);
}

void RenderD3D::disableClip() {
    flush();
    setClipState(false, getClipRect());
    if (device != nullptr) {
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    }
}

void RenderD3D::flush() {
    // Nothing to draw, or nothing to draw on (before setup).
    if (batchIndices.empty() || device == nullptr) {
        clearBatch();
        return;
    }
    void* memory = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &memory, D3DLOCK_DISCARD))) {
        log("lock vb error");
        return;
    }
    std::memcpy(memory, batchVertices.data(), batchVertices.size() * sizeof(Vertex));
    vertexBuffer->Unlock();
    if (FAILED(indexBuffer->Lock(0, 0, &memory, D3DLOCK_DISCARD))) {
        log("lock ib error");
        return;
    }
    std::memcpy(memory, batchIndices.data(), batchIndices.size() * sizeof(uint16_t));
    indexBuffer->Unlock();
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    device->SetIndices(indexBuffer);
    device->SetFVF(kVertexFormat);
    const auto* texture = dynamic_cast<const TextureD3D*>(boundTexture.get());
    if (texture != nullptr) {
        device->SetTexture(0, texture->getDeviceTexture());
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        if (texture->getFormat() == PIXEL_FORMAT_A8) {
            // Glyph coverage: the vertex colour with the texture's alpha alone.
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_CURRENT);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        } else {
            setStageModulate();
        }
    } else {
        device->SetTexture(0, nullptr);
        // Untextured geometry after glyphs would otherwise keep the glyphs' stage, which takes the
        // alpha from the (missing) texture and so draws every such shape opaque.
        setStageModulate();
    }
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(batchVertices.size()), 0,
                                 static_cast<UINT>(batchIndices.size() / 3));
    ++drawCalls;
    clearBatch();
}

void RenderD3D::resize(const glm::vec2& size) {
    if (device == nullptr) {
        return;
    }
    D3DDISPLAYMODE mode{};
    direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    fillPresentParameters(size, mode.Format);
    device->Reset(&parameters);
    setIdentityTransforms();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

} // namespace tarn::d3d
