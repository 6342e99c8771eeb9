#pragma once

#include <glm/vec2.hpp>

namespace tarn {

// A float rectangle: top-left corner and size; y grows downwards.
struct Rect {
    Rect() = default;
    Rect(float x, float y, float width, float height) : x(x), y(y), width(width), height(height) {}
    Rect(const glm::vec2& origin, const glm::vec2& size)
        : x(origin.x), y(origin.y), width(size.x), height(size.y) {}

    // Rectangles that only touch intersect.
    bool intersects(const Rect& other) const;
    // Becomes the overlap of a and b, or all zero when they do not intersect.
    void intersect(const Rect& a, const Rect& b);
    // Becomes the bounding box of both.
    void merge(const Rect& other);
    // Grows to hold the point.
    void extend(const glm::vec2& point);
    // Edges included.
    bool contains(const glm::vec2& point) const;

    bool operator==(const Rect& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }

    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

} // namespace tarn
