/*
 * Keeps textured geometry in drawing order and draws it as pairs of texture bind and mesh. add and
 * meshFor extend the last batch or start another, and draw walks the batches through the current
 * renderer, or does nothing without one. Meshes travel in a circle: clear moves them to the spare
 * list, meshFor takes them back.
 */
#include "render/DrawData.h"

#include "render/BaseRender.h"

#include <utility>

namespace tarn {

void DrawData::add(const std::shared_ptr<Texture>& texture, const VertexData& data) {
    meshFor(texture).append(data);
}

VertexData& DrawData::meshFor(const std::shared_ptr<Texture>& texture) {
    // Looking only at the last batch keeps the drawing order: textures A, A, B, A give three
    // batches, not two.
    if (!batches.empty() && batches.back().texture == texture) {
        return batches.back().mesh;
    }
    Batch batch{texture, VertexData()};
    if (!spare.empty()) {
        batch.mesh = std::move(spare.back());
        spare.pop_back();
    }
    batches.push_back(std::move(batch));
    // The reference is good only until batches next changes, as growing the vector may move its
    // elements.
    return batches.back().mesh;
}

void DrawData::append(const DrawData& other) {
    // A copy first, so that a list may be appended to itself.
    std::vector<Batch> copies = other.batches;
    batches.insert(batches.end(), copies.begin(), copies.end());
}

void DrawData::clear() {
    for (Batch& batch : batches) {
        batch.mesh.vertices.clear();
        batch.mesh.indices.clear();
        spare.push_back(std::move(batch.mesh));
    }
    batches.clear();
}

void DrawData::draw() const {
    Render* render = BaseRender::current();
    if (render == nullptr) {
        return;
    }
    for (const Batch& batch : batches) {
        render->bindTexture(batch.texture);
        render->drawVertexData(batch.mesh);
    }
}

} // namespace tarn
