#pragma once

#include "oslayer/d3d9.h"
#include "render/BaseRender.h"

#include <glm/vec2.hpp>

#include <memory>

namespace tarn::d3d {

// The renderer back end on the Direct3D 9 device: device set-up on the main window, frames with
// lost-device recovery, clearing, the viewport, scissor clipping, textures, and flush, which copies
// the batch into one vertex and one index buffer and draws it as one indexed triangle list.
class RenderD3D : public BaseRender {
public:
    // One vertex buffer and one index buffer for the whole program.
    static constexpr UINT kVertexBufferBytes = 15728400;
    static constexpr UINT kIndexBufferBytes = 1310700;
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

    // Touches no device: that is setup.
    RenderD3D();
    // Releases the buffers and its reference to the device, which lives on while textures made by
    // this renderer do; the window's renderer is never destroyed.
    ~RenderD3D() override;

    // Creates the device on the main window with a back buffer of the application's window size, and
    // the two buffers. Without them no frame can be drawn: after the error box the process ends with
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
    // The window switched between windowed and fullscreen: the back buffer takes the new size.
    void resize(const glm::vec2& size);

    // Null before setup.
    IDirect3DDevice9* getDevice() const { return device; }
    const D3DPRESENT_PARAMETERS& getPresentParameters() const { return parameters; }
    const std::shared_ptr<Texture>& getBoundTexture() const { return boundTexture; }
    // Draw calls since the frame began.
    unsigned getDrawCalls() const { return drawCalls; }

private:
    void fillPresentParameters(const glm::vec2& size, D3DFORMAT format);
    void setIdentityTransforms();
    void setStageModulate();
    // Shows the error box and ends the process.
    [[noreturn]] void fail(const char* text);

    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    std::shared_ptr<Texture> boundTexture;
    unsigned drawCalls = 0;
};

} // namespace tarn::d3d
