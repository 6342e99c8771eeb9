#pragma once

#include "oslayer/d3d9.h"
#include "render/BaseRender.h"
#include "render/d3d/FrameRecord.h"

#include <glm/vec2.hpp>

#include <memory>

namespace tarn::d3d {

// The renderer back end on the Direct3D 9 device: device set-up on the main window, frames with
// lost-device recovery, clearing, the viewport, scissor clipping, textures and batches.
//
// A frame is recorded whole (FrameRecord) and drawn at its end in the order its plan gives: batches of
// one texture and scissor joined where nothing between them overlaps, those that touch no pixel left
// out, each step copied into one vertex and one index buffer and drawn as one indexed triangle list. A frame
// recorded exactly like the one on the screen is neither drawn nor presented: a still screen costs its walk
// of the scene only. Anything that may have changed the screen's pixels from outside the record (the window
// exposed, resized, a device reset or loss) makes the next frame draw and present whatever it holds. What an
// opaque picture covering the whole viewport hides is not drawn, and that picture is drawn without blending.
class RenderD3D : public BaseRender {
public:
    // One vertex buffer and one index buffer for the whole program, each holding one full batch.
    static constexpr UINT kVertexBufferBytes = static_cast<UINT>(kMaxBatchVertices * sizeof(Vertex));
    static constexpr UINT kIndexBufferBytes = static_cast<UINT>(kMaxBatchIndices * sizeof(uint16_t));
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    // Touches no device: that is setup, which gives the back buffer the window's size (the client size
    // in a window, the desktop's when fullscreen), handed down by the window as it makes the renderer.
    explicit RenderD3D(const glm::vec2& windowSize);
    // Releases the buffers and its reference to the device, which lives on while textures made by
    // this renderer do; the window's renderer is never destroyed.
    ~RenderD3D() override;

    // Creates the device on the main window with a back buffer of the window's size, and the two
    // buffers. Without them no frame can be drawn: after the error box the process ends with
    // exit code 1.
    void setup() override;
    // Recovers a lost device, sets the frame's states and the projection, begins the scene.
    void beginFrame() override;
    void endFrame() override;
    void setViewport(const Rect& viewport) override;
    std::shared_ptr<Texture> createTexture() override;
    // Always with full alpha.
    void clear(const Color& color) override;
    void bindTexture(const std::shared_ptr<Texture>& texture) override;
    void unbindTexture() override;
    void setClip(const Rect& rect, bool screenSpace) override;
    void disableClip() override;
    void flush() override;
    // The window switched between windowed and fullscreen: the back buffer takes the new size. Asked
    // during a frame (a setting changed by a click), the device cannot be reset inside its scene: the
    // frame under way, recorded for the old size, is then not shown, and the next one begins with the
    // new size.
    void resize(const glm::vec2& size);
    // The screen may no longer show the last frame presented (the window was exposed): the next frame
    // is drawn and presented even when it is recorded like that one.
    void invalidatePresented() { presentedValid = false; }
    // Draws what the frame has recorded so far onto the back buffer now, unless it is the picture
    // on the screen; endFrame then presents it. Tests read the back buffer after it.
    void drawRecordedFrame();

    // The refresh rate in Hz of the display the window lies on, as its display mode gives it; 0 when
    // unknown.
    unsigned getRefreshRate() const { return refreshRate; }
    // The adapter (display) whose mode that is.
    UINT getDisplayAdapter() const { return displayAdapter; }
    // The window may have moved onto another display: its display's mode is read again.
    void readDisplayMode();
    // The same through the adapters another Direct3D object offers (tests give one of their own).
    void readDisplayMode(IDirect3D9& adapters);
    // What the last present took: the time the call held the thread and the CPU time the whole
    // process spent meanwhile (a software rasteriser's threads finish the frame in it), in
    // milliseconds.
    struct PresentTiming {
        double blockedMs = 0.0;
        double processCpuMs = 0.0;
    };
    const PresentTiming& getLastPresent() const { return lastPresent; }
    // The last frame was recorded exactly like the picture on the screen, which still shows it, and so
    // was neither drawn nor presented.
    bool showsLastFrame() const { return lastFrameSkipped && presentedValid; }
    // Frames presented since setup, and frames left undrawn because the screen showed them already.
    unsigned long getPresentedFrames() const { return presentedFrames; }
    unsigned long getSkippedFrames() const { return skippedFrames; }
    // Null before setup.
    IDirect3DDevice9* getDevice() const { return device; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return parameters; }
    const std::shared_ptr<Texture>& getBoundTexture() const { return boundTexture; }
    // Batches recorded since the frame began.
    unsigned getDrawCalls() const { return drawCalls; }
    // The device's draw calls for the last frame drawn: its batches, without those that touch no
    // pixel, with batches of one texture and scissor joined where the picture allows it (see
    // FrameRecord::plan).
    unsigned getDeviceDrawCalls() const { return deviceDrawCalls; }

private:
    void fillPresentParameters(const glm::vec2& size, D3DFORMAT format);
    void setIdentityTransforms();
    void setStageModulate();
    // Puts the recorded frame on the back buffer, from the last cover on.
    void drawFrame(const FrameRecord& frame);
    // One step of the frame's plan: its batches' vertices one after the other in the buffers, drawn
    // with one call.
    void drawStep(const FrameRecord& frame, const FrameRecord::Step& step);
    // Shows the error box and ends the process.
    [[noreturn]] void fail(const char* text);

    glm::vec2 windowSize;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::shared_ptr<Texture> boundTexture;
    unsigned drawCalls = 0;
    unsigned deviceDrawCalls = 0;
    // The order the last frame was drawn in; kept to reuse its memory.
    FrameRecord::Plan plan;
    unsigned refreshRate = 0;
    UINT displayAdapter = D3DADAPTER_DEFAULT;
    PresentTiming lastPresent;
    bool lastFrameSkipped = false;
    // The frame being recorded and the one the screen shows.
    FrameRecord recording;
    FrameRecord presented;
    // False while the screen may show anything but `presented`.
    bool presentedValid = false;
    // The recorded frame is on the back buffer already.
    bool frameDrawn = false;
    // Between the device's BeginScene and EndScene.
    bool inScene = false;
    // A resize asked for inside the scene, applied when the next frame begins.
    bool resetPending = false;
    unsigned long presentedFrames = 0;
    unsigned long skippedFrames = 0;
};

} // namespace tarn::d3d
