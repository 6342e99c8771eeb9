#include "render/DrawData.h"

#include "render/BaseRender.h"

namespace tarn {

void DrawData::add(const std::shared_ptr<Texture>& texture, const VertexData& data) {
    if (!batches.empty() && batches.back().texture == texture) {
        batches.back().mesh.append(data);
        return;
    }
    batches.push_back(Batch{texture, data});
}

void DrawData::append(const DrawData& other) {
    // A copy first, so that a list may be appended to itself.
    std::vector<Batch> copies = other.batches;
    batches.insert(batches.end(), copies.begin(), copies.end());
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
