#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <memory>

namespace tarn {

class Color;
struct Rect;
class Texture;
class VertexData;

// The renderer interface; one current renderer per process (BaseRender::current). Geometry is
// transformed and coloured on the CPU as it is added, so only a texture change, a clip change and the
// end of the frame submit the gathered batch.
class Render {
public:
    virtual ~Render() = default;

    // Creates the device and its buffers; called once after the renderer is installed.
    virtual void setup() = 0;
    virtual void beginFrame() = 0;
    // Submits what is left of the batch and presents the frame.
    virtual void endFrame() = 0;
    // The part of the back buffer drawn into, in window pixels.
    virtual void setViewport(const Rect& viewport) = 0;
    // A new empty texture of the device. Safe on a worker thread: it touches no device state.
    virtual std::shared_ptr<Texture> createTexture() = 0;
    virtual std::shared_ptr<VertexData> createVertexData() = 0;
    virtual void clear(const Color& color) = 0;
    // Submits the batch first when the texture is another object than the bound one.
    virtual void bindTexture(const std::shared_ptr<Texture>& texture) = 0;
    virtual void unbindTexture() = 0;
    virtual void draw(const std::shared_ptr<VertexData>& data) = 0;
    // Adds the mesh to the batch under the current transform and colour.
    virtual void drawVertexData(const VertexData& data) = 0;

    virtual void setColor(const Color& color) = 0;
    // The current colour becomes its channel-wise product with this one.
    virtual void multiplyColor(const Color& color) = 0;
    virtual void pushColor() = 0;
    // With nothing pushed the colour becomes opaque white.
    virtual void popColor() = 0;

    // Kept for the back end, which applies it at the start of each frame.
    virtual void setProjection(const glm::mat4& projection) = 0;
    virtual void setTransform(const glm::mat4& transform) = 0;
    // Nests a local transform inside the current one: current = current * transform.
    virtual void multiplyTransform(const glm::mat4& transform) = 0;
    virtual void pushTransform() = 0;
    // With nothing pushed the transform becomes the identity.
    virtual void popTransform() = 0;

    // The application's mapping from window pixels to design units (design = (window - offset) * scale),
    // which design-unit clips go through the other way; handed over whenever the application works out
    // its viewport. Until then none: offset 0, scale 1.
    virtual void setInputMapping(const glm::vec2& offset, const glm::vec2& scale) = 0;
    // Clips to the rectangle: window pixels when screenSpace, otherwise design units whose origin
    // goes through the current transform and the input mapping. A clip set while another is on only
    // shrinks it.
    virtual void setClip(const Rect& /*rect*/, bool /*screenSpace*/) {}
    virtual void disableClip() {}
    virtual void pushClip() {}
    // Restores the saved clip exactly, or turns clipping off when nothing was pushed.
    virtual void popClip() {}

    // Submits the batch as one indexed triangle list under the current clip and empties it.
    virtual void flush() = 0;
};

} // namespace tarn
