#pragma once

#include "render/BaseRender.h"
#include "render/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarn {

// A texture without a device: upload only records the bitmap's size.
class HeadlessTexture : public Texture {
public:
    void upload() override;
    bool isUploaded() const { return uploaded; }

private:
    bool uploaded = false;
};

// A renderer back end without a device, for tests and the batching benchmark. It keeps the state the
// device would (bound texture, clip, viewport) and copies every submitted batch into buffers of its
// own, as the device back end copies into its locked buffers; it counts the draw calls.
class HeadlessRender : public BaseRender {
public:
    ~HeadlessRender() override;
    void setup() override {}
    void beginFrame() override;
    void endFrame() override;
    void setViewport(const Rect& rect) override { viewport = rect; }
    std::shared_ptr<Texture> createTexture() override;
    void clear(const Color& color) override { clearColor = color; }
    void bindTexture(const std::shared_ptr<Texture>& texture) override;
    void unbindTexture() override;
    void setClip(const Rect& rect, bool screenSpace) override;
    void disableClip() override;
    void flush() override;

    const std::shared_ptr<Texture>& getBoundTexture() const { return boundTexture; }
    const Rect& getViewport() const { return viewport; }
    const Color& getClearColor() const { return clearColor; }
    // Batches with geometry submitted since beginFrame; empty flushes draw nothing and are not counted.
    unsigned getDrawCalls() const { return drawCalls; }

protected:
    // Sees each non-empty batch just before it is emptied.
    virtual void submit() {}

private:
    std::shared_ptr<Texture> boundTexture;
    Rect viewport;
    Color clearColor;
    unsigned drawCalls = 0;
    std::vector<Vertex> deviceVertices;
    std::vector<uint16_t> deviceIndices;
};

} // namespace tarn
