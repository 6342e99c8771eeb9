#pragma once

#include <glm/mat4x4.hpp>

namespace tarn {

class Color;
struct Rect;

// The renderer interface. For now it holds only what the frame and the window call: set-up,
// frames, the viewport, clearing and the two matrices.
// TODO(renderer): the batching operations (textures, vertex data, colour, transform and clip stacks).
class Render {
public:
    virtual ~Render() = default;
    // Creates the device.
    virtual void setup() = 0;
    virtual void beginFrame() = 0;
    // Presents the frame.
    virtual void endFrame() = 0;
    // The part of the back buffer drawn into, in window pixels.
    virtual void setViewport(const Rect& viewport) = 0;
    virtual void clear(const Color& color) = 0;
    virtual void setProjection(const glm::mat4& projection) = 0;
    virtual void setTransform(const glm::mat4& transform) = 0;
};

} // namespace tarn
