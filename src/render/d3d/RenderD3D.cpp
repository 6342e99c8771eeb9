/*
 * Draws batched geometry with Direct3D 9, recording each frame first and sending it to the device
 * at its end. After setup(), the calls between beginFrame() and endFrame() only collect a batch
 * and add commands to the recording, with flush() turning the waiting batch into one draw command.
 * endFrame() compares the recording with the one presented last; if they differ, drawFrame() plans
 * it, drawStep() fills the two shared buffers for each draw, and the result is presented and the
 * records swapped. A size change while a scene is open waits for the next beginFrame().
 */
#include "render/d3d/RenderD3D.h"

#include "core/Log.h"
#include "render/Texture.h"
#include "render/d3d/DeviceWindow.h"
#include "render/d3d/TextureD3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tarn {

// setup() passes this on as both the focus window and the device window, and readDisplayMode()
// looks up its monitor, so it has to be set before setup() runs.
HWND mainWindowHandle = nullptr;

} // namespace tarn

namespace tarn::d3d {

namespace {

// drawFrame() hands these same batch limits to plan(), so a step merged from several batches fits
// the buffers as well.
static_assert(RenderD3D::kVertexBufferBytes / sizeof(Vertex) >= BaseRender::kMaxBatchVertices,
              "a full batch must fit the vertex buffer");
static_assert(RenderD3D::kIndexBufferBytes / sizeof(uint16_t) >= BaseRender::kMaxBatchIndices,
              "a full batch must fit the index buffer");

// Truncation towards zero, kept within what the device's integers hold (a NaN is 0).
LONG truncated(float value) {
    if (!(value == value)) {
        return 0;
    }
    // The largest float below 2147483648, as floats there lie 128 apart. Comparing with 2147483647
    // would not do: as a float it rounds up to 2147483648, which a LONG cannot hold.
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
    // On a back buffer 800 wide, 10.7 becomes 10 and 900.2 becomes 800.
    const double whole = std::trunc(edge);
    return static_cast<LONG>(whole >= limit ? limit : whole);
}

// Negative sizes and NaN become 0; cast straight to the unsigned type, -3 would be a size of over
// four thousand million.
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

// The CPU time of every thread of the process so far.
double processCpuMilliseconds() {
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return 0.0;
    }
    const auto units = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts units of 100 nanoseconds, so 10000 make a millisecond: 250000 units are 25
    // ms.
    return static_cast<double>(units(kernel) + units(user)) / 10000.0;
}

} // namespace

RenderD3D::RenderD3D(const glm::vec2& windowSize) : windowSize(windowSize) {}

