#pragma once

#include "core/Color.h"

namespace tarn {

// The one vertex format of the engine and of the device: 24 bytes, position, packed 0xAARRGGBB
// colour, texture coordinates (0..1 across the texture, v growing downwards).
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    Color color;
    float u = 0.0f;
    float v = 0.0f;
};

static_assert(sizeof(Vertex) == 24, "the device reads vertices with a stride of 24 bytes");

} // namespace tarn
