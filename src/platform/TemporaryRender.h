#pragma once

#include "core/Rect.h"
#include "render/BaseRender.h"

#include <glm/vec2.hpp>

class IDirect3D9;
class IDirect3DDevice9;

namespace tarn {

// A temporary renderer until the Direct3D 9 renderer lands: it clears the back buffer to opaque
// black and presents it through the platform layer's device, and draws nothing else.
class TemporaryRender : public BaseRender {
public:
    TemporaryRender();
    ~TemporaryRender() override;

    // Creates the device on the main window, sized to the application's window size. Without a device
    // no frame can run: the failure is logged and the process ends with exit code 1.
    void setup() override;
    void beginFrame() override;
    void endFrame() override;
    // Kept only: nothing is drawn, and clearing covers the whole back buffer.
    void setViewport(const Rect& viewport) override;
    // Always with full alpha.
    void clear(const Color& color) override;
    // Textures without a device: nothing is drawn yet.
    std::shared_ptr<Texture> createTexture() override;
    void bindTexture(const std::shared_ptr<Texture>&) override {}
    void unbindTexture() override {}
    // Drops the gathered geometry: nothing is drawn yet.
    void flush() override;
    // The back buffer takes the new size.
    void resize(const glm::vec2& size);

    const Rect& getViewport() const { return viewport; }
    const glm::vec2& getBackBufferSize() const { return backBufferSize; }

private:
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    glm::vec2 backBufferSize{0.0f, 0.0f};
    Rect viewport;
};

} // namespace tarn