RenderD3D::~RenderD3D() {
    withdraw();
    boundTexture.reset();
    // The device first lets go of the texture and buffers it was last given, then the buffers are
    // released before the device and the device before the Direct3D object. Pointers that setup()
    // has not filled are skipped.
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

// Does not return: it waits for the message box, logs and ends the process. setup() relies on that
// and goes on without checks of its own.
void RenderD3D::fail(const char* text) {
    MessageBoxA(GetActiveWindow(), text, "D3D_DEV ERR", MB_OK);
    log("RenderD3D: %s (%s); nothing can be drawn", text, oslayer::lastErrorText());
    std::exit(1);
}

// The same parameters serve for creating the device and for later resets. The depth buffer is
// there although depth testing is off, because drawFrame() clears it along with the colour. The
// default interval makes Present wait for the display's refresh, the wait that endFrame()
// measures.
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

// Projection and view stay at identity because drawFrame() puts the whole mapping into the world
// matrix.
void RenderD3D::setIdentityTransforms() {
    const D3DMATRIX identity = toDeviceMatrix(glm::mat4(1.0f));
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
}

// Colour and alpha are both texture times vertex: half-transparent on each side comes out a
// quarter opaque.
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
    D3DDISPLAYMODE mode{};
    // Not the end of setup: a format left unknown is accepted for a windowed device, which then
    // takes the desktop's.
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) || mode.Format == D3DFMT_UNKNOWN) {
        MessageBoxA(GetActiveWindow(), "Can't determine desktop video mode", "D3D_DEV ERR", MB_OK);
    }
    fillPresentParameters(windowSize, mode.Format);
    readDisplayMode();
    log("d3d parameters set");
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mainWindowHandle,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device))) {
        device = nullptr;
        fail("Could not create Direct3D Device");
    }
    log("d3d device created");
    // Managed resources outlive a Reset, so the two buffers are made once here and need not be
    // released or rebuilt when the window changes size.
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
    presentedValid = false;
    log("d3d matrices set");
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void RenderD3D::beginFrame() {
    drawCalls = 0;
    frameDrawn = false;
    recording.begin(projection);
    if (device == nullptr) {
        return;
    }
    // A resize() during the last scene left its reset for now, when no scene is open. Reset puts
    // the render states back to their defaults, lighting on among them, so it is switched off
    // again; the states further down are set for each frame anyway.
    if (resetPending) {
        resetPending = false;
        device->Reset(&parameters);
        setIdentityTransforms();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    const HRESULT cooperation = device->TestCooperativeLevel();
    // A lost device can neither draw nor be reset yet, so no scene is opened, though the calls
    // that follow are still recorded. The screen may no longer show the last record, so
    // presentedValid is dropped and an identical frame will not be skipped.
    if (cooperation == D3DERR_DEVICELOST) {
        presentedValid = false;
        return;
    }
    if (cooperation == D3DERR_DEVICENOTRESET) {
        presentedValid = false;
        if (FAILED(device->Reset(&parameters))) {
            // Keeps the program from spinning while the device refuses to come back.
            Sleep(100);
            return;
        }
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
    // With a reference of 1 only pixels of alpha 0 are thrown away; the faintest visible one still
    // gets through.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // resize() reads this to tell whether it may reset the device at once.
    inScene = SUCCEEDED(device->BeginScene());
}

void RenderD3D::endFrame() {
    flush();
    if (device == nullptr) {
        return;
    }
    if (resetPending) {
        // Recorded for the size the window no longer has: nothing is shown, and the next frame is
        // drawn and presented for the new size.
        device->EndScene();
        inScene = false;
        lastFrameSkipped = false;
        presentedValid = false;
        return;
    }
    // Runs after the flush above, or the last batch would be missing from the comparison. A frame
    // already drawn by drawRecordedFrame() is presented even if equal. When skipped, the records
    // are not swapped: presented still describes the screen, and the next beginFrame() empties the
    // recording.
    lastFrameSkipped = !frameDrawn && presentedValid && recording == presented;
    if (lastFrameSkipped) {
        device->EndScene();
        inScene = false;
        ++skippedFrames;
        return;
    }
    drawRecordedFrame();
    device->EndScene();
    inScene = false;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER before{};
    LARGE_INTEGER after{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    const double cpuBefore = processCpuMilliseconds();
    // If Present fails, the screen's content is unknown and the next frame is drawn whatever it
    // holds.
    presentedValid = SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr));
    QueryPerformanceCounter(&after);
    lastPresent.processCpuMs = processCpuMilliseconds() - cpuBefore;
    // At 10000000 counts a second, a difference of 160000 is 16 ms.
    lastPresent.blockedMs = frequency.QuadPart > 0
                                ? 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) /
                                      static_cast<double>(frequency.QuadPart)
                                : 0.0;
    ++presentedFrames;
    // The record just drawn is the screen's now; the old one is emptied at the next beginFrame.
    std::swap(recording, presented);
}

// Draws at most once a frame: frameDrawn, cleared by beginFrame(), turns a second call into a mere
// flush. Anything recorded after the first call is therefore not drawn in that frame.
void RenderD3D::drawRecordedFrame() {
    flush();
    if (device == nullptr || frameDrawn) {
        return;
    }
    frameDrawn = true;
    drawFrame(recording);
}

