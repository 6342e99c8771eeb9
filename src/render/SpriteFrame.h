#pragma once

#include "core/Color.h"
#include "core/Rect.h"
#include "render/Vertex.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLElement;
} // namespace tinyxml2

namespace tarn {

class Texture;
class VertexData;

// What an image shows: a logical size in design units, a texture (possibly none) and a mesh. Copies
// share the texture, and the mesh until one of them is resized or mirrored, so that changing one
// frame never changes another. Frames may be built on a worker thread; uploading and drawing happen on
// the main thread.
//
// A mesh that another frame, another thread or the list of resized meshes may hold is never written:
// the first change a frame makes goes into a copy of its own (changeMesh), and only that copy is
// changed in place afterwards. Whether anyone else holds a shared mesh is not asked (use_count orders
// nothing with another thread letting go of its copy); the frame knows instead whether it made the
// mesh it holds for itself and has not handed it on.
class SpriteFrame {
public:
    // Size 0 x 0, no texture, an empty mesh (one shared by every such frame until one changes it).
    SpriteFrame();
    // The whole texture as one opaque white quad of the texture's size.
    explicit SpriteFrame(const std::shared_ptr<Texture>& texture);
    // An untextured quad of one colour.
    SpriteFrame(const glm::vec2& size, const Color& color);
    // Explicit geometry over a texture, taken over by the frame's mesh; the size is the texture's.
    SpriteFrame(const std::shared_ptr<Texture>& texture, std::vector<Vertex> vertices,
                std::vector<uint16_t> indices);
    // One "sprite" element of a texture atlas; every pixel measure is multiplied by scale.
    SpriteFrame(const std::shared_ptr<Texture>& texture, const tinyxml2::XMLElement* sprite, float scale);

    SpriteFrame(const SpriteFrame& other);
    SpriteFrame(SpriteFrame&& other) noexcept;
    SpriteFrame& operator=(const SpriteFrame& other);
    SpriteFrame& operator=(SpriteFrame&& other) noexcept;

    const std::shared_ptr<Texture>& getTexture() const { return texture; }
    const glm::vec2& getSize() const { return size; }
    // Scales every vertex position per axis by new size / old size; UVs are untouched. An axis whose
    // old size is 0 keeps its positions (the frame showed nothing).
    void setSize(const glm::vec2& newSize);
    // The frame as setSize would make it, with a mesh shared by every frame resized from the same mesh
    // to the same size (a change still goes into a copy), so that images loaded again and again
    // at their set size, those of a played effect above all, build their geometry once.
    static SpriteFrame resized(const SpriteFrame& source, const glm::vec2& newSize);
    // Becomes the source at the new size: the shared mesh where resized made one at that size, else a
    // mesh of its own, rebuilt in place when the frame has one already (an image resized on every
    // frame of an animation neither allocates nor fills the shared list).
    void resizeFrom(const SpriteFrame& source, const glm::vec2& newSize);
    // A copy mirrored about the centre of the mesh's own bounds (a trimmed sprite stays in place).
    static SpriteFrame flipped(const SpriteFrame& source, bool flipX, bool flipY);
    // The bounds of every vertex's texture coordinates; all zero without vertices.
    Rect getUVBounds() const;
    // Uploads the texture unless it already is on the device. Main thread only.
    void uploadTexture();
    // Binds the texture (none without one) and adds the mesh to the current renderer's batch.
    void draw() const;

    // The mesh as it is drawn; it may be shared with other frames, so it is only ever read through here.
    const VertexData& getMesh() const { return *mesh; }
    // The mesh to change: a copy of its own the first time, so that no other holder sees the change.
    VertexData& changeMesh();

private:
    glm::vec2 size{0.0f};
    std::shared_ptr<Texture> texture;
    // Never empty. Shared with copies until one changes it through changeMesh.
    std::shared_ptr<VertexData> mesh;
    // The mesh was made by this frame for itself and handed to nobody: it alone may be written in
    // place. A copy of such a frame gets a copy of the mesh; a frame shown by the list of resized
    // meshes, or whose mesh is a key of it, never has one.
    bool meshIsOwn = false;

    // Becomes the source at the new size with the mesh resized shares for it; false, and nothing
    // changed, when there is none.
    bool takeResizedMesh(const SpriteFrame& source, const glm::vec2& newSize);
};

} // namespace tarn
