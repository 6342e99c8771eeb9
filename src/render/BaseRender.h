#pragma once

#include "core/Color.h"
#include "core/Rect.h"
#include "render/Render.h"
#include "render/Vertex.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// The device-independent half of the renderer: the transform, colour and clip stacks and the one
// batch of vertices and 16-bit indices that the back end submits in flush. A back end supplies the
// device operations (set-up, frames, textures, clearing, viewport, clipping and flush).
class BaseRender : public Render {
public:
    // What 16-bit indices address in one batch.
    static constexpr size_t kMaxBatchVertices = 65536;
    // What the device's index buffer holds: a full batch of quads, two triangles each (1.5 indices a
    // vertex). A mesh with more indices a vertex goes out in several batches.
    static constexpr size_t kMaxBatchIndices = kMaxBatchVertices / 4 * 6;

    // A renderer that goes is no longer the current one nor the resource cache's.
    ~BaseRender() override;

    // The current renderer of the process; null until the window installs one, and again once it is
    // destroyed.
    static Render* current();
    static void setCurrent(Render* renderer);

    std::shared_ptr<VertexData> createVertexData() override;
    void draw(const std::shared_ptr<VertexData>& data) override;
    void drawVertexData(const VertexData& data) override;

    void setColor(const Color& color) override;
    void multiplyColor(const Color& color) override;
    void pushColor() override;
    void popColor() override;

    void setProjection(const glm::mat4& projection) override;
    void setTransform(const glm::mat4& transform) override;
    void multiplyTransform(const glm::mat4& transform) override;
    void pushTransform() override;
    void popTransform() override;

    void setInputMapping(const glm::vec2& offset, const glm::vec2& scale) override;
    void pushClip() override;
    void popClip() override;

    const glm::mat4& getProjection() const { return projection; }
    const glm::mat4& getTransform() const { return transform; }
    const Color& getColor() const { return color; }
    bool isClipEnabled() const { return clipEnabled; }
    // In window pixels.
    const Rect& getClipRect() const { return clipRect; }
    const std::vector<Vertex>& getBatchVertices() const { return batchVertices; }
    const std::vector<uint16_t>& getBatchIndices() const { return batchIndices; }

protected:
    // Stops the current renderer and the resource cache from reaching this one. Back ends call it
    // first thing in their destructors, before their own parts go: the loading screen's worker may be
    // asking the cache for a texture meanwhile.
    void withdraw();

    // The window-pixel rectangle a back end's setClip applies: a design-unit rectangle has its origin
    // mapped by the current transform and is then scaled and offset by the input mapping (its size is
    // only scaled); the result is intersected with the active clip, if any.
    Rect clipRectangleFor(const Rect& rect, bool screenSpace) const;
    void setClipState(bool enabled, const Rect& rect);
    // For flush: the back end empties the batch once it has submitted it.
    void clearBatch();

    glm::mat4 transform{1.0f};
    glm::mat4 projection{1.0f};
    Color color{0xFFFFFFFF};

    std::vector<Vertex> batchVertices;
    std::vector<uint16_t> batchIndices;

private:
    struct SavedTransform {
        glm::mat4 matrix;
        bool identity;
        bool translationOnly;
        glm::vec3 translation;
    };
    struct SavedClip {
        bool enabled;
        Rect rect;
    };

    void classifyTransform();
    // A matrix that only moves in x and y.
    static bool isTranslationInPlane(const glm::mat4& matrix);
    // Submits the batch when adding this many vertices and indices would go beyond what one batch
    // holds. A back end that could not submit leaves the batch full; it is then dropped rather than
    // let its indices wrap.
    void makeRoom(size_t vertexCount, size_t indexCount);
    void appendVertices(const VertexData& data, size_t vertexCount);
    // Adds the vertices and count indices from start; false, with the batch as before, when an index
    // lies past the vertices.
    bool appendPart(const VertexData& data, size_t vertexCount, size_t start, size_t count);

    std::vector<SavedTransform> transformStack;
    std::vector<Color> colorStack;
    // The constructor's identity goes through the full product until the first setTransform.
    bool identity = false;
    bool translationOnly = false;
    glm::vec3 translation{0.0f};
    bool clipEnabled = false;
    Rect clipRect;
    std::vector<SavedClip> clipStack;
    glm::vec2 inputOffset{0.0f};
    glm::vec2 inputScale{1.0f};
};

} // namespace tarn