void RenderD3D::drawFrame(const FrameRecord& frame) {
    // The batch's positions are design coordinates already: the projection alone maps them.
    const D3DMATRIX world = toDeviceMatrix(frame.getProjection());
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(Vertex));
    device->SetIndices(indexBuffer);
    device->SetFVF(kVertexFormat);
    frame.plan(plan, static_cast<std::uint32_t>(kMaxBatchVertices),
               static_cast<std::uint32_t>(kMaxBatchIndices));
    // Counts the draws sent to the device, while drawCalls counts the batches recorded; merging
    // makes the first the smaller.
    deviceDrawCalls = 0;
    // The scissor the device has: unknown until the first draw sets it.
    bool scissorKnown = false;
    bool scissorOn = false;
    std::uint32_t scissorRect[4] = {0, 0, 0, 0};
    const std::vector<FrameRecord::Command>& commands = frame.getCommands();
    for (const FrameRecord::Step& step : plan.steps) {
        const FrameRecord::Command& command = commands[step.command];
        switch (step.kind) {
        case FrameRecord::Kind::Clear:
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, command.values[0], 1.0f, 0);
            break;
        case FrameRecord::Kind::Viewport: {
            D3DVIEWPORT9 viewport{
                command.values[0], command.values[1], command.values[2], command.values[3], 0.0f, 1.0f};
            device->SetViewport(&viewport);
            break;
        }
        case FrameRecord::Kind::Draw:
            if (!scissorKnown || step.scissor != scissorOn ||
                (step.scissor &&
                 !std::equal(std::begin(scissorRect), std::end(scissorRect), std::begin(step.scissorRect)))) {
                scissorKnown = true;
                scissorOn = step.scissor;
                std::copy(std::begin(step.scissorRect), std::end(step.scissorRect), std::begin(scissorRect));
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, step.scissor ? TRUE : FALSE);
                if (step.scissor) {
                    const RECT scissor{static_cast<LONG>(static_cast<std::int32_t>(scissorRect[0])),
                                       static_cast<LONG>(static_cast<std::int32_t>(scissorRect[1])),
                                       static_cast<LONG>(static_cast<std::int32_t>(scissorRect[2])),
                                       static_cast<LONG>(static_cast<std::int32_t>(scissorRect[3]))};
                    device->SetScissorRect(&scissor);
                }
            }
            if (!step.blend) {
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            }
            drawStep(frame, step);
            if (!step.blend) {
                // The following steps and their textures with soft edges expect blending on.
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            }
            break;
        case FrameRecord::Kind::Scissor:
        case FrameRecord::Kind::NoScissor:
            // Each draw step carries its own scissor.
            break;
        }
    }
}

void RenderD3D::drawStep(const FrameRecord& frame, const FrameRecord::Step& step) {
    if (step.indexCount == 0) {
        return;
    }
    const std::vector<FrameRecord::Command>& commands = frame.getCommands();
    void* memory = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &memory, D3DLOCK_DISCARD))) {
        log("lock vb error");
        return;
    }
    auto* vertexOut = static_cast<Vertex*>(memory);
    // Copies every vertex of each piece's batch, even if the piece draws only part of it, because
    // the indices count from the batch's first vertex. plan() counted them the same way. Following
    // the chain keeps the recorded order.
    for (std::size_t p = step.firstPiece; p != FrameRecord::kEnd; p = plan.pieces[p].next) {
        const FrameRecord::Command& command = commands[plan.pieces[p].command];
        std::memcpy(vertexOut, frame.getVertices().data() + command.firstVertex,
                    command.vertexCount * sizeof(Vertex));
        vertexOut += command.vertexCount;
    }
    vertexBuffer->Unlock();
    if (FAILED(indexBuffer->Lock(0, 0, &memory, D3DLOCK_DISCARD))) {
        log("lock ib error");
        return;
    }
    auto* indexOut = static_cast<uint16_t*>(memory);
    std::uint32_t base = 0;
    for (std::size_t p = step.firstPiece; p != FrameRecord::kEnd; p = plan.pieces[p].next) {
        const FrameRecord::Piece& piece = plan.pieces[p];
        const FrameRecord::Command& command = commands[piece.command];
        const uint16_t* source = frame.getIndices().data() + command.firstIndex + piece.firstIndex;
        if (base == 0) {
            std::memcpy(indexOut, source, piece.indexCount * sizeof(uint16_t));
        } else {
            // Each batch's indices count from its own first vertex, which now follows the earlier
            // batches' vertices.
            for (std::uint32_t i = 0; i < piece.indexCount; ++i) {
                // After a first batch of 4 vertices, index 2 of the second batch becomes 6.
                indexOut[i] = static_cast<uint16_t>(source[i] + base);
            }
        }
        indexOut += piece.indexCount;
        base += command.vertexCount;
    }
    indexBuffer->Unlock();
    // The first piece's command gives the texture for the whole step, since plan() joins only
    // batches of the same state. A texture without a device texture yet is drawn as if there were
    // none.
    const FrameRecord::Command& command = commands[step.command];
    if (command.texture != nullptr && command.deviceTexture != nullptr) {
        device->SetTexture(0, static_cast<IDirect3DTexture9*>(const_cast<void*>(command.deviceTexture)));
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        if (command.coverage) {
            // Glyph coverage: the vertex colour with the texture's alpha alone.
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            // Stage 0 has no stage before it, so the current colour is the vertex's diffuse
            // colour.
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
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, step.vertexCount, 0, step.indexCount / 3);
    ++deviceDrawCalls;
}

