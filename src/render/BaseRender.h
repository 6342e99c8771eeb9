#pragma once

#include "render/Render.h"

namespace tarn {

// The device-independent half of the renderer: the current renderer of the process and the matrices.
class BaseRender : public Render {
public:
    // The current renderer; null until the window installs one.
    static Render* current();
    static void setCurrent(Render* renderer);

    void setProjection(const glm::mat4& projection) override { this->projection = projection; }
    void setTransform(const glm::mat4& transform) override { this->transform = transform; }

    const glm::mat4& getProjection() const { return projection; }
    const glm::mat4& getTransform() const { return transform; }

protected:
    glm::mat4 transform{1.0f};
    glm::mat4 projection{1.0f};
};

} // namespace tarn
