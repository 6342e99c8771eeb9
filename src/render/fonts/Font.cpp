/*
 * Holds the geometry step shared by the glyph fonts and the fallback for fonts without their own
 * way of appending.
 */
#include "render/fonts/Font.h"

#include "render/DrawData.h"

namespace tarn {

void Glyph::appendQuad(VertexData& data, const glm::vec3& position) const {
    // Taken before the corners are added, so indices point at this quad: after 8 existing vertices
    // they are 8, 9, 11, 11, 9, 10.
    const auto first = static_cast<uint16_t>(data.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
        Vertex vertex;
        vertex.x = position.x + quad[corner].x;
        vertex.y = position.y + quad[corner].y;
        vertex.z = position.z + quad[corner].z;
        vertex.color = Color(0xFFFFFFFFu);
        vertex.u = uv[corner].x;
        vertex.v = uv[corner].y;
        data.vertices.push_back(vertex);
    }
    const uint16_t order[6] = {0, 1, 3, 3, 1, 2};
    for (uint16_t step : order) {
        data.indices.push_back(static_cast<uint16_t>(first + step));
    }
}

void Font::appendDrawData(DrawData& data, const glm::vec3& position, const std::string& text, float spacing) {
    // A null result leaves the list unchanged.
    if (std::shared_ptr<DrawData> made = makeDrawData(position, text, spacing)) {
        data.append(*made);
    }
}

} // namespace tarn
