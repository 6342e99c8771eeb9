#pragma once

#include "render/Vertex.h"

#include <cstdint>
#include <vector>

namespace tarn {

// A triangle-list mesh: vertices and 16-bit indices into them, three per triangle.
class VertexData {
public:
    // Appends the other mesh; its indices are shifted past this mesh's vertices (kept to 16 bits).
    void append(const VertexData& other);

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

} // namespace tarn