void RenderD3D::setViewport(const Rect& rect) {
    recording.viewport(truncatedSize(rect.x), truncatedSize(rect.y), truncatedSize(rect.width),
                       truncatedSize(rect.height));
}

std::shared_ptr<Texture> RenderD3D::createTexture() {
    return std::make_shared<TextureD3D>(device);
}

void RenderD3D::clear(const Color& color) {
    // The alpha is forced to opaque: 0x00336699 is recorded as 0xFF336699.
    recording.clear(Color(color.value | 0xFF000000u));
}

// The flush comes before the change because it records the waiting batch with boundTexture; the
// other way round, earlier geometry would get the new texture. Binding the same texture again lets
// the batch go on growing.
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

// The flush puts geometry collected so far ahead of the new scissor. Right and bottom are summed
// first, in double, and truncated after: x 10.6 and width 20.6 give 31.2 and so 31, where
// truncating both first would give 30. The clip state keeps the rectangle untruncated.
void RenderD3D::setClip(const Rect& rect, bool screenSpace) {
    flush();
    const Rect clip = clipRectangleFor(rect, screenSpace);
    recording.scissor(onBackBuffer(clip.x, parameters.BackBufferWidth),
                      onBackBuffer(clip.y, parameters.BackBufferHeight),
                      onBackBuffer(static_cast<double>(clip.x) + static_cast<double>(clip.width),
                                   parameters.BackBufferWidth),
                      onBackBuffer(static_cast<double>(clip.y) + static_cast<double>(clip.height),
                                   parameters.BackBufferHeight));
    setClipState(true, clip);
}

void RenderD3D::disableClip() {
    flush();
    setClipState(false, getClipRect());
    recording.noScissor();
}

void RenderD3D::flush() {
    // Nothing to draw, or nothing to draw on (before setup).
    if (batchIndices.empty() || device == nullptr) {
        // Emptied even without a device, so that geometry added before setup() does not pile up.
        clearBatch();
        return;
    }
    // The cast gives null both for no texture and for one of another class; either way the batch
    // is recorded untextured. The texture's state is read now, at the flush, not when it was
    // bound.
    const auto* texture = dynamic_cast<const TextureD3D*>(boundTexture.get());
    recording.draw(texture != nullptr ? boundTexture : nullptr,
                   texture != nullptr ? texture->getDeviceTexture() : nullptr,
                   texture != nullptr && texture->getFormat() == PIXEL_FORMAT_A8,
                   texture != nullptr && texture->isOpaque(), batchVertices, batchIndices);
    ++drawCalls;
    clearBatch();
}

void RenderD3D::readDisplayMode() {
    if (direct3d != nullptr) {
        readDisplayMode(*direct3d);
    }
}

void RenderD3D::readDisplayMode(IDirect3D9& adapters) {
    // The adapter showing on the monitor that holds the window; the first one when none does.
    const HMONITOR monitor = MonitorFromWindow(mainWindowHandle, MONITOR_DEFAULTTOPRIMARY);
    // Stays at the default adapter when no monitor matches. This choice only serves the refresh
    // rate, which is 0 if it cannot be read; the device itself is created on the default adapter.
    UINT adapter = D3DADAPTER_DEFAULT;
    for (UINT candidate = 0; candidate < adapters.GetAdapterCount(); ++candidate) {
        if (adapters.GetAdapterMonitor(candidate) == monitor) {
            adapter = candidate;
            break;
        }
    }
    D3DDISPLAYMODE mode{};
    displayAdapter = adapter;
    refreshRate = SUCCEEDED(adapters.GetAdapterDisplayMode(adapter, &mode)) ? mode.RefreshRate : 0;
}

void RenderD3D::resize(const glm::vec2& size) {
    if (device == nullptr) {
        return;
    }
    D3DDISPLAYMODE mode{};
    direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    fillPresentParameters(size, mode.Format);
    readDisplayMode();
    presentedValid = false;
    // The parameters already hold the new size, but with a scene open the reset is only marked:
    // endFrame() drops the frame and the next beginFrame() resets. Several resizes within one
    // frame thus cost one reset, to the last size.
    if (inScene) {
        resetPending = true;
        return;
    }
    resetPending = false;
    device->Reset(&parameters);
    // Reset has put transforms and render states back to their defaults, so those that setup()
    // made are made again.
    setIdentityTransforms();
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

} // namespace tarn::d3d
