/*
 * Merges one triangle mesh into another.
 */
#include "render/VertexData.h"

namespace tarn {

void VertexData::append(const VertexData& other) {
    // A vector must not insert its own range, so self-append copies first.
    if (&other == this) {
        const VertexData copy = other;
        append(copy);
        return;
    }
    // Read before the insert grows it: with 4, index 1 becomes 5.
    const size_t base = vertices.size();
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (uint16_t index : other.indices) {
        indices.push_back(static_cast<uint16_t>(index + base));
    }
}

} // namespace tarn
